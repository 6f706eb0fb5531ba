#pragma once
// SIGTERM, SIGINT and SIGHUP, handled from the first line of main. While the program starts
// (no window yet) a signal ends it at once with status 0, storing nothing. Once the window
// runs, the handler only writes a byte to a pipe, and a socket notifier on the event loop
// turns it into the close.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace app {

class CloseSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handler: from here on a signal ends the program at once.
    CloseSignals();
    ~CloseSignals() override;

    // From now on each signal runs `onSignal` on the event loop instead (needs the Qt
    // application).
    void deliverTo(std::function<void()> onSignal);

  private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace app
