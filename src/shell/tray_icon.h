#pragma once
// The notification-area icon (tooltip "Blendwave") with its menu "Play Next", "Maximize",
// separator, "E&xit". A left press, a left double-click and a right press open the menu; a
// left release does nothing. Without a notification area the program goes on without it; the
// desktop is asked again on every add and whenever a notification area appears, so a panel
// that starts after the program still gets the icon.
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

namespace shell {

struct TrayHandlers {
    std::function<void()> playNext;   // "Play Next": the player plays the next song
    std::function<void()> bringBack;  // "Maximize": bring the main window back
    std::function<void()> exit;       // "Exit": close the main window (the shutdown)
};

class TrayIcon : public QObject {
    Q_OBJECT
  public:
    // Whether the desktop has a notification area now.
    using Availability = std::function<bool()>;
    static bool desktopHasTray() { return QSystemTrayIcon::isSystemTrayAvailable(); }

    TrayIcon(TrayHandlers handlers, const QIcon& icon, Availability available = desktopHasTray);
    ~TrayIcon() override;

    // Shows the icon when the desktop has a notification area; adding it again while it is
    // shown changes nothing.
    void addIcon();
    void removeIcon();
    bool shown() const { return icon_ && icon_->isVisible(); }
    // The icon is there to bring a hidden window back: shown, and its notification area still
    // exists.
    bool reachable() const { return shown() && available_(); }
    // Calls trayAppeared whenever the window system reports a new notification area (X11's
    // system tray selection); elsewhere does nothing.
    void watchForTrays();
    // The icon's mouse events: true when the menu was opened.
    bool activated(QSystemTrayIcon::ActivationReason reason);

    QMenu& menu() { return menu_; }
    QSystemTrayIcon* icon() const { return icon_; }

  public slots:
    // A notification area appeared (or changed): the icon is added there when it is wanted,
    // that is after an add and before a delete.
    void trayAppeared();

  private:
    TrayHandlers handlers_;
    QMenu menu_;
    QIcon image_;
    Availability available_;
    bool wanted_ = false;
    QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace shell
