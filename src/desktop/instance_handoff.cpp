/*
 * Passes a command line between two processes over a Unix stream socket, with a blocking sender
 * and an event-driven receiver. handOff checks the folder and the socket, connects, sends one
 * framed message and waits for a one-byte answer. HandoffServer gathers each peer's bytes in
 * pending_ until readHandoffMessage settles them, then answers and emits received. A peer leaves
 * pending_ when it is answered or dropped, and callbacks that come later rely on that.
 */
#include "desktop/instance_handoff.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>

namespace desktop {

namespace {

constexpr char kTaken = 'k';  // the running instance's answer

// The kernel supplies these credentials, so the peer's own bytes play no part; a failed lookup
// counts as another user.
bool sameUser(QLocalSocket* s) {
    ucred peer{};
    socklen_t len = sizeof peer;
    const auto fd = static_cast<int>(s->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) return false;
    return peer.uid == ::geteuid();
}

// Waits until `fd` is ready for `events` or the time left runs out.
bool waitFor(int fd, short events, const QElapsedTimer& clock, int timeoutMs) {
    // The time left is worked out anew each round, so an interrupted poll does not restart it.
    // Callers share one clock: if sending used 1500 of 2000 ms, the answer gets 500.
    for (;;) {
        const auto left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        // An error or hang-up also ends the wait here; the send or recv that follows reports it.
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace

QString handoffSocketPath(const QString& folder) {
    return folder + QStringLiteral("/sonodrive.socket");
}

bool isPrivateFolder(const QString& folder) {
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return false;
    // Mode 0700 passes; 0750 leaves 050 under the mask and fails. A symbolic link fails too, since
    // lstat describes the link itself.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool isOwnSocket(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           st.st_uid == ::geteuid();
}

bool handOff(const QString& folder, const QString& commandLine, int timeoutMs) {
    const QByteArray text = commandLine.toUtf8();
    if (text.size() > kMaxHandoffBytes || !isPrivateFolder(folder) ||
        !isOwnSocket(handoffSocketPath(folder)))
        return false;
    const QByteArray path = QFile::encodeName(handoffSocketPath(folder));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too, which leaves room for the ending NUL that
    // the zeroed struct provides.
    if (static_cast<std::size_t>(path.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.constData(), static_cast<std::size_t>(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    QElapsedTimer clock;
    clock.start();
    bool taken = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        const QByteArray message = frameHandoffMessage(text);
        qsizetype sent = 0;
        while (sent < message.size() && waitFor(fd, POLLOUT, clock, timeoutMs)) {
            // MSG_NOSIGNAL turns a peer's early close into an error return; otherwise SIGPIPE
            // could end the process. A short send is resumed from `sent`.
            const auto n = ::send(fd, message.constData() + sent,
                                  static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += n;
        }
        char answer = 0;
        if (sent == message.size() && waitFor(fd, POLLIN, clock, timeoutMs))
            taken = ::recv(fd, &answer, 1, 0) == 1 && answer == kTaken;
    }
    ::close(fd);
    return taken;
}

HandoffServer::HandoffServer(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), path_(handoffSocketPath(folder_)) {}

HandoffServer::~HandoffServer() {
    if (server_) server_->close();  // removes the socket file
}

bool HandoffServer::listen() {
    if (server_) return true;
    if (!isPrivateFolder(folder_)) return false;
    // The caller holds the instance lock, so a socket already there is a dead instance's; what
    // another user put there is not ours to remove.
    struct stat st {};
    if (::lstat(QFile::encodeName(path_).constData(), &st) == 0) {
        if (st.st_uid != ::geteuid()) return false;
        QLocalServer::removeServer(path_);
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(kMaxHandoffConnections);
    if (!server->listen(path_)) {
        delete server;
        return false;
    }
    // Set only once listening works, so a failed call can be repeated and a non-null server_ means
    // it is done.
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &HandoffServer::accept);
    return true;
}

// Everything here runs on events: a slow or silent peer is cut off by its timer, never waited
// for.
void HandoffServer::accept() {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
        if (!sameUser(s) || pending_.size() >= kMaxHandoffConnections) {
            s->abort();
            s->deleteLater();
            continue;
        }
        pending_.insert(s, {});
        connect(s, &QLocalSocket::readyRead, this, [this, s] { readFrom(s); });
        connect(s, &QLocalSocket::disconnected, this, [this, s] { drop(s); });
        // The socket is the timer's context, so the callback cannot outlive it. An answered peer
        // may still be closing when the timer fires, hence the look in pending_.
        QTimer::singleShot(kHandoffReadTimeoutMs, s, [this, s] {
            if (pending_.contains(s)) drop(s);
        });
        // Bytes that came before readyRead was connected may bring no further signal.
        if (s->bytesAvailable() > 0) readFrom(s);
    }
}

void HandoffServer::drop(QLocalSocket* s) {
    pending_.remove(s);
    s->disconnect(this);  // the abort's own "disconnected" does not come back here
    s->abort();
    // Deletion is deferred because drop can run inside one of this socket's own signals.
    s->deleteLater();
}

void HandoffServer::readFrom(QLocalSocket* s) {
    auto it = pending_.find(s);
    if (it == pending_.end()) return;
    QByteArray& buffer = it.value();
    // The buffer stops at 65540 bytes, header included. By then any allowed length is complete, so
    // a full buffer is never left waiting for more.
    buffer += s->read(kHandoffHeaderBytes + kMaxHandoffBytes - buffer.size());
    HandoffMessage message = readHandoffMessage(buffer);
    if (message.status == HandoffRead::Incomplete) return;
    if (message.status == HandoffRead::Refused) {
        drop(s);
        return;
    }
    // Erased before the answer goes out, so the peer no longer counts as pending; `buffer` is
    // invalid from here, while `message` holds its own text.
    pending_.erase(it);
    s->write(&kTaken, 1);
    s->flush();
    s->disconnectFromServer();
    emit received(message.text);
}

}  // namespace desktop
