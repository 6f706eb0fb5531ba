#pragma once
// The list the player plays from: the entries with their extended selection, the current entry,
// the per-entry played and recent flags, and the list-level state. Folder mode holds bare file
// names of `folder`; playlist mode holds the trimmed lines of an imported playlist.
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "library/folder_scan.h"

namespace library {

class FileList : public QObject {
    Q_OBJECT
  public:
    // ---- entries ----
    int count() const { return static_cast<int>(entries_.size()); }
    const QString& entry(int i) const { return entries_[static_cast<std::size_t>(i)].text; }
    QStringList entries() const;
    // Replaces every entry; no selection, no current entry, no flag set.
    void setEntries(const QStringList& texts);
    void clear() { setEntries({}); }
    void append(const QString& text);
    // Removes the entries whose `remove` element is true, in one pass; the played flags move up
    // with their entries, the recent flags stay by position.
    void removeWhere(const std::vector<bool>& remove);

    // ---- selection and current entry ----
    bool isSelected(int i) const { return entries_[static_cast<std::size_t>(i)].selected; }
    void setSelected(int i, bool on);
    void setAllSelected(bool on);
    // Sets the selection of every entry at once (missing elements: not selected); one signal.
    void setSelection(const std::vector<bool>& selected);
    int selectedCount() const { return selectedCount_; }
    std::vector<int> selectedIndices() const;
    // The current entry (cursor), -1 for none; out-of-range values are refused (false).
    int listIndex() const { return listIndex_; }
    bool setListIndex(int i);

    // ---- flags (grow with the list: every entry has both) ----
    bool played(int i) const { return flag(played_, i); }
    void setPlayed(int i, bool played);
    bool recent(int i) const { return flag(recent_, i); }
    void setRecent(int i, bool recent);
    void clearPlayedFlags();
    void clearRecentFlags();
    bool anyUnplayed() const;

    // ---- list-level state ----
    bool playlistMode = false;
    int savedListIndex = 0;    // the current entry, kept across a refill or a pause
    QString lastPlaylist;      // the playlist last added to: quick add and update write here
    QString importedPlaylist;  // the playlist the list was imported from
    QString pickedEntry = QStringLiteral("file name");  // text of the entry last started or picked
    QString folder = QStringLiteral("path");            // folder of folder mode, ending in "/"
    QString folderOfLister;                             // the folder last listed by the lister
    QString listerPattern = kDefaultListerPattern;      // the names the lister lists
    QString playlistFolder;                             // folder of importedPlaylist, ending in "/"
    bool visible = true;                                // hidden while a rebuild runs
    bool enabled = true;

    // The file entry i names: `folder` followed by the entry in folder mode; in playlist mode the
    // entry itself, a relative entry taken from the playlist file's own folder.
    QString pathOf(int i) const;
    // Asks the window to give the list the keyboard focus.
    void requestFocus() { emit focusRequested(); }
    // What goes before an entry when it is written into a playlist: the lister's folder ending
    // in "/" in folder mode, nothing in playlist mode (the entries are paths already).
    QString addPrefix() const;

  signals:
    // Entries are about to be replaced, added or removed; entriesChanged follows.
    void entriesAboutToChange();
    // Entries were replaced, added or removed.
    void entriesChanged();
    // Selection or current entry changed.
    void selectionChanged();
    // The list should get the keyboard focus.
    void focusRequested();

  private:
    struct Entry {
        QString text;
        bool selected = false;
    };
    static bool flag(const std::vector<bool>& v, int i) {
        return i >= 0 && static_cast<std::size_t>(i) < v.size() && v[static_cast<std::size_t>(i)];
    }

    std::vector<Entry> entries_;
    std::vector<bool> played_;
    std::vector<bool> recent_;
    int listIndex_ = -1;
    int selectedCount_ = 0;
};

// Title of an entry: after the last "/" up to the last "."; the whole name after the last "/"
// when there is no "." in it.
QString titleOf(const QString& text);

}  // namespace library
