#include "engine_fixture.h"
#include "platform/audio_output.h"

#include "platform/download_worker.h"
#include "playback/engine_error_texts.h"

#include <QDir>
#include <QTest>
#include <QTemporaryDir>

#include <cmath>
#include <numeric>
#include <optional>
#include <algorithm>

namespace {

constexpr int tone = 1000; // what tone.mp3 and the HLS stream hold

// Made once per test process: the audio the scripted server sends.
const QString& data_dir()
{
    // A function-local static, so the folder lasts until the process ends and the files in it are
    // shared by the tests that run in it.
    static QTemporaryDir dir;
    static const bool made = [] {
        QDir(dir.path()).mkdir(QStringLiteral("hls"));
        return make_tone_mp3(dir.filePath(QStringLiteral("tone.mp3")), tone, 20);
    }();
    // An empty path tells that the tone could not be made; SetUp() turns that into a failure
    // before any test body runs.
    static const QString path = made ? dir.path() : QString();
    return path;
}

// The server and the spy belong to the derived struct, so they are destroyed before the base
// destructor takes down the controller and then the engine. The player therefore has to cope with
// its server vanishing at the end of a test.
struct Scripted : EngineFixture {
    ScriptedServer server{data_dir()};
    std::unique_ptr<QSignalSpy> status_lines;

    // These checks stand here and not in a constructor because a fatal assertion returns from its
    // function, which a constructor does not allow. GoogleTest skips the test body after a fatal
    // failure here.
    void SetUp() override
    {
        ASSERT_FALSE(data_dir().isEmpty());
        ASSERT_TRUE(server.start());
        // The spy is tied to the engine made by the fixture. A test that replaces the engine gets
        // no status lines of the new one.
        status_lines = std::make_unique<QSignalSpy>(engine.get(), &AudioEngine::status_text);
    }

    QStringList seen_status_lines() const
    {
        // The text is the second argument of the signal, hence index 1.
        QStringList out;
        for (const auto& args : *status_lines)
            out.append(args.at(1).toString());
        return out;
    }

    // The status after a failed open, or a note that it played.
    QString failure_text(const QString& url)
    {
        // Both counts are taken before choosing, so starts and stops of earlier stations are not
        // mistaken for the answer to this one.
        const auto before = stopped->count();
        const auto played = started->count();
        choose(url);
        if (!wait_until([&] { return stopped->count() > before || started->count() > played; }, 20000))
            return QStringLiteral("<no answer>");
        // If the station both started and stopped before the wait ended, it counts as played. The
        // notes in angle brackets differ from the status texts the tests expect, so a wrong
        // outcome is readable in the failure message.
        return started->count() > played ? QStringLiteral("<played>") : shared().status;
    }
};

} // namespace

TEST_F(Scripted, ShoutcastV1AnswerPlaysWithItsTitle)
{
    choose(server.url(QStringLiteral("/icy")), QStringLiteral("Шаут"));
    ASSERT_TRUE(wait_started()) << shared().status.toStdString();
    // The whole list is compared, so a second status line would fail here as well as a wrong one.
    EXPECT_EQ(seen_status_lines(), QStringList{QStringLiteral("ICY 200 OK")});
    EXPECT_TRUE(tone_plays(tone));
    // The title travels inside the stream and can come after playback has started, so it is waited
    // for. The status line checked next is built from the station name and this title.
    EXPECT_TRUE(wait_until([] { return shared().trec_name == QStringLiteral("Shout - Cast"); }));
    EXPECT_EQ(shared().status, QStringLiteral("Станция-Шаут (Shout - Cast)"));
    EXPECT_EQ(server.header_of_first(QStringLiteral("/icy"), QStringLiteral("Icy-MetaData")), QStringLiteral("1"));
    EXPECT_EQ(server.header_of_first(QStringLiteral("/icy"), QStringLiteral("User-Agent")),
              QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"));
}

TEST_F(Scripted, MetadataBlocksOfEverySizeAndSplitArriveWhole)
{
    shared().rec_aktiv = 1;
    QStringList titles;
    QObject::connect(controller.get(), &PlayerController::track_changed_while_recording,
                     [&](const QString& title) { titles.append(title); });
    choose(server.url(QStringLiteral("/meta-split")));
    ASSERT_TRUE(wait_started()) << shared().status.toStdString();
    const QString last = QStringLiteral("Конец - Split");
    ASSERT_TRUE(wait_until([&] { return !titles.isEmpty() && titles.last() == last; }, 15000)) << titles.size();
    pump_events(1000); // the same title again and again is no change
    EXPECT_EQ(titles, (QStringList{QString(), QString(4065, u'L'), QStringLiteral("Exactly 32 bytes!"), last}));
    EXPECT_TRUE(tone_plays(tone));
}

TEST_F(Scripted, FailuresMapToTheirCodes)
{
    const int refused = free_port();
    // The texts tell apart how far an open came. A refused port blames the network; an error
    // status, too many redirects or an unusable link is "can't open"; an answer without anything
    // playable in it is a format error; and a recognised stream that cannot be decoded names the
    // codec.
    const struct {
        QString url;
        const char* status;
    } cases[] = {
        {server.url(QStringLiteral("/missing")), "can't open the file"},
        {server.url(QStringLiteral("/icy-error")), "can't open the file"},
        {server.url(QStringLiteral("/html")), "Неподдерживаемый формат"},
        {server.url(QStringLiteral("/redirect-file")), "can't open the file"},
        {server.url(QStringLiteral("/redirect/8")), "can't open the file"}, // nine redirects: one too many
        {server.url(QStringLiteral("/list-empty.pls")), "Неподдерживаемый формат"},
        {server.url(QStringLiteral("/list-loop.pls")), "Неподдерживаемый формат"},
        {QStringLiteral("http://127.0.0.1:%1/plain").arg(refused), "Возможно нет интернет соединения"},
        {server.url(QStringLiteral("/plain\x01")), "can't open the file"},
        {QStringLiteral("ftp://127.0.0.1/x.mp3"), "can't open the file"},
        {server.url(QStringLiteral("/celt.ogg")), "codec is not available/supported"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_text(c.url), QString::fromUtf8(c.status)) << c.url.toStdString();
    // The spy has gathered lines from all the cases above, so these look for one entry among many
    // and not for an exact list.
    EXPECT_TRUE(seen_status_lines().contains(QStringLiteral("HTTP/1.0 404 Not Found")));
    EXPECT_TRUE(seen_status_lines().contains(QStringLiteral("ICY 401 Service Unavailable")));
    // A control character never reaches the server.
    EXPECT_EQ(server.requests_for(QStringLiteral("/plain\x01")) + server.requests_for(QStringLiteral("/plain%01")), 0);
}

TEST_F(Scripted, AServerThatNeverAnswersTimesOut)
{
    // failure_text() gives up after 20 seconds, so the player's own timeout has to fire before
    // that or the result is "<no answer>".
    EXPECT_EQ(failure_text(server.url(QStringLiteral("/silent"))), QStringLiteral("Таймаут соединения"));
}

TEST_F(Scripted, ACertificateNobodyVouchesForIsRefused)
{
    ScriptedServer tls(data_dir(), true);
    ASSERT_TRUE(tls.start());
    EXPECT_EQ(failure_text(tls.url(QStringLiteral("/plain"))), QStringLiteral("can't open the file"));
    // The certificate is checked during the TLS handshake, before any HTTP request is sent, so the
    // server must not have seen the path at all.
    EXPECT_EQ(tls.requests_for(QStringLiteral("/plain")), 0);
}

TEST_F(Scripted, PlaylistsAndRedirectsLeadToTheStream)
{
    const char* paths[] = {"/list.pls", "/list.m3u", "/list.asx", "/list.xspf", "/list-text.pls", "/list-nested.pls",
                           "/redirect/7", // eight redirects, the most allowed
                           "/list.m3u?name=Моё радио"}; // sent percent-encoded
    for (const char* path : paths) {
        // The previous station is still playing the same tone, so the tone alone would not prove
        // the switch; a new start has to be counted first.
        const auto before = started->count();
        choose(server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(wait_until([&] { return started->count() > before; }, 15000))
            << path << ": " << shared().status.toStdString();
        EXPECT_TRUE(tone_plays(tone, 1.0)) << path;
    }
    // The ".m3u" and ".asx" links went through the link resolver's own download.
    EXPECT_EQ(server.header_of_first(QStringLiteral("/list.m3u"), QStringLiteral("User-Agent")),
              QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"));
    // A single request shows that the list is not downloaded a second time once its content has
    // been read.
    EXPECT_EQ(server.requests_for(QStringLiteral("/list.asx")), 1);
}

namespace {

struct Download {
    QObject context;
    std::optional<DownloadWorker::Result> result;
    std::unique_ptr<DownloadWorker> worker;

    void start(const QString& url, std::int64_t max_bytes = 1 << 20)
    {
        DownloadWorker::Request request;
        request.url = url.toUtf8();
        request.user_agent = "test";
        request.max_bytes = max_bytes;
        worker = std::make_unique<DownloadWorker>(request, &context,
                                                  [this](const DownloadWorker::Result& r) { result = r; });
        worker->start();
    }
};

} // namespace

TEST_F(Scripted, DownloadWorkerDeliversBodiesCapsAndFailures)
{
    Download page;
    page.start(server.url(QStringLiteral("/missing")));
    ASSERT_TRUE(wait_until([&] { return page.result.has_value(); }));
    EXPECT_TRUE(page.result->answered);
    EXPECT_EQ(page.result->status, 404);
    EXPECT_EQ(page.result->body, QByteArray("<html>gone</html>"));

    Download refused;
    refused.start(QStringLiteral("http://127.0.0.1:%1/").arg(free_port()));
    ASSERT_TRUE(wait_until([&] { return refused.result.has_value(); }));
    EXPECT_FALSE(refused.result->answered);
    EXPECT_EQ(refused.result->error, 32);

    // An endless body is cut at the cap, to the byte, and said to be.
    Download endless;
    endless.start(server.url(QStringLiteral("/plain")), 100 * 1025 + 7);
    ASSERT_TRUE(wait_until([&] { return endless.result.has_value(); }));
    EXPECT_TRUE(endless.result->truncated);
    EXPECT_FALSE(endless.result->stopped);
    EXPECT_EQ(endless.result->error, 0);
    EXPECT_EQ(endless.result->body.size(), 100 * 1025 + 7);
    EXPECT_EQ(endless.result->total, 100 * 1025 + 7);

    // A worker destroyed in the middle of a body stops and joins at once; what it
    // hands over says so, and its owner tells it from an answer.
    Download dropped;
    dropped.start(server.url(QStringLiteral("/plain")), std::int64_t{1} << 40);
    pump_events(100);
    dropped.worker.reset();
    ASSERT_TRUE(wait_until([&] { return dropped.result.has_value(); }, 2000));
    EXPECT_TRUE(dropped.result->stopped);
    EXPECT_FALSE(dropped.result->truncated);

    // stop() from the owner ends a download that waits for data at once.
    Download silent;
    silent.start(server.url(QStringLiteral("/silent")));
    pump_events(300);
    silent.worker->stop();
    ASSERT_TRUE(wait_until([&] { return silent.result.has_value(); }, 2000));
    EXPECT_TRUE(silent.result->stopped);
}

TEST_F(Scripted, AStreamThatDropsOrStallsIsToldThenConnectedAgainButAFileIsNot)
{
    const struct {
        const char* path;
        int code;
    } cases[] = {{"/drop", engine_error::k_ended}, {"/stall", engine_error::k_timeout}};
    for (const auto& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        const auto before = started->count();
        const auto drops = reconnecting->count();
        choose(server.url(path));
        ASSERT_TRUE(wait_until([&] { return started->count() > before; })) << c.path;
        EXPECT_TRUE(tone_plays(tone, 1.0)) << c.path;
        // Six seconds of audio came; once they were heard, the line tells why no more
        // comes and that a new try is on its way.
        ASSERT_TRUE(wait_until([&] { return reconnecting->count() > drops; }, 25000)) << c.path;
        EXPECT_EQ(shared().status, engine_error_text(c.code) + QStringLiteral(", повтор через 1 с")) << c.path;
        float bins[512];
        EXPECT_FALSE(controller->read_spectrum(bins)) << c.path;
        // A second later the player connects again on its own, and plays.
        const int requests = server.requests_for(path);
        ASSERT_TRUE(wait_until([&] { return started->count() > before + 1; }, 5000)) << c.path;
        EXPECT_EQ(server.requests_for(path), requests + 1) << c.path;
        EXPECT_TRUE(tone_plays(tone, 1.0)) << c.path;
    }
    // A link to a file ends when the file does: it is told, and not played again.
    {
        const auto before = started->count();
        const auto stops = stopped->count();
        choose(server.url(QStringLiteral("/whole.mp3")));
        ASSERT_TRUE(wait_until([&] { return started->count() > before; }));
        ASSERT_TRUE(wait_until([&] { return stopped->count() > stops; }, 25000));
        EXPECT_EQ(shared().status, engine_error_text(engine_error::k_ended));
        pump_events(PlayerController::k_reconnect_first_ms + 1000);
        EXPECT_EQ(server.requests_for(QStringLiteral("/whole.mp3")), 1);
        EXPECT_EQ(started->count(), before + 1);
    }
    // The program goes on as before.
    const auto before = started->count();
    choose(server.url(QStringLiteral("/plain")));
    ASSERT_TRUE(wait_until([&] { return started->count() > before; }));
    EXPECT_TRUE(tone_plays(tone, 1.0));
}

TEST_F(Scripted, APlaylistWhoseFirstEntriesAreDeadPlaysTheNextOne)
{
    // Served as a playlist by the station's own link, and as a station link's
    // mirrors: either way the dead entries are passed over, in order.
    choose(server.url(QStringLiteral("/list-mirrors.pls")));
    ASSERT_TRUE(wait_started());
    EXPECT_TRUE(tone_plays(tone, 1.0));
    EXPECT_EQ(server.requests_for(QStringLiteral("/missing")), 1);
    EXPECT_EQ(server.requests_for(QStringLiteral("/html")), 1);
    EXPECT_EQ(shared().link_rec, server.url(QStringLiteral("/plain")));

    const auto before = started->count();
    choose(server.url(QStringLiteral("/list-mirrors.m3u")));
    ASSERT_TRUE(wait_until([&] { return started->count() > before; }));
    EXPECT_EQ(server.requests_for(QStringLiteral("/missing")), 2);
    EXPECT_EQ(shared().link_rec, server.url(QStringLiteral("/icy")));

    // When none plays, the last failure is told.
    const QString text = failure_text(server.url(QStringLiteral("/list-dead.pls")));
    EXPECT_EQ(text, engine_error_text(engine_error::k_file_format));
}

TEST_F(Scripted, EqualizerVolumeAndSpectrumActOnWhatPlays)
{
    choose(server.url(QStringLiteral("/plain")));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(tone_plays(tone, 1.5));
    // Later levels are taken as ratios to this one, so the loudness of the encoded tone itself
    // does not matter. The 1.5 seconds played before each reading let a change reach the output.
    const double flat = capture.tone_level(rate, tone, 0.5);

    float bins[512];
    ASSERT_TRUE(controller->read_spectrum(bins));
    // The search skips the lowest five bins. The tone belongs at 1000 * 1024 / 44100, about 23.2,
    // so with the tolerance of 1 the peak may be bin 23 or 24.
    const int peak = static_cast<int>(std::max_element(bins + 5, bins + 512) - bins);
    EXPECT_NEAR(peak, tone * 1024.0 / rate, 1.0);

    // The text is gain, then centre frequency. 15 dB should multiply the captured amplitude by
    // about 5.6.
    controller->set_eq_band(QStringLiteral("15|1000"));
    ASSERT_TRUE(tone_plays(tone, 1.5));
    EXPECT_NEAR(20 * std::log10(capture.tone_level(rate, tone, 0.5) / flat), 15.0, 0.5);

    // The band goes back to 0 dB first, so that the ratio to flat shows the volume alone: 50
    // percent is half the amplitude, not half the power.
    controller->set_eq_band(QStringLiteral("0|1000"));
    controller->set_volume_percent(50);
    ASSERT_TRUE(tone_plays(tone, 1.5));
    EXPECT_NEAR(capture.tone_level(rate, tone, 0.5) / flat, 0.5, 0.02);
    // The spectrum shows the stream, not the listener's volume.
    float quieter[512];
    ASSERT_TRUE(controller->read_spectrum(quieter));
    // Were the volume applied before the analysis, this ratio would be near 0.5 and not 1.
    EXPECT_NEAR(quieter[peak] / bins[peak], 1.0, 0.1);
}

TEST_F(Scripted, AChoiceAloneConnectsAtOnceAndQuickOnesAfterItOnlyTheLast)
{
    choose(server.url(QStringLiteral("/plain")));
    ASSERT_TRUE(wait_started());
    // The next two choices follow each other without the event loop running in between, so the
    // first of them must be replaced before it connects.
    choose(server.url(QStringLiteral("/icy")));
    choose(server.url(QStringLiteral("/plain")));
    ASSERT_TRUE(wait_until([&] { return started->count() == 2; }));
    // Leaves time for a superfluous connection to show up in the request counts. The two requests
    // for /plain are the first choice and the last one.
    pump_events(500);
    EXPECT_EQ(server.requests_for(QStringLiteral("/icy")), 0);
    EXPECT_EQ(server.requests_for(QStringLiteral("/plain")), 2);
}

TEST_F(Scripted, HlsPlaysAndALivePlaylistThatStopsGrowingIsAStall)
{
    const QString hls = data_dir() + QStringLiteral("/hls");
    if (!QFile::exists(hls + QStringLiteral("/live.m3u8"))) {
        ASSERT_TRUE(make_hls(hls, tone));
    }
    choose(server.url(QStringLiteral("/hls/live.m3u8")));
    ASSERT_TRUE(wait_started(20000)) << shared().status.toStdString();
    EXPECT_TRUE(tone_plays(tone));
    EXPECT_GE(server.requests_for(QStringLiteral("/hls/seg001.ts")), 1);

    // The live one plays its newest segment, then waits for more that never come:
    // after the network timeout that is told, and the station is connected again.
    const auto drops = reconnecting->count();
    choose(server.url(QStringLiteral("/hls-stuck/live.m3u8")));
    ASSERT_TRUE(wait_until([&] { return started->count() == 2; }, 20000)) << shared().status.toStdString();
    ASSERT_TRUE(wait_until([&] { return reconnecting->count() > drops; }, 30000));
    EXPECT_EQ(shared().status, engine_error_text(engine_error::k_timeout) + QStringLiteral(", повтор через 1 с"));
    ASSERT_TRUE(wait_until([&] { return started->count() == 3; }, 20000)) << shared().status.toStdString();

    // A complete playlist is a recording: once played through it is not started over.
    const auto ends = stopped->count();
    choose(server.url(QStringLiteral("/hls-short/live.m3u8")));
    ASSERT_TRUE(wait_until([&] { return started->count() == 4; }, 20000)) << shared().status.toStdString();
    ASSERT_TRUE(wait_until([&] { return stopped->count() > ends; }, 20000));
    EXPECT_EQ(shared().status, engine_error_text(engine_error::k_ended));
    const int loads = server.requests_for(QStringLiteral("/hls-short/live.m3u8"));
    pump_events(PlayerController::k_reconnect_first_ms + 1000);
    EXPECT_EQ(server.requests_for(QStringLiteral("/hls-short/live.m3u8")), loads);
    EXPECT_EQ(started->count(), 4);
}

TEST_F(Scripted, AChainedOggThatChangesRateAndChannelsPlaysOn)
{
    ASSERT_TRUE(make_chained_ogg(data_dir() + QStringLiteral("/chain.ogg")));
    choose(server.url(QStringLiteral("/chain.ogg")));
    ASSERT_TRUE(wait_started());
    // The first link holds 440 Hz, so the 880 Hz waited for below can come only from the second
    // one. The pitch also proves the conversion: samples made for 22050 Hz and played unconverted
    // at 44100 Hz would sound at twice the frequency.
    EXPECT_TRUE(tone_plays(440, 1.0));
    // The second link is 880 Hz, mono, at 22050 Hz.
    EXPECT_TRUE(wait_until([&] { return capture.tone_level(rate, 880, 0.5) > 0.05; }, 8000));
}

TEST_F(Scripted, EveryCodecFFmpegDecodesPlays)
{
    // The arguments are ffmpeg options for the encoder and container. The mono file holds 500 Hz
    // at 22050 Hz; played without rate conversion it would sound at 1000 Hz or higher and miss the
    // frequency asked for.
    const struct {
        const char* file;
        int frequency;
        QStringList args;
    } cases[] = {
        {"tone.flac", 1000, {"-ac", "2", "-c:a", "flac", "-f", "flac"}},
        {"tone-flac.oga", 1000, {"-ac", "2", "-c:a", "flac", "-f", "ogg"}},
        {"tone.wma", 1000, {"-ac", "2", "-c:a", "wmav2", "-b:a", "128k", "-f", "asf"}},
        {"mono22k.mp3", 500, {"-ac", "1", "-ar", "22050", "-c:a", "libmp3lame", "-b:a", "32k", "-f", "mp3"}},
        {"he-header.aac", 1000, {"-ac", "2", "-c:a", "aac", "-b:a", "64k", "-f", "adts"}},
        // An MP3 behind a type that names nothing: the format is probed.
        {"probed.bin", 1000, {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"}},
    };
    for (const auto& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        ASSERT_TRUE(make_tone_file(data_dir() + u'/' + file, c.frequency, 8, c.args)) << c.file;
        // Five of the six files hold the same 1000 Hz, so a new start has to be seen before the
        // tone says anything about the current file.
        const auto before = started->count();
        choose(server.url(QStringLiteral("/file/") + file));
        ASSERT_TRUE(wait_until([&] { return started->count() > before; }, 15000))
            << c.file << ": " << shared().status.toStdString();
        EXPECT_TRUE(tone_plays(c.frequency, 1.5)) << c.file;
    }
}

// What the decoder makes of the frames cut off from what came before is no sound of
// the station: the output begins with the tone. SDL starts a device paused, and
// should its thread come round before the device is let go, the first period is
// silence: whole periods of silence are the device's, any other is the stream's.
TEST_F(Scripted, AStationJoinedInsideAFrameSoundsFromTheOutputsStart)
{
    choose(server.url(QStringLiteral("/joined")));
    ASSERT_TRUE(wait_started()) << shared().status.toStdString();
    EXPECT_TRUE(tone_plays(tone, 1.0));
    const qint64 first_sound = capture.first_sound_frame();
    const auto period = static_cast<qint64>(AudioOutput::period_frames(rate));
    ASSERT_GE(first_sound, 0);
    EXPECT_LE(first_sound, period);
    EXPECT_EQ(first_sound % period, 0) << first_sound << " frames of digital silence before the first sound";
}

TEST(NoOutput, EveryOpenFailsWithCode8)
{
    TempDataFolder folder;
    // Whether the output was tried before the station was chosen or after.
    for (const bool init_first : {false, true}) {
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        // The driver name is set before the engine is created. It stays in the environment
        // afterwards, but EngineFixture sets its own in its constructor.
        auto engine = std::shared_ptr<AudioEngine>(create_audio_engine());
        PlayerController controller(engine, create_playlist_fetcher());
        if (init_first)
            controller.init_output(44100); // fails quietly
        QSignalSpy stopped(&controller, &PlayerController::playback_stopped);
        shared().link_url = QStringLiteral("http://127.0.0.1:9/none");
        controller.open_station();
        if (!init_first)
            controller.init_output(44100);
        // Exactly one stop is expected in either order: with the output tried first the open
        // fails, and with the output tried later the waiting open fails then. The text names the
        // output and not the network, so the address played no part.
        ASSERT_TRUE(wait_until([&] { return stopped.count() == 1; }));
        EXPECT_EQ(shared().status, QStringLiteral("BASS_Init has not been successfully called"));
    }
}

// The station restored at start is chosen while the windows are built, before the
// output is opened; however late the output comes, the station plays.
TEST_F(Scripted, AStationChosenBeforeTheOutputOpensPlaysOnceItDoes)
{
    controller.reset();
    engine.reset();
    engine = create_audio_engine();
    controller = std::make_unique<PlayerController>(engine, create_playlist_fetcher());
    started = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::playback_started);
    stopped = std::make_unique<QSignalSpy>(controller.get(), &PlayerController::playback_stopped);
    choose(server.url(QStringLiteral("/plain")));
    QTest::qWait(PlayerController::k_connection_delay_ms + 1000);
    EXPECT_EQ(started->count(), 0);
    EXPECT_EQ(stopped->count(), 0) << shared().status.toStdString();
    controller->init_output(rate);
    ASSERT_TRUE(wait_started()) << shared().status.toStdString();
    EXPECT_TRUE(tone_plays(tone));
}
