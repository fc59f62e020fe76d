/*
 * Keeps the state that desktops see and tells them over D-Bus what changed. The setters store a
 * value and start a zero-length timer; when it fires, the current values are compared with those
 * last announced and the differences go out in one signal. Nothing is sent until a bus name is
 * held, and taking the name also records the starting point for those comparisons. Requests from
 * the desktop go the other way, as signals, and leave the stored state alone.
 */
#include "shell/mpris_service.h"

#include "core/text_format.h"
#include "playback/stream_title.h"
#include "shell/mpris_player_adaptor.h"
#include "shell/mpris_root_adaptor.h"
#include "shell/session_bus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>
#include <cmath>

namespace {

const QString k_properties_interface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

MprisService::MprisService(QObject* parent) : QObject(parent)
{
    // Adaptors are owned by the object they serve.
    new MprisRootAdaptor(this);
    // Both adaptors must exist before connect_to_bus() registers the object, since ExportAdaptors
    // publishes the adaptors attached to it.
    new MprisPlayerAdaptor(this);
    announce_timer_.setSingleShot(true);
    announce_timer_.setInterval(0);
    connect(&announce_timer_, &QTimer::timeout, this, &MprisService::announce);
}

MprisService::~MprisService()
{
    // An empty name means that no registration succeeded, so there is nothing to take back.
    if (bus_name_.isEmpty())
        return;
    bus_.unregisterObject(QString::fromLatin1(k_object_path));
    bus_.unregisterService(bus_name_);
}

bool MprisService::connect_to_session_bus()
{
    // Without a bus the library would start one of its own for the display (and
    // leave it running after we end): only a bus the session already has counts.
    if (!session_bus_in_reach())
        return false;
    return connect_to_bus(QDBusConnection::sessionBus());
}

bool MprisService::connect_to_bus(const QDBusConnection& bus)
{
    // A name already held makes a second call fail and leaves the first connection as it is.
    if (!bus_name_.isEmpty() || !bus.isConnected())
        return false;
    QDBusConnection connection(bus);
    // The object comes before the name, so a desktop that reacts to the name appearing finds the
    // object already there.
    if (!connection.registerObject(QString::fromLatin1(k_object_path), this, QDBusConnection::ExportAdaptors))
        return false;
    QString name = QString::fromLatin1(k_bus_name);
    if (!connection.registerService(name)) {
        // Another data folder's player holds the plain name.
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        // For process 4321 the name tried here ends in ".ondari.instance4321". If that fails too,
        // the object is withdrawn, so that a failed call leaves nothing on the bus.
        if (!connection.registerService(name)) {
            connection.unregisterObject(QString::fromLatin1(k_object_path));
            return false;
        }
    }
    bus_ = connection;
    bus_name_ = name;
    // What is true now counts as announced: a desktop reads it through the properties, and later
    // signals carry only what differs from it.
    announced_status_ = playback_status();
    announced_metadata_ = metadata();
    announced_volume_ = volume();
    announced_abilities_ = {can_seek(), can_pause(), can_go_previous(), can_go_next()};
    return true;
}

QString MprisService::playback_status() const
{
    // Stopped wins over a pause still noted in past_.
    if (!playing_)
        return QStringLiteral("Stopped");
    return past_.paused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QVariantMap MprisService::metadata() const
{
    QVariantMap map;
    if (station_.isEmpty()) {
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(k_no_track)));
        return map;
    }
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/ondari/track/%1").arg(track_number_))));
    // Panels draw what they are given: a name or a title of a megabyte is cut here as
    // in our own windows.
    const TitleParts parts = title_parts_.value_or(split_stream_title(title_));
    const QString station = cut_for_display(station_);
    // Without a song the station's name stands in, so the title is never missing while a station
    // is set.
    map.insert(QStringLiteral("xesam:title"), parts.song.isEmpty() ? station : cut_for_display(parts.song));
    if (!parts.artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{cut_for_display(parts.artist)});
    map.insert(QStringLiteral("xesam:album"), station);
    if (!url_.isEmpty())
        map.insert(QStringLiteral("xesam:url"), url_);
    if (art_url_.isValid())
        map.insert(QStringLiteral("mpris:artUrl"), art_url_.toString());
    return map;
}

void MprisService::set_playing(bool playing)
{
    if (playing_ == playing)
        return;
    playing_ = playing;
    schedule_announce();
}

void MprisService::set_station(const QString& station, const QString& url)
{
    if (station_ == station && url_ == url)
        return;
    station_ = station;
    url_ = url;
    ++track_number_;
    schedule_announce();
}

void MprisService::set_title(const QString& title)
{
    if (title_ == title)
        return;
    title_ = title;
    // The parts belong to the old title; kept, they would hide the new one in metadata().
    title_parts_.reset();
    ++track_number_;
    schedule_announce();
}

void MprisService::set_title_parts(const QString& title, const TitleParts& parts)
{
    // The title goes first, because a changed title clears the parts. With the same title
    // set_title() returns early and the track id stays, hence the separate announcement below.
    set_title(title);
    title_parts_ = parts;
    schedule_announce();
}

void MprisService::set_volume_percent(int percent)
{
    // Clamped before the comparison, so 150 at full volume counts as no change.
    percent = std::clamp(percent, 0, 100);
    if (volume_percent_ == percent)
        return;
    volume_percent_ = percent;
    schedule_announce();
}

void MprisService::set_art_url(const QUrl& url)
{
    art_url_ = url;
    schedule_announce();
}

void MprisService::set_past(const PastView& past)
{
    past_ = past;
    schedule_announce();
}

void MprisService::announce_seek(qint64 position_ms)
{
    // Stored even without a bus, as position_us() falls back on it when no position source is set.
    past_.position_ms = position_ms;
    if (bus_name_.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(k_object_path),
                                                     QString::fromLatin1(k_player_interface), QStringLiteral("Seeked"));
    signal << position_ms * 1000;
    bus_.send(signal);
}

void MprisService::request_volume(double volume)
{
    // Desktops send anything from below zero to above one; the ladder has 0–100.
    if (!std::isfinite(volume))
        return;
    // 0.456 becomes 46, and 1.7 becomes 100. The stored volume changes only when
    // set_volume_percent() is called.
    emit volume_requested(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
}

void MprisService::schedule_announce()
{
    // Starting a timer that already runs only restarts it, so a burst of changes ends in one
    // announce().
    if (!bus_name_.isEmpty())
        announce_timer_.start();
}

void MprisService::announce()
{
    QVariantMap changed;
    const QString status = playback_status();
    if (status != announced_status_) {
        changed.insert(QStringLiteral("PlaybackStatus"), status);
        announced_status_ = status;
    }
    const QVariantMap data = metadata();
    if (data != announced_metadata_) {
        changed.insert(QStringLiteral("Metadata"), data);
        announced_metadata_ = data;
    }
    // An exact comparison of doubles works here, as both come from a whole percentage divided by
    // 100.
    if (volume() != announced_volume_) {
        changed.insert(QStringLiteral("Volume"), volume());
        announced_volume_ = volume();
    }
    const std::array<bool, 4> abilities{can_seek(), can_pause(), can_go_previous(), can_go_next()};
    // The order must match the array above and the one filled in connect_to_bus(), since all three
    // are paired by index.
    static const char* const names[] = {"CanSeek", "CanPause", "CanGoPrevious", "CanGoNext"};
    for (std::size_t i = 0; i < abilities.size(); ++i) {
        if (abilities[i] != announced_abilities_[i])
            changed.insert(QString::fromLatin1(names[i]), abilities[i]);
    }
    announced_abilities_ = abilities;
    // A value that changed and changed back before the timer fired leaves the map empty, and
    // nothing is sent. The position is not compared at all; jumps are told by announce_seek().
    if (!changed.isEmpty())
        send_properties_changed(k_player_interface, changed);
}

void MprisService::send_properties_changed(const char* interface, const QVariantMap& changed)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(k_object_path), k_properties_interface,
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties changed without giving their values; it is empty because
    // the map carries each new value.
    signal << QString::fromLatin1(interface) << changed << QStringList();
    bus_.send(signal);
}
