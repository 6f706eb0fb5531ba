// The song notification as a notification server on a bus of the test's own sees it: one per
// song that starts, with its title, artists and cover, each replacing the one before, and none
// with the setting off.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QTest>
#include <QUrl>

#include "desktop/mpris.h"
#include "desktop/song_notifier.h"
#include "tests/desktop/notification_server.h"
#include "tests/desktop/program_bus.h"
#include "tests/fakes/fake_settings_store.h"
#include "tests/player/player_fixture.h"

namespace {

// The player's notifications cross a real bus to a server object in the same process, so they
// arrive only while the Qt event loop runs, as it does in waitForSent and qWait.
class SongNotification : public playertest::PlayerTest {
  protected:
    void SetUp() override {
        // Must come before the address check: the bus member has already tried to start the
        // daemon, and without the tool its address is empty, which would fail the test instead of
        // skipping it.
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_FALSE(bus.address().isEmpty());
        static int n = 0;
        // Qt keeps connections by name for the whole process; a fresh number per test keeps
        // connectToBus from handing back a connection to an earlier test's bus.
        const QString id = QString::number(++n);
        serverBus = QDBusConnection::connectToBus(bus.address(), "notifications" + id);
        playerBus = QDBusConnection::connectToBus(bus.address(), "player" + id);
        ASSERT_TRUE(serverBus.isConnected() && playerBus.isConnected());
        ASSERT_TRUE(serverBus.registerObject(desktop::kNotificationsPath, &server,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serverBus.registerService(desktop::kNotificationsService));
        songs(3, 20);
    }
    void TearDown() override {
        // Goes first, while the connection it was registered on is still open.
        mpris.reset();
        QDBusConnection::disconnectFromBus(serverBus.name());
        QDBusConnection::disconnectFromBus(playerBus.name());
    }
    void makeMpris(bool notify) {
        desktop::MprisHooks hooks;
        hooks.tags = [](const QString& song) {
            platform::audio::SongTags t;
            // Only s0.mp3 has a cover, so the two songs cover both the case with an image and the
            // case without.
            t.title = song.endsWith("s0.mp3") ? "First" : "Second";
            t.artists = {"A & B", "C"};
            if (song.endsWith("s0.mp3")) t.coverFile = "/covers/one.png";
            return std::optional(t);
        };
        mpris = std::make_unique<desktop::Mpris>(*p, std::move(hooks));
        ASSERT_TRUE(mpris->registerOn(playerBus));
        fakes::FakeSettingsStore store;
        if (notify) store.save("Blendwave", "Setting", "notify", "True");
        mpris->notifySongChanges(desktop::notifySetting(store));
    }
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            tick();
            mpris->publishChanges();
        }
    }
    // The wait ends at `count` or more, so callers check the exact size afterwards to catch a
    // surplus notification.
    void waitForSent(int count) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.sent.size() >= count; }, 5000));
        QTest::qWait(50);  // nothing more arrives
    }

    // Declared before the connections and so destroyed after them: the daemon outlives its
    // clients.
    desktoptest::PrivateSessionBus bus;
    // QDBusConnection has no default constructor; these are placeholders until SetUp assigns the
    // real connections.
    QDBusConnection serverBus{QString()}, playerBus{QString()};
    desktoptest::NotificationServer server;
    std::unique_ptr<desktop::Mpris> mpris;
};

TEST_F(SongNotification, EachSongShownReplacingTheOneBefore) {
    makeMpris(true);
    start(0);
    run(3);
    waitForSent(1);
    ASSERT_EQ(server.sent.size(), 1);
    const desktoptest::Sent first = server.sent[0];
    EXPECT_EQ(first.app, "Blendwave");
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.summary, "First");
    // The body is markup, so the ampersand arrives escaped, while the comma joins the two artists.
    EXPECT_EQ(first.body, "A &amp; B, C");
    EXPECT_EQ(first.hints.value("image-path").toString(),
              QUrl::fromLocalFile("/covers/one.png").toString());
    EXPECT_EQ(first.icon, QUrl::fromLocalFile("/covers/one.png").toString());

    start(1);
    run(3);
    waitForSent(2);
    ASSERT_EQ(server.sent.size(), 2);
    EXPECT_EQ(server.sent[1].summary, "Second");
    EXPECT_EQ(server.sent[1].replaces, server.lastId);
    // Rules out the equality above holding merely because both ids are 0, which would mean a new
    // notification.
    EXPECT_NE(server.sent[1].replaces, 0u);
    EXPECT_FALSE(server.sent[1].hints.contains("image-path"));
}

TEST_F(SongNotification, NoneWithTheSettingOff) {
    makeMpris(false);
    start(0);
    run(3);
    start(1);
    run(3);
    // There is no arrival to wait for, so a fixed pause gives a stray notification time to show
    // up.
    QTest::qWait(200);
    EXPECT_TRUE(server.sent.isEmpty());
}

TEST_F(SongNotification, TheSettingDefaultsToOff) {
    fakes::FakeSettingsStore store;
    EXPECT_FALSE(desktop::notifySetting(store));
    store.save("Blendwave", "Setting", "notify", "True");
    EXPECT_TRUE(desktop::notifySetting(store));
    store.save("Blendwave", "Setting", "notify", "False");
    EXPECT_FALSE(desktop::notifySetting(store));
}

// Songs shown faster than the server answers: each still replaces the one before.
TEST_F(SongNotification, QuickChangesStillReplace) {
    desktop::SongNotifier notifier(playerBus);
    // No event loop runs between the three calls, so the id for "one" is not yet known when "two"
    // and "three" come. Only the latest waiting song is sent once it is: "two" is dropped, and
    // "three" replaces id 1.
    notifier.show("one", {}, {});
    notifier.show("two", {}, {});
    notifier.show("three", {}, {});
    waitForSent(2);
    ASSERT_EQ(server.sent.size(), 2);
    EXPECT_EQ(server.sent[0].summary, "one");
    EXPECT_EQ(server.sent[1].summary, "three");
    EXPECT_EQ(server.sent[1].replaces, 1u);
}

}  // namespace

#include "moc_notification_server.cpp"
