#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Plays a short WAV from memory through SDL, on a device and a thread of its own, so
// the announcement never waits for, or disturbs, the station that is playing.
class NotificationSound {
public:
    // Sounds longer than this are cut: a notification is a chime, not a song.
    static constexpr int k_max_ms = 10000;

    NotificationSound() = default;
    // Stops a sound that still plays; the thread ends at once.
    ~NotificationSound();
    NotificationSound(const NotificationSound&) = delete;
    NotificationSound& operator=(const NotificationSound&) = delete;

    // Starts playing and returns at once. False when the bytes are not a WAV file
    // SDL can read, or the previous sound still plays.
    bool play(const QByteArray& wav);
    bool playing() const { return thread_.joinable() && !done_.load(); }

private:
    void run();

    std::thread thread_;
    std::atomic<bool> done_{true};
    std::mutex mutex_; // guards stop_ for the condition below
    std::condition_variable stop_changed_;
    bool stop_ = false;

    // Handed to the thread before it starts; its own afterwards.
    QByteArray pcm_;
    int frequency_ = 0;
    unsigned short format_ = 0;
    int channels_ = 0;
};
