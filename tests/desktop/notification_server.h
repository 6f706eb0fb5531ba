#pragma once
// A desktop's notification server, for a test's own bus: it records what it was sent and
// answers as a server does (a new number, or the one replaced).
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace desktoptest {

// What a notification server was sent.
struct Sent {
    QString app;
    uint replaces = 0;
    QString icon, summary, body;
    QVariantMap hints;
    int timeout = 0;
};

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QList<Sent> sent;
    uint lastId = 0;
  public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int timeout) {
        sent.push_back({app, replaces, icon, summary, body, hints, timeout});
        if (replaces == 0) ++lastId;
        return replaces ? replaces : lastId;
    }
    QStringList GetCapabilities() { return {"body", "icon-static"}; }
};

}  // namespace desktoptest
