#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Real servers on 127.0.0.1 for the engine tests: icecast2 fed by ffmpeg, and the
// scripted server for what Icecast cannot do. Nothing leaves the loopback interface.

int free_port();
bool wait_for_port(int port, int timeout_ms = 10000);

// A plain GET on loopback (admin requests); empty on failure.
QByteArray loopback_get(const QString& url, const QByteArray& user_password = {});

// A child process that is killed when this goes.
class ChildProcess {
public:
    ChildProcess(const QString& program, const QStringList& args, const QString& log_file = {});
    ~ChildProcess();
    bool running() const;

private:
    std::unique_ptr<QProcess> process_;
};

// A scratch folder every user can write (icecast2 runs as nobody when we are root).
class SharedScratch {
public:
    SharedScratch();
    QString path(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// Audio files made with ffmpeg for the scripted server.
bool make_tone_mp3(const QString& path, int frequency, int seconds);
// A stereo 44.1 kHz tone through any ffmpeg output arguments (codec, rate, format).
bool make_tone_file(const QString& path, int frequency, int seconds, const QStringList& output_args);
bool make_chained_ogg(const QString& path); // 440 Hz stereo 44.1 kHz, then 880 Hz mono 22.05 kHz
bool make_hls(const QString& folder, int frequency);

struct SourceSetup {
    QString mount;     // "/tone.mp3"
    QStringList codec; // ffmpeg output arguments
    int frequency;
    QStringList metadata; // extra ffmpeg arguments before the codec
    QString input = {};   // a lavfi graph instead of the sine at `frequency`
};

class IcecastServer {
public:
    explicit IcecastServer(const QStringList& mounts_with_utf8 = {});
    ~IcecastServer();
    bool start();
    int port() const { return port_; }
    QString url(const QString& mount) const;

    // An ffmpeg source with a generated tone; true once the mount is live.
    bool add_source(const SourceSetup& source);
    bool set_title(const QString& mount, const QString& song);
    // Listener requests for a mount seen in the access log.
    int requests_for(const QString& mount) const;
    // Cuts the mount's listeners whose user agent holds `agent`, as a dropped
    // network would; how many were cut.
    int kill_listeners(const QString& mount, const QString& agent);

private:
    bool launch();
    bool counting() const;

    SharedScratch scratch_;
    int port_ = 0;
    QStringList utf8_mounts_;
    std::unique_ptr<ChildProcess> server_;
    std::vector<std::unique_ptr<ChildProcess>> sources_;
};

class ScriptedServer {
public:
    // data_dir: where tone.mp3 and the other files are; script: the server, from
    // this folder (the segmented station of hls_server.py, or the general one).
    ScriptedServer(const QString& data_dir, bool tls = false,
                   const QString& script = QStringLiteral("scripted_server.py"));
    bool start();
    int port() const { return port_; }
    QString url(const QString& path) const;
    // Requests made to a path, as logged.
    int requests_for(const QString& path) const;
    QString header_of_first(const QString& path, const QString& header) const;

private:
    QString data_dir_;
    bool tls_;
    QString script_;
    SharedScratch scratch_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> server_;
};

// What SDL's disk driver wrote: interleaved float32 stereo.
class Capture {
public:
    explicit Capture(QString path);
    const QString& path() const { return path_; }
    // Seconds of audio written so far.
    double seconds(int rate) const;
    // The amplitude of one frequency in the channel mix over the last `window`
    // seconds (Goertzel), and the overall RMS; stretches of silence are left out.
    double tone_level(int rate, double frequency, double window = 1.0) const;
    double rms(int rate, double window = 1.0) const;
    // The same amplitude over the stretch from `from` to `to` seconds of the capture,
    // silence included.
    double tone_level_between(int rate, double frequency, double from, double to) const;
    // The first frame that is not digital silence, -1 when there is none.
    qint64 first_sound_frame() const;

private:
    std::vector<float> mono_tail(int rate, double window) const;
    QString path_;
};
