#pragma once

#include "playback/stream_past.h"
#include "playback/stream_title.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

// The player as the desktop sees it: media keys, sound menus and playerctl talk to
// it over the session bus (org.mpris.MediaPlayer2 and its Player interface). It
// holds a copy of what it shows and turns every request into a signal; the main
// window decides what a request does. UI thread only.
class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* k_object_path = "/org/mpris/MediaPlayer2";
    static constexpr const char* k_root_interface = "org.mpris.MediaPlayer2";
    static constexpr const char* k_player_interface = "org.mpris.MediaPlayer2.Player";
    static constexpr const char* k_bus_name = "org.mpris.MediaPlayer2.ondari";
    static constexpr const char* k_no_track = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

    explicit MprisService(QObject* parent = nullptr);
    ~MprisService() override;

    // Claims the player's name on the session bus. A second player (another data
    // folder) takes a name of its own with the instance suffix desktops expect.
    // False without a bus: the player then simply has no desktop controls.
    bool connect_to_session_bus();
    // The same on a bus the caller opened (tests use a private one).
    bool connect_to_bus(const QDBusConnection& bus);
    // The name held on the bus; empty when not connected.
    QString bus_name() const { return bus_name_; }

    void set_playing(bool playing);
    // The station that plays or played last, and the link it was opened from.
    void set_station(const QString& station, const QString& url);
    // The stream's track title as the station sends it; empty while there is none.
    void set_title(const QString& title);
    // The same title when the station named its artist and song in fields of their
    // own: they are shown as sent, not guessed from a dash.
    void set_title_parts(const QString& title, const TitleParts& parts);
    void set_volume_percent(int percent);
    void set_art_url(const QUrl& url);
    // Where playback stands in the station's kept past: paused, seekable, back to
    // the song's start, on to the live edge.
    void set_past(const PastView& past);
    // Playback jumped within the past, to `position_ms` (desktops move their
    // position bar).
    void announce_seek(qint64 position_ms);
    // Where the position is read when a desktop asks for it.
    void set_position_source(std::function<qint64()> source) { position_source_ = std::move(source); }

    bool playing() const { return playing_; }
    QString playback_status() const;
    QVariantMap metadata() const;
    double volume() const { return volume_percent_ / 100.0; }
    const PastView& past() const { return past_; }
    qint64 position_us() const { return (position_source_ ? position_source_() : past_.position_ms) * 1000; }
    bool can_seek() const { return playing_ && past_.movable; }
    bool can_pause() const { return playing_ && past_.kept; }
    bool can_go_previous() const { return playing_ && past_.movable && past_.title_start; }
    bool can_go_next() const { return playing_ && past_.movable && past_.behind_ms >= 1000; }

    // The requests of the desktop, before the main window acts on them.
    void request_volume(double volume);

signals:
    void raise_requested();
    void quit_requested();
    void play_requested();
    void stop_requested();
    void play_pause_requested();
    void pause_requested();
    void volume_requested(int percent);
    // Within the kept past: the song's start, the live edge, a position or an offset.
    void previous_requested();
    void next_requested();
    void seek_requested(qint64 offset_ms);
    void position_requested(qint64 position_ms);

private:
    // Several changes in one turn of the event loop (a new stream clears the title
    // and sets the next) go out as one PropertiesChanged.
    void schedule_announce();
    void announce();
    void send_properties_changed(const char* interface, const QVariantMap& changed);

    QDBusConnection bus_{QString()};
    QString bus_name_;
    bool playing_ = false;
    QString station_;
    QString url_;
    QString title_;
    std::optional<TitleParts> title_parts_; // as the station named them, for title_
    int volume_percent_ = 100;
    QUrl art_url_;
    PastView past_;
    std::function<qint64()> position_source_;
    // A new track id for every new title or station, so that desktops notice the change.
    quint64 track_number_ = 0;

    // What the bus heard last, to send only what changed.
    QString announced_status_;
    QVariantMap announced_metadata_;
    double announced_volume_ = 1.0;
    // The abilities last announced: CanSeek, CanPause, CanGoPrevious, CanGoNext.
    std::array<bool, 4> announced_abilities_{};
    QTimer announce_timer_;
};

