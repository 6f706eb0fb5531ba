/*
 * Edits a playlist file through copies: an operation changes a copy of playlistEntries, and commit
 * writes it to disk before it becomes the editor's state. A session runs setPlaylistFile, show,
 * activate and finally close, which empties the entries. The changed signal tells the view to read
 * the fields again. The list and the dialogs are held by reference and must outlive the editor.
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

void PlaylistEditor::setPlaylistFile(const QString& path) {
    // Read before a field is assigned, so a PlaylistError leaves the previous playlist in place.
    const QStringList lines = readPlaylistLines(path);
    QStringList entries;
    for (const QString& line : lines) {
        const QString t = trimSpaces(line);
        if (!isComment(t)) entries << t;  // empty lines stay as empty entries
    }
    playlistFile = path;
    playlistEntries = entries;
    listIndex = -1;
    caption = kPlaylistEditorCaption;
    // Taken before the insertion below and not updated by it, so activate still knows to close.
    wasEmpty = entries.isEmpty();
    emit changed();
    if (wasEmpty) insertSelection(false);
}

void PlaylistEditor::show() {
    if (host_.hideMainWindow) host_.hideMainWindow();
    visible = true;
    emit changed();
}

void PlaylistEditor::insertSelection(bool after) {
    QStringList entries = playlistEntries;
    const int p = hasCurrentEntry() ? listIndex : 0;
    // An empty playlist gets a reference entry to insert next to; it is never written.
    const bool placeholder = entries.isEmpty();
    if (placeholder) entries << QString();
    insertSelected(entries, after ? p + 1 : p);
    // With a and b selected, inserting before gives a, b, placeholder and drops the last;
    // inserting after gives placeholder, a, b and drops the first.
    if (placeholder) entries.removeAt(after ? 0 : entries.size() - 1);
    commit(entries, -1);
}

bool PlaylistEditor::entryClicked(int index) {
    if (index < 0 || index >= playlistEntries.size()) return false;
    listIndex = index;
    emit changed();
    return true;
}

// Inserting behind the entry keeps its index valid for the removal: replacing y in x, y, z by a, b
// gives x, y, a, b, z, then x, a, b, z with a current.
void PlaylistEditor::replaceEntry() {
    if (!hasCurrentEntry()) return;
    const int c = listIndex;
    QStringList entries = playlistEntries;
    insertSelected(entries, c + 1);
    entries.removeAt(c);
    // The first inserted entry, or the one that followed the removed entry.
    commit(entries, c < entries.size() ? c : -1);
}

void PlaylistEditor::removeEntry() {
    if (!hasCurrentEntry()) return;
    QStringList entries = playlistEntries;
    entries.removeAt(listIndex);
    commit(entries, -1);
}

void PlaylistEditor::nextPlaylist() {
    // Closing first brings the main window back before its add action runs.
    close();
    if (host_.addAction) host_.addAction();
}

void PlaylistEditor::activate() {
    caption = playlistFile;
    emit changed();
    // An empty playlist already received the selection while loading.
    if (wasEmpty) close();
}

void PlaylistEditor::close() {
    if (!visible) return;
    // Cleared before the signal and the host call, so a close reached from either returns at the
    // guard.
    visible = false;
    playlistEntries.clear();
    listIndex = -1;
    emit changed();
    if (host_.showMainWindow) host_.showMainWindow();
}

bool PlaylistEditor::hasCurrentEntry() const {
    return listIndex >= 0 && listIndex < playlistEntries.size();
}

void PlaylistEditor::insertSelected(QStringList& entries, int at) const {
    const QString pre = list_.addPrefix();
    // Advancing the position keeps the list's order; a fixed one would reverse it.
    for (int i = 0; i < list_.count(); ++i)
        if (list_.isSelected(i)) entries.insert(at++, pre + list_.entry(i));
}

// Catches the write error itself, so a failed insertion while loading does not leave
// setPlaylistFile as an exception.
bool PlaylistEditor::commit(const QStringList& entries, int current) {
    try {
        writePlaylist(playlistFile, entries);
    } catch (const std::exception& e) {
        dialogs_.message(QStringLiteral("The playlist could not be written and is left as it "
                                        "was:\n%1\n%2")
                             .arg(playlistFile, QString::fromLocal8Bit(e.what())),
                         platform::kAppTitle, platform::MessageIcon::Critical);
        emit changed();
        return false;
    }
    playlistEntries = entries;
    listIndex = current;
    emit changed();
    return true;
}

}  // namespace library
