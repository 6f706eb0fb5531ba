/*
 * Runs the INI settings store against real files, with a fresh temporary folder for each fixture
 * test. Values go in through save and come back through get, while readAll and writeAll bypass the
 * store to check or plant the exact bytes on disk. The two calls treat trouble differently: get
 * falls back to the caller's default, and save throws SettingsError when it cannot keep the value.
 * Saving edits the existing text, so lines the store does not own or cannot read must survive
 * unchanged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/failure_log.h"
#include "platform/ini_settings_store.h"
#include "platform/settings_values.h"
#include "tests/fakes/fifo.h"

using namespace platform;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves just this helper, not the
// calling test. The parent folder must exist already; the file is closed, and its bytes written
// out, when f goes out of scope.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct IniStoreTest : ::testing::Test {
    // Members are built in this order: the store needs folder, and folder needs tmp.
    QTemporaryDir tmp;
    QString folder = tmp.path() + "/config/blendwave";
    IniSettingsStore store{folder};
};

}  // namespace

TEST_F(IniStoreTest, AbsentValuesGiveDefaults) {
    EXPECT_EQ(store.get("Blendwave", "Setting", "adjust", "0"), "0");
    EXPECT_FALSE(QDir(folder).exists());  // reading creates nothing
    store.save("Blendwave", "Setting", "adjust", "True");
    EXPECT_EQ(store.get("Blendwave", "Setting", "other", "dflt"), "dflt");
    EXPECT_EQ(store.get("Blendwave", "Path", "adjust", "dflt"), "dflt");
    EXPECT_EQ(store.get("Sonodrive", "Setting", "adjust", "dflt"), "dflt");
}

TEST_F(IniStoreTest, OneFilePerApplicationWithSections) {
    store.save("Blendwave", "Setting", "adjust", writeBoolean(true));
    store.save("Sonodrive", "Path", "path", "/home/u/Music");
    store.save("Microsoft Visual Basic AddIns", "Setting", "fadem", writeDecimal(10));
    store.save("Blendwave", "Setting", "frmday", writeWholeNumber(30));
    EXPECT_EQ(readAll(folder + "/Blendwave.ini"),
              QByteArray("[Setting]\nadjust=True\nfrmday=30\n\n"));
    EXPECT_EQ(readAll(folder + "/Sonodrive.ini"), QByteArray("[Path]\npath=/home/u/Music\n\n"));
    EXPECT_EQ(store.get("Microsoft Visual Basic AddIns", "Setting", "fadem", ""), "10");
    EXPECT_EQ(store.fileOf("Sonodrive"), folder + "/Sonodrive.ini");
}

TEST_F(IniStoreTest, SaveReplacesValueAndKeepsOrder) {
    store.save("Blendwave", "Setting", "key0", "a");
    store.save("Blendwave", "Path", "x", "1");
    store.save("Blendwave", "Setting", "key1", "b");
    store.save("Blendwave", "Setting", "key0", "c");
    // key0 is replaced where it stands, and key1 goes to the end of [Setting], ahead of the [Path]
    // section that was already in the file.
    EXPECT_EQ(readAll(folder + "/Blendwave.ini"),
              QByteArray("[Setting]\nkey0=c\nkey1=b\n\n[Path]\nx=1\n\n"));
}

TEST_F(IniStoreTest, AnyTextSurvives) {
    // Texts that resemble INI syntax, contain line breaks or escapes, or have edge spaces that
    // trimming would remove. The last one is empty, and the default "absent" used below tells a
    // stored empty value from a missing one.
    const QString texts[] = {"  lead and trail  ",
                             "multi\nline\r\ntext",
                             "back\\slash\\n",
                             "=equals=",
                             "[not a section]",
                             "#not a comment",
                             "\t tab",
                             QString::fromUtf8("\xC3\xA4\xE2\x82\xAC "),
                             QString(QChar(0xA0)) + "x",
                             ""};
    int i = 0;
    for (const QString& t : texts)
        store.save("Blendwave", "Setting", "k" + QString::number(i++), t);
    i = 0;
    for (const QString& t : texts)
        EXPECT_EQ(store.get("Blendwave", "Setting", "k" + QString::number(i++), "absent"), t)
            << t.toStdString();
}

TEST_F(IniStoreTest, HandEditedFileIsRead) {
    QDir().mkpath(folder);
    writeAll(folder + "/Blendwave.ini",
             "; comment\r\n# another\r\n[Setting]\r\n  adjust = True  \r\nenabl=1\r\n[Empty]\r\n");
    EXPECT_EQ(store.get("Blendwave", "Setting", "adjust", ""), "True");
    EXPECT_EQ(store.get("Blendwave", "Setting", "enabl", ""), "1");
}

TEST_F(IniStoreTest, CorruptFileReadsAsAbsentValuesAndCanBeSaved) {
    QDir().mkpath(folder);
    // The length is passed because the data begins with a zero byte, at which a constructor taking
    // a C string would stop.
    QByteArray garbage(
        "\x00\xFF\xFE[Sett\x00ing\n=novalue\nkey before section=1\n[Setting\nlost=1\n", 60);
    // 7919 is odd, so the steps visit all 256 byte values before repeating: 0, 239, 222 and so on.
    // Line breaks, brackets and equals signs therefore turn up in the noise, the same in each run.
    for (int i = 0; i < 5000; ++i) garbage += char((i * 7919) % 256);
    writeAll(folder + "/Blendwave.ini", garbage);
    EXPECT_EQ(store.get("Blendwave", "Setting", "lost", "dflt"), "dflt");
    EXPECT_EQ(store.get("Blendwave", "Setting", "key before section", "dflt"), "dflt");
    store.save("Blendwave", "Setting", "adjust", "True");
    EXPECT_EQ(store.get("Blendwave", "Setting", "adjust", ""), "True");
}

TEST_F(IniStoreTest, ParseIniSkipsWhatItCannotRead) {
    const auto s = parseIni("[A]\nx=1\n[]\n[B\ny=2\n[C]\n=3\nz\nw=4");
    EXPECT_EQ(s.value("A").value("x"), "1");
    // The unreadable headers [] and [B end section A, so y is dropped instead of landing in the
    // wrong section.
    EXPECT_FALSE(s.value("A").contains("y"));
    EXPECT_EQ(s.value("C").value("w"), "4");
    EXPECT_EQ(s.value("C").size(), 1);
}

TEST_F(IniStoreTest, WritesAtomicallyAndReportsFailure) {
    store.save("Blendwave", "Setting", "a", "1");
    // Nothing but the INI file is left behind in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Blendwave.ini"});

    // The application's file is a folder: the save cannot be kept and says so.
    QDir().mkpath(folder + "/Broken.ini");
    EXPECT_EQ(store.get("Broken", "Setting", "a", "dflt"), "dflt");
    EXPECT_THROW(store.save("Broken", "Setting", "a", "1"), SettingsError);

    // The folder cannot be created under a file.
    writeAll(tmp.path() + "/plainfile", "x");
    IniSettingsStore blocked(tmp.path() + "/plainfile/blendwave");
    EXPECT_THROW(blocked.save("Blendwave", "Setting", "a", "1"), SettingsError);
    EXPECT_EQ(blocked.get("Blendwave", "Setting", "a", "dflt"), "dflt");
}

// A hand-kept file far over a mebibyte: comments, CR LF lines, spaces around "=", other
// programs' sections, a line the store cannot read, and an [Other] section at the end.
QByteArray bigHandKeptFile() {
    QByteArray text =
        "; kept by hand\r\n[Setting]\r\n  adjust = True  \r\nenabl=1\r\n\r\n[Big]\r\n";
    // Stops at about 91,000 entries, since a line is 50 bytes plus the digits of its number.
    // entry80000, which the test reads, starts near byte 4,390,000 and so is among them.
    for (int i = 0; text.size() < 5'000'000; ++i)
        text +=
            "entry" + QByteArray::number(i) + " = " + QByteArray(40, char('a' + i % 26)) + "\r\n";
    // The last line has no line ending, and \s is how the store writes a space at the edge of a
    // value.
    text += "not a key line\r\n# last comment\r\n[Other]\r\nkept=yes\r\nlast = \\s spaced\\s";
    return text;
}

TEST_F(IniStoreTest, FileOfAnySizeIsReadAndRewrittenWhole) {
    QDir().mkpath(folder);
    const QString file = folder + "/Blendwave.ini";
    const QByteArray before = bigHandKeptFile();
    writeAll(file, before);
    EXPECT_EQ(store.get("Blendwave", "Other", "kept", "lost"), "yes");

    // A value the store owns is replaced in its line; one it did not have joins its section;
    // every other byte stays as it was.
    store.save("Blendwave", "Setting", "adjust", "False");
    store.save("Blendwave", "Setting", "frmday", "30");
    store.save("Blendwave", "Other", "last", " spaced ");
    QByteArray expected = before;
    // A rewritten line loses the spaces around its parts but keeps its CR LF ending. The new key
    // goes after the last key of its section, before the blank line that precedes [Big], and takes
    // the same line ending.
    expected.replace("  adjust = True  \r\nenabl=1\r\n",
                     "adjust=False\r\nenabl=1\r\nfrmday=30\r\n");
    expected.replace("last = \\s spaced\\s", "last=\\sspaced\\s");
    // Compared inside EXPECT_TRUE so that a mismatch reports two sizes and not megabytes of text.
    EXPECT_TRUE(readAll(file) == expected)
        << "size " << readAll(file).size() << " of " << expected.size();
    EXPECT_EQ(store.get("Blendwave", "Other", "last", ""), " spaced ");
    EXPECT_EQ(store.get("Blendwave", "Big", "entry80000", "lost"),
              QString(40, QChar(u'a' + 80000 % 26)));
}

TEST_F(IniStoreTest, SaveKeepsWhatItCannotReadAsItWas) {
    QDir().mkpath(folder);
    const QString file = folder + "/Blendwave.ini";
    const QByteArray before(
        "\xFF\xFEnot text\n[Setting\nlost=1\n[Setting]\nkey0=a\n=novalue\n[Setting]\nkey0=b");
    writeAll(file, before);
    EXPECT_EQ(store.get("Blendwave", "Setting", "key0", ""), "b");  // the last one counts
    // The last duplicate is the one read, so save must change that one; replacing the first would
    // leave b in force. The new key1 joins the last [Setting] too, after the final line has been
    // given the line break it lacked.
    store.save("Blendwave", "Setting", "key0", "c");
    store.save("Blendwave", "Setting", "key1", "d");
    store.save("Blendwave", "Path", "x", "1");
    EXPECT_EQ(readAll(file),
              QByteArray("\xFF\xFEnot text\n[Setting\nlost=1\n[Setting]\nkey0=a\n=novalue\n"
                         "[Setting]\nkey0=c\nkey1=d\n\n[Path]\nx=1\n\n"));
}

TEST_F(IniStoreTest, FifoInPlaceOfTheFileIsUnreadableAndLeftAlone) {
    QDir().mkpath(folder);
    const QString fifo = folder + "/Blendwave.ini";
    ASSERT_TRUE(fakes::makeFifo(fifo));
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // blocking open would hang the store.
    fakes::expectPrompt(fifo,
                        [&] { EXPECT_EQ(store.get("Blendwave", "Setting", "a", "dflt"), "dflt"); });
    fakes::expectPrompt(
        fifo, [&] { EXPECT_THROW(store.save("Blendwave", "Setting", "a", "1"), SettingsError); });
    // A save that renamed a new file over this path would have replaced the FIFO.
    EXPECT_TRUE(fakes::isFifo(fifo));
}

TEST_F(IniStoreTest, AFileThatCannotBeReadIsRecordedAndReadsAsDefaults) {
    FailureLog failures("", true);
    ScopedFailureLog installed(failures);
    QDir().mkpath(folder + "/Blendwave.ini");  // a folder in the file's place
    writeAll(folder + "/Recorder.ini", "[Setting]\nadjust=True\n");
    ::chmod(QFile::encodeName(folder + "/Recorder.ini").constData(), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(store.get("Blendwave", "Setting", "a", "dflt"), "dflt");
    // Checked further down, since the result depends on who runs the test: file mode 0 does not
    // stop the superuser, who gets True.
    const QString recorder = store.get("Recorder", "Setting", "adjust", "0");
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("blendwave: read settings: not a regular file: " +
                        (folder + "/Blendwave.ini\n").toStdString()),
              std::string::npos)
        << told;
    if (::geteuid() == 0) return;  // the superuser reads it all the same
    EXPECT_EQ(recorder, "0");
    EXPECT_NE(told.find("blendwave: read settings: cannot open " +
                        (folder + "/Recorder.ini: Permission denied\n").toStdString()),
              std::string::npos)
        << told;
}

TEST(IniStoreFolder, DefaultFolderFollowsXdgConfigHome) {
    // A null array means the variable was unset, an empty one that it was set to nothing, so the
    // end of the test can restore either state.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test");
    EXPECT_EQ(IniSettingsStore::defaultFolder(), "/tmp/xdg-test/blendwave");
    qputenv("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(IniSettingsStore::defaultFolder(), QDir::homePath() + "/.config/blendwave");
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}
