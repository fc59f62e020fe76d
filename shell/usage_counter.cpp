#include "shell/usage_counter.h"

#include "core/http_transport.h"
#include "core/user_agent.h"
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

UsageCounter::UsageCounter(std::unique_ptr<HttpTransport> transport, QObject* parent)
    : QObject(parent), transport_(std::move(transport))
{
    frame_timer_.setSingleShot(true);
    connect(&frame_timer_, &QTimer::timeout, this, &UsageCounter::show_frame);
}

UsageCounter::~UsageCounter()
{
    // An answer on its way must not come to a counter that is gone.
    if (request_ != 0)
        transport_->cancel(request_);
}

bool UsageCounter::configured()
{
    return !counter_address().isEmpty() && !counter_id().isEmpty();
}

void UsageCounter::request_counter()
{
    if (!configured() || !transport_ || request_ != 0)
        return;
    HttpTransport::Request request;
    request.url = counter_request_address(counter_address(), counter_id(), draw_counter_rand());
    request.user_agent = k_browser_user_agent;
    request.timeout_ms = k_timeout_ms;
    request.max_bytes = k_max_bytes;
    request_ = transport_->get(request, [this](const HttpTransport::Answer& answer) {
        request_ = 0;
        // An error page, a failed or a cut-off answer keeps the picture we have.
        if (answer.answered && !answer.too_large && answer.status >= 200 && answer.status <= 299)
            take_picture(answer.body);
        emit request_ended();
    });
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
