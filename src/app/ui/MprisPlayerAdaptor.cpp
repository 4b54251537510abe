/*
 * Forwards every Player property read and method call to the CMprisService given to the
 * constructor. Most getters answer from the service's last applied MprisState, not from the
 * controller. Metadata and Position are computed by the service on each read.
 */
#include "app/ui/MprisPlayerAdaptor.h"

#include "app/ui/MprisService.h"

// The service becomes the adaptor's QObject parent, so the adaptor is deleted with the service.
CMprisPlayerAdaptor::CMprisPlayerAdaptor(CMprisService& service)
    : QDBusAbstractAdaptor(&service), service_(service)
{
}

QString CMprisPlayerAdaptor::PlaybackStatus() const
{
    return service_.State().playbackStatus;
}
QString CMprisPlayerAdaptor::LoopStatus() const
{
    return service_.State().loopStatus;
}
void CMprisPlayerAdaptor::SetLoopStatus(const QString& value)
{
    // "Track" is not a mode of this player: a single file repeats as a one-item playlist.
    service_.SetLoop(value != QStringLiteral("None"));
}
bool CMprisPlayerAdaptor::Shuffle() const
{
    return service_.State().shuffle;
}
void CMprisPlayerAdaptor::SetShuffle(bool on)
{
    service_.SetShuffle(on);
}
QVariantMap CMprisPlayerAdaptor::Metadata() const
{
    return service_.Metadata();
}
double CMprisPlayerAdaptor::Volume() const
{
    return service_.State().volume;
}
void CMprisPlayerAdaptor::SetVolume(double value)
{
    service_.SetVolume(value);
}
qlonglong CMprisPlayerAdaptor::Position() const
{
    return service_.Position();
}
bool CMprisPlayerAdaptor::CanGoNext() const
{
    return service_.State().canGoNext;
}
bool CMprisPlayerAdaptor::CanGoPrevious() const
{
    return service_.State().canGoPrevious;
}
bool CMprisPlayerAdaptor::CanPlay() const
{
    return service_.State().canPlay;
}
bool CMprisPlayerAdaptor::CanPause() const
{
    return service_.State().canPause;
}
bool CMprisPlayerAdaptor::CanSeek() const
{
    return service_.State().canSeek;
}

void CMprisPlayerAdaptor::Next()
{
    service_.Next();
}
void CMprisPlayerAdaptor::Previous()
{
    service_.Previous();
}
void CMprisPlayerAdaptor::Pause()
{
    service_.Pause();
}
void CMprisPlayerAdaptor::PlayPause()
{
    service_.PlayPause();
}
void CMprisPlayerAdaptor::Stop()
{
    service_.Stop();
}
void CMprisPlayerAdaptor::Play()
{
    service_.Play();
}
void CMprisPlayerAdaptor::Seek(qlonglong offset)
{
    service_.Seek(offset);
}
void CMprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position)
{
    // The track id is passed on unchanged, so the service can drop a request aimed at a track that
    // is no longer current.
    service_.SetPosition(trackId, position);
}
void CMprisPlayerAdaptor::OpenUri(const QString& uri)
{
    service_.OpenUri(uri);
}
