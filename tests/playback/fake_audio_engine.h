/*
 * Stands in for the audio engine and the playlist downloader, so that a test decides what they
 * answer and when. An open waits at a gate the test can close, takes the scripted answer and then
 * reports failure or success, unless a newer generation has overtaken it. One mutex guards the
 * engine's state, because the worker and the test's thread both use it; signals are emitted only
 * after it is unlocked, so a slot may call back into the engine. Playlist downloads wait in a
 * queue until the test delivers them.
 */
#pragma once

#include "playback/audio_engine.h"
#include "playback/playlist_fetcher.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <algorithm>

// An engine that plays nothing: it records what it is asked and answers opens the
// way each test scripts them. open_url runs on the connection worker, as for real.
class FakeAudioEngine final : public AudioEngine {
public:
    // The defaults describe a successful open without tags. An empty status_line means that no
    // status_text is emitted.
    struct OpenScript {
        QString status_line = QStringLiteral("HTTP/1.0 200 OK");
        int error = 0; // 0 = opened
        QStringList tags;
    };

    // The answer to the next opens; the last one stays.
    void script(OpenScript s)
    {
        std::lock_guard lock(mutex_);
        script_ = std::move(s);
    }

    // Holds every open_url inside the engine until release().
    void hold_opens()
    {
        // Only opens that have not yet passed the wait in open_url are held.
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        // Wakes every held open; each checks hold_ again under the mutex before it goes on.
        released_.notify_all();
    }

    QStringList opened_urls() const
    {
        std::lock_guard lock(mutex_);
        return opened_urls_;
    }
    QStringList calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Counted before the gate, so a test can wait until an open is being held. opened_urls() grows
    // only once the open is let through.
    int opens_entered() const
    {
        std::lock_guard lock(mutex_);
        return opens_entered_;
    }

    void init_output(int frequency) override { log(QStringLiteral("init_output %1").arg(frequency)); }

    void open_url(const QString& url, std::uint64_t generation) override
    {
        OpenScript s;
        {
            std::unique_lock lock(mutex_);
            ++opens_entered_;
            // The wait gives up the mutex while it blocks, so release() and the getters can still
            // run.
            released_.wait(lock, [this] { return !hold_; });
            // Read after the gate: a script set while the open was held is the one that counts.
            s = script_;
            opened_urls_.append(url);
            calls_.append(QStringLiteral("open_url ") + url);
            // From here until success there is no current stream, so a failed open leaves the
            // handle at 0.
            current_ = 0;
        }
        if (!s.status_line.isEmpty())
            emit status_text(generation, s.status_line);
        if (s.error != 0) {
            emit open_failed(generation, s.error);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // Tested under the same lock that sets current_, so abandon_before() cannot slip in
            // between the test and the new handle.
            if (generation < abandoned_below_)
                return; // a superseded open: its stream is dropped, nothing is told
            // Handles start at 1 and are not reused, so 0 can mean no stream and a test can tell
            // an old stream from a new one.
            current_ = ++next_handle_;
            current_generation_ = generation;
            tags_ = s.tags;
        }
        emit opened(generation);
    }

    // The playing stream gives out, as a dropped or stalled connection does.
    void end_stream(int code, bool whole_file = false)
    {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(mutex_);
            generation = current_generation_;
            // The handle stays as it is: an ended stream remains current, with its filters, until
            // it is freed or another open begins.
            playing_ = false;
        }
        emit stream_ended(generation, code, whole_file);
    }

    // The call is logged each time, but stream_freed is emitted only if there was a stream, so a
    // second call in a row emits nothing.
    void free_stream() override
    {
        AudioEngine::StreamHandle freed = 0;
        {
            std::lock_guard lock(mutex_);
            calls_.append(QStringLiteral("free_stream"));
            freed = current_;
            current_ = 0;
        }
        if (freed)
            emit stream_freed(freed);
    }

    void abandon_before(std::uint64_t generation) override
    {
        std::lock_guard lock(mutex_);
        // The bound only rises. With a bound of 5, an open of generation 4 is dropped and one of
        // generation 5 goes through.
        abandoned_below_ = std::max(abandoned_below_, generation);
    }

    void set_volume(float level) override { log(QStringLiteral("set_volume %1").arg(static_cast<double>(level))); }

    // Fills 512 floats, which the caller's buffer must have room for, with a ramp from 0 to
    // 511/512. Without a playing stream it returns false and leaves the buffer untouched.
    bool read_spectrum(float* bins) override
    {
        std::lock_guard lock(mutex_);
        if (!current_ || !playing_)
            return false;
        for (int i = 0; i < 512; ++i)
            bins[i] = static_cast<float>(i) / 512.0f;
        return true;
    }

    StreamHandle stream_handle() const override
    {
        std::lock_guard lock(mutex_);
        return current_;
    }

    // Returns 0, and logs nothing, for any stream but the current one. A new filter starts with
    // all its values at zero until set_peaking_filter() is called.
    FilterHandle add_peaking_filter(StreamHandle stream) override
    {
        std::lock_guard lock(mutex_);
        if (stream == 0 || stream != current_)
            return 0;
        const FilterHandle fx = ++next_filter_;
        filters_[fx] = {stream, 0, 0, 0};
        calls_.append(QStringLiteral("add_filter %1").arg(stream));
        return fx;
    }

    bool set_peaking_filter(FilterHandle filter, float centre, float bandwidth, float gain) override
    {
        std::lock_guard lock(mutex_);
        auto it = filters_.find(filter);
        // A refused change is neither stored nor logged, so the filter keeps its last good values.
        if (it == filters_.end() || gain < -15 || gain > 15)
            return false;
        it->second = {it->second.stream, centre, bandwidth, gain};
        calls_.append(QStringLiteral("set_filter %1 %2 %3 %4")
                          .arg(filter)
                          .arg(static_cast<double>(centre))
                          .arg(static_cast<double>(bandwidth))
                          .arg(static_cast<double>(gain)));
        return true;
    }

    void remove_filter(StreamHandle stream, FilterHandle filter) override
    {
        std::lock_guard lock(mutex_);
        // Erasing an unknown handle does nothing, yet the call is logged all the same. The stream
        // serves only for the log.
        filters_.erase(filter);
        calls_.append(QStringLiteral("remove_filter %1 %2").arg(stream).arg(filter));
    }

    struct Filter {
        StreamHandle stream;
        float centre, bandwidth, gain;
    };
    // Returns a copy, ordered by handle and so by creation.
    std::map<FilterHandle, Filter> filters() const
    {
        std::lock_guard lock(mutex_);
        return filters_;
    }

    void clear_calls()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

protected:
    void play_stream() override
    {
        std::lock_guard lock(mutex_);
        calls_.append(QStringLiteral("play"));
        playing_ = true;
    }
    void stop_stream() override
    {
        std::lock_guard lock(mutex_);
        calls_.append(QStringLiteral("stop"));
        playing_ = false;
    }
    QStringList current_meta_tags() const override
    {
        std::lock_guard lock(mutex_);
        return current_ ? tags_ : QStringList{};
    }

public:
    // What the stream reports from now on; `changed` raises meta_changed as the
    // decoder would when playback reaches a new block.
    void set_tags(const QStringList& tags, std::uint64_t generation, bool changed = true)
    {
        {
            std::lock_guard lock(mutex_);
            tags_ = tags;
        }
        // With changed false the tags are replaced silently, and are seen only when the tags are
        // next read.
        if (changed)
            emit meta_changed(generation);
    }

private:
    // Takes the mutex itself, and std::mutex is not recursive, so a method that already holds it
    // must append to calls_ directly.
    void log(const QString& call)
    {
        std::lock_guard lock(mutex_);
        calls_.append(call);
    }

    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool hold_ = false;
    OpenScript script_;
    QStringList opened_urls_;
    QStringList calls_;
    QStringList tags_;
    int opens_entered_ = 0;
    std::uint64_t current_generation_ = 0;
    std::uint64_t abandoned_below_ = 0;
    StreamHandle current_ = 0;
    StreamHandle next_handle_ = 0;
    FilterHandle next_filter_ = 0;
    bool playing_ = false;
    std::map<FilterHandle, Filter> filters_;
};

// Playlist downloads answered from a table the test fills; nothing leaves the process.
class FakePlaylistFetcher final : public PlaylistFetcher {
public:
    // An entry holding nullopt is a failed download, and so is a URL with no entry at all.
    std::map<QString, std::optional<QByteArray>> bodies;
    QStringList requested;
    std::vector<std::pair<QString, Done>> pending; // delivered by deliver()
    int cancels = 0;

    void fetch(const QString& url, Done done) override
    {
        requested.append(url);
        pending.emplace_back(url, std::move(done));
    }
    void cancel_all() override
    {
        ++cancels;
        // The callbacks are dropped without being called, so a cancelled download reports nothing.
        pending.clear();
    }
    // Hands over every pending download, as the UI thread would receive them.
    void deliver()
    {
        // The queue is emptied before the callbacks run, because a callback may call fetch()
        // again. Such a request waits for the next deliver().
        auto now = std::move(pending);
        pending.clear();
        for (auto& [url, done] : now) {
            auto it = bodies.find(url);
            done(it == bodies.end() ? std::nullopt : it->second);
        }
    }
};
