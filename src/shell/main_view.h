#pragma once
// What the main window draws of the player and the list: the texts, lamps, caption and enabled
// flags, derived from their state by update(). Plain fields, so tests read them without a
// window; only update() writes them, and a value that stays the same keeps its very string.
#include <QString>
#include <optional>
#include <utility>

#include "platform/rgb.h"
#include "player/buttons.h"

namespace library {
class FileList;
}
namespace player {
struct PlayerState;
}

namespace shell {

// "mm:ss" of a number of seconds, each part with two digits and its own sign.
QString timeText(float seconds);

class MainView {
  public:
    void update(const player::PlayerState& player, const library::FileList& list);
    // The total playtime of the selection, as the list counts it; update() leaves it.
    void showPlaytime(const QString& text) { playtime = text; }

    QString time = QStringLiteral("00:00");  // elapsed or remaining; 00:00 when nothing is left
    QString selectCount = QStringLiteral("0");
    QString listCount = QStringLiteral("0");
    QString playtime = QStringLiteral("00:00");  // total playtime of the selection
    bool playtimeEnabled = true;
    QString title;
    QString pauseCaption = QStringLiteral("&Pause");
    player::EnumArray<player::TransportButton, bool, player::kTransportButtons> hitAreaEnabled{
        {true, true, true, true, true, true}};
    player::EnumArray<player::TransportButton, platform::Rgb, player::kTransportLamps>
        transportLamps{{platform::kGrey, platform::kGrey, platform::kGrey, platform::kGrey}};
    player::EnumArray<player::ModeButton, platform::Rgb, player::kModeButtons> modeLamps{
        {platform::kGrey, platform::kGrey, platform::kGrey, platform::kGrey}};

  private:
    // The figures last turned into text: the same figure keeps its text instead of being
    // formatted anew on every render.
    std::optional<int> selectCountOf_, listCountOf_;
    std::optional<std::pair<std::int64_t, std::int64_t>> timeOf_;  // minutes, seconds
};

}  // namespace shell
