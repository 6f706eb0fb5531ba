#pragma once
// The main window's keys: Alt+U/Q/A/I/C for the playlist actions, Delete for
// the removal, Enter for the list's focus, F1 to F10 for the fast-key selections. Letters go by
// key, not by character.
#include <Qt>

namespace library {

enum class KeyCommand {
    None,
    UpdatePlaylist,  // Alt+U: updatePlaylist
    QuickAdd,        // Alt+Q: quickAdd
    AddToPlaylist,   // Alt+A: addToPlaylist
    ImportPlaylist,  // Alt+I: openPlaylist
    ClearPlaylist,   // Alt+C: clearPlaylistFile
    RemoveSelected,  // Delete, any modifiers: removeSelectedEntries
    FocusList,       // Enter or Return, any modifiers: the list gets the focus
    FastKey,  // F1..F10 without Alt or Ctrl: selectByFastKey with the text of fast key `fastKey`
};

struct KeyAction {
    KeyCommand command = KeyCommand::None;
    int fastKey = -1;  // 0 for F1 .. 9 for F10
    friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// `key` is a Qt::Key; `modifiers` the keyboard modifiers held.
KeyAction actionForKey(int key, Qt::KeyboardModifiers modifiers);

}  // namespace library
