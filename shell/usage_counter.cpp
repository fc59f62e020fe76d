#include "shell/usage_counter.h"

#include "platform/download_worker.h"
#include "shell/gif_outline.h"
#include "shell/service_addresses.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// QImageReader's allocation limit is process-wide; it is tightened only while the
// counter picture is decoded (on the UI thread, where all images are read).
class AllocationLimit {
public:
    explicit AllocationLimit(int mb) : previous_(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(mb);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(previous_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int previous_;
};

} // namespace

UsageCounter::UsageCounter(QObject* parent) : QObject(parent)
{
    frame_timer_.setSingleShot(true);
    connect(&frame_timer_, &QTimer::timeout, this, &UsageCounter::show_frame);
}

UsageCounter::~UsageCounter() = default;

bool UsageCounter::configured()
{
    return !counter_address().isEmpty() && !counter_id().isEmpty();
}

void UsageCounter::request_counter()
{
    if (!configured() || worker_)
        return;
    const QString service = counter_address();
    const QString id = counter_id();
    DownloadWorker::Request request;
    request.url = counter_request_address(service, id, draw_counter_rand()).toUtf8();
    request.user_agent = QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    request.timeout_ms = k_timeout_ms;
    request.stall_timeout_ms = k_timeout_ms;
    request.max_bytes = k_max_bytes;
    worker_ = std::make_unique<DownloadWorker>(request, this, [this](const DownloadWorker::Result& result) {
        // The worker has ended; dropping it joins a thread that is done.
        worker_.reset();
        // An error page, a failed or a cut-off answer keeps the picture we have.
        if (result.answered && result.error == 0 && !result.truncated && result.status >= 200 && result.status <= 299)
            take_picture(result.body);
        emit request_ended();
    });
    worker_->start();
}

void UsageCounter::take_picture(const QByteArray& body)
{
    // The caps are checked on what the file declares, before a pixel is decoded:
    // every frame becomes a picture of the whole screen.
    const auto outline = outline_gif(body);
    if (!outline || outline->frames == 0 || outline->frames > k_max_frames || outline->screen.width() > k_max_side
        || outline->screen.height() > k_max_side
        || std::int64_t{outline->frames} * outline->screen.width() * outline->screen.height() > k_max_pixels)
        return;
    QByteArray bytes = body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const AllocationLimit limit(k_allocation_limit_mb);
    // The decoder's own limit stands behind those checks.
    QImageReader reader(&buffer, "gif");
    std::vector<Frame> frames;
    while (static_cast<int>(frames.size()) < outline->frames) {
        QImage image = reader.read();
        if (image.isNull() || image.width() > k_max_side || image.height() > k_max_side)
            break;
        int delay = reader.nextImageDelay();
        if (delay <= 10)
            delay = k_default_delay_ms;
        frames.push_back({std::move(image), delay});
        if (!reader.canRead())
            break;
    }
    // A picture that yields no frame at all leaves the old one showing.
    if (frames.empty())
        return;
    frames_ = std::move(frames);
    next_frame_ = 0;
    frame_timer_.stop();
    show_frame();
}

void UsageCounter::show_frame()
{
    if (frames_.empty())
        return;
    const Frame& frame = frames_[next_frame_];
    next_frame_ = (next_frame_ + 1) % frames_.size();
    emit counter_image(frame.image);
    // A still picture is sent once; an animated one loops for as long as we run.
    if (frames_.size() > 1)
        frame_timer_.start(frame.delay_ms);
}
