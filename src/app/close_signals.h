#pragma once
// SIGTERM, SIGINT and SIGHUP turned into a call on the event loop: the handler only writes a
// byte to a pipe, and a socket notifier reads it outside the signal context.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace app {

class CloseSignals : public QObject {
    Q_OBJECT
  public:
    // `onSignal` runs on the event loop, once for each signal received.
    explicit CloseSignals(std::function<void()> onSignal);
    ~CloseSignals() override;

  private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace app
