/*
 * Keeps the wish for an icon (wanted_) apart from the icon itself, which is made on the first add
 * that finds a notification area. If there is none, addIcon only records the wish, and
 * trayAppeared tries again once watchForTrays has connected it to the window system's signal.
 * Removing the icon hides it and clears the wish, so a later area does not bring it back.
 */
#include "shell/tray_icon.h"

#include <qpa/qplatformnativeinterface.h>
#include <QCursor>
#include <QGuiApplication>

namespace shell {

TrayIcon::TrayIcon(TrayHandlers handlers, const QIcon& icon, Availability available)
    : handlers_(std::move(handlers)), image_(icon), available_(std::move(available)) {
    menu_.setObjectName("trayMenu");
    menu_.setTitle("&File");
    auto add = [this](const char* name, const QString& caption, std::function<void()>& h) {
        QAction* a = menu_.addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // Refers to the handler inside handlers_, not to a copy, so handlers_ has to stay in place
        // as long as the menu; an empty handler makes the entry do nothing.
        connect(a, &QAction::triggered, this, [&h] {
            if (h) h();
        });
    };
    add("playNext", QStringLiteral("Play Next"), handlers_.playNext);
    add("bringBack", QStringLiteral("Maximize"), handlers_.bringBack);
    menu_.addSeparator()->setObjectName("separator");
    add("exit", QStringLiteral("E&xit"), handlers_.exit);
}

TrayIcon::~TrayIcon() {
    removeIcon();
}

void TrayIcon::addIcon() {
    wanted_ = true;
    if (!available_()) return;
    if (!icon_) {
        icon_ = new QSystemTrayIcon(image_, this);
        icon_->setToolTip(QStringLiteral("Blendwave"));
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason r) { activated(r); });
    }
    if (!icon_->isVisible()) icon_->show();
}

void TrayIcon::removeIcon() {
    wanted_ = false;
    if (icon_) icon_->hide();
}

void TrayIcon::trayAppeared() {
    // An icon already shown is docked into the new area by Qt itself.
    if (wanted_) addIcon();
}

void TrayIcon::watchForTrays() {
    QObject* native = QGuiApplication::platformNativeInterface();
    if (!native) return;
    // The signal exists only on some platforms, so it is looked up by name at run time and
    // connected by its text.
    if (native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") < 0) return;
    connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(trayAppeared()),
            Qt::QueuedConnection);
}

bool TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:
        case QSystemTrayIcon::Context:
            menu_.popup(QCursor::pos());
            return true;
        default:
            return false;
    }
}

}  // namespace shell
