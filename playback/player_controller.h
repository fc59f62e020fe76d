#pragma once

#include "equalizer/eq_band.h"
#include "playback/link_resolver.h"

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
    // A choice with no other in the last connection_delay_ms connects at once.
    static constexpr int connection_delay_ms = 200;
    static constexpr int restore_delay_ms = 500;
    // A stream that gave out is connected again after a wait that doubles after
    // each failed try, from the first to the last; one that had played `steady_ms`
    // before it gave out starts from the first wait again.
    static constexpr int reconnect_first_ms = 1000;
    static constexpr int reconnect_last_ms = 30000;
    static constexpr int reconnect_steady_ms = 30000;
    struct ReconnectTiming {
        int first_ms = reconnect_first_ms;
        int last_ms = reconnect_last_ms;
        int steady_ms = reconnect_steady_ms;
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

    // Tests shorten the waits so that a run of drops and failed tries stays quick.
    void set_reconnect_timing(const ReconnectTiming& timing);
    // The wait before the next try while one is planned, otherwise 0.
    int pending_reconnect_ms() const;

public slots:
    void open_station();
    void set_volume_percent(int percent);
    void stop_playback();
    void set_eq_band(const QString& text);

signals:
    void track_changed_while_recording();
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
    // What the current connection was asked for (a link, or a playlist's links one
    // per line), connected again after a drop.
    QString connection_text_;
    ReconnectTiming timing_;
    // The wait of the next try that fails; the first again after a new choice.
    int reconnect_wait_ms_ = reconnect_first_ms;
    // Set while the player connects again on its own: a failure then plans the
    // next try instead of ending.
    bool reconnecting_ = false;
    // From a choice until its stream opened or failed: Stop then cancels it.
    bool connecting_ = false;
    QElapsedTimer last_request_;
    QElapsedTimer playing_since_;

    std::optional<double> volume_fraction_;
    int volume_restored_ = 0;

    // The generation of the latest connection request; notifications of any other
    // are dropped.
    std::uint64_t generation_ = 0;
    std::unique_ptr<ConnectionWorker> worker_;
    // Cancelled workers that may still be inside open_url; joined once they end.
    std::vector<std::unique_ptr<ConnectionWorker>> retired_;
};
