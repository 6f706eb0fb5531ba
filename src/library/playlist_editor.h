#pragma once
// The playlist editor's logic: places the entries selected in the FileList before, after or in
// place of a chosen entry of a playlist file, or removes an entry. Every change rewrites the
// whole file at once. While the editor is open the main window is hidden, so the selection
// cannot change. The window renders the state below and forwards user events to the handlers.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {
class Dialogs;
}

namespace library {

class FileList;

// How the editor reaches the main window.
struct PlaylistEditorHost {
    std::function<void()> hideMainWindow;
    std::function<void()> showMainWindow;
    std::function<void()> addAction;  // the main window's addToPlaylist, for "Next M3U"
};

inline const QString kPlaylistEditorCaption = QStringLiteral("Add files to playlist");

class PlaylistEditor : public QObject {
    Q_OBJECT
  public:
    PlaylistEditor(const FileList& list, platform::Dialogs& dialogs, PlaylistEditorHost host);

    // ---- state ----
    bool wasEmpty = false;
    QStringList playlistEntries;  // the list shows exactly these
    QString playlistFile;
    int listIndex = -1;  // the list's current entry, -1 for none
    QString caption = kPlaylistEditorCaption;
    bool visible = false;

    // ---- operations ----
    // Loads the playlist (comments skipped, empty lines kept); an empty playlist receives the
    // selection at once. Throws PlaylistError when it cannot be read; the editor is then left as
    // it was.
    void setPlaylistFile(const QString& path);
    // Hides the main window and shows the editor.
    void show();
    void insertSelection(bool after);
    // The user selected entry `index` of the list; true when the pop-up menu is to open.
    bool entryClicked(int index);
    void insertBefore() { insertSelection(false); }
    void insertAfter() { insertSelection(true); }
    void replaceEntry();
    void removeEntry();
    void nextPlaylist();  // "Next M3U"
    // The editor became the active window: its caption becomes the playlist's path; an editor
    // whose playlist was empty (it already received the selection) closes.
    void activate();
    // Closing by any means; shows the main window again. Nothing happens when already closed.
    void close();

  signals:
    void changed();

  private:
    bool hasCurrentEntry() const;
    // Inserts the selected entries of the list, with the add prefix, from position `at` on.
    void insertSelected(QStringList& entries, int at) const;
    // Writes `entries` to the playlist; on success they become the editor's entries. On failure
    // the user is told and nothing changes. True on success.
    bool commit(const QStringList& entries, int current);

    const FileList& list_;
    platform::Dialogs& dialogs_;
    PlaylistEditorHost host_;
};

}  // namespace library
