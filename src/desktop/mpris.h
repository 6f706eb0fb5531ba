#pragma once
// MPRIS2 on the session bus: media keys, the desktop's media widget, `playerctl` and phone
// remotes reach the player's own handlers, and read its state as the window shows it. Change
// signals go out from the existing tick and after each handler, never from a timer of their
// own. Without a session bus nothing is registered and nothing is sent.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "desktop/song_notifier.h"
#include "platform/audio/song_tags.h"

namespace player {
class Player;
}

namespace desktop {

inline const QString kMprisService = QStringLiteral("org.mpris.MediaPlayer2.blendwave");
inline const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString kMprisRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
inline const QString kMprisPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// What the bus may ask of the windows; each may be left empty.
struct MprisHooks {
    std::function<void()> raise;                    // as the tray's "Maximize"
    std::function<void()> quit;                     // as "X"
    std::function<void(const QString& path)> open;  // OpenUri with a local file: as a drop
    std::function<void()> handled;                  // after a handler ran: draw the window
    // Asks for the song's tags; nothing until they are read (asked again on later looks).
    std::function<std::optional<platform::audio::SongTags>(const QString& path)> tags;
};

// The player's state as MPRIS names it.
struct MprisState {
    QString playbackStatus;  // "Playing", "Paused", "Stopped"
    QString loopStatus;      // "None", "Playlist"
    bool shuffle = false;
    qint64 positionUs = 0;
    QDBusObjectPath trackId;
    // mpris:trackid, mpris:length, xesam:title, xesam:url; from the tags once read,
    // xesam:artist, xesam:album, xesam:albumArtist, xesam:trackNumber, xesam:discNumber and
    // mpris:artUrl where the song has them.
    QVariantMap metadata;
};

// True when a session bus can be reached without starting one: its address is set, or the
// user's bus socket exists in $XDG_RUNTIME_DIR.
bool sessionBusConfigured();

class Mpris : public QObject {
    Q_OBJECT
  public:
    Mpris(player::Player& player, MprisHooks hooks, QObject* parent = nullptr);
    ~Mpris() override;

    // Takes `service` on `bus` (or, when another player holds it, the same name with
    // ".instance<pid>" appended) and exports both interfaces. False when the bus is not
    // connected or refuses: then nothing is registered.
    bool registerOn(const QDBusConnection& bus, const QString& service = kMprisService);
    bool registered() const { return registered_; }
    QString serviceName() const { return service_; }
    QDBusConnection bus() const { return bus_; }

    // Sends PropertiesChanged for the song, the status, the loop box and the mode when they
    // changed since the last call, and Seeked when the position jumped. Call after every tick
    // and every handler; cheap when nothing changed.
    void publishChanges();

    // The state now, as the properties report it.
    MprisState state();

    // With `on`, each song that starts is shown in a desktop notification (once its tags are
    // read), on the bus registered on.
    void notifySongChanges(bool on);

    // ---- the interfaces' methods, each running the player's handler ----
    void Raise();
    void Quit();
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qint64 offsetUs);
    void SetPosition(const QDBusObjectPath& trackId, qint64 positionUs);
    // Empty when `uri` went to the open hook, else why it was refused.
    QString OpenUri(const QString& uri);
    void setLoopStatus(const QString& status);
    void setShuffle(bool on);

    static QStringList supportedMimeTypes();

  signals:
    void Seeked(qint64 positionUs);

  private:
    void afterHandler();
    void startCurrentEntry();
    void updateTrack();
    void seekTo(qint64 seconds);
    void lookForTags();
    void insertTags(QVariantMap& metadata) const;
    void notifyIfNew();

    player::Player& player_;
    MprisHooks hooks_;
    QObject* root_ = nullptr;  // the exported object, carrying both adaptors
    QDBusConnection bus_;
    QString service_;
    bool registered_ = false;

    // The song last seen: a start always changes which deck is current, or the file.
    struct TrackKey {
        bool deckA = false;
        QString path;
        bool loaded = false;
        bool operator==(const TrackKey&) const = default;
    };
    TrackKey track_;
    quint64 trackNumber_ = 0;
    MprisState published_;
    // What the song's description was built from, and the description (trackId, metadata).
    struct MetadataKey {
        quint64 trackNumber = 0;
        bool loaded = false;
        qint64 lengthUs = 0;
        QString title;
        bool tagged = false;
        bool operator==(const MetadataKey&) const = default;
    };
    std::optional<MetadataKey> metadataKey_;
    // What state() read of the player at the last publish, besides the song's path and title
    // (kept in track_ and metadataKey_): the tick publishes every 100 ms, mostly unchanged.
    struct Readings {
        bool deckA = false, loaded = false, paused = false, fading = false, loop = false;
        int mode = 0;
        double playPos = 0, duration = 0;
        bool operator==(const Readings&) const = default;
    };
    Readings readings() const;
    bool unchangedSincePublished() const;
    std::optional<Readings> publishedReadings_;
    MprisState metadata_;
    bool seekPending_ = false;  // Seek or SetPosition ran; Seeked follows the new position
    qint64 seekFromUs_ = 0;
    // The current song's tags, once the hook gave them.
    std::optional<platform::audio::SongTags> tags_;
    std::unique_ptr<SongNotifier> notifier_;
    quint64 notifiedTrack_ = 0;
};

}  // namespace desktop
