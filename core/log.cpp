#include "core/log.h"

#include <QFile>

#include <ctime>
#include <unistd.h>

Q_LOGGING_CATEGORY(log_engine, "ondari.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(log_ffmpeg, "ondari.ffmpeg", QtWarningMsg)
Q_LOGGING_CATEGORY(log_player, "ondari.player", QtWarningMsg)
Q_LOGGING_CATEGORY(log_network, "ondari.network", QtWarningMsg)
Q_LOGGING_CATEGORY(log_recording, "ondari.recording", QtWarningMsg)
Q_LOGGING_CATEGORY(log_settings, "ondari.settings", QtWarningMsg)
Q_LOGGING_CATEGORY(log_timeline, "ondari.timeline", QtWarningMsg)

namespace {

// The system's clock since boot at the process's start, in ms; 0 when unknown.
double boot_ms_at_process_start()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces and parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const long ticks = sysconf(_SC_CLK_TCK);
    if (fields.size() < 20 || ticks <= 0)
        return 0;
    return fields[19].toDouble() * 1000.0 / static_cast<double>(ticks);
}

double boot_ms_now()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

double process_ms()
{
    // Read once: the start is 10 ms coarse, the steady clock after it is not.
    static const double started = [] {
        const double at = boot_ms_at_process_start();
        return at > 0 ? at : boot_ms_now();
    }();
    return boot_ms_now() - started;
}

void log_step(const char* what, const QString& detail)
{
    if (!log_timeline().isInfoEnabled())
        return;
    if (detail.isEmpty())
        qCInfo(log_timeline).noquote() << QString::asprintf("%7.1f ms", process_ms()) << what;
    else
        qCInfo(log_timeline).noquote() << QString::asprintf("%7.1f ms", process_ms()) << what << detail;
}
