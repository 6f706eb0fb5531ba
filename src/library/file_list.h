#pragma once
// The list the player plays from: the entries with their extended selection, the current entry,
// the per-entry played and recent flags, and the list-level state. Folder mode holds bare file
// names of `Text2`'s folder; playlist mode holds the trimmed lines of an imported playlist.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "library/folder_scan.h"

namespace library {

inline constexpr std::int16_t kYes = -1;  // flag values
inline constexpr std::int16_t kNo = 0;

class FileList : public QObject {
    Q_OBJECT
  public:
    // ---- entries ----
    int count() const { return static_cast<int>(entries_.size()); }
    const QString& entry(int i) const { return entries_[static_cast<std::size_t>(i)].text; }
    QStringList entries() const;
    // Replaces every entry; no selection, no current entry, all flags 0.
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
    std::int16_t played(int i) const { return flag(played_, i); }
    void setPlayed(int i, std::int16_t v);
    std::int16_t recent(int i) const { return flag(recent_, i); }
    void setRecent(int i, std::int16_t v);
    void ClearPlayedFlags();
    void ClearRecentFlags();
    bool anyUnplayed() const;

    // ---- list-level state ----
    bool PlaylistMode = false;
    float ListCount = 0;
    float SavedListIndex = 0;
    QString LastPlaylist;
    QString ImportedPlaylist;
    QString Text1 = QStringLiteral("file name");    // text of the entry last started or picked
    QString Text2 = QStringLiteral("path");         // folder of folder mode, ending in "/"
    QString folderOfLister;                         // the folder last listed (File1's path)
    QString listerPattern = kDefaultListerPattern;  // the names File1 lists
    QString playlistFolder;                         // folder of ImportedPlaylist, ending in "/"
    bool visible = true;                            // hidden while a rebuild runs
    bool enabled = true;

    // The file entry i names: Text2 followed by the entry in folder mode; in playlist mode the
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
    static std::int16_t flag(const std::vector<std::int16_t>& v, int i) {
        return i >= 0 && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)]
                                                                : kNo;
    }

    std::vector<Entry> entries_;
    std::vector<std::int16_t> played_;
    std::vector<std::int16_t> recent_;
    int listIndex_ = -1;
    int selectedCount_ = 0;
};

// Title of an entry: after the last "/" up to the last "."; the whole name after the last "/"
// when there is no "." in it.
QString titleOf(const QString& text);

}  // namespace library
