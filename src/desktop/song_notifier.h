#pragma once
// A desktop notification for each song that starts, through org.freedesktop.Notifications on
// the session bus: its title, its artists and its cover, each replacing the one before. Calls
// are sent without waiting for the reply; the reply's number is what the next one replaces.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class SettingsStore;
}

namespace desktop {

inline const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// Whether song changes are shown so: `notify` in Blendwave.ini's [Setting], default False.
bool notifySetting(const platform::SettingsStore& store);

class SongNotifier : public QObject {
    Q_OBJECT
  public:
    explicit SongNotifier(QDBusConnection bus, QObject* parent = nullptr);

    // Shows the song (a cover file may be empty). Returns at once; a song shown while the
    // previous call's reply is still out waits for that reply, so it still replaces it.
    void show(const QString& title, const QStringList& artists, const QString& coverFile);

  private:
    struct Song {
        QString title;
        QStringList artists;
        QString coverFile;
    };
    void send(const Song& song);

    QDBusConnection bus_;
    uint shownId_ = 0;  // the notification on screen, 0 for none yet
    bool waiting_ = false;
    std::optional<Song> next_;
};

}  // namespace desktop
