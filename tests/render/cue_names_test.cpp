// The cue sheet's names from the songs' tags: each track's TITLE and PERFORMER, a name with
// double quotes, a line break or a carriage return still giving a sheet cuetools reads back.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "render/cue_sheet.h"

using namespace render;

namespace {

QString runCuetools(const QString& tool, const QStringList& args, int* exitCode) {
    QProcess p;
    p.start(QStandardPaths::findExecutable(tool), args);
    p.waitForFinished(30000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(CueNames, TitleAndPerformerOfEachTrack_ReadBackByCuetools) {
    const std::vector<CueTrack> tracks = {
        {"Plain", "/music/a.flac", 0, "Band"},
        {"Say \"hi\"\nagain", "/music/b.flac", 44100 * 5, "The \"Quoted\"\r\nArtists"},
        {"No performer", "/music/c.flac", 44100 * 9},
    };
    const QString sheet = cueSheet("mix.flac", 44100, tracks);
    EXPECT_TRUE(sheet.contains("    TITLE \"Plain\"\n    PERFORMER \"Band\"\n"));
    // One line each, with two double quotes: the name's own are replaced.
    for (const QString& line : sheet.split('\n', Qt::SkipEmptyParts)) {
        const QString t = line.trimmed();
        if (t.startsWith("TITLE ") || t.startsWith("PERFORMER ")) {
            EXPECT_EQ(t.count('"'), 2) << t.toStdString();
        }
    }
    EXPECT_EQ(sheet.count("PERFORMER"), 2);

    if (QStandardPaths::findExecutable("cuebreakpoints").isEmpty() ||
        QStandardPaths::findExecutable("cueprint").isEmpty())
        GTEST_SKIP() << "cuetools missing";
    QTemporaryDir dir;
    const QString path = dir.filePath("mix.flac.cue");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sheet.toUtf8());
    f.close();
    int status = 0;
    EXPECT_EQ(runCuetools("cuebreakpoints", {path}, &status), "0:05.00\n0:09.00\n");
    EXPECT_EQ(status, 0);
    const QString printed = runCuetools("cueprint", {"-t", "%n|%p|%t\n", path}, &status);
    EXPECT_EQ(status, 0);
    const QStringList rows = printed.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << printed.toStdString();
    EXPECT_EQ(rows[0], "1|Band|Plain");
    EXPECT_TRUE(rows[1].startsWith("2|The ")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains("Artists|Say ")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith("again")) << rows[1].toStdString();
}

}  // namespace
