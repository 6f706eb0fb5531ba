// The command line of sonodrive-render: every option, and every refusal with its reason.
#include <gtest/gtest.h>

#include <QFile>

#include "render/render_options.h"

using namespace render;

namespace {

// Feeds command lines to parseOptions and checks which alternative of its result comes back:
// Options, HelpWanted or UsageError. Each line is written as one string and cut at spaces by
// split, so an argument in these tests cannot hold a space, and an empty string gives an empty
// argument list. Lines expected to succeed go through parsed, while the tests of help and of
// refusals look at the variant themselves. The last two tests check the help text and its copy in
// the README.
QStringList split(const char* line) {
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

// A refused line is recorded as a failure with the parser's message, and default Options are
// returned so that the caller's expectations still run instead of std::get throwing on the wrong
// alternative.
Options parsed(const char* line) {
    const ParseResult r = parseOptions(split(line));
    if (const auto* e = std::get_if<UsageError>(&r)) ADD_FAILURE() << e->message.toStdString();
    return std::holds_alternative<Options>(r) ? std::get<Options>(r) : Options{};
}

}  // namespace

TEST(RenderOptions, DefaultsAreAutoNextNoLoopStoredMixWav) {
    const Options o = parsed("songs mix.wav");
    EXPECT_EQ(o.order, Order::autoNext);
    EXPECT_FALSE(o.loop);
    EXPECT_FALSE(o.mixStart.has_value()) << "the stored fadem applies";
    EXPECT_FALSE(o.mixLength.has_value()) << "the stored fadelen applies";
    EXPECT_FALSE(o.seed.has_value());
    EXPECT_FALSE(o.cue);
    EXPECT_FALSE(o.quiet);
    EXPECT_EQ(o.sources, QStringList{"songs"});
    EXPECT_EQ(o.output, "mix.wav");
    EXPECT_EQ(o.kind, OutputKind::wav);
}

TEST(RenderOptions, EachOptionTakesEffect) {
    // A value may come as the next argument or after an equals sign; both spellings are tried
    // here.
    EXPECT_EQ(parsed("--mode random a b.wav").order, Order::random);
    EXPECT_EQ(parsed("--mode=auto a b.wav").order, Order::autoNext);
    EXPECT_TRUE(parsed("--loop a b.wav").loop);
    EXPECT_EQ(parsed("--mix-start 4.5 a b.wav").mixStart, 4.5f);
    // An explicit 0 is a value, not the same as leaving the option out: the optional holds 0.0f
    // here and is empty in the defaults.
    EXPECT_EQ(parsed("--mix-start=0 a b.wav").mixStart, 0.0f);
    EXPECT_EQ(parsed("--mix-length 2 a b.wav").mixLength, 2.0f);
    EXPECT_EQ(parsed("--seed 42 a b.wav").seed, 42u);
    EXPECT_TRUE(parsed("--cue a b.wav").cue);
    EXPECT_TRUE(parsed("--quiet a b.wav").quiet);
    // The extension is matched without regard to case.
    EXPECT_EQ(parsed("a b.FLAC").kind, OutputKind::flac);
    EXPECT_EQ(parsed("--smart a b.wav").smart, true);
    EXPECT_EQ(parsed("--curve power a b.wav").curve, player::FadeCurve::Power);
    EXPECT_EQ(parsed("--curve=s a b.wav").curve, player::FadeCurve::S);
    EXPECT_EQ(parsed("--loudness a b.wav").loudness, true);
    EXPECT_EQ(parsed("--smart --beat a b.wav").beat, true);
    EXPECT_EQ(parsed("--gapless a b.wav").gapless, true);
    const Options plain = parsed("a b.wav");
    EXPECT_FALSE(plain.smart || plain.curve || plain.loudness || plain.beat || plain.gapless)
        << "the stored settings apply";
}

TEST(RenderOptions, SeveralSourcesThenTheOutput) {
    // The last positional argument is the output and those before it are the sources, in their
    // order, so three.wav is a source although its extension would do for an output.
    const Options o = parsed("--cue one.mp3 two.mp3 three.wav out.flac");
    EXPECT_EQ(o.sources, (QStringList{"one.mp3", "two.mp3", "three.wav"}));
    EXPECT_EQ(o.output, "out.flac");
    // After "--" an argument that starts with dashes is a file name.
    EXPECT_EQ(parsed("-- --odd-name.mp3 out.wav").sources, QStringList{"--odd-name.mp3"});
}

TEST(RenderOptions, HelpWinsOverEverythingElse) {
    EXPECT_TRUE(std::holds_alternative<HelpWanted>(parseOptions(split("--help"))));
    // Without --help this line would be refused, because b.mp3 is no valid output; help is
    // answered before that check counts.
    EXPECT_TRUE(std::holds_alternative<HelpWanted>(parseOptions(split("a --help b.mp3"))));
}

TEST(RenderOptions, WrongCommandLinesAreRefusedWithTheirReason) {
    // Each pair is a command line and its exact message. The rows with -1 and -3 show that an
    // argument with a dash is taken as the value of the option before it. In the row with 2 and 3
    // both values are within their own ranges, and only the comparison of the two refuses it.
    const std::pair<const char*, const char*> cases[] = {
        {"", "a SOURCE and an OUTPUT are needed"},
        {"songs", "a SOURCE and an OUTPUT are needed"},
        {"songs mix.mp3", "mix.mp3: the output is a .wav or a .flac file"},
        {"songs mix", "mix: the output is a .wav or a .flac file"},
        {"--mode single a b.wav", "--mode is auto or random, not \"single\""},
        {"--mode", "--mode wants a value"},
        {"--mix-start -1 a b.wav", "--mix-start wants seconds from 0 to 60, not \"-1\""},
        {"--mix-start 61 a b.wav", "--mix-start wants seconds from 0 to 60, not \"61\""},
        {"--mix-start ten a b.wav", "--mix-start wants seconds from 0 to 60, not \"ten\""},
        {"--mix-length 31 a b.wav", "--mix-length wants seconds from 0 to 30, not \"31\""},
        {"--mix-start 2 --mix-length 3 a b.wav", "--mix-length cannot be longer than --mix-start"},
        {"--seed x a b.wav", "--seed wants a whole number, not \"x\""},
        {"--seed -3 a b.wav", "--seed wants a whole number, not \"-3\""},
        {"--loop=yes a b.wav", "--loop takes no value"},
        {"--curve linear a b.wav", "--curve is db, power or s, not \"linear\""},
        {"--smart=no a b.wav", "--smart takes no value"},
        {"--fast a b.wav", "unknown option --fast"},
        {"-q a b.wav", "unknown option -q"},
    };
    for (auto [line, message] : cases) {
        const ParseResult r = parseOptions(split(line));
        const auto* e = std::get_if<UsageError>(&r);
        // This must stop the test, since the message is read through the pointer next.
        ASSERT_NE(e, nullptr) << line;
        EXPECT_EQ(e->message.toStdString(), message) << line;
    }
}

TEST(RenderOptions, UsageNamesEveryOptionAndExitStatus) {
    const QString usage = usageText();
    for (const char* word :
         {"SYNOPSIS", "--mode auto|random", "--loop", "--mix-start S", "--mix-length S", "--seed N",
          "--smart", "--curve db|power|s", "--loudness", "--beat", "--gapless", "--cue", "--quiet",
          "--help", "EXIT STATUS", "130", "EXAMPLE"})
        EXPECT_TRUE(usage.contains(QLatin1String(word))) << word;
}

TEST(RenderOptions, ReadmeShowsTheUsageAsPrinted) {
    QFile readme(QStringLiteral(BLENDWAVE_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // Rebuilds the text as an indented block: four spaces before each line, none on empty ones. A
    // text "a\n" splits into "a" and an empty string and gives "    a\n\n", one line ending too
    // many.
    QString indented;
    for (const QString& line : usageText().split(u'\n'))
        indented += line.isEmpty() ? QStringLiteral("\n") : QStringLiteral("    ") + line + u'\n';
    indented.chop(1);  // the text's own last line ending
    EXPECT_TRUE(QString::fromUtf8(readme.readAll()).contains(indented))
        << "the README's copy of sonodrive-render --help is out of date";
}
