/*
 * Sends Notify calls with at most one reply outstanding. show() either sends at once or parks the
 * song in next_, and the reply handler in send() stores the new number before it sends the parked
 * song. That order lets each call name the notification it replaces.
 */
#include "desktop/song_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QVariantMap>

#include "platform/settings_store.h"
#include "platform/settings_table.h"

namespace desktop {

namespace {

constexpr int kShownMs = 5000;

}  // namespace

bool notifySetting(const platform::SettingsStore& store) {
    return platform::settings::read(store, platform::settings::kNotify).value_or(false);
}

SongNotifier::SongNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void SongNotifier::show(const QString& title, const QStringList& artists,
                        const QString& coverFile) {
    const Song song{title, artists, coverFile};
    if (waiting_) {
        // One slot, not a queue: if B and C arrive while A's reply is out, C overwrites B and B is
        // never shown.
        next_ = song;
        return;
    }
    send(song);
}

void SongNotifier::send(const Song& song) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        kNotificationsService, kNotificationsPath, kNotificationsService, QStringLiteral("Notify"));
    QVariantMap hints;
    QString icon = QStringLiteral("audio-x-generic");
    if (!song.coverFile.isEmpty()) {
        icon = QUrl::fromLocalFile(song.coverFile).toString(QUrl::FullyEncoded);
        hints.insert(QStringLiteral("image-path"), icon);
    }
    // The body may be read as markup.
    const QString body = song.artists.join(QStringLiteral(", ")).toHtmlEscaped();
    // The argument order and types form Notify's D-Bus signature: shownId_ must stay a uint and
    // kShownMs an int.
    m << QStringLiteral("Blendwave") << shownId_ << icon << song.title << body << QStringList()
      << hints << kShownMs;
    waiting_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(m), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        // A failed call keeps the old number, and the steps below still run, so one error does not
        // block later songs.
        if (reply.isValid()) shownId_ = reply.value();
        w->deleteLater();
        waiting_ = false;
        if (next_) {
            const Song song = *next_;
            next_.reset();
            send(song);
        }
    });
}

}  // namespace desktop
