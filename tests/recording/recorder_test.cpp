/*
 * Checks how recordings are named and how the recorder turns its state and the connection's events
 * into reports, requests and cuts. The naming tests call plain functions with fixed dates, links
 * and titles. The recorder tests replace the connection with a fake that notes what it is told and
 * sends events on demand, while the fixture collects the reports and the folders opened. Shared
 * values are part of the input: a test sets them first and then calls the recorder, which reads
 * the link, station, folder and name from there.
 */
#include "app/shared_values.h"
#include "recording/record_names.h"
#include "recording/recorder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace names = record_names;

TEST(RecordNames, StampsAndTexts)
{
    EXPECT_EQ(names::stamp(QDateTime(QDate(2010, 3, 5), QTime(14, 7, 9))), QStringLiteral("05.03.2010.14.07.09"));
    EXPECT_EQ(names::stamped_base(QDateTime(QDate(2010, 3, 5), QTime(4, 0, 0))), QStringLiteral("(05.03.2010.04.00.00)"));
    const struct {
        int seconds;
        const char* text;
    } times[] = {{1, "0:0:1"}, {59, "0:0:59"}, {60, "0:1:0"}, {3725, "1:2:5"}, {0, "0:0:0"}};
    // Hours, minutes and seconds are written without leading zeros: 3725 = 3600 + 2 * 60 + 5 gives
    // 1:2:5.
    for (const auto& t : times)
        EXPECT_EQ(names::track_time(t.seconds), QString::fromUtf8(t.text)) << t.seconds;
    const struct {
        std::int64_t bytes;
        const char* text;
    } sizes[] = {{0, "0 Кб"}, {512, "0 Кб"}, {1023, "1 Кб"}, {1536, "2 Кб"}, {2560, "2 Кб"}, {3584, "4 Кб"}};
    // Sizes are rounded to whole units, with halves going to the even number: 1536 bytes are 1.5
    // and give 2, 2560 are 2.5 and also give 2, 3584 are 3.5 and give 4.
    for (const auto& s : sizes)
        EXPECT_EQ(names::size_text(s.bytes), QString::fromUtf8(s.text)) << s.bytes;
}

TEST(RecordNames, ExtensionFromTheAnswerThenTheLink)
{
    // Case and parameters of the type don't matter, except that codecs=opus turns ogg into opus.
    // An empty result means the type doesn't settle it and leaves the choice to the link.
    const struct {
        const char* type;
        const char* extension;
    } types[] = {
        {"audio/mpeg", "mp3"}, {"Audio/MPEG; charset=x", "mp3"}, {"audio/aac", "aac"}, {"audio/aacp", "aac"},
        {"audio/x-aac", "aac"}, {"application/ogg", "ogg"}, {"audio/ogg", "ogg"}, {"audio/ogg; codecs=opus", "opus"},
        {"audio/opus", "opus"}, {"audio/flac", "flac"}, {"application/octet-stream", ""}, {"", ""},
    };
    for (const auto& t : types)
        EXPECT_EQ(names::extension_for_type(t.type), QString::fromUtf8(t.extension)) << t.type;
    // The link has to end in the extension exactly, in lower case; a query after it or capitals
    // lead to the default, mp3.
    const struct {
        const char* link;
        const char* extension;
    } links[] = {
        {"http://h:8000/live.ogg", "ogg"}, {"http://h:8000/live.OGG", "mp3"}, {"http://h/live.ogg?x=1", "mp3"},
        {"http://127.0.0.1:8000/", "mp3"}, {"nodot", "mp3"},
    };
    for (const auto& l : links)
        EXPECT_EQ(names::extension_for_link(QString::fromUtf8(l.link)), QString::fromUtf8(l.extension)) << l.link;
    // Pages and playlists hold no audio and are refused, but a missing or general type is
    // accepted, since the answer then says nothing against audio.
    for (const char* refused : {"text/html", "text/plain; charset=utf-8", "application/vnd.apple.mpegurl", "audio/x-mpegurl", "audio/x-scpls"})
        EXPECT_FALSE(names::is_recordable_type(refused)) << refused;
    for (const char* kept : {"audio/mpeg", "", "application/octet-stream"})
        EXPECT_TRUE(names::is_recordable_type(kept)) << kept;
}

TEST(RecordNames, NoTitleNamesAFileOutsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString long_title = QString(300, QChar(u'ж'));
    // Titles come from the station, so path separators, "..", control characters and extreme
    // lengths must all end up as one plain name. The literal "\x01" "d" is split because the d
    // would otherwise be read as part of the hex escape.
    const struct {
        QString station;
        QString title;
    } cases[] = {
        {QStringLiteral("Radio"), QStringLiteral("../../x")},
        {QStringLiteral("Radio"), QStringLiteral("/etc/x")},
        {QStringLiteral(".."), QStringLiteral("..")},
        {QStringLiteral("Radio"), QStringLiteral("a\nb\tc\x01" "d")},
        {QStringLiteral("Radio/.."), QStringLiteral("x\\..\\y")},
        {QStringLiteral("Radio"), long_title},
        {QStringLiteral("Radio"), QStringLiteral("ends with dots...")},
    };
    for (const auto& c : cases) {
        const QString path = names::file_path(folder, c.station, c.title, QStringLiteral("mp3"));
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), QFileInfo(folder).absoluteFilePath()) << path.toStdString();
        EXPECT_TRUE(path.endsWith(QStringLiteral(".mp3"))) << path.toStdString();
        // The limit counts UTF-8 bytes, not characters: 300 Cyrillic letters take 600 bytes, and
        // the station and extension need room as well.
        EXPECT_LE(info.fileName().toUtf8().size(), 255) << path.toStdString();
        for (const QChar ch : info.fileName())
            EXPECT_GE(ch.unicode(), 0x20) << path.toStdString();
        // Creating the file shows that the file system itself accepts the name.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    EXPECT_EQ(QFileInfo(names::file_path(folder, QStringLiteral("R"), QStringLiteral("A - B"), QStringLiteral("mp3"))).fileName(),
              QStringLiteral("R-A - B.mp3"));
}

TEST(RecordNames, AnExistingFileGetsTheStamp)
{
    QTemporaryDir dir;
    const QDateTime when(QDate(2010, 3, 5), QTime(14, 7, 9));
    const QString first = names::unused_file_path(dir.path(), QStringLiteral("R"), QStringLiteral("A - B"), QStringLiteral("mp3"), when);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("R-A - B.mp3"));
    // Opening for writing creates the file, which is what makes the plain name count as used for
    // the next call.
    QFile(first).open(QIODevice::WriteOnly);
    const QString second = names::unused_file_path(dir.path(), QStringLiteral("R"), QStringLiteral("A - B"), QStringLiteral("mp3"), when);
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("R-A - B(05.03.2010.14.07.09).mp3"));
    QFile(second).open(QIODevice::WriteOnly);
    // With the moment unchanged, the stamped name is taken as well, so the stamp is added once
    // more.
    EXPECT_EQ(QFileInfo(names::unused_file_path(dir.path(), QStringLiteral("R"), QStringLiteral("A - B"), QStringLiteral("mp3"), when)).fileName(),
              QStringLiteral("R-A - B(05.03.2010.14.07.09)(05.03.2010.14.07.09).mp3"));
    // A folder of that name is no file.
    QDir(dir.path()).mkdir(QStringLiteral("R-C.mp3"));
    EXPECT_EQ(QFileInfo(names::unused_file_path(dir.path(), QStringLiteral("R"), QStringLiteral("C"), QStringLiteral("mp3"), when)).fileName(),
              QStringLiteral("R-C.mp3"));
}

namespace {

struct FakeSource : RecordingSource {
    RecordingRequest request;
    std::function<void(const RecordingEvent&)> deliver;
    bool started = false;
    bool stopped = false;
    // Kept apart from stopped, so a test can look at the time between asking the connection to
    // stop and its real end.
    bool ended = false;
    std::vector<std::optional<QString>> cuts;
    void start() override { started = true; }
    void stop() override { stopped = true; }
    void cut_at_next_frame(const std::optional<QString>& title) override { cuts.push_back(title); }
    bool finished() const override { return ended; }
    void end()
    {
        // Set before the event goes out, so finished() already answers true while the recorder
        // handles it.
        ended = true;
        deliver({RecordingEvent::Kind::ended, {}, {}, 0});
    }
};

struct RecorderFixture : ::testing::Test {
    QTemporaryDir dir;
    // The recorder owns the sources. The tests still use these pointers after a stop or a change
    // of station, so they rely on it keeping a connection until that has ended.
    std::vector<FakeSource*> sources;
    QStringList opened;
    std::unique_ptr<Recorder> recorder;
    std::vector<std::pair<int, QString>> reports;

    void SetUp() override
    {
        // Values left by an earlier test are cleared before the recorder is made, since its
        // creation sets some of them itself.
        reset_shared();
        recorder = std::make_unique<Recorder>(
            [this](const RecordingRequest& request, QObject*, std::function<void(const RecordingEvent&)> deliver) {
                auto source = std::make_unique<FakeSource>();
                source->request = request;
                source->deliver = std::move(deliver);
                sources.push_back(source.get());
                return source;
            },
            [this](const QString& folder) { opened.append(folder); });
        QObject::connect(recorder.get(), &Recorder::recorder_report, [this](Recorder::Report kind) {
            reports.emplace_back(static_cast<int>(kind), recorder->last_report().value_or(QStringLiteral("<none>")));
        });
        // Neither of the two folder levels exists yet, so the recorder has to create both.
        shared().folder_rec = dir.path() + QStringLiteral("/records/deeper");
        shared().link_rec = QStringLiteral("http://127.0.0.1:1/live");
        shared().link_station = QStringLiteral("Radio X");
    }
};

} // namespace

TEST_F(RecorderFixture, CreationResetsTheSharedValues)
{
    // Each value starts different from what the constructor should leave, so an untouched one
    // would fail the test.
    shared().rec_aktiv = 1;
    shared().trec_name = QStringLiteral("t");
    shared().open_folder = 0;
    Recorder another([](const RecordingRequest&, QObject*, std::function<void(const RecordingEvent&)>) {
        return std::unique_ptr<RecordingSource>();
    }, {});
    EXPECT_EQ(shared().rec_aktiv, 0);
    EXPECT_EQ(shared().trec_name, QString());
    EXPECT_EQ(shared().open_folder, 1);
}

TEST_F(RecorderFixture, FirstFileIsNamedAfterTheTitleOnlyWhenAsked)
{
    // The player's title as sent and its form for names: the name takes the one,
    // the tag the other.
    const struct {
        const char* sent;
        const char* safe;
        int delit_trek;
        bool named_after_title;
    } cases[] = {{"AC/DC - B", "AC_DC - B", 1, true}, {"AC/DC - B", "AC_DC - B", 0, false}, {"", "", 1, false}, {"", "", 0, false}};
    for (const auto& c : cases) {
        recorder->set_title(QString::fromUtf8(c.sent));
        shared().trec_name = QString::fromUtf8(c.safe);
        shared().delit_trek = c.delit_trek;
        shared().rec_aktiv = 1;
        // The recording isn't stopped between the rows. Each call has to make a new request, or
        // the second row would still find the first one's.
        recorder->set_recording(1);
        ASSERT_FALSE(sources.empty());
        const RecordingRequest& request = sources.back()->request;
        EXPECT_TRUE(sources.back()->started);
        // The station's own title renames the first file only where titles name files.
        EXPECT_EQ(request.first_takes_title, c.delit_trek == 1);
        if (c.named_after_title) {
            EXPECT_EQ(request.first_base, QStringLiteral("AC_DC - B"));
            EXPECT_EQ(request.first_title, QStringLiteral("AC/DC - B"));
        } else {
            EXPECT_FALSE(request.first_title.has_value());
            // The stamp comes from the clock, so only its form can be compared.
            EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\(\d\d\.\d\d\.\d{4}\.\d\d\.\d\d\.\d\d\)$)")).match(request.first_base).hasMatch())
                << request.first_base.toStdString();
        }
        EXPECT_EQ(request.station, QStringLiteral("Radio X"));
        EXPECT_EQ(request.url, shared().link_rec);
    }
    EXPECT_TRUE(QDir(shared().folder_rec).exists());
}

TEST_F(RecorderFixture, ReportsInTheOrderTheManagerNeeds)
{
    shared().rec_aktiv = 1;
    recorder->set_recording(1);
    FakeSource* source = sources.back();
    source->deliver({RecordingEvent::Kind::file_started, dir.path() + QStringLiteral("/Radio X-A.mp3"), {}, 0});
    source->deliver({RecordingEvent::Kind::bytes, {}, {}, 1536});
    QMetaObject::invokeMethod(&recorder->track_timer(), "timeout");
    source->deliver({RecordingEvent::Kind::file_renamed, dir.path() + QStringLiteral("/Radio X-A2.mp3"), {}, 0});
    source->deliver({RecordingEvent::Kind::file_started, dir.path() + QStringLiteral("/Radio X-B.mp3"), {}, 0});
    source->deliver({RecordingEvent::Kind::audio_missing, {}, {}, 0});
    source->deliver({RecordingEvent::Kind::failed, {}, QStringLiteral("disk"), 0});
    EXPECT_EQ(shared().save_rec, dir.path() + QStringLiteral("/Radio X-B.mp3"));
    source->deliver({RecordingEvent::Kind::file_renamed, dir.path() + QStringLiteral("/Radio X-B2.mp3"), {}, 0});
    shared().rec_aktiv = 0;
    recorder->set_recording(0);
    // The numbers are the Report values. Each file name (1) and the end (4) come right after a
    // size of zero (3), which lets the manager write the old file's last size into its row first.
    // The 1536 bytes appear as 2 Кб, and the failure (5) changes neither the file nor the order.
    const std::vector<std::pair<int, QString>> expected = {
        {0, "<none>"}, {3, "0 Кб"}, {3, "0 Кб"}, {1, "Radio X-A.mp3"}, {3, "2 Кб"}, {2, "0:0:1"}, {6, "Radio X-A2.mp3"},
        {3, "0 Кб"}, {1, "Radio X-B.mp3"}, {7, "<none>"}, {5, "disk"}, {6, "Radio X-B2.mp3"}, {3, "0 Кб"}, {4, "<none>"},
    };
    EXPECT_EQ(reports, expected);
    // A rename moves the shared path along with it, not only the start of a file.
    EXPECT_EQ(shared().save_rec, dir.path() + QStringLiteral("/Radio X-B2.mp3"));
    EXPECT_TRUE(source->stopped);
    EXPECT_FALSE(recorder->track_timer().isActive());
}

TEST_F(RecorderFixture, TheFolderOpensWhenTheStoppedConnectionEndsIfAsked)
{
    for (const int open_folder : {1, 0}) {
        opened.clear();
        shared().open_folder = open_folder;
        shared().rec_aktiv = 1;
        recorder->set_recording(1);
        FakeSource* source = sources.back();
        shared().rec_aktiv = 0;
        recorder->set_recording(0);
        // A repeated stop must neither open the folder early nor make the recorder forget that it
        // still has to.
        recorder->set_recording(0); // the control window's second stop
        EXPECT_TRUE(opened.isEmpty());
        source->end();
        // The setting doubles as the expected count: one folder opened for 1, none for 0.
        EXPECT_EQ(opened.size(), open_folder) << open_folder;
    }
}

TEST_F(RecorderFixture, TrackChangesCutOrFollowTheStation)
{
    shared().rec_aktiv = 1;
    recorder->set_recording(1);
    FakeSource* first = sources.back();
    // The cut carries the title as sent (the tag's), not its form for names.
    shared().trec_name = QStringLiteral("C_D - E");
    // The link is the same, so the running connection is kept and only told to cut; no second
    // source is made.
    recorder->track_changed(QStringLiteral("C/D - E"));
    ASSERT_EQ(first->cuts.size(), 1u);
    EXPECT_EQ(first->cuts[0], QStringLiteral("C/D - E"));
    // Another station: a connection of its own, named after what plays there.
    shared().link_rec = QStringLiteral("http://127.0.0.1:2/other");
    shared().link_station = QStringLiteral("Other");
    shared().trec_name = QStringLiteral("F_G");
    // The link was changed before this call, and that difference makes the recorder stop the old
    // connection and start another.
    recorder->track_changed(QStringLiteral("F/G"));
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(first->stopped);
    EXPECT_EQ(sources[1]->request.station, QStringLiteral("Other"));
    EXPECT_EQ(sources[1]->request.first_base, QStringLiteral("F_G"));
    EXPECT_EQ(sources[1]->request.first_title, QStringLiteral("F/G"));
    shared().link_rec = QStringLiteral("http://127.0.0.1:3/third");
    shared().trec_name.clear();
    // With no title known, the first file is named by the stamp, which begins with a bracket.
    recorder->track_changed(QString());
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_TRUE(sources[2]->request.first_base.startsWith(u'('));
    // From here first means the second connection, the one just replaced by the third.
    first = sources[1];
    // Events of the replaced connection no longer count.
    const auto before = reports.size();
    first->deliver({RecordingEvent::Kind::bytes, {}, {}, 99999});
    EXPECT_EQ(reports.size(), before);
    // Creating the recorder set open_folder to 1, so the folder would open if this end were taken
    // for the end of the recording, which is still running on the third connection.
    first->end();
    EXPECT_TRUE(opened.isEmpty());
}
