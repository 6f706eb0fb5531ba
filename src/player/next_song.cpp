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

void Player::startNextSong() {
    skipOnFailure([&] {
        A.MixLatch = true;
        B.MixLatch = true;
        const bool single = Mode == PlayMode::Single;
        if (single && LoopOn && list_.listIndex() > -1) playSelected();
        if ((single && !NextRequested) || SuppressAdvance) {
            SuppressAdvance = false;
            return;
        }
        deselectAll();
        if (Mode == PlayMode::Random)
            randomChoice();
        else
            sequentialChoice();
    });
}

void Player::deselectAll() {
    list_.setAllSelected(false);
}

void Player::sequentialChoice() {
    const int last = list_.count() - 1;
    if (list_.listIndex() == last) {
        if (!LoopOn) return;
        list_.setListIndex(-1);
    }
    NextRequested = false;
    const int index = list_.listIndex();
    NextIndex = index;
    if (!(index < list_.count() - 1)) return;
    NextIndex = index + 1;
    list_.setListIndex(index + 1);
    playSelected();
}

// Every unplayed entry is equally likely; see random_pick.h for the values it draws. A pick made
// ahead for a prepared start is the one used.
void Player::randomChoice() {
    if (adoptingPrepared_ && prepared_ && prepared_->randomPick) {
        const RandomPick pick = *prepared_->randomPick;
        prepared_->randomPick.reset();
        applyRandomPick(pick);
        return;
    }
    applyRandomPick(chooseRandom());
}

// The draws of the random choice; it changes nothing else, so it can be made ahead.
Player::RandomPick Player::chooseRandom() {
    RandomPick pick;
    pick.picksSinceRecent = picksSinceRecent;
    const int n = list_.count();
    if (n > 0) {
        pick.index = drawListIndex(random_, n);
    } else {
        random_.next();  // Int(r × 0): the draw happens even for an empty list
    }
    const int first = pick.index;
    int unplayed = 0;
    for (int i = 0; i < n; ++i) unplayed += !list_.played(i);
    pick.anyUnplayed = unplayed > 0;
    if (!pick.anyUnplayed) {
        if (LoopOn) {
            pick.clearFlags = true;
            unplayed = n;
        }
        if (n < 1 || !LoopOn) {
            pick.endsPlay = true;
            return pick;
        }
    }
    const auto isUnplayed = [&](int i) { return pick.clearFlags || !list_.played(i); };
    pick.index = pickAccepted(random_, n, first, unplayed, isUnplayed);
    applyRecentRule(n, pick, isUnplayed);
    return pick;
}

void Player::applyRandomPick(const RandomPick& pick) {
    RandomIndex = pick.index;
    AnyUnplayed = pick.anyUnplayed;
    picksSinceRecent = pick.picksSinceRecent;
    if (pick.clearFlags) list_.clearPlayedFlags();
    if (pick.endsPlay) {
        endRandomPlay();
        return;
    }
    list_.setListIndex(pick.index);
    list_.setPlayed(pick.index, true);
    NextRequested = true;
    playSelected();
}

// After RecentAfterCount free picks the next pick must be a recent file, an unplayed one if
// there is any. When no entry is recent the free pick stands.
void Player::applyRecentRule(int listCount, RandomPick& pick,
                             const std::function<bool(int)>& unplayed) {
    if (!RecentRuleEnabled || !RecentFilesExist) return;
    const bool freeIsRecent = list_.recent(pick.index);
    if (freeIsRecent) pick.picksSinceRecent = 0;
    ++pick.picksSinceRecent;
    if (freeIsRecent || pick.picksSinceRecent <= RecentAfterCount) return;
    pick.picksSinceRecent = 0;

    int recentUnplayed = 0, recent = 0;
    for (int i = 0; i < listCount; ++i) {
        if (!list_.recent(i)) continue;
        ++recent;
        recentUnplayed += unplayed(i);
    }
    pick.anyUnplayed = recentUnplayed > 0;
    if (recent == 0) return;
    const bool anyUnplayed = pick.anyUnplayed;
    auto acceptable = [&](int i) { return list_.recent(i) && !(!unplayed(i) && anyUnplayed); };
    const int accepted = anyUnplayed ? recentUnplayed : recent;
    pick.index =
        pickAccepted(random_, listCount, drawListIndex(random_, listCount), accepted, acceptable);
}

void Player::endRandomPlay() {
    setSliderMax(toWhole(static_cast<double>(positionSlider.max) + MixStart));
    AllPlayed = true;
    if (recording && recording->captureOk() && recording->isRecording())
        recording->fadeOutAndStop();
}

// A file counts as recent when it was modified after midnight RecentMaxAgeDays days ago. A
// file that cannot be found is not recent. The cursor and visibility of the list are kept.
void Player::scanRecentFiles() {
    const bool wasVisible = list_.visible;
    const int savedIndex = list_.listIndex();
    list_.visible = false;
    RecentFilesExist = false;
    const int n = list_.count();
    const float since = static_cast<float>(clock_.todaySerial() - RecentMaxAgeDays);
    for (int i = 0; i < n; ++i) {
        const QFileInfo info(list_.pathOf(i));
        const bool recent =
            info.exists() && since < static_cast<float>(platform::dateSerial(info.lastModified()));
        list_.setRecent(i, recent);
        RecentFilesExist = RecentFilesExist || recent;
    }
    list_.setListIndex(savedIndex);
    list_.visible = wasVisible;
}

void Player::listRefilled() {
    if (RecentRuleEnabled)
        scanRecentFiles();
    else
        RecentFilesExist = false;
}

void Player::setRecentRuleEnabled(bool on) {
    RecentRuleEnabled = on;
    listRefilled();
}

}  // namespace player
