#include "desktop/mpris.h"

#include <unistd.h>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>
#include <climits>
#include <cmath>

#include "desktop/drops.h"
#include "desktop/mpris_adaptors.h"
#include "platform/regular_file.h"
#include "player/player.h"

namespace desktop {

namespace {

const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
constexpr qint64 kMicro = 1000000;
// A position that moved further than this between two looks (a tick is 0.1 s), or back, was a
// seek: the slider's, or one of ours.
constexpr double kJumpAheadSeconds = 1.0;
constexpr double kJumpBackSeconds = 0.3;
// The longest path, each byte percent-encoded, after "file://".
constexpr qsizetype kMaxUriLength = 7 + 3 * PATH_MAX;

qint64 micro(double seconds) {
    return static_cast<qint64>(std::llround(seconds * kMicro));
}

}  // namespace

bool sessionBusConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

// The program's desktop entry lists the same types: every format of the lister's pattern, and
// playlists.
QStringList Mpris::supportedMimeTypes() {
    return {QStringLiteral("audio/mpeg"),         QStringLiteral("audio/x-wav"),
            QStringLiteral("audio/x-ms-wma"),     QStringLiteral("audio/midi"),
            QStringLiteral("audio/x-aiff"),       QStringLiteral("audio/x-aifc"),
            QStringLiteral("audio/flac"),         QStringLiteral("audio/ogg"),
            QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/x-opus+ogg"),
            QStringLiteral("audio/mp4"),          QStringLiteral("audio/x-m4a"),
            QStringLiteral("audio/aac"),          QStringLiteral("audio/x-wavpack"),
            QStringLiteral("audio/x-mpegurl")};
}

Mpris::Mpris(player::Player& player, MprisHooks hooks, QObject* parent)
    : QObject(parent),
      player_(player),
      hooks_(std::move(hooks)),
      bus_(QStringLiteral("not connected")) {}

Mpris::~Mpris() {
    if (!registered_) return;
    bus_.unregisterObject(kMprisPath);
    bus_.unregisterService(service_);
}

bool Mpris::registerOn(const QDBusConnection& bus, const QString& service) {
    if (registered_ || !bus.isConnected()) return false;
    bus_ = bus;
    root_ = new QObject(this);
    new MprisRootAdaptor(root_, *this);
    new MprisPlayerAdaptor(root_, *this);
    if (!bus_.registerObject(kMprisPath, root_, QDBusConnection::ExportAdaptors)) {
        delete root_;
        root_ = nullptr;
        return false;
    }
    // The MPRIS convention for a second player of the same kind on one bus.
    for (const QString& name : {service, service + QStringLiteral(".instance%1").arg(::getpid())}) {
        if (bus_.registerService(name)) {
            service_ = name;
            registered_ = true;
            published_ = state();
            return true;
        }
    }
    bus_.unregisterObject(kMprisPath);
    delete root_;
    root_ = nullptr;
    return false;
}

void Mpris::updateTrack() {
    const player::PlayerState& st = player_.state();
    const TrackKey now{st.CurrentDeckIsA, st.CurrentPath, player_.current().Loaded};
    if (now == track_) {
        track_.path = st.CurrentPath;  // the same text; shared, it tells the next look at once
        return;
    }
    track_ = now;
    tags_.reset();
    if (now.loaded) ++trackNumber_;
}

// The current song's tags, when they are still to come (every publish looks until they are).
void Mpris::lookForTags() {
    if (!tags_ && track_.loaded && hooks_.tags) tags_ = hooks_.tags(track_.path);
}

void Mpris::insertTags(QVariantMap& m) const {
    if (!tags_) return;
    const platform::audio::SongTags& t = *tags_;
    if (!t.title.isEmpty()) m.insert(QStringLiteral("xesam:title"), t.title);
    if (!t.artists.isEmpty()) m.insert(QStringLiteral("xesam:artist"), t.artists);
    if (!t.album.isEmpty()) m.insert(QStringLiteral("xesam:album"), t.album);
    if (!t.albumArtists.isEmpty()) m.insert(QStringLiteral("xesam:albumArtist"), t.albumArtists);
    if (t.trackNumber > 0) m.insert(QStringLiteral("xesam:trackNumber"), t.trackNumber);
    if (t.discNumber > 0) m.insert(QStringLiteral("xesam:discNumber"), t.discNumber);
    if (!t.coverFile.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"),
                 QUrl::fromLocalFile(t.coverFile).toString(QUrl::FullyEncoded));
}

void Mpris::notifySongChanges(bool on) {
    if (!on) {
        notifier_.reset();
    } else if (!notifier_ && registered_) {
        notifier_ = std::make_unique<SongNotifier>(bus_);
    }
}

// A song once its tags are here (or when there is no way to read them): shown once.
void Mpris::notifyIfNew() {
    if (!notifier_ || !track_.loaded || notifiedTrack_ == trackNumber_) return;
    if (hooks_.tags && !tags_) return;
    notifiedTrack_ = trackNumber_;
    const QVariantMap& m = metadata_.metadata;
    const QString art = m.value(QStringLiteral("mpris:artUrl")).toString();
    notifier_->show(m.value(QStringLiteral("xesam:title")).toString(),
                    m.value(QStringLiteral("xesam:artist")).toStringList(),
                    art.isEmpty() ? QString() : QUrl(art).toLocalFile());
}

Mpris::Readings Mpris::readings() const {
    const player::PlayerState& pl = player_.state();
    const player::Deck& d = player_.current();
    return {pl.CurrentDeckIsA,         d.Loaded,  pl.Paused, d.Fading, pl.LoopOn,
            static_cast<int>(pl.Mode), d.PlayPos, d.Duration};
}

// Whether state() would come out as published: the same readings, and the song's path and title
// the very strings it was built from (shared with the copies kept, so the same text).
bool Mpris::unchangedSincePublished() const {
    if (seekPending_ || !publishedReadings_ || !metadataKey_ ||
        (track_.loaded && !tags_ && hooks_.tags))
        return false;
    const player::PlayerState& pl = player_.state();
    auto same = [](const QString& a, const QString& b) {
        return a.constData() == b.constData() && a.size() == b.size();
    };
    return same(pl.CurrentPath, track_.path) && same(pl.title, metadataKey_->title) &&
           *publishedReadings_ == readings();
}

MprisState Mpris::state() {
    // A look from outside the publish (a property read, a method) may take a change in (a new
    // song's number): the next publish compares in full.
    publishedReadings_.reset();
    updateTrack();
    const player::PlayerState& pl = player_.state();
    const player::Deck& d = player_.current();
    MprisState s;
    const bool atEnd = d.Duration > 0 && d.PlayPos >= d.Duration;
    if (!d.Loaded)
        s.playbackStatus = QStringLiteral("Stopped");
    else if (pl.Paused)
        s.playbackStatus = QStringLiteral("Paused");
    else if (d.Fading || atEnd)
        s.playbackStatus = QStringLiteral("Stopped");
    else
        s.playbackStatus = QStringLiteral("Playing");
    s.loopStatus = pl.LoopOn ? QStringLiteral("Playlist") : QStringLiteral("None");
    s.shuffle = pl.Mode == player::PlayMode::Random;
    s.positionUs = d.Loaded ? micro(d.PlayPos) : 0;
    lookForTags();
    // The tick asks every 100 ms; the song's description is built again only when it changed.
    const MetadataKey key{trackNumber_, track_.loaded, micro(d.Duration), pl.title,
                          tags_.has_value()};
    if (metadataKey_ && *metadataKey_ == key) {
        metadataKey_->title = pl.title;  // the same text, shared from now on
    } else {
        metadataKey_ = key;
        MprisState& m = metadata_;
        m.metadata.clear();
        if (track_.loaded) {
            m.trackId =
                QDBusObjectPath(QStringLiteral("/org/blendwave/track/%1").arg(trackNumber_));
            m.metadata.insert(QStringLiteral("mpris:length"), key.lengthUs);
            m.metadata.insert(QStringLiteral("xesam:title"), pl.title);
            m.metadata.insert(QStringLiteral("xesam:url"),
                              QUrl::fromLocalFile(QFileInfo(track_.path).absoluteFilePath())
                                  .toString(QUrl::FullyEncoded));
            insertTags(m.metadata);
        } else {
            m.trackId = QDBusObjectPath(kNoTrack);
        }
        m.metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(m.trackId));
    }
    s.trackId = metadata_.trackId;
    s.metadata = metadata_.metadata;
    return s;
}

void Mpris::publishChanges() {
    if (!registered_ || unchangedSincePublished()) return;
    const MprisState now = state();
    publishedReadings_ = readings();
    QVariantMap changed;
    if (now.playbackStatus != published_.playbackStatus)
        changed.insert(QStringLiteral("PlaybackStatus"), now.playbackStatus);
    if (now.loopStatus != published_.loopStatus)
        changed.insert(QStringLiteral("LoopStatus"), now.loopStatus);
    if (now.shuffle != published_.shuffle) changed.insert(QStringLiteral("Shuffle"), now.shuffle);
    if (now.metadata != published_.metadata)
        changed.insert(QStringLiteral("Metadata"), now.metadata);
    const bool sameTrack = now.trackId == published_.trackId;
    const double moved = static_cast<double>(now.positionUs - published_.positionUs) / kMicro;
    bool seeked = sameTrack && (moved < -kJumpBackSeconds || moved > kJumpAheadSeconds);
    // One of ours shows once the tick has read the new position.
    if (seekPending_ && (!sameTrack || now.positionUs != seekFromUs_)) {
        seeked = seeked || sameTrack;
        seekPending_ = false;
    }
    published_ = now;
    notifyIfNew();
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kMprisPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << kMprisPlayerInterface << changed << QStringList();
        bus_.send(signal);
    }
    if (seeked && now.playbackStatus != QStringLiteral("Stopped")) emit Seeked(now.positionUs);
}

void Mpris::afterHandler() {
    if (hooks_.handled) hooks_.handled();
    publishChanges();
}

void Mpris::startCurrentEntry() {
    player_.play();  // the skin's play button: the current entry, or the first
}

void Mpris::Raise() {
    if (hooks_.raise) hooks_.raise();
}

void Mpris::Quit() {
    if (hooks_.quit) hooks_.quit();
}

void Mpris::Next() {
    player_.playNext();
    afterHandler();
}

void Mpris::Previous() {
    // Not offered (CanGoPrevious is false): the player has no way back.
}

void Mpris::Pause() {
    if (state().playbackStatus == QStringLiteral("Playing")) player_.togglePause();
    afterHandler();
}

void Mpris::PlayPause() {
    const QString status = state().playbackStatus;
    if (status == QStringLiteral("Stopped"))
        startCurrentEntry();
    else
        player_.togglePause();
    afterHandler();
}

void Mpris::Stop() {
    player_.stop();
    afterHandler();
}

void Mpris::Play() {
    const QString status = state().playbackStatus;
    if (status == QStringLiteral("Paused"))
        player_.togglePause();
    else if (status == QStringLiteral("Stopped"))
        startCurrentEntry();
    afterHandler();
}

// Through the slider's change handler, so a seek is refused where the slider's is (right after
// a start or a mode change) and lands inside the slider's range.
void Mpris::seekTo(qint64 seconds) {
    publishChanges();
    seekFromUs_ = published_.positionUs;
    seekPending_ = true;
    player_.seek(seconds);
    afterHandler();
}

void Mpris::Seek(qint64 offsetUs) {
    if (!player_.current().Loaded) return;
    const double target = player_.current().PlayPos + static_cast<double>(offsetUs) / kMicro;
    seekTo(std::llround(std::max(0.0, target)));
}

void Mpris::SetPosition(const QDBusObjectPath& trackId, qint64 positionUs) {
    const MprisState s = state();
    if (trackId != s.trackId || s.trackId.path() == kNoTrack) return;
    if (positionUs < 0 || positionUs > micro(player_.current().Duration)) return;
    seekTo(std::llround(static_cast<double>(positionUs) / kMicro));
}

// Only an existing regular file goes on to the open, which is a drop of it and looks again: a
// file that went in between is refused there. A FIFO or a device is never opened.
QString Mpris::OpenUri(const QString& uri) {
    if (uri.size() > kMaxUriLength) return QStringLiteral("OpenUri: the URI is too long");
    QString refusal;
    const QString path = localPathOf(QUrl(uri, QUrl::StrictMode), &refusal);
    if (path.isEmpty()) return QStringLiteral("OpenUri: %1: %2").arg(refusal, uri.left(200));
    const QFileInfo info(path);
    if (!info.exists())
        refusal = QStringLiteral("no such file");
    else if (info.isDir())
        refusal = QStringLiteral("a folder, not a file");
    else if (platform::existsButIsNotRegular(path))
        refusal = QStringLiteral("not a regular file");
    if (!refusal.isEmpty()) return QStringLiteral("OpenUri: %1: %2").arg(refusal, path.left(200));
    if (!hooks_.open) return {};
    hooks_.open(path);
    afterHandler();
    return {};
}

void Mpris::setLoopStatus(const QString& status) {
    // The loop box loops the list; there is no loop of one song, so "Track" changes nothing.
    if (status == QStringLiteral("None"))
        player_.setLoop(false);
    else if (status == QStringLiteral("Playlist"))
        player_.setLoop(true);
    afterHandler();
}

void Mpris::setShuffle(bool on) {
    const bool random = player_.state().Mode == player::PlayMode::Random;
    if (on && !random)
        player_.selectMode(player::PlayMode::Random);
    else if (!on && random)
        player_.selectMode(player::PlayMode::AutoNext);  // the same list in order
    afterHandler();
}

}  // namespace desktop
