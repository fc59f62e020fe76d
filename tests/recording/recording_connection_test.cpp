#include "engine/loopback.h"
#include "platform/recording_connection.h"
#include "recording/frame_scanner.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <thread>

// The recorder's connection against real servers on loopback: what lands in the
// files is compared with the bytes the server sent.

namespace {

const QStringList k_mp3{"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"};

// Made once per test process: the audio the scripted server sends.
const QString& data_dir()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QDir(dir.path()).mkdir(QStringLiteral("hls"));
        return make_tone_mp3(dir.filePath(QStringLiteral("tone.mp3")), 1000, 20)
            && make_chained_ogg(dir.filePath(QStringLiteral("chain.ogg")));
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ID3v2 tag at the head of a file is ours; the audio follows it.
QByteArray without_tag(const QByteArray& file)
{
    if (!file.startsWith("ID3") || file.size() < 10)
        return file;
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    const qsizetype size = (p[6] << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
    return file.sliced(std::min(file.size(), 10 + size));
}

// A plain listener beside the recorder: the mount's raw bytes, no metadata asked.
class RawCapture {
public:
    explicit RawCapture(const QString& url) : url_(url.toUtf8())
    {
        thread_ = std::thread([this] {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, url_.constData());
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &RawCapture::write);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 60000L);
            curl_easy_perform(e);
            curl_easy_cleanup(e);
        });
    }
    ~RawCapture() { stop(); }
    QByteArray stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return bytes_;
    }

private:
    static std::size_t write(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* c = static_cast<RawCapture*>(self);
        if (c->stop_)
            return 0;
        c->bytes_.append(data, static_cast<qsizetype>(size * count));
        return size * count;
    }
    QByteArray url_;
    std::atomic<bool> stop_{false};
    QByteArray bytes_;
    std::thread thread_;
};

struct RecordingConnectionTest : ::testing::Test {
    QTemporaryDir folder;
    QObject context;
    std::vector<RecordingEvent> events;
    std::unique_ptr<RecordingConnection> connection;

    void start(const QString& url, const QString& station = QStringLiteral("Station"),
               const QString& first_base = QStringLiteral("First"))
    {
        RecordingRequest request;
        request.url = url;
        request.folder = folder.path() + QStringLiteral("/rec");
        request.station = station;
        request.first_base = first_base;
        connection = std::make_unique<RecordingConnection>(
            request, &context, [this](const RecordingEvent& event) { events.push_back(event); });
        connection->start();
    }
    bool stop_and_wait()
    {
        connection->stop();
        return QTest::qWaitFor([&] { return ended(); }, 5000);
    }
    bool ended() const
    {
        return !events.empty() && events.back().kind == RecordingEvent::Kind::ended;
    }
    QStringList files_started() const
    {
        QStringList files;
        for (const RecordingEvent& e : events) {
            if (e.kind == RecordingEvent::Kind::file_started)
                files.append(e.path);
        }
        return files;
    }
    QStringList failures() const
    {
        QStringList texts;
        for (const RecordingEvent& e : events) {
            if (e.kind == RecordingEvent::Kind::failed)
                texts.append(e.text);
        }
        return texts;
    }
    QStringList files_on_disk() const
    {
        return QDir(folder.path() + QStringLiteral("/rec")).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

TEST_F(RecordingConnectionTest, OneFilePerTitleAndTogetherExactlyWhatTheServerSent)
{
    IcecastServer icecast({QStringLiteral("/live.mp3")});
    ASSERT_TRUE(icecast.start());
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/live.mp3"), k_mp3, 440, {}}));
    ASSERT_TRUE(icecast.set_title(QStringLiteral("/live.mp3"), QStringLiteral("A - One")));
    RawCapture raw(icecast.url(QStringLiteral("/live.mp3")));
    QTest::qWait(300);
    start(icecast.url(QStringLiteral("/live.mp3")), QStringLiteral("Лёд"), QStringLiteral("A - One"));
    // A hostile title among them: it names a file inside the folder all the same.
    for (const char* title : {"../../Двa - Two", "C - Three"}) {
        QTest::qWait(3000);
        ASSERT_TRUE(icecast.set_title(QStringLiteral("/live.mp3"), QString::fromUtf8(title)));
    }
    QTest::qWait(3000);
    ASSERT_TRUE(stop_and_wait());
    const QByteArray sent = raw.stop();

    const QStringList started = files_started();
    ASSERT_EQ(started.size(), 3) << started.join(u'\n').toStdString();
    EXPECT_EQ(files_on_disk(), (QStringList{QStringLiteral("Лёд-.._.._Двa - Two.mp3"), QStringLiteral("Лёд-A - One.mp3"),
                                            QStringLiteral("Лёд-C - Three.mp3")}));
    QByteArray joined;
    for (const QString& path : started) {
        const QByteArray audio = without_tag(read_all(path));
        EXPECT_TRUE(read_all(path).startsWith("ID3")) << path.toStdString();
        // Every file starts on a frame header.
        const auto header = frame_scanner::read_header(frame_scanner::Format::mp3,
                                                       reinterpret_cast<const unsigned char*>(audio.constData()),
                                                       static_cast<std::size_t>(audio.size()));
        EXPECT_TRUE(header.has_value()) << path.toStdString();
        joined += audio;
    }
    ASSERT_GT(joined.size(), 64 * 1024);
    // The recording is one stretch of the plain listener's bytes: nothing missing,
    // nothing twice.
    const qsizetype at = sent.indexOf(joined.first(4096));
    ASSERT_GE(at, 0);
    const qsizetype common = std::min(joined.size(), sent.size() - at);
    EXPECT_GT(common, joined.size() - 64 * 1024); // the listener stopped a little later
    EXPECT_TRUE(sent.sliced(at, common) == joined.first(common));
}

TEST_F(RecordingConnectionTest, AnswersThatAreNoAudioWriteNothingAndAreRetried)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    for (const char* path : {"/missing", "/html"}) {
        events.clear();
        start(server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures().size() >= 2; }, 5000)) << path;
        ASSERT_TRUE(stop_and_wait());
        EXPECT_TRUE(files_on_disk().isEmpty()) << path << files_on_disk().join(u',').toStdString();
        EXPECT_TRUE(files_started().isEmpty()) << path;
        EXPECT_TRUE(failures().front().startsWith(QString::fromUtf8(std::strcmp(path, "/html") == 0 ? "Станция прислала не звук" : "Станция ответила ошибкой 404")))
            << failures().front().toStdString();
    }
}

TEST_F(RecordingConnectionTest, ADropReconnectsWithGrowingWaitsIntoTheSameFile)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    start(server.url(QStringLiteral("/drop")));
    // 96000 bytes a connection, then the server hangs up: tries at 0, 0.5, 1.5 s…
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests_for(QStringLiteral("/drop")) >= 3; }, 8000));
    ASSERT_TRUE(stop_and_wait());
    const int requests = server.requests_for(QStringLiteral("/drop"));
    EXPECT_LE(requests, 5); // no loop hammering the station
    EXPECT_EQ(files_started().size(), 1);
    ASSERT_EQ(files_on_disk().size(), 1u);
    const QByteArray file = without_tag(read_all(files_started().front()));
    // Each connection's bytes from its first whole frame on: a little less than
    // 96000 per connection.
    EXPECT_GT(file.size(), (requests - 1) * 90000);
    EXPECT_LE(file.size(), requests * (96000 + 8192)); // the server writes whole pieces
    EXPECT_FALSE(failures().isEmpty());
}

TEST_F(RecordingConnectionTest, StopEndsAtOnceEvenWhenTheStationIsSilent)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    start(server.url(QStringLiteral("/stall")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !files_started().isEmpty(); }, 5000));
    QTest::qWait(500); // the server has gone quiet
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(stop_and_wait());
    EXPECT_LT(timer.elapsed(), 1000);
    // Every byte received is in the file: the last report counted what was written.
    std::int64_t reported = 0;
    for (const RecordingEvent& e : events) {
        if (e.kind == RecordingEvent::Kind::bytes)
            reported = e.total;
    }
    EXPECT_EQ(without_tag(read_all(files_started().front())).size(), reported);
}

TEST_F(RecordingConnectionTest, AChainedOggIsCutWhereItsStreamsBegin)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    start(server.url(QStringLiteral("/chain.ogg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return files_started().size() >= 2; }, 8000));
    ASSERT_TRUE(stop_and_wait());
    for (const QString& path : files_started()) {
        EXPECT_TRUE(path.endsWith(QStringLiteral(".ogg"))) << path.toStdString();
        EXPECT_TRUE(read_all(path).startsWith("OggS")) << path.toStdString();
    }
}

TEST_F(RecordingConnectionTest, AFullDiskIsToldAndRetried)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    {
        FullDiskAfter full(20000);
        ASSERT_TRUE(full.active());
        start(server.url(QStringLiteral("/plain")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failures().isEmpty(); }, 5000));
        ASSERT_TRUE(stop_and_wait());
    }
    EXPECT_TRUE(failures().front().startsWith(QString::fromUtf8("Ошибка записи"))) << failures().front().toStdString();
    // What could not be written was not counted.
    std::int64_t reported = 0;
    for (const RecordingEvent& e : events) {
        if (e.kind == RecordingEvent::Kind::bytes)
            reported = e.total;
    }
    EXPECT_LE(reported, 20000);
}

TEST_F(RecordingConnectionTest, ASegmentedStationIsRecordedAsItsAudioNotItsPlaylist)
{
    ASSERT_FALSE(data_dir().isEmpty());
    const QString hls = data_dir() + QStringLiteral("/hls");
    if (!QFile::exists(hls + QStringLiteral("/live.m3u8"))) {
        ASSERT_TRUE(make_hls(hls, 1000));
    }
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    // Known by its name, and by its answer's type when the name says nothing.
    for (const char* path : {"/hls/live.m3u8", "/hls/stream"}) {
        events.clear();
        start(server.url(QString::fromLatin1(path)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !files_started().isEmpty(); }, 8000)) << path;
        QTest::qWait(500);
        ASSERT_TRUE(stop_and_wait());
        const QString file = files_started().front();
        EXPECT_TRUE(file.endsWith(QStringLiteral(".aac"))) << file.toStdString();
        const QByteArray audio = without_tag(read_all(file));
        ASSERT_GT(audio.size(), 1000) << path;
        const auto header = frame_scanner::read_header(frame_scanner::Format::adts,
                                                       reinterpret_cast<const unsigned char*>(audio.constData()),
                                                       static_cast<std::size_t>(audio.size()));
        EXPECT_TRUE(header.has_value()) << path;
        EXPECT_FALSE(audio.contains("#EXTM3U"));
        QFile::remove(file);
    }

    // A live playlist that stops growing is a drop like any other: connected again.
    events.clear();
    start(server.url(QStringLiteral("/hls-stuck/live.m3u8")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !files_started().isEmpty(); }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures().isEmpty(); }, 25000));
    const int loads = server.requests_for(QStringLiteral("/hls-stuck/live.m3u8"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests_for(QStringLiteral("/hls-stuck/live.m3u8")) > loads; }, 5000));
    ASSERT_TRUE(stop_and_wait());
    // The segment already written is not fetched again.
    EXPECT_EQ(server.requests_for(QStringLiteral("/hls-stuck/seg009.ts")), 1);
    EXPECT_EQ(files_started().size(), 1);
}

namespace {

// The tones of hls_server.py's titles, made once per test process.
const QString& segmented_data_dir()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        for (const int f : {600, 1000, 1500})
            if (!make_tone_file(dir.filePath(QStringLiteral("tone-%1.aac").arg(f)), f, 30,
                                {"-ac", "2", "-c:a", "aac", "-b:a", "128k", "-f", "adts"}))
                return false;
        return true;
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

// What the station sent lately as a recording holds it, and where its titles begin.
struct Recent {
    QByteArray audio;
    std::vector<qsizetype> title_starts;
};

Recent recent_audio(const ScriptedServer& server, const QString& carrier)
{
    const QByteArray body = loopback_get(server.url(u'/' + carrier + QStringLiteral("/recent")));
    const qsizetype eol = body.indexOf('\n');
    Recent r;
    if (eol < 0)
        return r;
    for (const QJsonValue v : QJsonDocument::fromJson(body.first(eol)).array())
        r.title_starts.push_back(v.toInteger());
    r.audio = body.sliced(eol + 1);
    return r;
}

} // namespace

TEST_F(RecordingConnectionTest, ASegmentedStationIsCutAtItsTimedTitlesFrameExactly)
{
    ASSERT_FALSE(segmented_data_dir().isEmpty());
    ScriptedServer server(segmented_data_dir(), false, QStringLiteral("hls_server.py"));
    ASSERT_TRUE(server.start());
    for (const char* carrier : {"packed", "ts", "fmp4"}) {
        SCOPED_TRACE(carrier);
        events.clear();
        QDir(folder.path() + QStringLiteral("/rec")).removeRecursively();
        start(server.url(QStringLiteral("/%1/live.m3u8").arg(QLatin1String(carrier))), QStringLiteral("Сегменты"));
        // Three titles: two changes after the first file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return files_started().size() >= 3; }, 20000));
        ASSERT_TRUE(stop_and_wait());
        const Recent sent = recent_audio(server, QString::fromLatin1(carrier));
        const QStringList files = files_started();
        ASSERT_GE(files.size(), 3);
        QByteArray joined;
        std::vector<qsizetype> cuts;
        for (const QString& path : files) {
            if (!joined.isEmpty())
                cuts.push_back(joined.size());
            const QByteArray audio = without_tag(read_all(path));
            ASSERT_TRUE(read_all(path).startsWith("ID3")) << path.toStdString();
            EXPECT_TRUE(frame_scanner::read_header(frame_scanner::Format::adts,
                                                   reinterpret_cast<const unsigned char*>(audio.constData()),
                                                   static_cast<std::size_t>(audio.size())))
                << path.toStdString();
            joined += audio;
        }
        // Laid end to end, the files are one stretch of what the station sent...
        const qsizetype at = sent.audio.indexOf(joined);
        ASSERT_GE(at, 0) << "the files are not one stretch of the station's audio";
        // ... cut exactly where its titles begin, and named after them.
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const qsizetype cut = at + cuts[i];
            EXPECT_NE(std::find(sent.title_starts.begin(), sent.title_starts.end(), cut), sent.title_starts.end())
                << "cut " << i << " at byte " << cut << " is no title's start";
            const QString name = QFileInfo(files[static_cast<qsizetype>(i) + 1]).fileName();
            EXPECT_TRUE(name.startsWith(QStringLiteral("Сегменты-Исполнитель ")) && name.endsWith(QStringLiteral("».aac")))
                << name.toStdString();
        }
    }
}

TEST_F(RecordingConnectionTest, ASegmentedStationGoesOnFromTheNextSegmentAfterTheServerPaused)
{
    ASSERT_FALSE(segmented_data_dir().isEmpty());
    ScriptedServer server(segmented_data_dir(), false, QStringLiteral("hls_server.py"));
    ASSERT_TRUE(server.start());
    start(server.url(QStringLiteral("/packed/live.m3u8")), QStringLiteral("Пауза"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !files_started().isEmpty(); }, 10000));
    QTest::qWait(2000);
    // The server stops answering for 13 s: the recorder's request stalls past its
    // 10 s and is made again, while the playlist (16 s long) still lists every
    // segment it has not written.
    ASSERT_FALSE(loopback_get(server.url(QStringLiteral("/pause/13000"))).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures().isEmpty(); }, 16000));
    QTest::qWait(6000);
    ASSERT_TRUE(stop_and_wait());
    const Recent sent = recent_audio(server, QStringLiteral("packed"));
    QByteArray joined;
    for (const QString& path : files_started())
        joined += without_tag(read_all(path));
    // Over 21 s of the station, all of it in one stretch of its audio.
    int frames = 0;
    for (qsizetype at = 0; at < joined.size(); ++frames) {
        const auto header = frame_scanner::read_header(frame_scanner::Format::adts,
                                                       reinterpret_cast<const unsigned char*>(joined.constData() + at),
                                                       static_cast<std::size_t>(joined.size() - at));
        ASSERT_TRUE(header.has_value()) << "no frame at byte " << at;
        at += static_cast<qsizetype>(header->length);
    }
    EXPECT_GT(frames, 16 * 44100 / 1024);
    EXPECT_GE(sent.audio.indexOf(joined), 0) << "segments are missing or written twice";
}
