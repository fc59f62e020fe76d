#pragma once

#include "loopback.h"
#include "playback/audio_engine.h"
#include "playback/player_controller.h"
#include "playback/stream_engine.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>


inline void pump_events(int ms)
{
    wait_until([] { return false; }, ms);
}

// The whole player as the program builds it: the real engine and playlist
// downloads under a PlayerController, SDL's disk driver standing in for the sound
// card so the test can listen to what would have been played.
struct EngineFixture : ::testing::Test {
    static constexpr int rate = 44100;

    TempDataFolder folder;
    QString capture_file = folder.file(QStringLiteral("output.raw"));
    Capture capture{capture_file};
    std::shared_ptr<AudioEngine> engine;
    std::unique_ptr<PlayerController> controller;
    std::unique_ptr<QSignalSpy> started, stopped, reconnecting, opened, track_changed;

    EngineFixture()
    {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", capture_file.toLocal8Bit().constData(), 1);
        engine = create_audio_engine();
        controller = std::make_unique<PlayerController>(engine, create_playlist_fetcher());
        controller->init_output(rate);
        started = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::playback_started);
        stopped = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::playback_stopped);
        reconnecting = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::reconnecting);
        opened = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::stream_opened);
        track_changed = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::track_changed_while_recording);
    }

    ~EngineFixture() override
    {
        controller.reset();
        engine.reset();
        // For a look at what a failing test played: ONDARI_KEEP_CAPTURE=/some/file.raw
        if (const char* keep = std::getenv("ONDARI_KEEP_CAPTURE")) {
            QFile::remove(QString::fromLocal8Bit(keep));
            QFile::copy(capture_file, QString::fromLocal8Bit(keep));
        }
    }

    void choose(const QString& url, const QString& station = QStringLiteral("Тест"))
    {
        shared().link_station = station;
        shared().link_url = url;
        controller->open_station();
    }

    bool wait_started(int timeout_ms = 15000) { return wait_until([&] { return started->count() > 0; }, timeout_ms); }
    bool wait_stopped(int timeout_ms = 15000) { return wait_until([&] { return stopped->count() > 0; }, timeout_ms); }

    // Plays on for a while and tells whether the tone came out on top.
    ::testing::AssertionResult tone_plays(double frequency, double seconds = 2.0)
    {
        const double start = capture.seconds(rate);
        if (!wait_until([&] { return capture.seconds(rate) >= start + seconds; }, static_cast<int>(seconds * 1000) + 10000))
            return ::testing::AssertionFailure() << "the output did not run";
        const double level = capture.tone_level(rate, frequency, 1.0);
        const double all = capture.rms(rate, 1.0) * std::sqrt(2.0); // a sine's peak from its RMS
        if (level < 0.01 || level < 0.8 * all)
            return ::testing::AssertionFailure() << frequency << " Hz at " << level << " of " << all;
        return ::testing::AssertionSuccess();
    }
};
