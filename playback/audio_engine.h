#pragma once

#include "playback/stream_past.h"
#include "recording/kept_audio.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

// The operations and notifications of the program's audio engine: one output
// device, at most one network stream, its metadata, spectrum and band filters.
// The player controller drives it; the real engine (over FFmpeg, SDL2 and libcurl)
// lives in the engine layer, tests use fakes.
//
// Every operation runs on the UI thread except open_url, which the connection
// worker calls. Notifications about a stream carry the generation its open_url was
// given, so the controller can drop those of a superseded attempt; notifications
// raised on a worker thread reach the UI thread queued, in the order raised.
class AudioEngine : public QObject {
    Q_OBJECT

public:
    using StreamHandle = std::uint32_t; // 0 = no stream
    using FilterHandle = std::uint32_t; // 0 = no filter

    explicit AudioEngine(QObject* parent = nullptr);
    ~AudioEngine() override;

    // Opens the default output device once, float stereo at `frequency` Hz. A failure
    // is silent; every later open_url then fails with code 8.
    virtual void init_output(int frequency) = 0;

    // Connection worker. Blocks until the stream plays or has failed: raises `opened`
    // or `open_failed` (with an error code). Any current stream is freed first.
    // Each line of the text is a link (mirrors of one station): they are tried in
    // order until one plays, and the failure told is the last one's.
    virtual void open_url(const QString& url, std::uint64_t generation) = 0;

    // Frees the current stream, if any. No notification besides `stream_freed`.
    virtual void free_stream() = 0;

    // An open_url still running for a generation below `generation` is abandoned: it
    // returns soon, and a stream it made is freed at once instead of playing.
    virtual void abandon_before(std::uint64_t generation) = 0;

    // Starts (or resumes) the current stream; raises `playing` even with no stream.
    void play();
    // Stops the current stream without freeing it; raises `stopped` even with none.
    void stop();
    // 0.0 … 1.0 on the current stream; nothing without one.
    virtual void set_volume(float level) = 0;
    // Raises `meta_tag` for each tag of the latest metadata the playback reached,
    // then `meta_done`.
    void read_meta_tags();

    // The link the current stream plays: one of the lines open_url was given, or an
    // entry of a playlist it led to. Empty without a stream.
    virtual QString stream_url() const { return {}; }

    // The past kept of the playing stream, so that it can be paused and moved in
    // while the station goes on being received. Nothing without a stream.
    virtual PastView past() const { return {}; }
    // Holds the sound of the current stream (true) or lets it go on where it held.
    virtual void pause_stream(bool) {}
    // Moves playback within the past; the place it goes to (ms from the oldest audio
    // kept), or nullopt when there is no such place.
    virtual std::optional<std::int64_t> move_in_past(PastMove, std::int64_t = 0) { return std::nullopt; }
    // Where the song heard now begins in the past, for a recording that starts with
    // it: its first whole frame kept, and the past to read it from. nullopt without a
    // past, or when the stream named no song.
    virtual std::optional<KeptStart> kept_start() const { return std::nullopt; }

    // 512 magnitudes of a 1024-point FFT of the latest output; false when the stream
    // is not playing (none, stopped, stalled, ended).
    virtual bool read_spectrum(float* bins) = 0;

    // Band filters on the current stream (the equalizer's peaking filters).
    virtual StreamHandle stream_handle() const = 0;
    // A new flat filter on `stream`; 0 when that stream is not the current one.
    virtual FilterHandle add_peaking_filter(StreamHandle stream) = 0;
    // Centre in Hz (80…16000), bandwidth in semitones (1…36), gain in dB (−15…15).
    // False, leaving the filter as it was, when a value is out of range or the
    // filter is gone.
    virtual bool set_peaking_filter(FilterHandle filter, float centre, float bandwidth, float gain) = 0;
    virtual void remove_filter(StreamHandle stream, FilterHandle filter) = 0;

signals:
    void status_text(quint64 generation, const QString& text);
    void meta_changed(quint64 generation);
    // The playing stream gave out (dropped, stalled or ended by the server) after
    // its last audio was heard; `code` says why, and `whole_file` that it was a file
    // of announced length played to its end. Not raised after stop or free.
    void stream_ended(quint64 generation, int code, bool whole_file);
    void opened(quint64 generation);
    void open_failed(quint64 generation, int code);
    void playing();
    void stopped();
    void meta_tag(const QString& text);
    void meta_done();
    // UI thread: the stream the band filters sat on is gone, and with it the filters.
    void stream_freed(quint32 stream);

protected:
    virtual void play_stream() = 0;
    virtual void stop_stream() = 0;
    virtual QStringList current_meta_tags() const = 0;
};
