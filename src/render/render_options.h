#pragma once
// The command line of sonodrive-render: options, SOURCE... OUTPUT, and the usage text.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>

#include "player/smart_mix.h"

namespace render {

enum class Order { autoNext, random };
enum class OutputKind { wav, flac };

struct Options {
    Order order = Order::autoNext;
    bool loop = false;
    std::optional<float> mixStart;   // seconds; unset: the stored "fadem"
    std::optional<float> mixLength;  // seconds; unset: the stored "fadelen"
    std::optional<std::uint64_t> seed;
    // The mix on the music; unset: the stored "smartmix", "curve", "loudness", "beatmix".
    std::optional<bool> smart;
    std::optional<player::FadeCurve> curve;
    std::optional<bool> loudness;
    std::optional<bool> beat;
    std::optional<bool> gapless;  // unset: the stored "gapless"
    bool cue = false;
    bool quiet = false;
    QStringList sources;  // a folder, an .m3u, or files
    QString output;
    OutputKind kind = OutputKind::wav;
};

// --help: the usage, to standard output, exit 0.
struct HelpWanted {};
// A wrong command line: the one-line reason, then the usage on standard error, exit 2.
struct UsageError {
    QString message;
};

using ParseResult = std::variant<Options, HelpWanted, UsageError>;

// `args` without the program name.
ParseResult parseOptions(const QStringList& args);

// The manual page, as --help prints it.
QString usageText();

// "--mix-start 2.5" and friends: a plain decimal number of seconds, at least 0.
std::optional<float> parseSeconds(const QString& text);

}  // namespace render
