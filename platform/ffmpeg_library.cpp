#include "platform/ffmpeg_library.h"

#include "core/log.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace ffmpeg {

namespace {

#define ONDARI_STRINGIFY_VALUE(x) #x
#define ONDARI_STRINGIFY(x) ONDARI_STRINGIFY_VALUE(x)

// The libraries the headers were built for, each after those it needs.
struct Library {
    const char* file;
    void* handle = nullptr;
};
Library avutil{"libavutil.so." ONDARI_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
Library swresample{"libswresample.so." ONDARI_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};
Library avcodec{"libavcodec.so." ONDARI_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
Library avformat{"libavformat.so." ONDARI_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};

Api table;
std::atomic<bool> ready{false};
std::once_flag once;

// FFmpeg's threads: its lines, which come in pieces, go to the log whole.
void forward_log(void* object, int level, const char* format, va_list args)
{
    if (level > table.av_log_get_level())
        return;
    thread_local QByteArray line;
    char piece[1024];
    static thread_local int prefix = 1;
    table.av_log_format_line2(object, level, format, args, piece, sizeof piece, &prefix);
    line += piece;
    if (!line.endsWith('\n'))
        return;
    line.chop(1);
    qCDebug(log_ffmpeg).noquote() << QString::fromUtf8(line);
    line.clear();
}

// Empty once every library and function is there, else what is missing.
QString open_all()
{
    for (Library* library : {&avutil, &swresample, &avcodec, &avformat}) {
        library->handle = dlopen(library->file, RTLD_NOW | RTLD_LOCAL);
        if (!library->handle)
            return QString::fromLocal8Bit(dlerror());
    }
#define ONDARI_FFMPEG_LOOKUP(library, name)                                                                             \
    table.name = reinterpret_cast<decltype(&::name)>(dlsym(library.handle, #name));                                    \
    if (!table.name)                                                                                                   \
        return QStringLiteral("%1 lacks %2").arg(QString::fromLatin1(library.file), QStringLiteral(#name));
    ONDARI_FFMPEG_FUNCTIONS(ONDARI_FFMPEG_LOOKUP)
#undef ONDARI_FFMPEG_LOOKUP
    return {};
}

void open_once()
{
    log_step("FFmpeg loading");
    if (const QString failure = open_all(); !failure.isEmpty()) {
        qCInfo(log_engine) << "FFmpeg cannot be loaded:" << failure;
        return;
    }
    // Broken frames in a live stream are normal and the user sees the status line:
    // FFmpeg speaks only into the developer's log, when that is on.
    if (log_ffmpeg().isDebugEnabled()) {
        table.av_log_set_level(AV_LOG_VERBOSE);
        table.av_log_set_callback(&forward_log);
    } else {
        table.av_log_set_level(AV_LOG_QUIET);
    }
    ready.store(true, std::memory_order_release);
    log_step("FFmpeg loaded");
}

} // namespace

const Api* load()
{
    std::call_once(once, open_once);
    return ready.load(std::memory_order_acquire) ? &table : nullptr;
}

bool loaded()
{
    return ready.load(std::memory_order_acquire);
}

const Api& api()
{
    return table;
}

} // namespace ffmpeg
