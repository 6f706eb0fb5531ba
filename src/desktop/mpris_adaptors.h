/*
 * Publishes the player on D-Bus for desktop media controls. Qt turns the classes' properties into
 * D-Bus properties and their public slots into D-Bus methods. A call travels from the bus through
 * a slot to Mpris; a property read takes one field of Mpris::state() or a constant. Seeked goes
 * the other way, from Mpris out to the bus. Both adaptors keep a plain reference, so the Mpris
 * must outlive them.
 */
#pragma once
// The two MPRIS2 interfaces as Qt D-Bus adaptors. They hold nothing: every property and method
// goes to Mpris, which reads the player and runs its handlers.
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "desktop/mpris.h"

namespace desktop {

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
  public:
    // As a child of `object` the adaptor is found and exported with it, and is deleted by it.
    MprisRootAdaptor(QObject* object, Mpris& mpris) : QDBusAbstractAdaptor(object), m_(mpris) {}
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Blendwave"); }
    QString desktopEntry() const { return QStringLiteral("sonodrive"); }
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const { return Mpris::supportedMimeTypes(); }

  public slots:
    void Raise() { m_.Raise(); }
    void Quit() { m_.Quit(); }

  private:
    Mpris& m_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)
  public:
    MprisPlayerAdaptor(QObject* object, Mpris& mpris) : QDBusAbstractAdaptor(object), m_(mpris) {
        // Signal to signal: Qt relays the adaptor's own signals to the bus, so a jump announced by
        // Mpris has to be emitted again here to go out under this interface.
        connect(&m_, &Mpris::Seeked, this, &MprisPlayerAdaptor::Seeked);
    }
    QString playbackStatus() const { return m_.state().playbackStatus; }
    QString loopStatus() const { return m_.state().loopStatus; }
    void setLoopStatus(const QString& s) { m_.setLoopStatus(s); }
    bool shuffle() const { return m_.state().shuffle; }
    void setShuffle(bool on) { m_.setShuffle(on); }
    QVariantMap metadata() const { return m_.state().metadata; }
    qlonglong position() const { return m_.state().positionUs; }
    // One speed, and the volume is the player's own business (its correction and fades).
    double rate() const { return 1.0; }
    // Empty but needed: Rate is declared with WRITE, so a client's write is accepted and changes
    // nothing. Rate, MinimumRate and MaximumRate all read 1.0, which leaves clients no other speed
    // to choose.
    void setRate(double) {}
    double volume() const { return 1.0; }
    void setVolume(double) {}
    // Shared by five Can... properties; a capability that starts to vary needs a getter of its
    // own.
    bool yes() const { return true; }
    bool no() const { return false; }

  public slots:
    void Next() { m_.Next(); }
    void Previous() { m_.Previous(); }
    void Pause() { m_.Pause(); }
    void PlayPause() { m_.PlayPause(); }
    void Stop() { m_.Stop(); }
    void Play() { m_.Play(); }
    void Seek(qlonglong Offset) { m_.Seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        m_.SetPosition(TrackId, Position);
    }
    // Qt fills in `call` with the incoming message and leaves it out of the D-Bus signature, so
    // clients pass just the Uri. An empty refusal means accepted, and Qt then sends the ordinary
    // empty reply.
    void OpenUri(const QString& Uri, const QDBusMessage& call) {
        const QString refusal = m_.OpenUri(Uri);
        if (refusal.isEmpty()) return;
        // Stops Qt's automatic success reply; without it the caller would be answered twice, first
        // with the error and then with success.
        call.setDelayedReply(true);
        m_.bus().send(call.createErrorReply(QDBusError::InvalidArgs, refusal));
    }

  signals:
    void Seeked(qlonglong Position);

  private:
    Mpris& m_;
};

}  // namespace desktop
