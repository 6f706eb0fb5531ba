/*
 * Keeps one playlist in memory and on disk in step. Loading fills the state, a click picks the
 * reference entry, and the insert, replace and remove handlers change a copy of the entries, which
 * commit() writes out before the state takes it over. Changes are announced by changed(), so a
 * view can redraw from the public fields. The calls go in the order load, show, activate; for a
 * playlist that was empty, activation closes the editor again.
 */
#include "library/playlist_editor.h"

#include <exception>

#include "library/file_list.h"
#include "library/playlist_file.h"
#include "platform/dialogs.h"

namespace library {

PlaylistEditor::PlaylistEditor(const FileList& list, platform::Dialogs& dialogs,
                               PlaylistEditorHost host)
    : list_(list), dialogs_(dialogs), host_(std::move(host)) {}

void PlaylistEditor::setPlaylistfile(const QString& path) {
    const QStringList lines = readPlaylistLines(path);
    QStringList entries;
    for (const QString& line : lines) {
        const QString t = trimSpaces(line);
        if (!isComment(t)) entries << t;  // empty lines stay as empty entries
    }
    EditedPlaylist = path;
    PlaylistEntries = entries;
    ListIndex = -1;
    Caption = kPlaylistEditorCaption;
    // Stays true after the insertion below has filled the list, because Form_Activate reads it
    // later to decide on closing.
    WasEmpty = entries.isEmpty();
    emit changed();
    if (WasEmpty) InsertSelection(false);
}

void PlaylistEditor::show() {
    if (host_.hideMainWindow) host_.hideMainWindow();
    Visible = true;
    emit changed();
}

void PlaylistEditor::InsertSelection(bool after) {
    QStringList entries = PlaylistEntries;
    // Without a valid current entry the first one is the reference.
    int p = ListIndex >= 0 && ListIndex < entries.size() ? ListIndex : 0;
    // An empty playlist gets a reference entry to insert next to; it is never written.
    const bool placeholder = entries.isEmpty();
    if (placeholder) entries << QString();
    const QString pre = list_.addPrefix();
    for (int i = 0; i < list_.count(); ++i) {
        if (!list_.isSelected(i)) continue;
        // p advances with each insertion, which keeps the selection's order. With A, B, C, B
        // current and X, Y selected, "before" gives A, X, Y, B, C and "after" gives A, B, X, Y, C.
        entries.insert(after ? p + 1 : p, pre + list_.entry(i));
        ++p;
    }
    // Inserting before pushes the reference to the end; inserting after leaves it at 0.
    if (placeholder) entries.removeAt(after ? 0 : entries.size() - 1);
    commit(entries, -1);
}

bool PlaylistEditor::List1_Click(int index) {
    if (index < 0 || index >= PlaylistEntries.size()) return false;
    ListIndex = index;
    emit changed();
    return true;
}

void PlaylistEditor::mnuReplace_Click() {
    const int c = ListIndex;
    if (c < 0 || c >= PlaylistEntries.size()) return;
    QStringList entries = PlaylistEntries;
    int p = c;
    const QString pre = list_.addPrefix();
    for (int i = 0; i < list_.count(); ++i) {
        if (!list_.isSelected(i)) continue;
        entries.insert(p + 1, pre + list_.entry(i));
        ++p;
    }
    // Everything went in behind the old entry, so it still sits at c: A, B, X, Y, C becomes A, X,
    // Y, C. With nothing selected this is a plain removal.
    entries.removeAt(c);
    // The first inserted entry, or the one that followed the removed entry.
    commit(entries, c < entries.size() ? c : -1);
}

void PlaylistEditor::mnuRemove_Click() {
    const int c = ListIndex;
    if (c < 0 || c >= PlaylistEntries.size()) return;
    QStringList entries = PlaylistEntries;
    entries.removeAt(c);
    commit(entries, -1);
}

void PlaylistEditor::Command1_Click() {
    Form_Unload();
    if (host_.addAction) host_.addAction();
}

void PlaylistEditor::Form_Activate() {
    Caption = EditedPlaylist;
    emit changed();
    // An empty playlist already received the selection while loading.
    if (WasEmpty) Form_Unload();
}

void PlaylistEditor::Form_Unload() {
    if (!Visible) return;
    // Cleared before the signal and the callback, so a nested call returns at the guard above.
    Visible = false;
    PlaylistEntries.clear();
    ListIndex = -1;
    emit changed();
    if (host_.showMainWindow) host_.showMainWindow();
}

bool PlaylistEditor::commit(const QStringList& entries, int listIndex) {
    try {
        writePlaylist(EditedPlaylist, entries);
    } catch (const std::exception& e) {
        dialogs_.message(QStringLiteral("The playlist could not be written and is left as it "
                                        "was:\n%1\n%2")
                             .arg(EditedPlaylist, QString::fromLocal8Bit(e.what())),
                         platform::kAppTitle, platform::MessageIcon::Critical);
        emit changed();
        return false;
    }
    PlaylistEntries = entries;
    ListIndex = listIndex;
    emit changed();
    return true;
}

}  // namespace library
