/*
 * Keeps the entries, their flags, the cursor and the selection count in step through every change.
 * entries_, played_ and recent_ are parallel vectors of equal length, so whatever adds or removes
 * entries must resize all three. Such changes are bracketed by entriesAboutToChange and
 * entriesChanged, with the state already consistent when the second goes out. Flag changes emit
 * nothing.
 */
#include "library/file_list.h"

#include <algorithm>

namespace library {

QStringList FileList::entries() const {
    QStringList out;
    out.reserve(count());
    for (const Entry& e : entries_) out << e.text;
    return out;
}

void FileList::setEntries(const QStringList& texts) {
    emit entriesAboutToChange();
    entries_.clear();
    entries_.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& t : texts) entries_.push_back({t, false});
    played_.assign(entries_.size(), false);
    recent_.assign(entries_.size(), false);
    listIndex_ = -1;
    selectedCount_ = 0;
    emit entriesChanged();
    emit selectionChanged();
}

void FileList::append(const QString& text) {
    emit entriesAboutToChange();
    entries_.push_back({text, false});
    played_.push_back(false);
    recent_.push_back(false);
    emit entriesChanged();
}

// Compacts in place: r reads every entry, w is where the next kept one goes. Entries past the end
// of a short `remove` are kept.
void FileList::removeWhere(const std::vector<bool>& remove) {
    emit entriesAboutToChange();
    std::size_t w = 0;
    const int oldCurrent = listIndex_;
    int newCurrent = -1;
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        if (r < remove.size() && remove[r]) continue;
        if (static_cast<int>(r) == oldCurrent) newCurrent = static_cast<int>(w);
        entries_[w] = std::move(entries_[r]);
        played_[w] = played_[r];
        ++w;
    }
    entries_.resize(w);
    played_.resize(w);
    recent_.resize(w);  // recent flags stay by position
    // Counted afresh, since removed entries may have been selected.
    selectedCount_ = static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.selected; }));
    // A removed current entry leaves the cursor where the list box would: on the entry that
    // took its place, or on the new last entry.
    if (oldCurrent >= 0 && newCurrent < 0)
        newCurrent = std::min(oldCurrent, static_cast<int>(w) - 1);
    // With four entries and the cursor on 3, removing the last leaves w = 3 and min(3, 2) = 2.
    // Removing everything gives min(3, -1) = -1, which is "no current entry".
    listIndex_ = newCurrent;
    emit entriesChanged();
    emit selectionChanged();
}

// `i` is not checked here and must lie in 0 to count() - 1.
void FileList::setSelected(int i, bool on) {
    Entry& e = entries_[static_cast<std::size_t>(i)];
    // Keeps selectedCount_ right: selecting an entry twice must count once.
    if (e.selected == on) return;
    e.selected = on;
    selectedCount_ += on ? 1 : -1;
    emit selectionChanged();
}

void FileList::setAllSelected(bool on) {
    for (Entry& e : entries_) e.selected = on;
    selectedCount_ = on ? count() : 0;
    emit selectionChanged();
}

void FileList::setSelection(const std::vector<bool>& selected) {
    int n = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const bool on = i < selected.size() && selected[i];
        entries_[i].selected = on;
        n += on;
    }
    selectedCount_ = n;
    emit selectionChanged();
}

std::vector<int> FileList::selectedIndices() const {
    std::vector<int> out;
    out.reserve(static_cast<std::size_t>(selectedCount_));
    for (int i = 0; i < count(); ++i)
        if (entries_[static_cast<std::size_t>(i)].selected) out.push_back(i);
    return out;
}

// Returns true for an unchanged index too, but without a signal; false means out of range, with
// the cursor left alone. -1 is valid and clears the cursor.
bool FileList::setListIndex(int i) {
    if (i < -1 || i >= count()) return false;
    if (listIndex_ != i) {
        listIndex_ = i;
        emit selectionChanged();
    }
    return true;
}

void FileList::setPlayed(int i, bool played) {
    if (i >= 0 && i < count()) played_[static_cast<std::size_t>(i)] = played;
}

void FileList::setRecent(int i, bool recent) {
    if (i >= 0 && i < count()) recent_[static_cast<std::size_t>(i)] = recent;
}

void FileList::clearPlayedFlags() {
    std::fill(played_.begin(), played_.end(), false);
}
void FileList::clearRecentFlags() {
    std::fill(recent_.begin(), recent_.end(), false);
}

// False for an empty list.
bool FileList::anyUnplayed() const {
    return std::find(played_.begin(), played_.end(), false) != played_.end();
}

// In folder mode "/music/" and "a.mp3" give "/music/a.mp3". The parts are joined as they are, so
// both folder fields must end in "/".
QString FileList::pathOf(int i) const {
    const QString& e = entry(i);
    if (!playlistMode) return folder + e;
    if (e.startsWith(u'/') || playlistFolder.isEmpty()) return e;
    return playlistFolder + e;
}

QString FileList::addPrefix() const {
    if (playlistMode) return {};
    return folderOfLister.endsWith(u'/') ? folderOfLister : folderOfLister + u'/';
}

// For "/m/song.mp3" the slash is at 2 and the dot at 7, so 7 - 2 - 1 = 4 characters from 3 on give
// "song". With no slash the -1 makes the same sums work: "a.mp3" gives "a".
QString titleOf(const QString& text) {
    const qsizetype slash = text.lastIndexOf(u'/');
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot < 0) return text;
    // The last dot belongs to a folder name, as in "/a.b/song", so the name has no extension to
    // cut.
    if (dot < slash) return text.mid(slash + 1);
    return text.mid(slash + 1, dot - slash - 1);
}

}  // namespace library
