#pragma once

#include "equalizer/eq_band.h"
#include "playback/link_resolver.h"
#include "playback/stream_past.h"
#include "playback/stream_title.h"

#include <QObject>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AudioEngine;
class PlaylistFetcher;
class ConnectionWorker;

// Turns the chosen station into a playing stream and keeps the shared values that
// describe playback (status, trec_name, link_rec) up to date. Owns the engine's
// stream, the connection worker, the volume level and the nine equalizer bands.
// Lives on the UI thread; nothing here waits for the network.
class PlayerController : public QObject {
    Q_OBJECT

public:
    // How long a connection worker waits before it connects: a quick succession of
    // choices costs no connection attempts.
    // A choice with no other in the last k_connection_delay_ms connects at once.
    static constexpr int k_connection_delay_ms = 200;
    static constexpr int k_restore_delay_ms = 500;
    // A stream that gave out is connected again after a wait that doubles after
    // each failed try, from the first to the last; one that had played `steady_ms`
    // before it gave out starts from the first wait again.
    static constexpr int k_reconnect_first_ms = 1000;
    static constexpr int k_reconnect_last_ms = 30000;
    static constexpr int k_reconnect_steady_ms = 30000;
    struct ReconnectTiming {
        int first_ms = k_reconnect_first_ms;
        int last_ms = k_reconnect_last_ms;
        int steady_ms = k_reconnect_steady_ms;
    };

    // The volume-restore timer starts here.
    PlayerController(std::shared_ptr<AudioEngine> engine, std::unique_ptr<PlaylistFetcher> fetcher,
                     QObject* parent = nullptr);
    ~PlayerController() override;

    // Opens the output device once at start-up, with the rate the options hold.
    void init_output(int frequency);

    // 512 FFT magnitudes of what plays now; false when nothing plays.
    bool read_spectrum(float* bins);

    AudioEngine& engine() const { return *engine_; }

    // Where playback stands in the station's kept past (nothing kept: all false).
    PastView past() const;
    bool paused() const { return paused_; }
    // Tests shorten the waits so that a run of drops and failed tries stays quick.
    void set_reconnect_timing(const ReconnectTiming& timing);
    // The wait before the next try while one is planned, otherwise 0.
    int pending_reconnect_ms() const;

public slots:
    void open_station();
    void set_volume_percent(int percent);
    void stop_playback();
    void set_eq_band(const QString& text);

    // Live radio held and let go on: the station goes on being received meanwhile,
    // and playback goes on from the very point where it was held.
    void pause_playback();
    void resume_playback();
    void toggle_pause();
    // Within the kept past: back to the beginning of the title heard, to the live
    // edge, to a position from the oldest audio kept, or by an offset from here.
    // Each returns where playback goes (ms from the oldest audio kept), or nullopt
    // when there is no such place.
    std::optional<qint64> go_to_title_start();
    std::optional<qint64> go_live();
    std::optional<qint64> go_to_position(qint64 position_ms);
    std::optional<qint64> go_by(qint64 offset_ms);

signals:
    // The title changed while a recording runs: the title as title_changed gives it.
    void track_changed_while_recording(const QString& title);
    void volume_level(int percent);
    void playback_started();
    void playback_stopped();
    void stream_opened();
    // The stream gave out and the player will connect again on its own (after a wait,
    // or now): until Stop or another station the face offers Stop, as if play had
    // been pressed.
    void reconnecting();
    // The track title as the station sends it, only its control characters made
    // spaces (trec_name holds it made safe for file names too); empty when a new
    // stream or a new metadata block has none yet.
    void title_changed(const QString& title);
    // The pause was taken or let go, or playback moved within the past: what the
    // face and the desktop controls show of it may have changed.
    void past_changed();
    // Right after title_changed, when the station named the artist and the song in
    // fields of their own (ID3 frames, Vorbis comments): both as sent, control
    // characters made spaces.
    void title_parts_changed(const QString& title, const TitleParts& parts);

private:
    void start_connection(const QString& url);
    // A new generation: the worker's open and its results are dropped.
    void supersede_worker();
    // Drops the connection in progress or planned, and its results.
    void cancel_connection();
    // The stream gave out or a try failed: the next try is planned and the status
    // line says why and when.
    void schedule_reconnect(const QString& why);
    void reconnect();
    void restore_volume();
    void apply_volume();
    void reap_workers();
    std::optional<qint64> move_in_past(PastMove how, qint64 position_ms = 0);
    // The status line while the listener is behind the live edge or paused.
    void show_past();
    void leave_past();

    void on_status_text(quint64 generation, const QString& text);
    void on_opened(quint64 generation);
    void on_open_failed(quint64 generation, int code);
    void on_meta_changed(quint64 generation);
    void on_stream_ended(quint64 generation, int code, bool whole_file);
    void on_playing();
    void on_stopped();
    void on_meta_tag(const QString& text);
    void on_stream_freed(quint32 stream);

    std::shared_ptr<AudioEngine> engine_;
    std::unique_ptr<PlaylistFetcher> fetcher_;
    LinkResolver resolver_;
    std::vector<EqBand> bands_;
    QTimer restore_timer_;
    QTimer reconnect_timer_;
    // Ticks while playback is paused or behind the live edge: the distance shown
    // grows or is kept up to date.
    QTimer past_timer_;
    bool paused_ = false;
    // What the current connection was asked for (a link, or a playlist's links one
    // per line), connected again after a drop.
    QString connection_text_;
    ReconnectTiming timing_;
    // The wait of the next try that fails; the first again after a new choice.
    int reconnect_wait_ms_ = k_reconnect_first_ms;
    // Set while the player connects again on its own: a failure then plans the
    // next try instead of ending.
    bool reconnecting_ = false;
    // From a choice until its stream opened or failed: Stop then cancels it.
    bool connecting_ = false;
    QElapsedTimer last_request_;
    QElapsedTimer playing_since_;
    // The title as the station sent it, for the status line (trec_name is the form
    // made for file names).
    QString title_;

    std::optional<double> volume_fraction_;
    bool volume_restored_ = false;

    // The generation of the latest connection request; notifications of any other
    // are dropped.
    std::uint64_t generation_ = 0;
    std::unique_ptr<ConnectionWorker> worker_;
    // Cancelled workers that may still be inside open_url; joined once they end.
    std::vector<std::unique_ptr<ConnectionWorker>> retired_;
};
