// The real program on its own session bus: driven by Debian's playerctl, and a second start
// handing its command line over to the first.
#include <signal.h>

#include <QDBusConnection>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include "tests/desktop/notification_server.h"
#include "tests/desktop/program_bus.h"
#include "tests/fakes/tagged_song.h"

namespace {

using desktoptest::ProgramOnBus;

TEST_F(ProgramOnBus, Playerctl_ReadsAndDrivesTheProgram) {
    song("a.wav", 30);
    song("b.wav", 30);
    settings("fadem=3\nfadelen=1\n");
    QProcess* program = start({music + "/a.wav,2"});
    EXPECT_EQ(waitFor({"status"}, "Playing"), "Playing");
    EXPECT_EQ(playerctl({"metadata", "title"}), "a");
    EXPECT_EQ(playerctl({"metadata", "xesam:url"}), "file://" + music + "/a.wav");
    EXPECT_EQ(playerctl({"metadata", "mpris:length"}), "30000000");

    playerctl({"next"});  // Play Next: the next entry in Auto next
    EXPECT_EQ(waitFor({"metadata", "title"}, "b"), "b");
    // Past the start's latch, which holds the slider until the next tick: the tick that reads
    // the new song's position clears it.
    waitUntil({"position"}, [](const QString& s) { return s.toDouble() > 0; });
    playerctl({"position", "12"});
    const double at = waitUntil({"position"}, [](const QString& s) {
                          return s.toDouble() >= 12 && s.toDouble() < 13.5;
                      }).toDouble();
    EXPECT_GE(at, 12);
    EXPECT_LT(at, 13.5);
    playerctl({"pause"});
    EXPECT_EQ(waitFor({"status"}, "Paused"), "Paused");
    playerctl({"play"});
    EXPECT_EQ(waitFor({"status"}, "Playing"), "Playing");
    playerctl({"loop", "Playlist"});
    EXPECT_EQ(waitFor({"loop"}, "Playlist"), "Playlist");
    playerctl({"shuffle", "On"});
    EXPECT_EQ(waitFor({"shuffle"}, "On"), "On");
    playerctl({"stop"});
    EXPECT_EQ(waitFor({"status"}, "Stopped"), "Stopped");

    // A file opened through the bus plays as a dropped one does.
    playerctl({"open", "file://" + music + "/a.wav"});
    EXPECT_EQ(waitFor({"metadata", "title"}, "a"), "a");
    EXPECT_EQ(playerctl({"status"}), "Playing");

    // Quit closes as "X" does: the shutdown stores the loop box and the mode.
    callRoot("Quit");
    ASSERT_TRUE(program->waitForFinished(15000));
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(ini("Microsoft Visual Basic AddIns").contains("lo=True"));
    EXPECT_TRUE(ini("Microsoft Visual Basic AddIns").contains("setting=3"));
}

// The song's tags and cover as the desktop's media widget reads them: a FLAC with its cover
// inside, an MP3 with a cover.jpg beside it.
TEST_F(ProgramOnBus, Playerctl_ShowsTheTagsAndTheCover) {
    QDir(music).mkdir("one");
    QDir(music).mkdir("two");
    if (!fakes::makePicture(home.path() + "/picture.png")) GTEST_SKIP() << "ffmpeg not installed";
    fakes::SongNames names;
    names.seconds = 30;
    ASSERT_TRUE(fakes::makeTaggedSong(music + "/one/a.flac", home.path() + "/picture.png", names));
    names.title = "Second Tune";
    names.track = "4/12";
    ASSERT_TRUE(fakes::makeTaggedSong(music + "/two/b.mp3", {}, names));
    ASSERT_TRUE(fakes::makePicture(music + "/two/cover.jpg", "blue"));
    settings("fadem=3\nfadelen=1\n");
    start({music + "/one/a.flac,2"});
    EXPECT_EQ(waitFor({"status"}, "Playing"), "Playing");
    EXPECT_EQ(waitFor({"metadata", "artist"}, "Someone"), "Someone");
    EXPECT_EQ(playerctl({"metadata", "title"}), "Tune");
    EXPECT_EQ(playerctl({"metadata", "album"}), "Record");
    EXPECT_EQ(playerctl({"metadata", "xesam:albumArtist"}), "Band");
    EXPECT_EQ(playerctl({"metadata", "xesam:trackNumber"}), "3");
    const QUrl art(playerctl({"metadata", "mpris:artUrl"}));
    ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
    EXPECT_TRUE(art.toLocalFile().startsWith(home.path() + "/cache/blendwave/covers/"));
    EXPECT_TRUE(QFileInfo(art.toLocalFile()).isFile());

    playerctl({"open", "file://" + music + "/two/b.mp3"});
    EXPECT_EQ(waitFor({"metadata", "title"}, "Second Tune"), "Second Tune");
    EXPECT_EQ(playerctl({"metadata", "artist"}), "Someone");
    EXPECT_EQ(playerctl({"metadata", "xesam:trackNumber"}), "4");
    EXPECT_EQ(playerctl({"metadata", "mpris:artUrl"}), "file://" + music + "/two/cover.jpg");
}

// With `notify` on, each song that starts is shown by the desktop's notification server, the
// next one replacing it.
TEST_F(ProgramOnBus, Notify_ShowsEachSongOnTheDesktop) {
    QDBusConnection server = QDBusConnection::connectToBus(bus.address(), "notifications");
    desktoptest::NotificationServer notifications;
    ASSERT_TRUE(server.registerObject("/org/freedesktop/Notifications", &notifications,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));
    fakes::SongNames names;
    names.seconds = 30;
    ASSERT_TRUE(fakes::makeTaggedSong(music + "/a.flac", {}, names));
    names.title = "Second Tune";
    ASSERT_TRUE(fakes::makeTaggedSong(music + "/b.flac", {}, names));
    settings("fadem=3\nfadelen=1\n");
    QFile ini(fakes::programSettingsFolder(home.path()) + "/Blendwave.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Setting]\nnotify=True\n");
    ini.close();
    start({music + "/a.flac,2"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications.sent.size() >= 1; }, 10000));
    ASSERT_EQ(notifications.sent.size(), 1);
    EXPECT_EQ(notifications.sent[0].summary, "Tune");
    EXPECT_EQ(notifications.sent[0].body, "Someone");
    EXPECT_EQ(notifications.sent[0].replaces, 0u);
    playerctl({"next"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifications.sent.size() >= 2; }, 10000));
    ASSERT_GE(notifications.sent.size(), 2);
    EXPECT_EQ(notifications.sent[1].summary, "Second Tune");
    EXPECT_EQ(notifications.sent[1].replaces, notifications.lastId);
    QDBusConnection::disconnectFromBus("notifications");
}

// "Open with" while the program runs: the second start ends at once, touching nothing, and the
// first plays its file; a start without arguments only brings the window up.
TEST_F(ProgramOnBus, SecondStart_HandsItsCommandLineToTheFirst) {
    song("a.wav", 30);
    song("b.wav", 30);
    settings("setting=1\n");  // Single: nothing plays at start
    QProcess* first = start();
    EXPECT_EQ(waitFor({"status"}, "Stopped"), "Stopped");
    const QString storedBefore = ini("Sonodrive");

    QProcess* second = start({music + "/b.wav,2"});
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_EQ(waitFor({"metadata", "title"}, "b"), "b");
    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_EQ(ini("Sonodrive"), storedBefore) << "the second start stored nothing";

    QProcess* third = start();
    ASSERT_TRUE(third->waitForFinished(5000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(playerctl({"metadata", "title"}), "b") << "nothing else changed";
    EXPECT_EQ(first->state(), QProcess::Running);

    // The handed-over mode is the one the first stores at its close.
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_TRUE(ini("Microsoft Visual Basic AddIns").contains("setting=2"));
    EXPECT_TRUE(ini("Sonodrive").contains("path=" + music));
}

// Without a session bus the program runs as before and says nothing about it.
TEST_F(ProgramOnBus, NoSessionBus_RunsWithoutAWord) {
    song("a.wav", 30);
    settings("setting=2\nfadelen=0\n");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess* program = start();
    QThread::msleep(1500);
    ASSERT_EQ(program->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    ASSERT_TRUE(program->waitForFinished(15000));
    EXPECT_EQ(program->exitCode(), 0);
    const QByteArray err = program->readAllStandardError();
    EXPECT_FALSE(err.contains("Bus") || err.contains("bus") || err.contains("DBus")) << err.data();
    EXPECT_TRUE(ini("Microsoft Visual Basic AddIns").contains("setting=2"));
}

}  // namespace
