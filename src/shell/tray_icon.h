#pragma once
// The notification-area icon (tooltip "Blendwave") with its menu "Play Next", "Maximize",
// separator, "E&xit". A left press, a left double-click and a right press open the menu; a
// left release does nothing. Without a notification area the program goes on without it.
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

namespace shell {

struct TrayHandlers {
    std::function<void()> mnuPlayNext_Click;  // the player's speelvolgendeknop
    std::function<void()> mnuMessage_Click;   // "Maximize": bring the main window back
    std::function<void()> mnuExit_Click;      // close the main window (the shutdown)
};

class TrayIcon : public QObject {
    Q_OBJECT
  public:
    // `available` is whether the desktop has a notification area.
    TrayIcon(TrayHandlers handlers, const QIcon& icon,
             bool available = QSystemTrayIcon::isSystemTrayAvailable());
    ~TrayIcon() override;

    // Shows the icon; adding it again while it is shown changes nothing.
    void AddIcon();
    void DeleteIcon();
    bool shown() const { return icon_ && icon_->isVisible(); }
    // The icon's mouse events: true when the menu was opened.
    bool activated(QSystemTrayIcon::ActivationReason reason);

    QMenu& menu() { return menu_; }
    QSystemTrayIcon* icon() const { return icon_; }

  private:
    TrayHandlers handlers_;
    QMenu menu_;
    QIcon image_;
    bool available_;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace shell
