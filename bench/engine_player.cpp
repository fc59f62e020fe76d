// The player without its windows: the real engine and playlist downloads under a
// PlayerController, driven as the program drives them (the 200 ms connection wait
// included). With --eq the nine bands are set at every new stream; with --spectrum
// the spectrum is read every 100 ms as the control window does; with --stop-at T
// playback is stopped T seconds in and the process lives on until SECONDS.
//   bench_engine_player URL SECONDS [--eq] [--spectrum] [--stop-at T]
// Prints the CPU seconds and the peak resident memory when it ends.
#include "app/shared_values.h"
#include "playback/player_controller.h"
#include "playback/stream_engine.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
const auto started = std::chrono::steady_clock::now();
void trace(const char* what)
{
    if (std::getenv("ONDARI_BENCH_TRACE"))
        std::fprintf(stderr, "%7.3f %s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), what);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s URL SECONDS [--eq] [--spectrum]\n", argv[0]);
        return 2;
    }
    bool eq = false;
    bool spectrum = false;
    double stop_at = -1;
    for (int i = 3; i < argc; ++i) {
        eq = eq || std::strcmp(argv[i], "--eq") == 0;
        spectrum = spectrum || std::strcmp(argv[i], "--spectrum") == 0;
        if (std::strcmp(argv[i], "--stop-at") == 0 && i + 1 < argc)
            stop_at = std::atof(argv[++i]);
    }
    QTemporaryDir home;
    shared().begin_link = home.path() + QLatin1Char('/');
    shared().setting_link = home.filePath(QStringLiteral("setting.ini"));

    trace("main");
    PlayerController player(create_audio_engine(), create_playlist_fetcher());
    trace("engine made");
    player.init_output(44100);
    trace("output open");
    QObject::connect(&player, &PlayerController::stream_opened, [] { trace("stream opened"); });
    if (eq) {
        QObject::connect(&player, &PlayerController::stream_opened, &player, [&player] {
            const char* bands[] = {"3|125", "-2|1000", "4|3000", "1|5000", "-3|7000", "2|9000", "5|11000", "-1|13000", "6|15000"};
            for (const char* band : bands)
                player.set_eq_band(QString::fromLatin1(band));
        });
    }
    QTimer frames;
    float bins[512];
    QObject::connect(&frames, &QTimer::timeout, [&] { player.read_spectrum(bins); });
    if (spectrum)
        frames.start(100);

    shared().link_station = QStringLiteral("Bench");
    shared().link_url = QString::fromLocal8Bit(argv[1]);
    player.open_station();
    trace("station chosen");
    if (stop_at >= 0)
        QTimer::singleShot(static_cast<int>(stop_at * 1000), &player, [&player] {
            player.stop_playback();
            trace("stopped");
        });
    QTimer::singleShot(static_cast<int>(std::atof(argv[2]) * 1000), &app, &QCoreApplication::quit);
    app.exec();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("cpu_seconds=%.3f max_rss_kb=%ld status=%s\n", cpu, usage.ru_maxrss, shared().status.toUtf8().constData());
    return 0;
}
