#pragma once
// The play mode and its stored text. The settings hold the mode as "1", "2" or "3"; these two
// functions are the only translation between that text and the mode.
#include <QString>
#include <optional>

namespace player {

enum class PlayMode {
    None = 0,  // a new player, before the first mode is selected
    Single = 1,
    AutoNext = 2,
    Random = 3,
};

// The mode a stored text names, compared exactly ("1", "2", "3"); any other text names none.
inline std::optional<PlayMode> playModeNamed(const QString& text) {
    if (text == QLatin1String("1")) return PlayMode::Single;
    if (text == QLatin1String("2")) return PlayMode::AutoNext;
    if (text == QLatin1String("3")) return PlayMode::Random;
    return std::nullopt;
}

// The text a mode is stored as; a new player's mode is stored as an empty text.
inline QString storedText(PlayMode mode) {
    switch (mode) {
        case PlayMode::Single:
            return QStringLiteral("1");
        case PlayMode::AutoNext:
            return QStringLiteral("2");
        case PlayMode::Random:
            return QStringLiteral("3");
        case PlayMode::None:
            break;
    }
    return {};
}

}  // namespace player
