#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class HttpTransport;

// Asks the outside statistics service for its counter picture, which is also how the
// service counts the program's starts. Off unless the build or the environment
// names the service and the account: it reports every start to a third party.
class UsageCounter : public QObject {
    Q_OBJECT
public:
    static constexpr int k_timeout_ms = 15000;
    static constexpr std::int64_t k_max_bytes = std::int64_t{1} << 20;
    // A counter is a badge of 88 × 31; these bound what a hostile answer can make us
    // decode and keep.
    static constexpr int k_max_side = 1024;
    static constexpr int k_max_frames = 200;
    static constexpr std::int64_t k_max_pixels = 8 * 1024 * 1024; // all frames together, decoded
    static constexpr int k_allocation_limit_mb = 8;
    // For frames that declare no delay (or an unusably short one), as browsers do.
    static constexpr int k_default_delay_ms = 100;

    // Asks through `transport` (none: never asks).
    explicit UsageCounter(std::unique_ptr<HttpTransport> transport, QObject* parent = nullptr);
    ~UsageCounter() override;

    // Whether the build or the environment names both the service and the account.
    static bool configured();

    // Draws a new random number, builds the address and starts the download; returns
    // at once. Ignored while a request runs (one at a time) and when the service is
    // not configured.
    void request_counter();
    bool busy() const { return request_ != 0; }

    // How many frames the last good picture had (0 before any).
    int frame_count() const { return static_cast<int>(frames_.size()); }

signals:
    // Each frame of the picture in turn, at the delays the picture gives.
    void counter_image(const QImage& frame);
    // A started request has ended, with or without a picture.
    void request_ended();

private:
    struct Frame {
        QImage image;
        int delay_ms = 0;
    };
    void take_picture(const QByteArray& body);
    void show_frame();

    std::unique_ptr<HttpTransport> transport_;
    std::uint64_t request_ = 0; // the request on its way; 0 when none
    std::vector<Frame> frames_;
    std::size_t next_frame_ = 0;
    QTimer frame_timer_;
};
