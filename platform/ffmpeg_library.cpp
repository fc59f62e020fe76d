#include "platform/ffmpeg_library.h"

#include "core/log.h"
#include "platform/run_time_library.h"

#include <cstdarg>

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

QString open_all()
{
    QString failure;
    for (Library* library : {&avutil, &swresample, &avcodec, &avformat}) {
        library->handle = RunTimeLibrary::open_object(library->file, failure);
        if (!library->handle)
            return failure;
    }
#define ONDARI_FFMPEG_LOOKUP(library, name)                                                                             \
    if (!RunTimeLibrary::find(library.handle, #name, table.name))                                                      \
        return QStringLiteral("%1 lacks %2").arg(QString::fromLatin1(library.file), QStringLiteral(#name));
    ONDARI_FFMPEG_FUNCTIONS(ONDARI_FFMPEG_LOOKUP)
#undef ONDARI_FFMPEG_LOOKUP
    // Broken frames in a live stream are normal and the user sees the status line:
    // FFmpeg speaks only into the developer's log, when that is on.
    if (log_ffmpeg().isDebugEnabled()) {
        table.av_log_set_level(AV_LOG_VERBOSE);
        table.av_log_set_callback(&forward_log);
    } else {
        table.av_log_set_level(AV_LOG_QUIET);
    }
    return {};
}

RunTimeLibrary library("FFmpeg", log_engine, open_all);

} // namespace

const Api* load()
{
    return library.load() ? &table : nullptr;
}

bool loaded()
{
    return library.loaded();
}

const Api& api()
{
    return table;
}

} // namespace ffmpeg
