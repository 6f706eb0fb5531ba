/*
 * Turns termination signals into a callback on the Qt event loop, or into an immediate exit until
 * one is set. Handler and object share the socket pair and the delivering flag. deliverTo raises
 * the flag last, so the handler writes only once the pair exists.
 */
#include "app/close_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace app {

namespace {

// The signal handler can reach nothing but these.
int signalPipe[2] = {-1, -1};
std::atomic<bool> delivering{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onCloseSignal(int) {
    if (!delivering.load(std::memory_order_acquire)) ::_exit(0);
    const int saved = errno;
    const char byte = 1;
    // A full buffer drops the byte, but the unread ones still wake the notifier.
    [[maybe_unused]] ssize_t n = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

}  // namespace

CloseSignals::CloseSignals() {
    delivering.store(false, std::memory_order_release);
    struct sigaction sa {};
    sa.sa_handler = onCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
}

void CloseSignals::deliverTo(std::function<void()> onSignal) {
    onSignal_ = std::move(onSignal);
    if (!notifier_) {
        // On failure delivering stays false, so a signal still ends the process at once.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
        ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char buf[16];
            // Emptying the socket makes signals that arrived together give one onSignal_ call.
            while (::read(signalPipe[1], buf, sizeof buf) > 0) {
            }
            if (onSignal_) onSignal_();
        });
    }
    delivering.store(true, std::memory_order_release);
}

CloseSignals::~CloseSignals() {
    // Default handling comes back first, so later signals no longer reach a handler that uses the
    // descriptors closed below.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
    delivering.store(false, std::memory_order_release);
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace app
