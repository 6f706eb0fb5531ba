#pragma once
// A second start hands its command line to the running instance over a local socket beside the
// instance lock, then ends. Only the same user can reach the socket: it lives in a folder only
// that user can enter, and the running end checks the peer's user id; a message is bounded.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include "desktop/handoff_message.h"

class QLocalServer;
class QLocalSocket;

namespace desktop {

// Connections served at once; more are closed as they come.
inline constexpr int kMaxHandoffConnections = 8;
// A peer that has not sent its whole message by then is cut off.
inline constexpr int kHandoffReadTimeoutMs = 2000;

// The socket beside the lock in `folder`.
QString handoffSocketPath(const QString& folder);

// True when `folder` is a folder owned by this user that nobody else may enter, write or list
// (no group or other permission bits), as $XDG_RUNTIME_DIR is.
bool isPrivateFolder(const QString& folder);

// True when `path` is a socket of this user's (not followed through a symbolic link).
bool isOwnSocket(const QString& path);

// The second start's end: sends `commandLine` to the instance listening in `folder` and waits
// up to `timeoutMs` for it to be taken. False when no instance listens there, the folder is
// not private, the text is too long, or no answer came.
bool handOff(const QString& folder, const QString& commandLine, int timeoutMs = 2000);

// The running instance's end.
class HandoffServer : public QObject {
    Q_OBJECT
  public:
    explicit HandoffServer(QString folder, QObject* parent = nullptr);
    ~HandoffServer() override;

    // Starts listening; false (and no socket) when the folder is not private or the socket
    // cannot be made. A socket left by an instance that died is replaced: the caller holds the
    // instance lock. Something at the socket's name that another user owns is left alone, and
    // nothing is listened on.
    bool listen();
    QString socketPath() const { return path_; }

    // Peers connected now and not yet answered.
    int connectionCount() const { return static_cast<int>(pending_.size()); }

  signals:
    // One command line from a second start, possibly empty (a start without arguments).
    void received(const QString& commandLine);

  private:
    void accept();
    void readFrom(QLocalSocket* s);
    void drop(QLocalSocket* s);

    QString folder_, path_;
    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> pending_;
};

}  // namespace desktop
