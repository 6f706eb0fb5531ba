// Keeps the measured output level inside a target band: down quickly when too loud, up
// slowly when too quiet, and only very slowly after a loud passage until the next mix.
#include <exception>

#include "platform/rounding.h"
#include "player/player.h"
#include "player/recording_section.h"

namespace player {

namespace {
constexpr std::int32_t kQuietAfterLoudFloor = 2000;  // at or below: the slow rule does not apply
constexpr std::int32_t kSilenceBelow = 8000;         // not raised above BaseVolume below this
constexpr std::int32_t kSlowestBelow = 19000;        // quiet-after-loud step 1 below, 0 above
constexpr std::int32_t kBandLow = 20000;             // target band (kBandLow, kLoudSeenAbove)
constexpr std::int32_t kTooLoudFrom = 21000;
constexpr std::int32_t kLoudSeenAbove = 22000;

const QString kLabelOff = QStringLiteral("Volume adjust");
const QString kLabelNoCapture = QStringLiteral("Error Volume adjust");
const QString kLabelHold = QStringLiteral("Volume adjust |");
const QString kLabelDown = QStringLiteral("Volume adjust <");
const QString kLabelUp = QStringLiteral("Volume adjust >");
}  // namespace

void Player::setVolumeLabel(const QString& text) {
    if (recording) recording->setVolumeAdjustLabel(text);
}

void Player::correctVolume() {
    float step = 10;
    if (!recording || !recording->captureOk()) {
        setVolumeLabel(kLabelNoCapture);
        return;
    }
    try {
        if (!recording->adjustEnabled()) {
            setVolumeLabel(kLabelOff);
            return;
        }
        if (A.Fading || B.Fading) LoudSeen = false;  // a mix starts a new song's history
        MeasuredLevel = recording->peakLevel();
        const std::int32_t level = MeasuredLevel;
        if (level > kTooLoudFrom) step = 2.0f * static_cast<float>(level - kTooLoudFrom) / 100.0f;
        if (level < kTooLoudFrom) {
            TooLoud = false;
        } else {
            TooLoud = true;
            if (level > kLoudSeenAbove) LoudSeen = true;
        }
        if (kBandLow < level && level < kLoudSeenAbove) {
            setVolumeLabel(kLabelHold);
            return;
        }
        if (LoudSeen && kQuietAfterLoudFloor < level && level < kBandLow) {
            step = level < kSlowestBelow ? 1.0f : 0.0f;
            setVolumeLabel(kLabelHold);
        }
        Deck& x = currentDeck();
        if (x.Fading) return;
        const std::int32_t v = x.graph->volume();
        if (v > BaseVolume && level < kSilenceBelow) {
            setVolumeLabel(kLabelOff);
            return;
        }
        const double next =
            TooLoud ? v - static_cast<double>(step) : v + static_cast<double>(step) / 2.0 + 1.0;
        x.graph->setVolume(static_cast<std::int32_t>(platform::roundHalfEven(next)));
        if (TooLoud)
            setVolumeLabel(kLabelDown);
        else if (!LoudSeen)
            setVolumeLabel(kLabelUp);
    } catch (const std::exception&) {  // the capture level or the deck's volume failed
        setVolumeLabel(kLabelHold);
    }
}

}  // namespace player
