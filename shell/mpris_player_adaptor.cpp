/*
 * Passes calls and property reads on the player's D-Bus interface to the service it is attached
 * to. Reads are answered from the service at the moment they are asked, so no copy is kept here
 * that could go stale. Commands leave as signals of the service, except a volume change, which
 * goes through its checks first. Times are microseconds on the bus and milliseconds in those
 * signals.
 */
#include "shell/mpris_player_adaptor.h"

#include "shell/mpris_service.h"

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playback_status() const
{
    return service_->playback_status();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return service_->metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return service_->volume();
}

void MprisPlayerAdaptor::set_volume(double volume)
{
    service_->request_volume(volume);
}

void MprisPlayerAdaptor::Play()
{
    emit service_->play_requested();
}

void MprisPlayerAdaptor::Pause()
{
    emit service_->pause_requested();
}

void MprisPlayerAdaptor::PlayPause()
{
    emit service_->play_pause_requested();
}

void MprisPlayerAdaptor::Stop()
{
    emit service_->stop_requested();
}

qlonglong MprisPlayerAdaptor::position() const
{
    return service_->position_us();
}

bool MprisPlayerAdaptor::can_go_next() const
{
    return service_->can_go_next();
}

bool MprisPlayerAdaptor::can_go_previous() const
{
    return service_->can_go_previous();
}

bool MprisPlayerAdaptor::can_pause() const
{
    return service_->can_pause();
}

bool MprisPlayerAdaptor::can_seek() const
{
    return service_->can_seek();
}

void MprisPlayerAdaptor::Next()
{
    emit service_->next_requested();
}

void MprisPlayerAdaptor::Previous()
{
    emit service_->previous_requested();
}

void MprisPlayerAdaptor::Seek(qlonglong offset)
{
    // The division drops the fraction toward zero: 1500999 µs becomes 1500 ms, and -999 µs becomes
    // an offset of 0.
    emit service_->seek_requested(offset / 1000);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position)
{
    // A request for a track that no longer plays is to be ignored.
    if (track.path() != service_->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path()
        || position < 0)
        return;
    emit service_->position_requested(position / 1000);
}
