/*
 * Decides from the environment, and where it can from a trial connection to the display server's
 * Unix socket, whether a window can open. checkDisplay tries Wayland, then X11, and the first that
 * passes ends the check. Only when neither does is a message built, for nothing set or nothing
 * reachable.
 */
#include "app/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>

namespace app {

namespace {

bool socketAccepts(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    // Equal length is refused too, which leaves a zero byte from the cleared addr to end the path.
    if (p.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.constData(), static_cast<std::size_t>(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// ":0", ":0.0", "unix:0": the local socket; other forms (host:0, a launchd path) are trusted.
bool x11Reachable(const QString& display) {
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const auto m = local.match(display);
    if (!m.hasMatch()) return true;
    // The screen number is dropped: ":1.0" captures 1 and tries /tmp/.X11-unix/X1.
    return socketAccepts(QStringLiteral("/tmp/.X11-unix/X") + m.captured(1));
}

bool waylandReachable(const QString& display) {
    if (display.startsWith('/')) return socketAccepts(display);
    // A bare name is relative to the runtime directory: wayland-0 under /run/user/1000 becomes
    // /run/user/1000/wayland-0.
    return socketAccepts(qEnvironmentVariable("XDG_RUNTIME_DIR") + '/' + display);
}

}  // namespace

DisplayCheck checkDisplay() {
    // An explicitly chosen Qt platform, such as offscreen, may need no display server.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return {};
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString x11 = qEnvironmentVariable("DISPLAY");
    if (!wayland.isEmpty() && waylandReachable(wayland)) return {};
    if (!x11.isEmpty() && x11Reachable(x11)) return {};
    if (wayland.isEmpty() && x11.isEmpty())
        return {false, QStringLiteral("sonodrive: no display: neither DISPLAY nor WAYLAND_DISPLAY "
                                      "is set. Start it from a desktop session (or under Xvfb).")};
    // When both are set and both fail, the message names DISPLAY alone.
    return {false, QStringLiteral("sonodrive: cannot reach the display %1: is the display server "
                                  "running?")
                       .arg(!x11.isEmpty() ? "DISPLAY=" + x11 : "WAYLAND_DISPLAY=" + wayland)};
}

}  // namespace app
