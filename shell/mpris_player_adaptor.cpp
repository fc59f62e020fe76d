/*
 * Forwards the Player interface to the service that owns this adaptor: property reads return the
 * service's current copy, while calls and volume writes leave it as signals.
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
    // Nothing is stored here: Volume reads the old value until set_volume_percent() is called.
    service_->request_volume(volume);
}

void MprisPlayerAdaptor::Play()
{
    emit service_->play_requested();
}

void MprisPlayerAdaptor::Pause()
{
    emit service_->stop_requested();
}

void MprisPlayerAdaptor::PlayPause()
{
    emit service_->play_pause_requested();
}

void MprisPlayerAdaptor::Stop()
{
    emit service_->stop_requested();
}
