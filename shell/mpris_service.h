#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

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
    void set_volume_percent(int percent);
    void set_art_url(const QUrl& url);

    bool playing() const { return playing_; }
    QString playback_status() const;
    QVariantMap metadata() const;
    double volume() const { return volume_percent_ / 100.0; }

    // The requests of the desktop, before the main window acts on them.
    void request_volume(double volume);

signals:
    void raise_requested();
    void quit_requested();
    void play_requested();
    void stop_requested();
    void play_pause_requested();
    void volume_requested(int percent);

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
    int volume_percent_ = 100;
    QUrl art_url_;
    // A new track id for every new title or station, so that desktops notice the change.
    quint64 track_number_ = 0;

    // What the bus heard last, to send only what changed.
    QString announced_status_;
    QVariantMap announced_metadata_;
    double announced_volume_ = 1.0;
    QTimer announce_timer_;
};

