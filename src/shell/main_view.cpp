/*
 * Derives the window's texts, lamp colours and enabled flags from the player state and the file
 * list. Each call to update() goes through all of them, but the time and the counts are formatted
 * only when their figures differ from those remembered from the call before, and the title and
 * pause caption are assigned only when they differ.
 */
#include "shell/main_view.h"

#include "library/file_list.h"
#include "platform/rounding.h"
#include "player/player.h"

namespace shell {

using player::ModeButton;
using player::PlayMode;
using player::TransportButton;

namespace {

// The sign is put on after padding, since the field width would count it: -5 gives "-05", not
// "-5".
QString twoDigits(std::int64_t n) {
    const QString digits = QStringLiteral("%1").arg(n < 0 ? -n : n, 2, 10, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

// 125 seconds give {2, 5}: 125 / 60 is 2.08, and 125 % 60 is 5.
std::pair<std::int64_t, std::int64_t> minutesAndSeconds(float seconds) {
    return {platform::wholePart(seconds / 60.0), platform::wholePart(seconds) % 60};
}

// Keeps the string already there when the text is the same.
void keep(QString& field, const QString& text) {
    if (field != text) field = text;
}

void showCount(QString& field, std::optional<int>& shownFor, int n) {
    // An empty `shownFor` equals no number, so the first call always writes the field.
    if (shownFor == n) return;
    field = QString::number(n);
    shownFor = n;
}

// `on` is the lamp's own lit colour; Held is red for each lamp.
platform::Rgb lampColour(player::LampState s, platform::Rgb on) {
    switch (s) {
        case player::LampState::Held:
            return platform::kRed;
        case player::LampState::On:
            return on;
        case player::LampState::Off:
            break;
    }
    return platform::kGrey;
}

}  // namespace

QString timeText(float seconds) {
    const auto [minutes, secs] = minutesAndSeconds(seconds);
    return twoDigits(minutes) + QLatin1Char(':') + twoDigits(secs);
}

void MainView::update(const player::PlayerState& p, const library::FileList& list) {
    if (p.DisplaySeconds > 0) {
        const auto figure = minutesAndSeconds(p.DisplaySeconds);
        // Compares whole minutes and seconds, so updates within the same second skip the
        // formatting.
        if (timeOf_ != figure) {
            time = timeText(p.DisplaySeconds);
            timeOf_ = figure;
        }
    } else if (timeOf_) {
        time = QStringLiteral("00:00");
        // Forgetting the figure makes the next positive time format anew, and keeps further calls
        // at zero from assigning "00:00" again.
        timeOf_.reset();
    }
    showCount(selectCount, selectCountOf_, list.selectedCount());
    showCount(listCount, listCountOf_, list.count());
    playtimeEnabled = p.playtimeCurrent;
    keep(title, p.title);
    keep(pauseCaption, p.Paused ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
    hitAreaEnabled.fill(!p.transportClosed);

    transportLamps[TransportButton::Play] =
        lampColour(p.transportLamps[TransportButton::Play], platform::kGreen);
    // Lit and unlit are both grey here, as for Stop below, so these two lamps change only when
    // held.
    transportLamps[TransportButton::PlayNext] =
        lampColour(p.transportLamps[TransportButton::PlayNext], platform::kGrey);
    transportLamps[TransportButton::Pause] =
        lampColour(p.transportLamps[TransportButton::Pause], platform::kYellow);
    transportLamps[TransportButton::Stop] =
        lampColour(p.transportLamps[TransportButton::Stop], platform::kGrey);

    auto lamp = [](bool on) { return on ? platform::kRed : platform::kGrey; };
    modeLamps[ModeButton::Single] = lamp(p.Mode == PlayMode::Single);
    modeLamps[ModeButton::AutoNext] = lamp(p.Mode == PlayMode::AutoNext);
    modeLamps[ModeButton::Random] = lamp(p.Mode == PlayMode::Random);
    // Loop is a flag apart from Mode, so its lamp can be lit together with one of the other three.
    modeLamps[ModeButton::Loop] = lamp(p.LoopOn);
}

}  // namespace shell
