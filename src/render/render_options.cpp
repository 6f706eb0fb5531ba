/*
 * Turns the argument list into filled Options, a request for help or a one-line reason for
 * refusal, and holds the manual page. parseOptions walks the arguments once, looks up each option
 * name in a table and lets the row found there check and store the value. Other arguments are
 * gathered as operands, and the last of them becomes the output. Checks that concern the operands
 * or two options together wait until the walk is over, because options may stand in any order.
 */
#include "render/render_options.h"

#include <functional>

#include "platform/settings_table.h"

namespace render {

namespace {

// The settings dialog's limits on the mix, so a render accepts what the player accepts.
constexpr auto kMixStartLimit = static_cast<float>(platform::settings::kMixStart.bounds.max);
constexpr auto kMixLengthLimit = static_cast<float>(platform::settings::kMixLength.bounds.max);

// One option of the command line. parseOptions reads takesValue to decide whether the next
// argument belongs to the option; a row without a value gets an empty string.
struct OptionRow {
    const char* name;
    bool takesValue;
    // Applies the option; returns the reason when its value is refused.
    std::function<std::optional<QString>(Options&, const QString& value)> apply;
};

// Shared by the two mix options. The limit itself is accepted: with a limit of 30, "30" passes and
// "30.5" is refused. The field is written only after the check, so a refused value never reaches
// it.
std::optional<QString> secondsInto(std::optional<float>& field, const QString& name,
                                   const QString& value, float limit) {
    const auto s = parseSeconds(value);
    if (!s || *s > limit)
        return QStringLiteral("%1 wants seconds from 0 to %2, not \"%3\"")
            .arg(name)
            .arg(limit)
            .arg(value);
    field = *s;
    return std::nullopt;
}

// Built on the first call and kept for the rest of the run, so parseOptions may hold a pointer to
// a row. A new option needs a row here and its own entry in usageText, which is not made from this
// table.
const std::vector<OptionRow>& optionTable() {
    static const std::vector<OptionRow> rows = {
        {"--mode", true,
         [](Options& o, const QString& v) -> std::optional<QString> {
             // The comparison is exact, so "Random" is refused.
             if (v == QLatin1String("auto"))
                 o.order = Order::autoNext;
             else if (v == QLatin1String("random"))
                 o.order = Order::random;
             else
                 return QStringLiteral("--mode is auto or random, not \"%1\"").arg(v);
             return std::nullopt;
         }},
        {"--loop", false,
         [](Options& o, const QString&) -> std::optional<QString> {
             o.loop = true;
             return std::nullopt;
         }},
        {"--mix-start", true,
         [](Options& o, const QString& v) {
             return secondsInto(o.mixStart, QStringLiteral("--mix-start"), v, kMixStartLimit);
         }},
        {"--mix-length", true,
         [](Options& o, const QString& v) {
             return secondsInto(o.mixLength, QStringLiteral("--mix-length"), v, kMixLengthLimit);
         }},
        {"--seed", true,
         [](Options& o, const QString& v) -> std::optional<QString> {
             bool ok = false;
             // A number too large for 64 bits also clears ok, so it is refused instead of wrapping
             // round. Zero is a seed like any other, since the optional tells it from no seed.
             const qulonglong n = v.toULongLong(&ok);
             if (!ok) return QStringLiteral("--seed wants a whole number, not \"%1\"").arg(v);
             o.seed = n;
             return std::nullopt;
         }},
        {"--smart", false,
         [](Options& o, const QString&) -> std::optional<QString> {
             // The switch can only turn the setting on. Without it the optional stays empty, which
             // is not the same as false: empty leaves the choice to the stored setting.
             o.smart = true;
             return std::nullopt;
         }},
        {"--curve", true,
         [](Options& o, const QString& v) -> std::optional<QString> {
             // An unknown name leaves the optional empty. Storing before the test does no harm,
             // because a refusal ends the parse and the half-filled Options is dropped.
             o.curve = player::fadeCurveFromText(v);
             if (!o.curve) return QStringLiteral("--curve is db, power or s, not \"%1\"").arg(v);
             return std::nullopt;
         }},
        {"--loudness", false,
         [](Options& o, const QString&) -> std::optional<QString> {
             o.loudness = true;
             return std::nullopt;
         }},
        {"--beat", false,
         [](Options& o, const QString&) -> std::optional<QString> {
             o.beat = true;
             return std::nullopt;
         }},
        {"--gapless", false,
         [](Options& o, const QString&) -> std::optional<QString> {
             o.gapless = true;
             return std::nullopt;
         }},
        {"--cue", false,
         [](Options& o, const QString&) -> std::optional<QString> {
             o.cue = true;
             return std::nullopt;
         }},
        {"--quiet", false,
         [](Options& o, const QString&) -> std::optional<QString> {
             o.quiet = true;
             return std::nullopt;
         }},
    };
    return rows;
}

// Goes by the ending alone, in either case: "Party.FLAC" gives flac, "party.mp3" gives nothing.
std::optional<OutputKind> kindOf(const QString& output) {
    const QString lower = output.toLower();
    if (lower.endsWith(QLatin1String(".wav"))) return OutputKind::wav;
    if (lower.endsWith(QLatin1String(".flac"))) return OutputKind::flac;
    return std::nullopt;
}

}  // namespace

// Spaces around the number are allowed, and the decimal sign is a point whatever the system's
// language: " 2.5 " gives 2.5, "2,5" gives nothing. The upper limit is left to the caller.
std::optional<float> parseSeconds(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Written as !(v >= 0) because "nan" converts without an error and fails every comparison; v <
    // 0 would let it through.
    if (!ok || !(v >= 0) || text.trimmed().isEmpty()) return std::nullopt;
    return static_cast<float>(v);
}

// Returns at the first problem, so later ones go unreported. When an option is given twice, the
// later value replaces the earlier one.
ParseResult parseOptions(const QStringList& args) {
    Options o;
    QStringList operands;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Takes everything that is not a double-dash option. The first "--" is dropped and ends
        // the options; after it even "--cue" or a second "--" is an operand, which lets file names
        // begin with dashes.
        if (optionsEnded || !arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            if (arg == QLatin1String("--") && !optionsEnded) {
                optionsEnded = true;
                continue;
            }
            // A lone "-" passes as an operand, while "-q" is refused.
            if (!optionsEnded && arg.startsWith(u'-') && arg.size() > 1)
                return UsageError{QStringLiteral("unknown option %1").arg(arg)};
            operands << arg;
            continue;
        }
        // Help wins over whatever follows it, but a mistake before it is reported first.
        if (arg == QLatin1String("--help")) return HelpWanted{};
        // Splits at the first equals sign only, so any later one stays in the value: "--mode=a=b"
        // gives the name "--mode" and the value "a=b".
        const qsizetype eq = arg.indexOf(u'=');
        const QString name = eq < 0 ? arg : arg.left(eq);
        const OptionRow* row = nullptr;
        for (const OptionRow& r : optionTable())
            if (name == QLatin1String(r.name)) row = &r;
        if (!row) return UsageError{QStringLiteral("unknown option %1").arg(name)};
        QString value;
        if (row->takesValue) {
            // "--mode=" counts as having a value, an empty one, which the row then refuses.
            // Without the equals sign the next argument is taken whatever it looks like: "--seed
            // --cue" hands "--cue" to the seed.
            if (eq >= 0)
                value = arg.mid(eq + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return UsageError{QStringLiteral("%1 wants a value").arg(name)};
        } else if (eq >= 0) {
            return UsageError{QStringLiteral("%1 takes no value").arg(name)};
        }
        if (auto refused = row->apply(o, value)) return UsageError{*refused};
    }
    if (operands.size() < 2) return UsageError{QStringLiteral("a SOURCE and an OUTPUT are needed")};
    // The output must be taken off before the rest is copied, or it would be listed as a source
    // too. From "a.mp3 b.mp3 out.wav" the sources are the first two.
    o.output = operands.takeLast();
    o.sources = operands;
    const auto kind = kindOf(o.output);
    if (!kind)
        return UsageError{QStringLiteral("%1: the output is a .wav or a .flac file").arg(o.output)};
    o.kind = *kind;
    // Compared only when both are given, since the stored setting that would stand in for a
    // missing one is not known here. Equal values pass; a start of 4 with a length of 5 does not.
    if (o.mixStart && o.mixLength && *o.mixLength > *o.mixStart)
        return UsageError{QStringLiteral("--mix-length cannot be longer than --mix-start")};
    return o;
}

// The ranges and option names in this text are typed by hand, so a change to the limits or to the
// table must be repeated here.
QString usageText() {
    return QStringLiteral(R"(NAME
    sonodrive-render - render a list's mix to a sound file, faster than real time

SYNOPSIS
    sonodrive-render [OPTION]... SOURCE... OUTPUT

DESCRIPTION
    Plays SOURCE as sonodrive plays it, with the same mix points, fades, play modes and
    skips of files that cannot be played, and writes what would be heard to OUTPUT instead
    of the sound card, as fast as the computer can decode.

    SOURCE is a folder (its audio files, in the order the player lists them), an .m3u
    playlist, or one or more audio files in the order given. A folder never lists OUTPUT,
    its temporary file or its cue sheet, so a render can go into the folder it plays.

    OUTPUT is a .wav file (44.1 kHz, stereo, 16-bit, as the recorder writes) or a .flac
    file. It is written under a temporary name and appears only when complete.

OPTIONS
    --mode auto|random
        Play order: the list from its first entry to its last (auto, the default), or
        random order without repeats.
    --loop
        Play with loop on: after the last song the list comes round again. The render
        ends there: the song that would start a second time is left out and the one
        before it fades out over the mix length, as it does when the mix comes.
    --mix-start S
        Start the next song S seconds before the current one ends (0 to 60). Default: the
        player's stored setting.
    --mix-length S
        Fade the ending song out over S seconds (0 to 30, at most the mix start). Default:
        the player's stored setting.
    --seed N
        Random order from seed N, so a render can be repeated exactly. Default: a new seed
        each run, shown with the progress.
    --smart
        Mix on the music: each song mixes where its sound ends, not where its file ends,
        and starts where its sound starts; on the songs' loudness over time, the next song
        comes in under the ending one's fall early enough for its rise, so the mix never
        sinks far below the quieter song. Default: the player's stored setting.
    --curve db|power|s
        The shape of the mix fades: the player's decibel steps (db), equal power out and in
        (power), or an S-shaped fade out (s). Default: the player's stored setting.
    --loudness
        Bring every song to the same loudness (-18 LUFS, from its ReplayGain tags or its
        measurement). Default: the player's stored setting.
    --beat
        With --smart (or the stored smart mix): two songs with a steady beat, within 8 % of
        each other's tempo, are joined on the beat: the next song starts on a bar of the
        ending one, tempo-matched to it without a change of pitch, the bass handed over on a
        beat, then back to its own tempo. Default: the player's stored setting.
    --gapless
        An album's tracks in order play gapless: the next track of the same album starts
        on the sample where the one before it ends, without a mix. Default: the player's
        stored setting.
    --cue
        Also write OUTPUT.cue: one track per song at the point where it starts in the mix.
    --quiet
        No progress on standard error (errors are still reported).
    --help
        Show this text.

EXIT STATUS
    0    the file is complete
    1    SOURCE missing or empty, nothing playable, OUTPUT not writable, disk full
    2    a wrong command line
    130  interrupted (Ctrl+C); nothing is left behind

EXAMPLE
    sonodrive-render --mode random --seed 7 --cue ~/Music/party party.flac
)");
}

}  // namespace render
