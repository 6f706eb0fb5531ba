// MPRIS2 on the test session bus (scripts/with-session-bus): each method against the player's
// handler it runs, the properties read back, and the change signals a client relies on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>

#include "desktop/mpris.h"
#include "platform/audio/tag_worker.h"
#include "tests/fakes/tagged_song.h"
#include "tests/player/player_fixture.h"

namespace {

// Records the player interface's PropertiesChanged and Seeked signals as a client sees them.
class BusListener : public QObject {
    Q_OBJECT
  public:
    // Each entry is the changed map of one signal, so the list's size counts signals. A test
    // clears it before the act it measures.
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;
  public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        // PropertiesChanged belongs to the Properties interface and names the interface that
        // changed as its first argument. Without this test a change on the root interface would be
        // counted as one of the player's.
        if (interface == desktop::kMprisPlayerInterface) changes << changed;
    }
    void seeked(qlonglong position) { seeks << position; }
};

// Puts the player under test on the bus through one connection and talks to it through a second,
// both served by this thread. Requests and signals therefore pass through the bus, while the test
// can still look straight into the player to see what a call did.
class Mpris : public playertest::PlayerTest {
  public:  // the cases of a table reach the fixture through a reference
    using PlayerTest::deckA, PlayerTest::deckB, PlayerTest::list, PlayerTest::p, PlayerTest::path,
        PlayerTest::playing, PlayerTest::renders, PlayerTest::start;
    void SetUp() override {
        // A skip leaves SetUp here but gtest still runs TearDown, which then meets a null mpris
        // and connections that were not opened.
        if (qEnvironmentVariableIsEmpty("BLENDWAVE_TEST_SESSION_BUS"))
            GTEST_SKIP() << "needs scripts/with-session-bus";
        // The counter lives as long as the process, so its tests get ids such as 4711_1 and
        // 4711_2, and the pid keeps processes apart. connectToBus hands back the existing
        // connection when a name is used twice, so a repeated id would share state.
        static int n = 0;
        const QString id = QStringLiteral("%1_%2").arg(::getpid()).arg(++n);
        service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "service" + id);
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client" + id);
        ASSERT_TRUE(service.isConnected() && client.isConnected());
        // The hooks capture this fixture and merely count or record, so a test can tell that a
        // request reached the program and how often.
        desktop::MprisHooks hooks;
        hooks.raise = [this] { ++raises; };
        hooks.quit = [this] { ++quits; };
        hooks.open = [this](const QString& path) { opened << path; };
        hooks.handled = [this] { ++handled; };
        // Taken over here, so a derived fixture has to fill tags before it calls this SetUp. In
        // this fixture itself the function stays empty.
        hooks.tags = tags;
        mpris = std::make_unique<desktop::Mpris>(*p, std::move(hooks));
        // A name of its own, so test programs running side by side do not meet.
        name = desktop::kMprisService + ".test" + id;
        ASSERT_TRUE(mpris->registerOn(service, name));
        ASSERT_EQ(mpris->serviceName(), name);
        // Subscribed before any song is started, so the signals of the first start are not missed.
        // The SLOT text is matched at run time: its argument types must stay the same as those of
        // the listener's slot.
        client.connect(name, desktop::kMprisPath, "org.freedesktop.DBus.Properties",
                       "PropertiesChanged", &listener,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        client.connect(name, desktop::kMprisPath, desktop::kMprisPlayerInterface, "Seeked",
                       &listener, SLOT(seeked(qlonglong)));
        // Three songs of 20 s; the lengths, seek limits and mix point expected in the tests follow
        // from these numbers.
        songs(3, 20);
    }
    // The adaptor goes first, while the connection it registered on is still open; then the two
    // connections are dropped by name, as named connections outlive their handles.
    void TearDown() override {
        mpris.reset();
        QDBusConnection::disconnectFromBus(service.name());
        QDBusConnection::disconnectFromBus(client.name());
    }

    // A call as a client makes it; this thread serves it meanwhile.
    QDBusMessage call(const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(name, desktop::kMprisPath, interface, method);
        m.setArguments(args);
        // The call has to be asynchronous: the service answers from this same thread, so a
        // blocking call would keep the event loop from serving the request it waits for. qWaitFor
        // runs that loop until the reply is in or 5 s have passed.
        QDBusPendingCallWatcher w(client.asyncCall(m));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a message.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.isFinished(); }, 5000)) << method.toStdString();
        return w.reply();
    }
    QDBusMessage player(const QString& method, const QVariantList& args = {}) {
        return call(desktop::kMprisPlayerInterface, method, args);
    }
    // Get answers with a variant inside the message, hence the two steps of unwrapping. When there
    // is no such argument the result is an invalid QVariant, which reads as an empty string, zero
    // or false.
    QVariant get(const QString& interface, const QString& property) {
        const QDBusMessage r =
            call("org.freedesktop.DBus.Properties", "Get", {interface, property});
        return r.arguments().value(0).value<QDBusVariant>().variant();
    }
    QVariant get(const QString& property) { return get(desktop::kMprisPlayerInterface, property); }
    // The signature of Set wants a variant as its third argument. The QDBusVariant wrapper gives
    // it that; a bare bool or string would go out under its own type. The reply is dropped, so the
    // tests check the effect by reading back.
    void set(const QString& property, const QVariant& value) {
        call("org.freedesktop.DBus.Properties", "Set",
             {desktop::kMprisPlayerInterface, property, QVariant::fromValue(QDBusVariant(value))});
    }
    // Ticks as the program's timer does: the tick, then the changes go out.
    void run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            // One tick is 0.1 s of play: run(3) leaves a fresh song at 0.3 s and run(12) at 1.2 s.
            tick();
            // Changes are published after each tick, not once at the end, so a test that counts
            // signals sees what a client would get over the whole run.
            mpris->publishChanges();
        }
    }
    QString status() { return get("PlaybackStatus").toString(); }
    // A map nested in a variant arrives still marshalled, as a QDBusArgument, so it needs
    // qdbus_cast to become a QVariantMap.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(get("Metadata")); }
    // Waits for the signals in flight to arrive: the bus delivers what one connection sends in
    // order, so once the client has answered a ping sent after them it has them, and they are
    // handed to the listener before the events posted after them.
    void settle() {
        // The client owns no well-known name, so it is addressed by its unique one. Peer.Ping is
        // answered by the D-Bus library, so the client needs no object registered for it.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            client.baseService(), "/", "org.freedesktop.DBus.Peer", "Ping");
        // Sent from the service's connection, the one that emits the signals: the order of
        // delivery holds for messages of one sender, and a ping from elsewhere could overtake
        // them.
        QDBusPendingCallWatcher w(service.asyncCall(ping));
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.isFinished(); }, 5000)) << "ping";
        EXPECT_FALSE(w.isError()) << w.error().message().toStdString();
        QCoreApplication::processEvents();
    }

    // QDBusConnection has no default constructor, so both are given an argument here and get their
    // real connections in SetUp.
    QDBusConnection service{QString()}, client{QString()};
    QString name;
    std::unique_ptr<desktop::Mpris> mpris;
    BusListener listener;
    int raises = 0, quits = 0, handled = 0;
    QStringList opened;
    // Stands for the program's tag lookup by song path. An empty optional means that the tags are
    // not there yet and the song should be asked about again.
    std::function<std::optional<platform::audio::SongTags>(const QString&)> tags;
};

TEST_F(Mpris, RootInterface_NamesTheProgramAndOffersRaiseAndQuit) {
    const QString root = desktop::kMprisRootInterface;
    EXPECT_EQ(get(root, "Identity").toString(), "Blendwave");
    EXPECT_EQ(get(root, "DesktopEntry").toString(), "sonodrive");
    EXPECT_TRUE(get(root, "CanRaise").toBool());
    EXPECT_TRUE(get(root, "CanQuit").toBool());
    EXPECT_FALSE(get(root, "HasTrackList").toBool());
    EXPECT_TRUE(get(root, "SupportedMimeTypes").toStringList().contains("audio/flac"));
}

// Every method, in the state it is meant for, and what the player did.
struct MethodCase {
    // Becomes the last part of the gtest name, so it may hold just letters, digits and underscores
    // and must be unique in the table.
    const char* name;
    // Brings the player into the starting state by direct calls, so that the method under test is
    // the one request of the case made over the bus.
    std::function<void(Mpris&)> arrange;
    bool root;  // of the root interface, else the player's
    QString method;
    QVariantList args;
    std::function<void(Mpris&)> check;
};

// Starts song i and moves it to 0.3 s. The ticks matter: a seek straight after a start is refused,
// as one of the cases below shows, so the seek cases need a song that is already under way.
void playing(Mpris& t, int i) {
    t.start(i);
    t.run(3);
}

class MprisMethod : public Mpris, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MprisMethod, RunsItsHandler) {
    const MethodCase& c = GetParam();
    c.arrange(*this);
    // A copy, since the table is const and SetPosition needs arguments that exist only after
    // arrange has started a song: the current track's id, and 8 s in microseconds.
    QVariantList args = c.args;
    if (c.method == "SetPosition")
        args = {QVariant::fromValue(qdbus_cast<QDBusObjectPath>(metadata().value("mpris:trackid"))),
                qlonglong(8000000)};
    const QDBusMessage reply = call(
        c.root ? desktop::kMprisRootInterface : desktop::kMprisPlayerInterface, c.method, args);
    // Holds for the cases that change nothing as well: a request that does not apply is answered
    // normally, not with an error.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    c.check(*this);
}

// Offsets and positions are written as qlonglong because MPRIS carries them as 64-bit
// microseconds; a plain int would be sent as a 32-bit argument of another type.
const MethodCase kMethods[] = {
    {"Play_WhenStopped_StartsTheCurrentEntryOrTheFirst",
     [](Mpris&) {},
     false,
     "Play",
     {},
     [](Mpris& t) {
         // No entry was selected in arrange, so the first song of the list is the one that starts.
         EXPECT_EQ(t.playing(), t.path(0));
         EXPECT_EQ(t.status(), "Playing");
     }},
    {"Play_WhilePaused_Resumes",
     [](Mpris& t) {
         playing(t, 1);
         // Paused through the player itself, so a fault in the bus's Pause cannot disturb this
         // case.
         t.p->togglePause();
     },
     false,
     "Play",
     {},
     [](Mpris& t) {
         EXPECT_FALSE(t.p->state().Paused);
         EXPECT_EQ(t.playing(), t.path(1));
     }},
    {"Play_WhilePlaying_ChangesNothing",
     [](Mpris& t) { playing(t, 1); },
     false,
     "Play",
     {},
     [](Mpris& t) {
         // The one render is that of arrange. A Play that started the song again would still show
         // it as playing, but with a second render.
         EXPECT_EQ(t.renders(t.path(1)), 1);
         EXPECT_EQ(t.status(), "Playing");
     }},
    {"Pause_WhilePlaying_Pauses",
     [](Mpris& t) { playing(t, 0); },
     false,
     "Pause",
     {},
     [](Mpris& t) {
         EXPECT_TRUE(t.p->state().Paused);
         EXPECT_EQ(t.status(), "Paused");
     }},
    {"Pause_WhenStopped_ChangesNothing",
     [](Mpris&) {},
     false,
     "Pause",
     {},
     [](Mpris& t) {
         EXPECT_FALSE(t.p->state().Paused);
         EXPECT_EQ(t.status(), "Stopped");
     }},
    {"PlayPause_WhilePlaying_Pauses",
     [](Mpris& t) { playing(t, 0); },
     false,
     "PlayPause",
     {},
     [](Mpris& t) { EXPECT_EQ(t.status(), "Paused"); }},
    {"PlayPause_WhilePaused_Resumes",
     [](Mpris& t) {
         playing(t, 0);
         t.p->togglePause();
     },
     false,
     "PlayPause",
     {},
     [](Mpris& t) { EXPECT_EQ(t.status(), "Playing"); }},
    {"PlayPause_WhenStopped_StartsTheCurrentEntry",
     [](Mpris& t) { t.list.setListIndex(2); },
     false,
     "PlayPause",
     {},
     [](Mpris& t) { EXPECT_EQ(t.playing(), t.path(2)); }},
    {"Next_IsPlayNext",
     [](Mpris& t) { playing(t, 0); },
     false,
     "Next",
     {},
     [](Mpris& t) { EXPECT_EQ(t.playing(), t.path(1)); }},
    {"Previous_IsNotOffered_NothingHappens",
     [](Mpris& t) { playing(t, 1); },
     false,
     "Previous",
     {},
     [](Mpris& t) {
         EXPECT_EQ(t.playing(), t.path(1));
         // The earlier song was not even rendered, which rules out a start of it that was then
         // undone.
         EXPECT_EQ(t.renders(t.path(0)), 0);
     }},
    {"Stop_StopsThePlayer_BothDecksEmpty",
     [](Mpris& t) { playing(t, 0); },
     false,
     "Stop",
     {},
     [](Mpris& t) {
         EXPECT_TRUE(t.playing().isEmpty());
         EXPECT_TRUE(t.p->state().SuppressAdvance);
         EXPECT_EQ(t.status(), "Stopped");
     }},
    // From 0.3 s on: 5.3 s, which the slider takes as its whole second 5.
    {"Seek_GoesThroughTheSlider",
     [](Mpris& t) { playing(t, 0); },
     false,
     "Seek",
     {qlonglong(5000000)},
     [](Mpris& t) {
         EXPECT_EQ(t.p->state().positionSlider.value, 5);
         // The slider's value alone would not show that the deck moved. One tick on from 5 s is
         // 5.1 s; a seek to the exact 5.3 s would give 5.4 s and fall outside the tolerance.
         t.run(1);
         EXPECT_NEAR(t.p->current().PlayPos, 5.1, 0.05);
     }},
    {"Seek_PastTheMixPoint_StopsAtTheSlidersEnd",
     [](Mpris& t) { playing(t, 0); },
     false,
     "Seek",
     {qlonglong(60000000)},
     [](Mpris& t) {
         // 0.3 s plus 60 s is far beyond the 20 s song, so the request is cut to the slider's
         // maximum instead of being dropped.
         EXPECT_EQ(t.p->state().positionSlider.value, t.p->state().positionSlider.max);
     }},
    {"Seek_RightAfterAStart_IsRefusedAsTheSlidersIs",
     [](Mpris& t) { t.start(0); },
     false,
     "Seek",
     {qlonglong(8000000)},
     [](Mpris& t) {
         // No tick ran between the start and the Seek. Had the request been taken, or kept for the
         // next tick, the position would be near 8 s instead of 0.1 s.
         t.run(1);
         EXPECT_NEAR(t.p->current().PlayPos, 0.1, 0.05);
     }},
    {"SetPosition_OfTheCurrentTrack_GoesThroughTheSlider",
     [](Mpris& t) { playing(t, 0); },
     false,
     "SetPosition",
     {},  // the current track id is filled in
     [](Mpris& t) {
         // SetPosition takes an absolute place in the song, so 8000000 microseconds means second
         // 8, whatever had been played before.
         EXPECT_EQ(t.p->state().positionSlider.value, 8);
         t.run(1);
         EXPECT_NEAR(t.p->current().PlayPos, 8.1, 0.05);
     }},
    {"Raise_IsTheTraysMaximize",
     [](Mpris&) {},
     true,
     "Raise",
     {},
     [](Mpris& t) { EXPECT_EQ(t.raises, 1); }},
    {"Quit_ClosesAsXDoes",
     [](Mpris&) {},
     true,
     "Quit",
     {},
     [](Mpris& t) { EXPECT_EQ(t.quits, 1); }},
};

INSTANTIATE_TEST_SUITE_P(Table, MprisMethod, ::testing::ValuesIn(kMethods),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mpris, OpenUri_WithALocalFile_IsADropOfIt) {
    QTemporaryDir dir;
    // The space makes the encoding matter: it travels as %20, and the open hook must get the
    // decoded path back.
    const QString file = dir.path() + "/new song.flac";
    // The temporary QFile creates an empty file and closes it at the end of the statement. Its
    // content plays no part, as the hook just records the path.
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QDBusMessage reply =
        player("OpenUri", {QString(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded))});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(opened, QStringList{file});
    EXPECT_EQ(handled, 1);
}

// Anything but an existing regular file named by an absolute file:// URI is refused at once,
// with InvalidArgs and the reason: the open is never asked, so no FIFO or device is opened and
// this thread never waits.
TEST_F(Mpris, OpenUri_BadInput_RefusedWithInvalidArgs) {
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/pipe.mp3";
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so a
    // check that opened the file would hang this thread.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.path() + "/link.mp3";
    // The link's own name looks like a song; it is refused for what it points to.
    ASSERT_TRUE(QFile::link(fifo, link));
    // A folder with a song's ending, so that the name alone cannot be the reason for the refusal.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Albums.mp3"));
    auto uri = [](const QString& path) { return QUrl::fromLocalFile(path).toString(); };
    struct Case {
        const char* name;
        QString uri;
    };
    for (const Case& c : {
             Case{"another scheme", "https://example.invalid/a.mp3"},
             Case{"no scheme", "/music/a.mp3"},
             Case{"a relative path", "file:music/a.mp3"},
             Case{"another host", "file://elsewhere/music/a.mp3"},
             Case{"a NUL", uri(dir.path()) + "/a%00.mp3"},
             Case{"a folder", uri(dir.path() + "/Albums.mp3")},
             Case{"a device", "file:///dev/zero"},
             Case{"a FIFO", uri(fifo)},
             Case{"a link to a FIFO", uri(link)},
             Case{"missing", uri(dir.path() + "/gone.mp3")},
             Case{"a megabyte", "file:///" + QString(1 << 20, u'a')},
             Case{"empty", ""},
         }) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        const QDBusMessage reply = player("OpenUri", {c.uri});
        // The time covers the whole round trip on the bus. The bound is generous for that, yet
        // short enough to show up a check that waits on a file or a host.
        EXPECT_LT(clock.elapsed(), 100);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
        EXPECT_TRUE(reply.errorMessage().startsWith("OpenUri: "))
            << reply.errorMessage().toStdString();
        // Keeps the reason short whatever was sent: the megabyte case passes a URI of more than
        // 1048576 characters, which must not come back whole in the error.
        EXPECT_LT(reply.errorMessage().size(), 400);
    }
    // Checked after the loop, so it covers every case: a refused URI reaches neither the open hook
    // nor the handled one.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(handled, 0);
}

TEST_F(Mpris, SetPosition_OfAnotherTrackOrOutsideIt_IsIgnored) {
    start(0);
    run(3);
    const auto id = qdbus_cast<QDBusObjectPath>(metadata().value("mpris:trackid"));
    player("SetPosition",
           {QVariant::fromValue(QDBusObjectPath("/org/blendwave/track/999")), qlonglong(8000000)});
    player("SetPosition", {QVariant::fromValue(id), qlonglong(-1)});
    // 21 s lies past the end of the 20 s song. Seek cuts such a target to the slider's end,
    // whereas SetPosition ignores it.
    player("SetPosition", {QVariant::fromValue(id), qlonglong(21000000)});
    // Left alone the song is at 0.3 s. Had the call with the foreign id been taken, the slider
    // would stand at 8.
    EXPECT_LT(p->state().positionSlider.value, 2);
}

TEST_F(Mpris, Properties_ReadBackWhatTheWindowShows) {
    EXPECT_EQ(status(), "Stopped");
    // The path that MPRIS reserves for "no track"; the metadata names it while the player is
    // stopped.
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    start(1);
    run(12);
    const QVariantMap m = metadata();
    EXPECT_EQ(m.value("xesam:title").toString(), p->state().title);
    EXPECT_EQ(m.value("xesam:title").toString(), "s1");
    EXPECT_EQ(m.value("xesam:url").toString(), "file:///music/s1.mp3");
    // Lengths and positions are in microseconds: 20 s is 20000000, and the 12 ticks above put
    // Position near 1200000.
    EXPECT_EQ(m.value("mpris:length").toLongLong(), 20000000);
    EXPECT_NEAR(get("Position").toLongLong() / 1e6, 1.2, 0.15);
    EXPECT_FALSE(get("CanGoPrevious").toBool());
    for (const char* can : {"CanGoNext", "CanPlay", "CanPause", "CanSeek", "CanControl"})
        EXPECT_TRUE(get(can).toBool()) << can;

    // The loop box and Random mode, set from the bus and read back from the player.
    struct Loop {
        const char* set;
        bool loopOn;
        const char* reads;
    };
    // The player has a single loop flag, so Track switches it on just as Playlist does, and the
    // bus reads back Playlist for both.
    for (const Loop& l : {Loop{"Playlist", true, "Playlist"}, Loop{"Track", true, "Playlist"},
                          Loop{"None", false, "None"}}) {
        SCOPED_TRACE(l.set);
        set("LoopStatus", QString(l.set));
        EXPECT_EQ(p->state().LoopOn, l.loopOn);
        EXPECT_EQ(get("LoopStatus").toString(), l.reads);
    }
    set("Shuffle", true);
    EXPECT_EQ(p->state().Mode, player::PlayMode::Random);
    EXPECT_TRUE(get("Shuffle").toBool());
    set("Shuffle", false);
    // Switching Shuffle off has to choose some other mode, as the bus does not say which; from
    // Random it goes to AutoNext.
    EXPECT_EQ(p->state().Mode, player::PlayMode::AutoNext);
    // Single is already "not shuffled", so the same request must leave it alone instead of turning
    // it into AutoNext.
    p->selectMode(player::PlayMode::Single);
    set("Shuffle", false);
    EXPECT_EQ(p->state().Mode, player::PlayMode::Single) << "not random: stays as it is";
}

// A client learns of a new song, a pause, the loop box and the mode without polling.
TEST_F(Mpris, PropertiesChanged_OnSongStatusLoopAndMode) {
    start(0);
    run(1);
    settle();
    // ASSERT, because last() on an empty list is undefined.
    ASSERT_FALSE(listener.changes.isEmpty());
    EXPECT_EQ(listener.changes.last().value("PlaybackStatus").toString(), "Playing");
    const QVariantMap first = qdbus_cast<QVariantMap>(listener.changes.last().value("Metadata"));
    EXPECT_EQ(first.value("xesam:title").toString(), "s0");

    // Plain playing sends nothing more.
    listener.changes.clear();
    // Two more seconds, to about 2.1 s and well short of the mix point. The position moves on with
    // each tick, but that alone must not cause a signal.
    run(20);
    settle();
    EXPECT_TRUE(listener.changes.isEmpty());

    // The mix point of s0 (20 s, MixStart 3) starts s1: a new track id and title.
    run(150);
    // That makes 171 ticks, or 17.1 s, just past the mix point at 20 - 3 = 17 s.
    settle();
    // One signal for the whole change of song, although ticks went on after it: a change is told
    // once and not repeated.
    ASSERT_EQ(listener.changes.size(), 1);
    const QVariantMap next = qdbus_cast<QVariantMap>(listener.changes.first().value("Metadata"));
    EXPECT_EQ(next.value("xesam:title").toString(), "s1");
    EXPECT_NE(next.value("mpris:trackid").value<QDBusObjectPath>(),
              first.value("mpris:trackid").value<QDBusObjectPath>());

    struct Change {
        const char* name;
        std::function<void()> act;
        const char* property;
        QVariant value;
    };
    // The order matters, as each case starts from the state the last one left: resume needs the
    // pause, and the stopped cases undo the loop and Random set earlier. A case that found its
    // value already in place would send no signal and fail the count.
    for (const Change& c :
         {Change{"pause", [this] { p->togglePause(); }, "PlaybackStatus", "Paused"},
          Change{"resume", [this] { p->togglePause(); }, "PlaybackStatus", "Playing"},
          Change{"loop box", [this] { p->setLoop(true); }, "LoopStatus", "Playlist"},
          Change{"Random", [this] { p->selectMode(player::PlayMode::Random); }, "Shuffle", true},
          Change{"Stop", [this] { p->stop(); }, "PlaybackStatus", "Stopped"},
          // Stopped, the ticks see nothing move, and still tell these.
          Change{"loop box, stopped", [this] { p->setLoop(false); }, "LoopStatus", "None"},
          Change{"Auto next, stopped", [this] { p->selectMode(player::PlayMode::AutoNext); },
                 "Shuffle", false}}) {
        SCOPED_TRACE(c.name);
        listener.changes.clear();
        // Acts on the player directly, as the window would, so publishing has to notice the
        // difference without a bus request having announced it.
        c.act();
        run(1);
        settle();
        ASSERT_EQ(listener.changes.size(), 1);
        EXPECT_EQ(listener.changes.first().value(c.property), c.value);
    }
}

TEST_F(Mpris, Seeked_FollowsASeekOnceTheTickHasReadIt) {
    start(0);
    run(5);
    settle();
    player("Seek", {qlonglong(6000000)});  // from 0.5 s: the slider's whole second 7
    run(1);
    settle();
    // Exactly one: the request and the tick that reads it do not both emit.
    ASSERT_EQ(listener.seeks.size(), 1);
    // Seeked carries microseconds. The value is 7 s plus the 0.1 s of the tick that reported it.
    EXPECT_NEAR(listener.seeks.first() / 1e6, 7.1, 0.05);
    // So does the slider dragged in the window.
    p->seek(2);
    run(1);
    settle();
    // The list is not cleared in between, so two means one more.
    ASSERT_EQ(listener.seeks.size(), 2);
    EXPECT_NEAR(listener.seeks.last() / 1e6, 2.0, 0.2);
}

// No bus: nothing is registered, and publishing sends nothing (and does not fail).
// "Open with" offers the program for the types the media widget is told it plays.
TEST(MprisWithoutBus, DesktopEntryMimeTypes_AreTheSupportedOnes) {
    QFile entry(QStringLiteral(BLENDWAVE_SOURCE_DIR "/resources/sonodrive.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QStringList types;
    // "MimeType=" is nine characters long, hence mid(9). The list may end in a semicolon, and
    // SkipEmptyParts drops the empty piece this would leave.
    for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n'))
        if (line.startsWith("MimeType=")) types = line.mid(9).split(';', Qt::SkipEmptyParts);
    // Compares the order too, so a type added in one place has to be added at the same position in
    // the other.
    EXPECT_EQ(types, desktop::Mpris::supportedMimeTypes());
    // The comparison above would still pass if a type were missing from both lists; these names
    // pin down some that must be there.
    for (const char* t : {"audio/flac", "audio/ogg", "audio/x-opus+ogg", "audio/mp4", "audio/aac",
                          "audio/x-aiff", "audio/x-aifc", "audio/x-wavpack", "audio/x-mpegurl"})
        EXPECT_TRUE(types.contains(t)) << t;
}

TEST(MprisWithoutBus, RegistersNothing) {
    library::FileList list;
    platform::VirtualTime time;
    fakes::FakeAudioGraphFactory graphs{time};
    fakes::FakeRandom random;
    fakes::FakeDialogs dialogs;
    // Built by hand instead of by the fixture, so this case needs no session bus and is not
    // skipped without one.
    player::Player p(list, graphs, random, dialogs, time);
    desktop::Mpris mpris(p, {});
    // No connection was opened under this name, so the handle is not connected and registering has
    // to report false.
    EXPECT_FALSE(mpris.registerOn(QDBusConnection(QStringLiteral("no such connection"))));
    EXPECT_FALSE(mpris.registered());
    mpris.publishChanges();
}

TEST(MprisWithoutBus, SessionBusConfigured_OnlyWithAnAddressOrTheUsersBusSocket) {
    // The environment belongs to the whole process, so both values are kept and put back at the
    // end; later tests connect through them.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_FALSE(desktop::sessionBusConfigured());
    // An ordinary file is enough here: what counts is that "bus" exists in the runtime directory,
    // not that something listens on it.
    QFile(dir.path() + "/bus").open(QIODevice::WriteOnly);
    EXPECT_TRUE(desktop::sessionBusConfigured());
    // Neither place exists now, and the answer is still true: an address that is set counts as
    // configured, without trying to connect.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere");
    qputenv("XDG_RUNTIME_DIR", "/nowhere");
    EXPECT_TRUE(desktop::sessionBusConfigured());
    // A null array means the variable was not set at all, so it is removed again rather than set
    // to nothing. The checks above are EXPECTs, so a failed one still gets here.
    address.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS")
                     : qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
}

// The player's songs stand for real files: a FLAC with its cover inside, an MP3 with a
// cover.jpg beside it, and a file with no tags, read by the tag worker as the program reads them.
class MprisTags : public Mpris {
  protected:
    // Everything the lookup needs is made before Mpris::SetUp runs at the end, as that is where
    // the tags function is handed to the hooks.
    void SetUp() override {
        ASSERT_TRUE(files.isValid());
        // Separate folders, so that the cover.jpg beside the MP3 is not also found beside the
        // FLAC.
        QDir(files.path()).mkdir("flac");
        QDir(files.path()).mkdir("mp3");
        picture = files.filePath("picture.png");
        if (!fakes::makePicture(picture)) GTEST_SKIP() << "ffmpeg not installed";
        fakes::SongNames mp3Names;
        mp3Names.title = "Other Tune";
        mp3Names.track = "4";
        mp3Names.disc = "2";
        ASSERT_TRUE(fakes::makeTaggedSong(real(0), picture));
        ASSERT_TRUE(fakes::makeTaggedSong(real(1), {}, mp3Names));
        ASSERT_TRUE(fakes::makePicture(files.filePath("mp3/cover.jpg"), "blue"));
        // Both caches lie in the temporary directory, so the test neither reads nor fills the
        // user's own.
        tagWorker = std::make_unique<platform::audio::TagWorker>(platform::audio::TagCache(
            files.filePath("cache/tags"), files.filePath("cache/covers")));
        tags = [this](const QString& song) -> std::optional<platform::audio::SongTags> {
            ++looks;
            if (!release) return std::nullopt;  // as while the worker is still reading
            tagWorker->request(real(song));
            // Waiting for the worker makes the lookup synchronous, so the tags are there at the
            // first publish and the results do not depend on timing.
            tagWorker->waitIdle();
            return tagWorker->result(real(song));
        };
        Mpris::SetUp();
    }
    QString real(int i) {
        static const char* names[] = {"flac/a.flac", "mp3/b.mp3", "c.wav"};
        return files.filePath(names[i]);
    }
    // Translates the player's song path into the file that stands for it. A path outside the three
    // songs gives a null string.
    QString real(const QString& song) {
        for (int i = 0; i < 3; ++i)
            if (song == path(i)) return real(i);
        return {};
    }
    // Declared before tagWorker and so destroyed after it: the worker is gone before its files and
    // caches are deleted.
    QTemporaryDir files;
    QString picture;
    std::unique_ptr<platform::audio::TagWorker> tagWorker;
    // While false, the lookup behaves as if the worker were still reading; a test flips it to let
    // the tags arrive at a chosen tick.
    bool release = true;
    int looks = 0;
};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(MprisTags, Metadata_FlacWithItsEmbeddedCover) {
    start(0);
    run(3);
    const QVariantMap m = metadata();
    // The title from the tags takes the place of the name "s0" that an untagged song shows.
    EXPECT_EQ(m.value("xesam:title").toString(), "Tune");
    // MPRIS defines artist and album artist as lists of strings, even for a single name.
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{"Someone"});
    EXPECT_EQ(m.value("xesam:album").toString(), "Record");
    EXPECT_EQ(m.value("xesam:albumArtist").toStringList(), QStringList{"Band"});
    EXPECT_EQ(m.value("xesam:trackNumber").toInt(), 3);
    EXPECT_EQ(m.value("xesam:discNumber").toInt(), 1);
    const QUrl art(m.value("mpris:artUrl").toString());
    ASSERT_TRUE(art.isLocalFile()) << art.toString().toStdString();
    // Clients get the cover as a URL, so a picture embedded in a song has to be written out as a
    // file first; it lands in the cover cache.
    EXPECT_TRUE(art.toLocalFile().startsWith(files.filePath("cache/covers/")));
    EXPECT_EQ(bytesOf(art.toLocalFile()), bytesOf(picture));
}

TEST_F(MprisTags, Metadata_Mp3WithACoverBesideIt) {
    start(1);
    run(3);
    const QVariantMap m = metadata();
    EXPECT_EQ(m.value("xesam:title").toString(), "Other Tune");
    // The artist and album are the defaults of SongNames; SetUp overrides the title, track and
    // disc for this file.
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{"Someone"});
    EXPECT_EQ(m.value("xesam:album").toString(), "Record");
    EXPECT_EQ(m.value("xesam:trackNumber").toInt(), 4);
    EXPECT_EQ(m.value("xesam:discNumber").toInt(), 2);
    // The URL names the cover.jpg itself; a picture that is already a file is not copied to the
    // cache.
    EXPECT_EQ(m.value("mpris:artUrl").toString(),
              QUrl::fromLocalFile(files.filePath("mp3/cover.jpg")).toString());
}

TEST_F(MprisTags, Metadata_WithoutTagsKeepsTheNameAsTitle) {
    start(2);  // no such file: nothing read
    run(3);
    const QVariantMap m = metadata();
    EXPECT_EQ(m.value("xesam:title").toString(), p->state().title);
    // Unknown fields are left out of the map altogether instead of being sent empty.
    EXPECT_FALSE(m.contains("xesam:artist"));
    EXPECT_FALSE(m.contains("mpris:artUrl"));
}

TEST_F(MprisTags, TagsArrivingAfterTheStartAreSignalled) {
    release = false;
    start(0);
    run(3);
    settle();
    // The song is announced without waiting for its tags; they are added to the metadata later.
    EXPECT_FALSE(metadata().contains("xesam:artist"));
    EXPECT_GE(looks, 3);  // each publish looks again while they are missing
    listener.changes.clear();
    release = true;
    run(1);
    settle();
    ASSERT_FALSE(listener.changes.isEmpty());
    const QVariantMap m = qdbus_cast<QVariantMap>(listener.changes.back().value("Metadata"));
    EXPECT_EQ(m.value("xesam:title").toString(), "Tune");
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{"Someone"});
    // Once here, the tick stops asking.
    const int seen = looks;
    // Five more publishes would add five looks if the tags were not kept once they had been found.
    run(5);
    EXPECT_EQ(looks, seen);
}

}  // namespace

#include "mpris_test.moc"
