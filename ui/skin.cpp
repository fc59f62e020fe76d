#include "ui/skin.h"

#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace skin {

namespace {

// Our pictures are PNG, which Qt reads itself. Left to guess, and even told the
// format, Qt first asks every image plugin whether the file is theirs, loading each
// (GIF, ICO, JPEG, ...) on the thread that reads the first picture, under the
// loader's lock.
QImage read_png(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The skin's pictures decoded on threads of their own while the first windows are
// built: decoding the PNGs one after the other on the UI thread was a sixth of the
// time to the windows. The UI thread takes a picture that no thread has begun
// itself, and waits for one under way. The first thread fills the font database
// first.
class AheadDecoder {
public:
    static AheadDecoder& instance()
    {
        static AheadDecoder decoder;
        return decoder;
    }

    ~AheadDecoder() { stop(); }

    // UI thread, once.
    void start(int threads)
    {
        if (!pictures_.empty())
            return;
        const QDir folder(QStringLiteral(":/skin"));
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            pictures_.emplace_back(folder.filePath(name));
            index_.insert(pictures_.back().path, &pictures_.back());
        }
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this, i] {
                // Qt's font database is filled the first time a window needs a font: the
                // UI thread waited 3.5 ms for fontconfig there. Filled here, its lock
                // makes the UI thread wait only for what is left.
                if (i == 0)
                    QFontDatabase::families();
                work();
            });
    }

    // UI thread: the picture decoded ahead, or a null one for a path that is not
    // among them or once they were given up.
    QImage take(const QString& path)
    {
        Picture* p = released_ ? nullptr : index_.value(path);
        if (!p)
            return {};
        int expected = 0;
        if (p->state.compare_exchange_strong(expected, 1))
            decode(*p);
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return p->state.load() == 2; });
        return p->image;
    }

    // UI thread: the pictures not taken go; what the windows hold stays with them.
    void release()
    {
        stop();
        released_ = true;
        index_.clear();
        pictures_.clear();
    }

private:
    struct Picture {
        explicit Picture(QString p) : path(std::move(p)) {}
        const QString path;
        std::atomic<int> state{0}; // 0: not begun, 1: being decoded, 2: ready
        QImage image;
    };

    void work()
    {
        for (Picture& p : pictures_) {
            if (stopping_)
                return;
            int expected = 0;
            if (p.state.compare_exchange_strong(expected, 1))
                decode(p);
        }
    }

    void decode(Picture& p)
    {
        QImage image = read_png(p.path);
        // In the pixel format a pixmap keeps, so that making one copies nothing.
        if (!image.isNull())
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
        {
            std::lock_guard lock(mutex_);
            p.image = std::move(image);
            p.state.store(2);
        }
        ready_.notify_all();
    }

    void stop()
    {
        stopping_ = true;
        for (std::thread& t : workers_)
            t.join();
        workers_.clear();
    }

    std::deque<Picture> pictures_; // set up before the workers start
    QHash<QString, Picture*> index_;
    std::vector<std::thread> workers_;
    std::mutex mutex_; // guards each picture's image until it is ready
    std::condition_variable ready_;
    std::atomic<bool> stopping_{false};
    bool released_ = false;
};

QPixmap picture(const QString& path)
{
    const QImage ahead = AheadDecoder::instance().take(path);
    return QPixmap::fromImage(ahead.isNull() ? read_png(path) : ahead);
}

} // namespace

AheadDecoding::AheadDecoding()
{
    AheadDecoder::instance().start(2);
}

AheadDecoding::~AheadDecoding()
{
    release_decoded_ahead();
}

void release_decoded_ahead()
{
    AheadDecoder::instance().release();
}

QPixmap bitmap(int n)
{
    return picture(QStringLiteral(":/skin/BITMAP%1.png").arg(n));
}

QPixmap logo()
{
    return picture(QStringLiteral(":/skin/LOGO.png"));
}

QIcon icon(int n)
{
    QIcon made;
    made.addPixmap(QPixmap::fromImage(read_png(QStringLiteral(":/icons/ICON%1.png").arg(n))));
    return made;
}

QByteArray data_resource(const QString& name)
{
    QFile f(QStringLiteral(":/data/") + name);
    // A missing resource and an empty one look the same to the caller: both give no bytes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString text_resource(const QString& name)
{
    QByteArray bytes = data_resource(name);
    const qsizetype nul = bytes.indexOf('\0');
    // The cut comes before decoding, so bytes after the terminator never reach the text; without a
    // NUL the whole resource is used.
    if (nul >= 0)
        bytes.truncate(nul);
    return decode_cp1251(bytes);
}

QString text_box_style(const char* type)
{
    return QStringLiteral(
               "%1 { background: rgb(255,246,219); color: rgb(36,24,8); border: 1px solid rgb(105,63,4); }"
               "QScrollBar:vertical { background: rgb(255,236,170); width: 10px; margin: 0; border-left: 1px solid rgb(214,160,40); }"
               "QScrollBar::handle:vertical { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgb(255,222,110),"
               " stop:1 rgb(240,184,30)); border: 1px solid rgb(105,63,4); border-radius: 2px; min-height: 18px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(QString::fromLatin1(type));
}

} // namespace skin
