// The hand-off of a second start's command line over the socket beside the instance lock.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstring>
#include <future>

#include "desktop/instance_handoff.h"

namespace {

using namespace std::chrono_literals;

// Runs the second start's blocking hand-off on a thread while this one serves the socket.
bool handOffWhileServing(const QString& folder, const QString& commandLine, int timeoutMs = 2000) {
    auto result = std::async(std::launch::async,
                             [=] { return desktop::handOff(folder, commandLine, timeoutMs); });
    while (result.wait_for(0ms) != std::future_status::ready) QTest::qWait(5);
    return result.get();
}

// A raw client that sends `bytes` and closes.
void sendRaw(const QString& socketPath, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0),
              bytes.size());
    ::close(fd);
}

TEST(InstanceHandoff, CommandLines_ArriveAsTyped) {
    QTemporaryDir dir;  // made 0700, as $XDG_RUNTIME_DIR is
    desktop::HandoffServer server(dir.path());
    ASSERT_TRUE(server.listen());
    EXPECT_EQ(server.socketPath(), dir.path() + "/sonodrive.socket");
    QSignalSpy received(&server, &desktop::HandoffServer::received);
    const QStringList lines{
        "",  "/music/Night Bus.mp3,3",  "2",
        "?", "/muziek/Café - Été.flac", QString(desktop::kMaxHandoffBytes, u'a')};
    for (const QString& line : lines) {
        SCOPED_TRACE(line.left(40).toStdString());
        EXPECT_TRUE(handOffWhileServing(dir.path(), line));
        if (received.isEmpty()) received.wait(1000);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received.takeFirst().at(0).toString(), line);
    }
}

TEST(InstanceHandoff, NobodyListening_SecondStartGoesOnAlone) {
    QTemporaryDir dir;
    EXPECT_FALSE(desktop::handOff(dir.path(), "/music/a.mp3", 500));
}

// The socket of an instance that died is in the way of the next one, which holds the lock.
TEST(InstanceHandoff, SocketLeftByADeadInstance_IsReplaced) {
    QTemporaryDir dir;
    {
        QFile stale(dir.path() + "/sonodrive.socket");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    desktop::HandoffServer server(dir.path());
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &desktop::HandoffServer::received);
    EXPECT_TRUE(handOffWhileServing(dir.path(), "1"));
    EXPECT_EQ(received.size(), 1);
}

// Another user could reach a socket in a folder others may enter or write: no hand-off there.
TEST(InstanceHandoff, FolderOthersCanEnter_NeitherEndUsesIt) {
    struct Case {
        QFileDevice::Permissions extra;
        const char* name;
    };
    for (const Case& c : {Case{QFileDevice::ExeOther | QFileDevice::ReadOther, "others enter"},
                          Case{QFileDevice::WriteGroup | QFileDevice::ExeGroup, "group writes"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        ASSERT_TRUE(QFile::setPermissions(dir.path(), own | c.extra));
        EXPECT_FALSE(desktop::isPrivateFolder(dir.path()));
        desktop::HandoffServer server(dir.path());
        EXPECT_FALSE(server.listen());
        EXPECT_FALSE(QFile::exists(dir.path() + "/sonodrive.socket"));
        EXPECT_FALSE(desktop::handOff(dir.path(), "3", 300));
    }
    QTemporaryDir ok;
    EXPECT_TRUE(desktop::isPrivateFolder(ok.path()));
    EXPECT_FALSE(desktop::isPrivateFolder(ok.path() + "/missing"));
}

// Too long to be a command line: refused before sending, and a client that claims such a
// length is cut off without anything being applied.
TEST(InstanceHandoff, OversizedMessage_DroppedWithoutEffect) {
    QTemporaryDir dir;
    desktop::HandoffServer server(dir.path());
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &desktop::HandoffServer::received);
    EXPECT_FALSE(desktop::handOff(dir.path(), QString(desktop::kMaxHandoffBytes + 1, u'a')));
    sendRaw(server.socketPath(), QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(5000, 'x'));
    // A truncated message (the client went away mid-way) is not applied either.
    sendRaw(server.socketPath(), QByteArray("\x00\x00\x00\x10", 4) + "short");
    QTest::qWait(200);
    EXPECT_TRUE(received.isEmpty());
    // The server still serves the next second start.
    EXPECT_TRUE(handOffWhileServing(dir.path(), "2"));
    EXPECT_EQ(received.size(), 1);
}

}  // namespace
