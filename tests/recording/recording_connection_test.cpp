#include "engine/engine_fixture.h"
#include "engine/loopback.h"
#include "platform/recording_connection.h"
#include "playback/icy_parser.h"
#include "recording/frame_scanner.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

// The recorder's connection against real servers on loopback: what lands in the
// files is compared with the bytes the server sent.

namespace {

// Encoder settings for the live source. 128 kbit/s is 16000 bytes a second, so the nine seconds
// recorded below come to roughly 144000 bytes.
const QStringList k_mp3{"-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"};

// Made once per test process: the audio the scripted server sends.
const QString& data_dir()
{
    static QTemporaryDir dir;
    // Function-level statics run once and in this order: the folder, the files in it, then the
    // path. If making the audio fails the path stays empty, which the tests assert against before
    // they start a server.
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
    // A file that cannot be opened reads as empty, so the caller's check on the content fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ID3v2 tag at the head of a file is ours; the audio follows it.
QByteArray without_tag(const QByteArray& file)
{
    // The header of a tag is 10 bytes long, so anything shorter is returned as it is.
    if (!file.startsWith("ID3") || file.size() < 10)
        return file;
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    // The size is stored as four bytes of 7 bits each, and does not include the header. Bytes 0,
    // 0, 2, 1 give 2 * 128 + 1 = 257, so the audio begins at offset 267.
    const qsizetype size = (p[6] << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
    // The minimum keeps the slice within the file when the tag is longer than what was written;
    // the result is then empty.
    return file.sliced(std::min(file.size(), 10 + size));
}

// A plain listener beside the recorder: the mount's audio bytes. Asked for
// metadata, it notes where in the audio each title begins.
class RawCapture : private IcyParser::Sink {
public:
    enum class Titles { none, noted };
    explicit RawCapture(const QString& url, Titles titles = Titles::none) : url_(url.toUtf8()), titles_(titles)
    {
        thread_ = std::thread([this] {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, url_.constData());
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &RawCapture::write);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &RawCapture::header);
            curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
            curl_slist* headers = titles_ == Titles::noted ? curl_slist_append(nullptr, "Icy-MetaData: 1") : nullptr;
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 90000L);
            curl_easy_perform(e);
            curl_easy_cleanup(e);
            curl_slist_free_all(headers);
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
    // After stop: the title of the audio at `position`.
    QString title_at(qsizetype position) const
    {
        QString title;
        for (const auto& [at, text] : changes_) {
            if (at > position)
                break;
            title = text;
        }
        return title;
    }

private:
    static std::size_t header(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* c = static_cast<RawCapture*>(self);
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
        if (line.toLower().startsWith("icy-metaint:"))
            c->icy_ = IcyParser(line.sliced(12).trimmed().toLongLong());
        return size * count;
    }
    static std::size_t write(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* c = static_cast<RawCapture*>(self);
        if (c->stop_)
            return 0;
        c->icy_.feed(data, size * count, *c);
        return size * count;
    }
    void audio(const char* data, std::size_t size) override { bytes_.append(data, static_cast<qsizetype>(size)); }
    void meta(const QByteArray& text, std::int64_t position) override
    {
        static const QRegularExpression title(QStringLiteral("StreamTitle='(.*)';"));
        changes_.emplace(position, title.match(QString::fromUtf8(text)).captured(1));
    }

    QByteArray url_;
    Titles titles_;
    std::atomic<bool> stop_{false};
    IcyParser icy_{0};
    QByteArray bytes_;
    std::map<std::int64_t, QString> changes_;
    std::thread thread_;
};

// What ffmpeg finds wrong in a file when it decodes it all (a partial last frame,
// a broken frame): nothing, for a good file.
QString decoding_errors(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(30000))
        return QStringLiteral("ffmpeg did not finish");
    return QString::fromUtf8(ffmpeg.readAll()).trimmed();
}

// The artist and title of a file's ID3 tag, as "artist|title".
QString tag_of(const QString& path)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    if (!tag)
        return QStringLiteral("<no tag>");
    return QString::fromStdString(tag->artist().to8Bit(true)) + u'|' + QString::fromStdString(tag->title().to8Bit(true));
}

// An Ogg stream's pages: (serial, sequence) and where each lies.
struct OggPage {
    std::uint32_t serial = 0;
    std::uint32_t sequence = 0;
    std::int64_t granule = 0;
    qsizetype at = 0;
    qsizetype length = 0;
};

std::vector<OggPage> ogg_pages(const QByteArray& data)
{
    std::vector<OggPage> pages;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const auto le = [&](qsizetype at, int bytes) {
        std::int64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[at + i];
        return v;
    };
    for (qsizetype at = data.indexOf("OggS"); at >= 0 && at + 27 <= data.size(); at = data.indexOf("OggS", at + 1)) {
        const auto header = frame_scanner::read_header(frame_scanner::Format::ogg, p + at, static_cast<std::size_t>(data.size() - at));
        if (!header || at + static_cast<qsizetype>(header->length) > data.size())
            continue;
        pages.push_back({static_cast<std::uint32_t>(le(at + 14, 4)), static_cast<std::uint32_t>(le(at + 18, 4)), le(at + 6, 8), at,
                         static_cast<qsizetype>(header->length)});
        at += static_cast<qsizetype>(header->length) - 1;
    }
    return pages;
}

struct RecordingConnectionTest : ::testing::Test {
    QTemporaryDir folder;
    QObject context;
    std::vector<RecordingEvent> events;
    std::unique_ptr<RecordingConnection> connection;

    void start(const QString& url, const QString& station = QStringLiteral("Station"),
               const QString& first_base = QStringLiteral("First"), std::optional<QString> first_title = std::nullopt,
               RecordingConnection::Waits waits = {}, std::optional<KeptStart> kept = std::nullopt)
    {
        RecordingRequest request;
        request.url = url;
        request.folder = folder.path() + QStringLiteral("/rec");
        request.station = station;
        request.first_base = first_base;
        request.first_title = std::move(first_title);
        request.first_takes_title = true;
        request.kept = std::move(kept);
        connection = std::make_unique<RecordingConnection>(
            request, &context, [this](const RecordingEvent& event) { events.push_back(event); }, waits);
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
    // The files as they stand at the end, in the order they were started.
    QStringList files_written() const
    {
        QStringList files;
        for (const RecordingEvent& e : events) {
            if (e.kind == RecordingEvent::Kind::file_started)
                files.append(e.path);
            else if (e.kind == RecordingEvent::Kind::file_renamed && !files.isEmpty())
                files.last() = e.path;
        }
        return files;
    }
    // The seconds each failure said the next try waits.
    std::vector<QString> waits() const
    {
        std::vector<QString> seconds;
        static const QRegularExpression again(QString::fromUtf8("повтор через ([0-9.]+) с$"));
        for (const QString& text : failures())
            seconds.push_back(again.match(text).captured(1));
        return seconds;
    }
};

} // namespace

TEST_F(RecordingConnectionTest, OneFilePerTitleAndTogetherExactlyWhatTheServerSent)
{
    IcecastServer icecast({QStringLiteral("/live.mp3")});
    ASSERT_TRUE(icecast.start());
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/live.mp3"), k_mp3, 440, {}}));
    ASSERT_TRUE(icecast.set_title(QStringLiteral("/live.mp3"), QStringLiteral("AC/DC - One")));
    RawCapture raw(icecast.url(QStringLiteral("/live.mp3")));
    QTest::qWait(300);
    // The first file is named as the player's title made safe, and tagged as sent.
    start(icecast.url(QStringLiteral("/live.mp3")), QStringLiteral("Лёд"), QStringLiteral("AC_DC - One"),
          QStringLiteral("AC/DC - One"));
    // A hostile title among them: it names a file inside the folder all the same.
    for (const char* title : {"../../Двa - Two", "C - Three: Live"}) {
        QTest::qWait(3000);
        ASSERT_TRUE(icecast.set_title(QStringLiteral("/live.mp3"), QString::fromUtf8(title)));
    }
    QTest::qWait(3000);
    ASSERT_TRUE(stop_and_wait());
    const QByteArray sent = raw.stop();

    const QStringList started = files_written();
    ASSERT_EQ(started.size(), 3) << started.join(u'\n').toStdString();
    EXPECT_EQ(files_on_disk(), (QStringList{QStringLiteral("Лёд-.._.._Двa - Two.mp3"), QStringLiteral("Лёд-AC_DC - One.mp3"),
                                            QStringLiteral("Лёд-C - Three_ Live.mp3")}));
    // Only the names take the safe form: the tags hold the titles as the station sent them.
    QStringList tags;
    for (const QString& path : started)
        tags.append(tag_of(path));
    EXPECT_EQ(tags, (QStringList{QStringLiteral("AC/DC|One"), QStringLiteral("../../Двa|Two"), QStringLiteral("C|Three: Live")}));
    QByteArray joined;
    for (const QString& path : started) {
        const QByteArray audio = without_tag(read_all(path));
        // Every file starts on a frame header and ends on a whole frame.
        const auto header = frame_scanner::read_header(frame_scanner::Format::mp3,
                                                       reinterpret_cast<const unsigned char*>(audio.constData()),
                                                       static_cast<std::size_t>(audio.size()));
        EXPECT_TRUE(header.has_value()) << path.toStdString();
        EXPECT_EQ(decoding_errors(path).toStdString(), "") << path.toStdString();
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
        // Without this the failures of the first address would satisfy the wait for the second.
        events.clear();
        start(server.url(QString::fromLatin1(path)));
        // A second failure proves that the connection tried again after the first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures().size() >= 2; }, 5000)) << path;
        ASSERT_TRUE(stop_and_wait());
        EXPECT_TRUE(files_on_disk().isEmpty()) << path << files_on_disk().join(u',').toStdString();
        EXPECT_TRUE(files_started().isEmpty()) << path;
        // A 404 and a page of HTML give different texts. Only the beginning is compared.
        EXPECT_TRUE(failures().front().startsWith(QString::fromUtf8(std::strcmp(path, "/html") == 0 ? "Станция прислала не звук" : "Станция ответила ошибкой 404")))
            << failures().front().toStdString();
    }
}

TEST_F(RecordingConnectionTest, AStationThatRepeatsItselfOnEveryReconnectionIsWrittenOnce)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    start(server.url(QStringLiteral("/drop")));
    // 96000 bytes a connection, always the same ones, then the server hangs up:
    // tries at 0, 0.5, 1.5 s…
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests_for(QStringLiteral("/drop")) >= 3; }, 8000));
    ASSERT_TRUE(stop_and_wait());
    EXPECT_LE(server.requests_for(QStringLiteral("/drop")), 5); // no loop hammering the station
    EXPECT_EQ(files_started().size(), 1);
    ASSERT_EQ(files_on_disk().size(), 1u);
    // Every later connection brought nothing new: the file holds the first one's
    // whole frames once (the server sends whole pieces: 6 × 16384 bytes).
    const QByteArray file = without_tag(read_all(files_started().front()));
    const QByteArray tone = read_all(data_dir() + QStringLiteral("/tone.mp3"));
    const qsizetype sent = 6 * 16384;
    const qsizetype at = tone.indexOf(file.first(4096));
    ASSERT_GE(at, 0);
    EXPECT_TRUE(tone.sliced(at).startsWith(file));
    EXPECT_LE(file.size(), sent - at);
    EXPECT_GT(file.size(), sent - at - 1500);
    EXPECT_EQ(decoding_errors(files_started().front()).toStdString(), "");
    EXPECT_FALSE(failures().isEmpty());
}

TEST_F(RecordingConnectionTest, EveryShortConnectionAfterAGapIsWrittenWithTheGapTold)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    start(server.url(QStringLiteral("/closing")), QStringLiteral("Station"), QStringLiteral("First"), std::nullopt,
          RecordingConnection::Waits{100, 200, 30000});
    // 32000 bytes an answer, far fewer than it takes to be sure they repeat nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests_for(QStringLiteral("/closing")) >= 4; }, 8000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures().size() >= 4; }, 8000));
    ASSERT_TRUE(stop_and_wait());
    ASSERT_EQ(files_started().size(), 1);
    const QByteArray file = without_tag(read_all(files_started().front()));
    const QByteArray tone = read_all(data_dir() + QStringLiteral("/tone.mp3"));
    // Each answer's whole frames, in the order they came, each once.
    qsizetype at = 0;
    int answers = 0;
    for (; at < file.size(); ++answers) {
        const qsizetype sent = answers * 80000 % (tone.size() - 32000);
        const QByteArray piece = tone.sliced(sent, 32000);
        const qsizetype in_piece = piece.indexOf(file.sliced(at, std::min<qsizetype>(2048, file.size() - at)));
        ASSERT_GE(in_piece, 0) << "answer " << answers + 1 << " is not in the file where it belongs";
        EXPECT_LT(in_piece, 1000) << "answer " << answers + 1 << " begins on its first whole frame";
        qsizetype length = 0;
        while (at + length < file.size() && in_piece + length < piece.size()
               && file.at(at + length) == piece.at(in_piece + length))
            ++length;
        EXPECT_GT(in_piece + length, piece.size() - 1000) << "answer " << answers + 1 << " ends on its last whole frame";
        at += length;
    }
    EXPECT_GE(answers, 4);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const RecordingEvent& e) { return e.kind == RecordingEvent::Kind::audio_missing; }),
              answers - 1);
    EXPECT_EQ(decoding_errors(files_started().front()).toStdString(), "");
}

TEST_F(RecordingConnectionTest, TheWaitGrowsWhileTriesFailAndIsResetOnlyAfterAConnectionThatWorked)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    // Short waits; a connection works once it held 1.5 s and wrote.
    const RecordingConnection::Waits waits{100, 800, 1500};
    struct Case {
        const char* what;
        const char* path;
        rlim_t disk_bytes; // 0: no limit
        std::vector<QString> waits;
    };
    const Case cases[] = {
        // The station drops at once every time but the fourth, which plays 2.5 s.
        {"a station that keeps dropping", "/flaky", 0, {"0.1", "0.2", "0.4", "0.1", "0.2", "0.4"}},
        // Audio flows but the disk takes none of it.
        {"a full disk", "/plain", 1, {"0.1", "0.2", "0.4", "0.8", "0.8"}},
    };
    for (const Case& c : cases) {
        events.clear();
        std::optional<FullDiskAfter> full;
        if (c.disk_bytes > 0)
            full.emplace(c.disk_bytes);
        start(server.url(QString::fromLatin1(c.path)), QStringLiteral("Station"), QStringLiteral("First"), std::nullopt,
              waits);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures().size() >= static_cast<qsizetype>(c.waits.size()); }, 15000))
            << c.what;
        ASSERT_TRUE(stop_and_wait());
        full.reset();
        std::vector<QString> seen = this->waits();
        seen.resize(c.waits.size());
        EXPECT_EQ(seen, c.waits) << c.what;
    }
}

namespace {

// The player's past as a fixed stretch of bytes.
class KeptBytes final : public KeptAudio {
public:
    KeptBytes(QByteArray bytes, std::vector<Title> titles) : bytes_(std::move(bytes)), titles_(std::move(titles)) {}
    QByteArray read(std::int64_t from, std::size_t size) const override
    {
        return bytes_.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(size));
    }
    std::int64_t end() const override { return bytes_.size(); }
    std::vector<Title> titles(std::int64_t from, std::int64_t to) const override
    {
        std::vector<Title> out;
        for (const Title& t : titles_) {
            if (t.position > from && t.position < to)
                out.push_back(t);
        }
        return out;
    }

private:
    QByteArray bytes_;
    std::vector<Title> titles_;
};

} // namespace

// What the player kept of the song goes first, cut where the station named the
// next one inside it; the station's own audio then goes on where the kept audio
// ends. A past of another kind of audio than the station now sends is left out.
TEST_F(RecordingConnectionTest, TheSongKeptGoesFirstCutAtItsTitlesWhenItIsTheSameKindOfAudio)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    // The station sends the tone from its first byte, a burst of 64 KB at once.
    const QByteArray tone = read_all(data_dir() + QStringLiteral("/tone.mp3"));
    std::vector<qsizetype> frames;
    for (qsizetype at = 0; at + 4 <= tone.size(); ++at) {
        const auto* p = reinterpret_cast<const unsigned char*>(tone.constData());
        const auto header = frame_scanner::read_header(frame_scanner::Format::mp3, p + at, static_cast<std::size_t>(tone.size() - at));
        if (header && at + static_cast<qsizetype>(header->length) + 4 <= tone.size()
            && frame_scanner::read_header(frame_scanner::Format::mp3, p + at + header->length, 4)) {
            frames.push_back(at);
            at += static_cast<qsizetype>(header->length) - 1;
        }
    }
    ASSERT_GT(frames.size(), 200u);
    const qsizetype from = frames[10];
    const qsizetype named_next = frames[50] + 100;
    QByteArray adts;
    while (adts.size() < 100 * 1024) {
        QByteArray frame(300, static_cast<char>(adts.size() / 300 % 0x7F));
        frame.replace(0, 7, QByteArray::fromHex("fff15080259ffc"));
        adts += frame;
    }
    const struct {
        const char* what;
        QString extension;
        QByteArray kept;
        std::vector<KeptAudio::Title> titles;
        std::vector<qsizetype> file_starts; // in the tone
    } cases[] = {
        {"the same kind", QStringLiteral("mp3"), tone.first(frames[100] + 150),
         {{named_next, QStringLiteral("StreamTitle='Kept - Next';")}}, {from, frames[51]}},
        {"another kind", QStringLiteral("aac"), adts, {}, {frames[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        QDir(folder.path() + QStringLiteral("/rec")).removeRecursively();
        KeptStart kept;
        kept.audio = std::make_shared<KeptBytes>(c.kept, c.titles);
        kept.from = c.extension == QStringLiteral("mp3") ? from : 0;
        kept.title = QStringLiteral("Kept - Song");
        kept.song_start = true;
        kept.extension = c.extension;
        start(server.url(QStringLiteral("/plain")), QStringLiteral("Station"), QStringLiteral("Kept - Song"),
              QStringLiteral("Kept - Song"), {}, std::move(kept));
        // Past the burst: the station's own audio is being written.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                qint64 written = 0;
                for (const QString& path : files_written())
                    written += QFileInfo(path).size();
                return written > 70000;
            },
            8000));
        ASSERT_TRUE(stop_and_wait());
        const QStringList files = files_written();
        ASSERT_EQ(files.size(), static_cast<qsizetype>(c.file_starts.size())) << files.join(u' ').toStdString();
        QByteArray joined;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QByteArray audio = without_tag(read_all(files[i]));
            EXPECT_TRUE(audio.startsWith(tone.sliced(c.file_starts[static_cast<std::size_t>(i)], 1024))) << i;
            joined += audio;
        }
        // One stretch of the tone: nothing twice, nothing missing.
        EXPECT_TRUE(tone.sliced(c.file_starts.front()).startsWith(joined)) << joined.size();
    }
}

TEST_F(RecordingConnectionTest, StopEndsAtOnceEvenWhenTheStationIsSilent)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    start(server.url(QStringLiteral("/stall")));
    // Waits until audio has arrived, so that the silence tested is that of a running recording and
    // not of a slow start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !files_started().isEmpty(); }, 5000));
    QTest::qWait(500); // the server has gone quiet
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(stop_and_wait());
    // The server sends nothing at this point, so a stop that waited for more data would run past
    // this limit.
    EXPECT_LT(timer.elapsed(), 1000);
    // Every byte received is in the file: the last report counted what was written.
    std::int64_t reported = 0;
    for (const RecordingEvent& e : events) {
        if (e.kind == RecordingEvent::Kind::bytes)
            reported = e.total;
    }
    // The reported total counts audio only, which is why the tag is taken off before comparing.
    EXPECT_EQ(without_tag(read_all(files_started().front())).size(), reported);
}

TEST_F(RecordingConnectionTest, AChainedOggIsCutWhereItsStreamsBegin)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    start(server.url(QStringLiteral("/chain.ogg")));
    // No title was announced here; a second file can only come from a new logical stream inside
    // the Ogg data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files_started().size() >= 2; }, 8000));
    ASSERT_TRUE(stop_and_wait());
    for (const QString& path : files_started()) {
        EXPECT_TRUE(path.endsWith(QStringLiteral(".ogg"))) << path.toStdString();
        // Each file must start with a page of its own. The raw content is checked, since an Ogg
        // file is expected to have no ID3 tag in front.
        EXPECT_TRUE(read_all(path).startsWith("OggS")) << path.toStdString();
    }
}

TEST_F(RecordingConnectionTest, AFullDiskIsToldAndRetried)
{
    ASSERT_FALSE(data_dir().isEmpty());
    ScriptedServer server(data_dir());
    ASSERT_TRUE(server.start());
    {
        // The shortage is limited to this block and the connection is stopped inside it, so every
        // write of the recording happens under the limit.
        FullDiskAfter full(20000);
        // If the shortage could not be set up, the test would prove nothing, so it ends here.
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
    // The total must stay within what the disk took, although the server went on sending.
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

namespace {

// One recording of its own, beside the fixture's: its folder, its events.
struct Recording {
    QTemporaryDir folder;
    std::vector<RecordingEvent> events;
    std::unique_ptr<RecordingConnection> connection;

    void start(QObject* context, const QString& url, const QString& title)
    {
        RecordingRequest request;
        request.url = url;
        request.folder = folder.path();
        request.station = QStringLiteral("Station");
        request.first_base = title;
        request.first_title = title;
        request.first_takes_title = true;
        connection = std::make_unique<RecordingConnection>(request, context,
                                                           [this](const RecordingEvent& event) { events.push_back(event); });
        connection->start();
    }
    int count(RecordingEvent::Kind kind) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const RecordingEvent& e) { return e.kind == kind; }));
    }
    QStringList files() const
    {
        QStringList paths;
        for (const RecordingEvent& e : events) {
            if (e.kind == RecordingEvent::Kind::file_started)
                paths.append(e.path);
            else if (e.kind == RecordingEvent::Kind::file_renamed && !paths.isEmpty())
                paths.last() = e.path;
        }
        return paths;
    }
};

} // namespace

TEST_F(RecordingConnectionTest, DroppedConnectionsJoinWhatWasWrittenOnEveryFormat)
{
    // Each mount recorded beside a plain listener; the recorder's listener is cut
    // twice, as a network would drop it, once on each title.
    const struct {
        QString mount;
        QStringList codec;
    } mounts[] = {
        {QStringLiteral("/d.mp3"), k_mp3},
        {QStringLiteral("/d.aac"), {"-ac", "2", "-c:a", "aac", "-b:a", "128k", "-content_type", "audio/aac", "-f", "adts"}},
        {QStringLiteral("/d.ogg"),
         {"-ac", "2", "-c:a", "libvorbis", "-b:a", "128k", "-content_type", "application/ogg", "-f", "ogg"}},
    };
    IcecastServer icecast;
    ASSERT_TRUE(icecast.start());
    for (const auto& m : mounts) {
        ASSERT_TRUE(icecast.add_source({m.mount, m.codec, 440, {}})) << m.mount.toStdString();
        ASSERT_TRUE(icecast.set_title(m.mount, QStringLiteral("Drop - One")));
    }
    QTest::qWait(4000); // a whole burst of the first title
    std::vector<std::unique_ptr<RawCapture>> raws;
    std::vector<std::unique_ptr<Recording>> recordings;
    for (const auto& m : mounts) {
        raws.push_back(std::make_unique<RawCapture>(icecast.url(m.mount)));
        recordings.push_back(std::make_unique<Recording>());
    }
    QTest::qWait(300);
    for (std::size_t i = 0; i < std::size(mounts); ++i)
        recordings[i]->start(&context, icecast.url(mounts[i].mount), QStringLiteral("Drop - One"));
    const auto cut_all = [&] {
        for (const auto& m : mounts)
            EXPECT_EQ(icecast.kill_listeners(m.mount, QStringLiteral("MSIE")), 1) << m.mount.toStdString();
        // Connected again: the next title change is heard by the new connection.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (const auto& m : mounts) {
                const QByteArray list = loopback_get(
                    QStringLiteral("http://127.0.0.1:%1/admin/listclients?mount=%2").arg(icecast.port()).arg(m.mount), "admin:admpass");
                if (!list.contains("MSIE"))
                    return false;
            }
            return true;
        }, 8000));
    };
    QTest::qWait(3000);
    cut_all();
    QTest::qWait(2000);
    for (const auto& m : mounts)
        ASSERT_TRUE(icecast.set_title(m.mount, QStringLiteral("Drop - Two")));
    QTest::qWait(3000);
    cut_all();
    QTest::qWait(3000);
    for (const auto& r : recordings)
        r->connection->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(recordings.begin(), recordings.end(),
                           [](const auto& r) { return r->count(RecordingEvent::Kind::ended) == 1; });
    }, 5000));

    for (std::size_t i = 0; i < std::size(mounts); ++i) {
        const std::string mount = mounts[i].mount.toStdString();
        const Recording& r = *recordings[i];
        const QByteArray sent = raws[i]->stop();
        const QString extension = mounts[i].mount.section(u'.', -1);
        // One file per title, named after it: no stamped twin of a file. A server
        // that keeps long of a quiet Ogg stream bursts the untitled one before it
        // too: that audio has a file of its own, named by the time.
        QStringList names;
        for (const QString& path : r.files())
            names.append(QFileInfo(path).fileName());
        static const QRegularExpression stamped(QStringLiteral(R"(^Station-\(\d\d\.\d\d\.\d{4}\.\d\d\.\d\d\.\d\d\)\.ogg$)"));
        if (extension == QStringLiteral("ogg") && !names.isEmpty() && stamped.match(names.front()).hasMatch())
            names.removeFirst();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Station-Drop - One.") + extension, QStringLiteral("Station-Drop - Two.") + extension}))
            << mount;
        EXPECT_EQ(QDir(r.folder.path()).entryList(QDir::Files).size(), r.files().size()) << mount;
        EXPECT_GE(r.count(RecordingEvent::Kind::failed), 2) << mount;
        // The drops were short: what the server repeated covered them.
        EXPECT_EQ(r.count(RecordingEvent::Kind::audio_missing), 0) << mount;
        QByteArray joined;
        for (const QString& path : r.files()) {
            EXPECT_EQ(decoding_errors(path).toStdString(), "") << path.toStdString();
            joined += without_tag(read_all(path));
        }
        // A tone takes few bytes in Vorbis.
        ASSERT_GT(joined.size(), (extension == QStringLiteral("ogg") ? 16 : 100) * 1024) << mount;
        if (extension == QStringLiteral("ogg")) {
            // A new listener gets the stream's header pages first: the recording
            // is the plain listener's pages from some page on, each page once.
            const std::vector<OggPage> pages = ogg_pages(joined);
            std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
            for (const OggPage& page : pages)
                EXPECT_TRUE(seen.insert({page.serial, page.sequence}).second) << mount << " page " << page.sequence << " twice";
            std::size_t first_audio = 0;
            while (first_audio < pages.size() && pages[first_audio].granule == 0)
                ++first_audio;
            ASSERT_LT(first_audio, pages.size());
            joined = joined.sliced(pages[first_audio].at);
        }
        const qsizetype at = sent.indexOf(joined.first(4096));
        ASSERT_GE(at, 0) << mount;
        const qsizetype common = std::min(joined.size(), sent.size() - at);
        EXPECT_GT(common, joined.size() - 64 * 1024) << mount;
        EXPECT_TRUE(sent.sliced(at, common) == joined.first(common)) << mount << ": not one stretch of the stream";
    }
}

TEST_F(RecordingConnectionTest, AFileStartedJustAfterATitleChangeIsNamedAfterTheAudioItHolds)
{
    // The player hears the station about 4 s late (the burst): record pressed 3.5 s
    // after a change, it still shows the title before. The recorder's own stream
    // names the audio of its first file.
    IcecastServer icecast;
    ASSERT_TRUE(icecast.start());
    ASSERT_TRUE(icecast.add_source({QStringLiteral("/t.mp3"), k_mp3, 440, {}}));
    ASSERT_TRUE(icecast.set_title(QStringLiteral("/t.mp3"), QStringLiteral("Track - 1")));
    QTest::qWait(5000);
    RawCapture raw(icecast.url(QStringLiteral("/t.mp3")), RawCapture::Titles::noted);
    QTest::qWait(1000);
    ASSERT_TRUE(icecast.set_title(QStringLiteral("/t.mp3"), QStringLiteral("Track - 2")));
    QTest::qWait(3500);
    start(icecast.url(QStringLiteral("/t.mp3")), QStringLiteral("Station"), QStringLiteral("Track - 1"),
          QStringLiteral("Track - 1"));
    QTest::qWait(4000);
    ASSERT_TRUE(stop_and_wait());
    const QByteArray sent = raw.stop();
    const QStringList files = files_written();
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(files_on_disk().size(), files.size());
    for (const QString& path : files) {
        const QByteArray audio = without_tag(read_all(path));
        const qsizetype at = sent.indexOf(audio.first(4096));
        ASSERT_GE(at, 0) << path.toStdString();
        // The title that most of the file's audio went out under.
        std::map<QString, qsizetype> bytes_of;
        for (qsizetype i = 0; i < audio.size(); i += 1000)
            bytes_of[raw.title_at(at + i)] += 1000;
        const auto most = std::max_element(bytes_of.begin(), bytes_of.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Station-%1.mp3").arg(most->first)) << path.toStdString();
        EXPECT_EQ(tag_of(path), QString(most->first).replace(QStringLiteral(" - "), QStringLiteral("|"))) << path.toStdString();
    }
}

namespace {

// The player plays a station and keeps its past; the recorder's connection records
// the same mount beside a plain listener.
struct RecordFromTheSongsStart : EngineFixture {
    IcecastServer icecast;
    QObject context;
};

} // namespace

TEST_F(RecordFromTheSongsStart, TheFirstFileBeginsWithTheSongHeardAndTheRecordingGoesOnWithoutASeam)
{
    // Record pressed seconds into a song: the first file holds the song from its
    // first frame (as the player's stream has it), then the recorder's own
    // connection goes on where the kept audio ends; together one stretch of what
    // the station sent, nothing missing, nothing twice.
    const struct {
        QString mount;
        QStringList codec;
    } mounts[] = {
        {QStringLiteral("/k.mp3"), k_mp3},
        {QStringLiteral("/k.aac"), {"-ac", "2", "-c:a", "aac", "-b:a", "128k", "-content_type", "audio/aac", "-f", "adts"}},
        {QStringLiteral("/k.ogg"),
         {"-ac", "2", "-c:a", "libvorbis", "-b:a", "128k", "-content_type", "application/ogg", "-f", "ogg"}},
    };
    ASSERT_TRUE(icecast.start());
    for (const auto& m : mounts) {
        const std::string mount = m.mount.toStdString();
        const QString extension = m.mount.section(u'.', -1);
        ASSERT_TRUE(icecast.add_source({m.mount, m.codec, 440, {}})) << mount;
        ASSERT_TRUE(icecast.set_title(m.mount, QStringLiteral("Kept - Before"))) << mount;
        RawCapture raw(icecast.url(m.mount), extension == QStringLiteral("ogg") ? RawCapture::Titles::none
                                                                                 : RawCapture::Titles::noted);
        choose(icecast.url(m.mount));
        ASSERT_TRUE(wait_started()) << mount;
        pump_events(2500);
        ASSERT_TRUE(icecast.set_title(m.mount, QStringLiteral("Kept - Song"))) << mount;
        ASSERT_TRUE(wait_until([&] { return shared().trec_name == QStringLiteral("Kept - Song"); }, 15000)) << mount;
        // Longer ago than the server's burst reaches back: only the kept past holds
        // the song's start.
        pump_events(8000);

        std::optional<KeptStart> kept = engine->kept_start();
        ASSERT_TRUE(kept.has_value()) << mount;
        EXPECT_TRUE(kept->song_start) << mount;
        EXPECT_EQ(kept->title, QStringLiteral("Kept - Song")) << mount;
        Recording r;
        RecordingRequest request;
        request.url = icecast.url(m.mount);
        request.folder = r.folder.path();
        request.station = QStringLiteral("Station");
        request.first_base = QStringLiteral("Kept - Song");
        request.first_title = kept->title;
        request.kept = std::move(kept);
        r.connection = std::make_unique<RecordingConnection>(request, &context,
                                                             [&r](const RecordingEvent& event) { r.events.push_back(event); });
        r.connection->start();
        pump_events(3000);
        ASSERT_TRUE(icecast.set_title(m.mount, QStringLiteral("Kept - Next"))) << mount;
        pump_events(4000);
        r.connection->stop();
        ASSERT_TRUE(wait_until([&] { return r.count(RecordingEvent::Kind::ended) == 1; }, 5000)) << mount;
        controller->stop_playback();
        const QByteArray sent = raw.stop();

        QStringList names;
        for (const QString& path : r.files())
            names.append(QFileInfo(path).fileName());
        EXPECT_EQ(names, (QStringList{QStringLiteral("Station-Kept - Song.") + extension,
                                      QStringLiteral("Station-Kept - Next.") + extension}))
            << mount;
        EXPECT_EQ(r.count(RecordingEvent::Kind::audio_missing), 0) << mount;
        QByteArray joined;
        for (const QString& path : r.files()) {
            EXPECT_EQ(decoding_errors(path).toStdString(), "") << path.toStdString();
            joined += without_tag(read_all(path));
        }
        ASSERT_GT(joined.size(), 16 * 1024) << mount;
        qsizetype first_at = 0;
        if (extension == QStringLiteral("ogg")) {
            // The song is a stream of its own: the first file begins with its first
            // page, and no page comes twice.
            const std::vector<OggPage> pages = ogg_pages(joined);
            ASSERT_FALSE(pages.empty()) << mount;
            EXPECT_EQ(pages.front().at, 0) << mount;
            EXPECT_EQ(pages.front().sequence, 0u) << mount << ": not the song's first page";
            std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
            for (const OggPage& page : pages)
                EXPECT_TRUE(seen.insert({page.serial, page.sequence}).second) << mount << " page " << page.sequence << " twice";
            first_at = sent.indexOf(joined.first(4096));
        } else {
            first_at = sent.indexOf(joined.first(4096));
            // The title changed for the player and the plain listener at their own
            // metadata blocks: the song's first frame lies within a block of where the
            // listener was told.
            qsizetype told = -1;
            for (qsizetype at = 0; at < sent.size(); at += 1024)
                if (raw.title_at(at) == QStringLiteral("Kept - Song")) {
                    told = at;
                    break;
                }
            ASSERT_GE(told, 0) << mount;
            EXPECT_LT(std::abs(first_at - told), 16000 + 2048) << mount << ": the first file does not begin with the song";
        }
        ASSERT_GE(first_at, 0) << mount;
        const qsizetype common = std::min(joined.size(), sent.size() - first_at);
        EXPECT_GT(common, joined.size() - 64 * 1024) << mount;
        EXPECT_TRUE(sent.sliced(first_at, common) == joined.first(common)) << mount << ": not one stretch of the stream";
        stopped->clear();
    }
}
