// The choice of the next song: sequential, random over the unplayed entries, and the rule that
// forces a recently modified file every so many random songs.
#include <QFileInfo>

#include "library/file_list.h"
#include "platform/clock.h"
#include "player/player.h"
#include "player/random_pick.h"
#include "player/recording_section.h"
#include "player/steps.h"

namespace player {

using detail::skipOnFailure;
using detail::toWhole;

void Player::PlayNextSong() {
    skipOnFailure([&] {
        A.MixLatch = true;
        B.MixLatch = true;
        const bool single = Mode == PlayMode::Single;
        if (single && LoopOn && list_.listIndex() > -1) list1_DblClick();
        if ((single && !NextRequested) || SuppressAdvance) {
            SuppressAdvance = false;
            return;
        }
        list_.ListCount = static_cast<float>(list_.count());
        DeselectAll();
        if (Mode == PlayMode::Random)
            randomChoice();
        else
            sequentialChoice();
    });
}

void Player::DeselectAll() {
    list_.setAllSelected(false);
}

void Player::sequentialChoice() {
    const int last = list_.count() - 1;
    if (list_.listIndex() == last) {
        if (!LoopOn) return;
        list_.setListIndex(-1);
    }
    NextRequested = false;
    list_.ListCount = static_cast<float>(list_.count());
    const int index = list_.listIndex();
    NextIndex = index;
    if (!(index < list_.count() - 1)) return;
    NextIndex = index + 1;
    list_.setListIndex(index + 1);
    list1_DblClick();
}

int Player::drawIndex(int listCount) {
    const int i = drawListIndex(random_, listCount);
    RandomIndex = i;
    return i;
}

// Every unplayed entry is equally likely; see random_pick.h for the values it draws.
void Player::randomChoice() {
    const int n = list_.count();
    int first = 0;
    if (n > 0) {
        first = drawIndex(n);
    } else {
        random_.next();  // Int(r × 0): the draw happens even for an empty list
        RandomIndex = 0;
    }
    int unplayed = 0;
    for (int i = 0; i < n; ++i) unplayed += list_.played(i) == library::kNo;
    AnyUnplayed = unplayed > 0;
    if (!AnyUnplayed) {
        if (LoopOn) {
            list_.ClearPlayedFlags();
            unplayed = n;
        }
        if (n < 1 || !LoopOn) {
            endRandomPlay();
            return;
        }
    }
    const int pick = pickAccepted(random_, n, first, unplayed,
                                  [&](int i) { return list_.played(i) == library::kNo; });
    RandomIndex = pick;
    applyRecentRule(n);

    const int chosen = RandomIndex;
    list_.setListIndex(chosen);
    list_.setPlayed(chosen, library::kYes);
    NextRequested = true;
    list1_DblClick();
}

// After RecentAfterCount free picks the next pick must be a recent file, an unplayed one if
// there is any. When no entry is recent the free pick stands.
void Player::applyRecentRule(int listCount) {
    if (!RecentRuleEnabled || !RecentFilesExist) return;
    const int free = RandomIndex;
    const bool freeIsRecent = list_.recent(free) == library::kYes;
    if (freeIsRecent) RecentCounter = 0;
    ++RecentCounter;
    if (freeIsRecent || RecentCounter <= RecentAfterCount) return;
    RecentCounter = 0;

    int recentUnplayed = 0, recent = 0;
    for (int i = 0; i < listCount; ++i) {
        if (list_.recent(i) != library::kYes) continue;
        ++recent;
        recentUnplayed += list_.played(i) == library::kNo;
    }
    AnyUnplayed = recentUnplayed > 0;
    if (recent == 0) return;
    auto acceptable = [&](int i) {
        return list_.recent(i) == library::kYes &&
               !(list_.played(i) == library::kYes && AnyUnplayed);
    };
    const int accepted = AnyUnplayed ? recentUnplayed : recent;
    const int forced = pickAccepted(random_, listCount, drawIndex(listCount), accepted, acceptable);
    RandomIndex = forced;
}

void Player::endRandomPlay() {
    setSliderMax(toWhole(static_cast<double>(HScroll1.max) + MixStart));
    AllPlayed = true;
    if (recording && recording->CaptureOK() && recording->writingtofile())
        recording->fadeOutAndStop();
}

// A file counts as recent when it was modified after midnight RecentMaxAgeDays days ago. A
// file that cannot be found is not recent. The cursor and visibility of the list are kept.
void Player::ScanRecentFiles() {
    const bool wasVisible = list_.visible;
    const int savedIndex = list_.listIndex();
    list_.visible = false;
    RecentFilesExist = false;
    const int n = list_.count();
    list_.ListCount = static_cast<float>(n);
    const float since = static_cast<float>(clock_.todaySerial() - RecentMaxAgeDays);
    for (int i = 0; i < n; ++i) {
        const QFileInfo info(list_.pathOf(i));
        const bool recent =
            info.exists() && since < static_cast<float>(platform::dateSerial(info.lastModified()));
        list_.setRecent(i, recent ? library::kYes : library::kNo);
        RecentFilesExist = RecentFilesExist || recent;
    }
    list_.setListIndex(savedIndex);
    list_.visible = wasVisible;
}

void Player::listRefilled() {
    if (RecentRuleEnabled)
        ScanRecentFiles();
    else
        RecentFilesExist = false;
}

void Player::setRecentRuleEnabled(bool on) {
    RecentRuleEnabled = on;
    listRefilled();
}

}  // namespace player
