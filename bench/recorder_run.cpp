// Records a stream with the recorder's connection for a number of seconds, for
// bench/record_bench.py:  bench_recorder URL FOLDER SECONDS [STATION]
#include "platform/recording_connection.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

// Runs one recording inside an event loop. The timer only asks the connection to stop; the loop
// ends when the connection reports that it has ended, so closing events are still printed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_recorder URL FOLDER SECONDS [STATION]\n");
        return 2;
    }
    RecordingRequest request;
    request.url = QString::fromLocal8Bit(argv[1]);
    request.folder = QString::fromLocal8Bit(argv[2]);
    request.station = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("Bench");
    request.first_base = QStringLiteral("first");
    // Declared before the connection, so it is destroyed after it.
    QObject context;
    RecordingConnection connection(request, &context, [](const RecordingEvent& event) {
        if (event.kind == RecordingEvent::Kind::file_started)
            std::printf("file %s\n", event.path.toLocal8Bit().constData());
        else if (event.kind == RecordingEvent::Kind::failed)
            std::printf("failed %s\n", event.text.toLocal8Bit().constData());
        else if (event.kind == RecordingEvent::Kind::ended)
            QCoreApplication::quit();
        // Piped output is normally block-buffered; flushing lets a reading script see each line as
        // it happens.
        std::fflush(stdout);
    });
    connection.start();
    // Fractions count: "2.5" gives 2500 ms. Text that is not a number gives 0 and stops as soon as
    // the loop runs.
    QTimer::singleShot(static_cast<int>(std::atof(argv[3]) * 1000), [&] { connection.stop(); });
    return QCoreApplication::exec();
}
