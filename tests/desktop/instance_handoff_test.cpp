// The hand-off of a second start's command line over the socket beside the instance lock.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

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

sockaddr_un addressOf(const QString& socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return addr;
}

// A raw client that sends `bytes` and closes.
void sendRaw(const QString& socketPath, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un addr = addressOf(socketPath);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0),
              bytes.size());
    ::close(fd);
}

// A client connected without waiting; -1 when the server's queue stayed full.
int connectWithoutWaiting(const QString& socketPath) {
    const sockaddr_un addr = addressOf(socketPath);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(1ms);
    }
    return -1;
}

int openDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

qint64 threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Serves this thread's events until `done` holds; returns the most processor time one turn took
// (not the time on the clock, which a loaded machine stretches by scheduling others).
template <class Done>
qint64 serveUntil(Done done, int timeoutMs = 10000) {
    QElapsedTimer total;
    total.start();
    qint64 longest = 0;
    while (!done() && total.elapsed() < timeoutMs) {
        const qint64 before = threadCpuMs();
        QTest::qWait(5);
        longest = std::max(longest, threadCpuMs() - before);
    }
    return longest;
}

// True when the peer at `fd` has been closed by the other end within `timeoutMs`.
bool closedByServer(int fd, int timeoutMs) {
    bool closed = false;
    serveUntil(
        [&] {
            char c = 0;
            const auto n = ::recv(fd, &c, 1, MSG_DONTWAIT);
            closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            return closed;
        },
        timeoutMs);
    return closed;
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

// The socket of an instance that died is in the way of the next one, which holds the lock:
// a file, or a real socket bound and never removed (a crash).
TEST(InstanceHandoff, SocketLeftByADeadInstance_IsReplaced) {
    for (const bool realSocket : {false, true}) {
        SCOPED_TRACE(realSocket ? "socket" : "file");
        QTemporaryDir dir;
        const QString path = desktop::handoffSocketPath(dir.path());
        if (realSocket) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un addr = addressOf(path);
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
            ASSERT_EQ(::listen(fd, 1), 0);
            ::close(fd);
            EXPECT_FALSE(desktop::handOff(dir.path(), "1", 300));  // nobody answers there
        } else {
            QFile stale(path);
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        }
        desktop::HandoffServer server(dir.path());
        ASSERT_TRUE(server.listen());
        QSignalSpy received(&server, &desktop::HandoffServer::received);
        EXPECT_TRUE(handOffWhileServing(dir.path(), "1"));
        EXPECT_EQ(received.size(), 1);
    }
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

// A peer that sends part of a message and then nothing is cut off; the others are served
// meanwhile, and this thread never waits on it.
TEST(InstanceHandoff, HalfAMessageThenSilence_CutOffAfterItsTime) {
    QTemporaryDir dir;
    desktop::HandoffServer server(dir.path());
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &desktop::HandoffServer::received);
    const int fd = connectWithoutWaiting(server.socketPath());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, "\x00\x00\x00\x10half", 8, 0), 8);
    EXPECT_TRUE(handOffWhileServing(dir.path(), "2", desktop::kHandoffReadTimeoutMs / 2));
    EXPECT_EQ(received.size(), 1);
    EXPECT_TRUE(closedByServer(fd, desktop::kHandoffReadTimeoutMs + 1000));
    ::close(fd);
    EXPECT_EQ(received.size(), 1);
}

// A thousand peers at once: only a few are held open at a time, the rest are closed as they
// come, and the next second start still gets through.
TEST(InstanceHandoff, AThousandConnections_OnlyAFewHeldAtOnce) {
    QTemporaryDir dir;
    desktop::HandoffServer server(dir.path());
    ASSERT_TRUE(server.listen());
    const int before = openDescriptors();
    auto clients = std::async(std::launch::async, [path = server.socketPath()] {
        std::vector<int> fds;
        for (int i = 0; i < 1000; ++i)
            if (const int fd = connectWithoutWaiting(path); fd >= 0) fds.push_back(fd);
        return fds;
    });
    const qint64 longestTurn =
        serveUntil([&] { return clients.wait_for(0ms) == std::future_status::ready; });
    std::vector<int> fds = clients.get();
    QTest::qWait(50);
    EXPECT_LT(longestTurn, 100);
    const int heldByServer = openDescriptors() - before - static_cast<int>(fds.size());
    EXPECT_LE(heldByServer, desktop::kMaxHandoffConnections + 2) << fds.size() << " connected";
    for (int fd : fds) ::close(fd);
    EXPECT_TRUE(handOffWhileServing(dir.path(), "/music/a.mp3"));
}

// Ten megabytes of anything: refused after the first bytes, nothing kept of it.
TEST(InstanceHandoff, TenMegabytes_RefusedWithoutKeepingThem) {
    QTemporaryDir dir;
    desktop::HandoffServer server(dir.path());
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &desktop::HandoffServer::received);
    auto sender = std::async(std::launch::async, [path = server.socketPath()] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un addr = addressOf(path);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return -1;
        const QByteArray junk(10 * 1024 * 1024, 'x');
        qsizetype sent = 0;
        while (sent < junk.size()) {
            const auto n = ::send(fd, junk.constData() + sent,
                                  static_cast<std::size_t>(junk.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += n;
        }
        ::close(fd);
        return static_cast<int>(sent / 1024);
    });
    const qint64 longestTurn =
        serveUntil([&] { return sender.wait_for(0ms) == std::future_status::ready; });
    EXPECT_LT(longestTurn, 100);
    EXPECT_LT(sender.get(), 10 * 1024);  // cut off before the end
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(handOffWhileServing(dir.path(), "1"));
}

// Bytes that are not UTF-8 text, or that hold a NUL, are no command line.
TEST(InstanceHandoff, BytesThatAreNotText_Refused) {
    QTemporaryDir dir;
    desktop::HandoffServer server(dir.path());
    ASSERT_TRUE(server.listen());
    QSignalSpy received(&server, &desktop::HandoffServer::received);
    for (const QByteArray& text : {QByteArray("\xff\xfe\x00\x01", 4), QByteArray("a\xc3", 2),
                                   QByteArray("/music/a\0.mp3", 14), QByteArray("\xed\xa0\x80")})
        sendRaw(server.socketPath(), desktop::frameHandoffMessage(text));
    QTest::qWait(200);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(handOffWhileServing(dir.path(), "3"));
    EXPECT_EQ(received.size(), 1);
}

// Another user's folder, or another user's file at the socket's name: neither end uses it, and
// the file stays.
TEST(InstanceHandoff, AnotherUsersFolderOrSocket_NeitherEndUsesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    constexpr uid_t kNobody = 65534;
    {
        QTemporaryDir dir;
        ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), kNobody, kNobody), 0);
        EXPECT_FALSE(desktop::isPrivateFolder(dir.path()));
        desktop::HandoffServer server(dir.path());
        EXPECT_FALSE(server.listen());
        EXPECT_FALSE(desktop::handOff(dir.path(), "3", 300));
    }
    {
        QTemporaryDir dir;
        const QString path = desktop::handoffSocketPath(dir.path());
        {
            QFile other(path);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        }
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        desktop::HandoffServer server(dir.path());
        EXPECT_FALSE(server.listen());
        EXPECT_TRUE(QFile::exists(path));
    }
    {
        QTemporaryDir dir;
        desktop::HandoffServer server(dir.path());
        ASSERT_TRUE(server.listen());
        ASSERT_EQ(::chown(QFile::encodeName(server.socketPath()).constData(), kNobody, kNobody), 0);
        QSignalSpy received(&server, &desktop::HandoffServer::received);
        EXPECT_FALSE(handOffWhileServing(dir.path(), "3", 300));
        EXPECT_TRUE(received.isEmpty());
    }
}

}  // namespace
