#include "equalizer/eq_band.h"
#include "equalizer/equalizer_state.h"
#include "shell/settings_file.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A fresh data folder with the equalizer folder made, a user who answers the
// questions as told, and a trash of its own. The home folder moves there too: a
// file on another volume than the home (a /tmp of its own) goes to that volume's
// trash, not to the one in the data home.
class EqualizerStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        had_home_ = qEnvironmentVariableIsSet("HOME");
        old_home_ = qgetenv("HOME");
        old_data_home_ = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", data_.path().toUtf8());
        qputenv("XDG_DATA_HOME", (data_.path() + QStringLiteral("xdg")).toUtf8());
        QDir().mkpath(EqualizerState::folder());
        state_.set_prompts({
            [this](const QString& caption, const QString& text) {
                questions_ << caption + u'|' + text;
                return answer_;
            },
            [this](const QString& caption, const QString& text) { messages_ << caption + u'|' + text; },
        });
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", old_data_home_);
        if (had_home_)
            qputenv("HOME", old_home_);
        else
            qunsetenv("HOME");
    }

    // A file under data/equalizer/.
    void write(const QString& name, const char* text)
    {
        const QString path = QStringLiteral("data/equalizer/") + name;
        QDir().mkpath(QFileInfo(data_.file(path)).path());
        data_.write(path, text);
    }
    QByteArray read(const QString& name) const { return data_.read(QStringLiteral("data/equalizer/") + name); }
    bool exists(const QString& name) const { return QFileInfo::exists(EqualizerState::folder() + name); }

    // Every file below the data folder, outside the trash.
    QStringList all_files() const
    {
        QStringList files;
        QDirIterator it(data_.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next().mid(data_.path().size());
            if (!path.startsWith(QStringLiteral("xdg/")))
                files << path;
        }
        files.sort();
        return files;
    }

    void set_all(const std::array<int, 9>& positions)
    {
        for (int band = 0; band < 9; ++band)
            state_.set_position(band, positions[static_cast<std::size_t>(band)]);
    }

    TempDataFolder data_;
    bool had_home_ = false;
    QByteArray old_home_;
    QByteArray old_data_home_;
    EqualizerState state_;
    bool answer_ = false;
    QStringList questions_;
    QStringList messages_;
};

const std::array<int, 9> k_flat{15, 15, 15, 15, 15, 15, 15, 15, 15};

} // namespace

// What the working file holds for band 1 and what the band becomes.
TEST_F(EqualizerStateTest, WorkingFileIsReadByTheseRules)
{
    const struct {
        const char* name;
        const char* file; // nullptr: no file
        int position;
    } cases[] = {
        {"missing file", nullptr, 15},
        {"missing section", "[Other]\r\n1=3\r\n", 15},
        {"missing key", "[Equalizer]\r\n2=3\r\n", 15},
        {"empty value", "[Equalizer]\r\n1=\r\n", 15},
        {"0 is the bottom", "[Equalizer]\r\n1=0\r\n", 0},
        {"30 is the top", "[Equalizer]\r\n1=30\r\n", 30},
        {"section and key ignore case", "[EQUALIZER]\r\n1=7\r\n", 7},
        {"above the top", "[Equalizer]\r\n1=45\r\n", 30},
        {"below the bottom", "[Equalizer]\r\n1=-3\r\n", 0},
        {"lenient number", "[Equalizer]\r\n1=12dB\r\n", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(EqualizerState::working_file());
        if (c.file)
            write(QStringLiteral("Default.ini"), c.file);
        QSignalSpy sent(&state_, &EqualizerState::set_eq_band);
        state_.reapply();
        EXPECT_EQ(state_.positions()[0], c.position);
        // Read, written back at once, and sent, band by band.
        EXPECT_EQ(SettingsFile::read_integer(EqualizerState::working_file(), u("Equalizer"), u("1")), c.position);
        ASSERT_EQ(sent.count(), 9);
        EXPECT_EQ(sent[0][0].toString(), EqualizerState::band_text(0, c.position));
        EXPECT_EQ(sent[8][0].toString(), u("0|15000"));
    }
    EXPECT_TRUE(messages_.isEmpty());
}

TEST(EqualizerTexts, MatchThePlayersBands)
{
    const struct {
        int band, position;
        const char* text;
    } cases[] = {
        {0, 0, "-15|125"}, {1, 11, "-4|1000"}, {2, 15, "0|3000"},   {3, 16, "1|5000"},   {4, 27, "12|7000"},
        {5, 3, "-12|9000"}, {6, 20, "5|11000"}, {7, 29, "14|13000"}, {8, 30, "15|15000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EqualizerState::band_text(c.band, c.position), u(c.text));
        // The player reads back the same band and gain.
        const auto setting = parse_eq_band_text(u(c.text));
        ASSERT_TRUE(setting.has_value());
        EXPECT_EQ(setting->band, c.band);
        EXPECT_EQ(setting->gain, c.position - 15);
    }
}

TEST_F(EqualizerStateTest, SliderChangeIsShownWrittenAndSent)
{
    state_.reapply();
    QSignalSpy shown(&state_, &EqualizerState::position_changed);
    QSignalSpy sent(&state_, &EqualizerState::set_eq_band);
    // The band goes out before the file is written: the sound never waits for the disk.
    int on_disk_when_sent = -1;
    QObject::connect(&state_, &EqualizerState::set_eq_band, [&] {
        on_disk_when_sent = SettingsFile::read_integer(EqualizerState::working_file(), u("Equalizer"), u("2"));
    });
    state_.set_position(1, 11);
    EXPECT_EQ(on_disk_when_sent, EqualizerState::k_flat_position);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toInt(), 1);
    EXPECT_EQ(shown[0][1].toInt(), 11);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].toString(), u("-4|1000"));
    EXPECT_EQ(SettingsFile::read_integer(EqualizerState::working_file(), u("Equalizer"), u("2")), 11);
}

TEST_F(EqualizerStateTest, NewPresetFileHasItsKeysInStoreOrder)
{
    state_.reapply();
    set_all({0, 1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(state_.save_preset(u("Рок")));
    EXPECT_EQ(read(u("Рок.ini")), cp1251("[Equalizer]\r\n1=0\r\n3=2\r\n4=3\r\n5=4\r\n6=5\r\n7=6\r\n8=7\r\n9=8\r\n2=1\r\n"));
    // Preset names are stored in the data folder's code page.
    EXPECT_TRUE(state_.entries().contains(u("Рок")));
}

TEST_F(EqualizerStateTest, BottomPositionSurvivesSaveAndLoad)
{
    state_.reapply();
    set_all({30, 0, 15, 15, 15, 15, 15, 15, 0});
    ASSERT_TRUE(state_.save_preset(u("Low")));
    state_.choose_preset(0);
    ASSERT_EQ(state_.positions(), k_flat);
    state_.choose_preset(static_cast<int>(state_.entries().indexOf(u("Low"))));
    EXPECT_EQ(state_.positions(), (std::array<int, 9>{30, 0, 15, 15, 15, 15, 15, 15, 0}));

    // And after a restart, from the working file.
    EqualizerState restarted;
    restarted.reapply();
    EXPECT_EQ(restarted.positions(), (std::array<int, 9>{30, 0, 15, 15, 15, 15, 15, 15, 0}));
    EXPECT_TRUE(restarted.entries().contains(u("Low")));
}

TEST_F(EqualizerStateTest, HeaderEntrySetsFlatAndLeavesNoFile)
{
    state_.reapply();
    set_all({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const QStringList before = all_files();
    QSignalSpy sent(&state_, &EqualizerState::set_eq_band);
    state_.choose_preset(0);
    EXPECT_EQ(state_.positions(), k_flat);
    EXPECT_EQ(sent.count(), 9);
    EXPECT_EQ(all_files(), before);
    EXPECT_EQ(SettingsFile::read_integer(EqualizerState::working_file(), u("Equalizer"), u("9")), 15);
    state_.refresh_presets();
    EXPECT_EQ(state_.entries(), QStringList{u("Преднастройки")});
}

TEST_F(EqualizerStateTest, ListIsSortedAndSkipsTheWorkingFile)
{
    for (const char* name : {"b.ini", "A.ini", "c.INI", "notes.txt", "Default.ini"})
        write(u(name), "[Equalizer]\r\n1=20\r\n");
    state_.reapply();
    EXPECT_EQ(state_.entries(), (QStringList{u("Преднастройки"), u("A"), u("b"), u("c")}));
}

// What is listed is what can be loaded, saved over and deleted: the folder's own
// files, their ".ini" in any case. Links (which lead anywhere), pipes and what
// lies in subfolders are not offered.
TEST_F(EqualizerStateTest, OnlyTheFoldersOwnFilesAreOffered)
{
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("passwd"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("root:x:0:0\n");
    file.close();
    write(u("Rock.ini"), "[Equalizer]\r\n1=20\r\n");
    write(u("sub/Jazz.ini"), "[Equalizer]\r\n1=20\r\n");
    ASSERT_TRUE(QFile::link(secret, EqualizerState::folder() + u("passwd.ini")));
    ASSERT_TRUE(QFile::link(outside.path(), EqualizerState::folder() + u("away.ini")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(EqualizerState::folder() + u("pipe.ini")).constData(), 0600), 0);
    state_.reapply();
    EXPECT_EQ(state_.entries(), (QStringList{u("Преднастройки"), u("Rock")}));
}

TEST_F(EqualizerStateTest, AnUpperCaseExtensionLoadsSavesOverAndDeletes)
{
    write(u("Jazz.INI"), "[Equalizer]\r\n1=20\r\n2=22\r\n");
    state_.reapply();
    const qsizetype entry = state_.entries().indexOf(u("Jazz"));
    ASSERT_GT(entry, 0);
    state_.choose_preset(static_cast<int>(entry));
    EXPECT_EQ(state_.positions()[0], 20);
    EXPECT_EQ(state_.positions()[1], 22);

    // Saved over, it is that file that changes; no second one appears beside it.
    state_.set_position(0, 5);
    answer_ = true;
    EXPECT_TRUE(state_.save_preset(u("Jazz")));
    EXPECT_EQ(questions_.size(), 1);
    EXPECT_EQ(SettingsFile::read_integer(EqualizerState::folder() + u("Jazz.INI"), u("Equalizer"), u("1")), 5);
    EXPECT_FALSE(exists(u("Jazz.ini")));
    EXPECT_EQ(state_.entries().count(u("Jazz")), 1);

    EXPECT_TRUE(state_.delete_preset(u("Jazz")));
    EXPECT_FALSE(exists(u("Jazz.INI")));
    EXPECT_FALSE(state_.entries().contains(u("Jazz")));
    EXPECT_TRUE(messages_.isEmpty());
}

// Links in the place of the working file or of a preset are replaced by files of
// our own: the files they led to stay as they were after a start, a slider move and
// a save.
TEST_F(EqualizerStateTest, LinkedFilesAreReplacedNotWrittenThrough)
{
    QTemporaryDir outside;
    const QByteArray precious = "keep\nme\n";
    for (const char* name : {"working", "preset"}) {
        QFile file(outside.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(precious);
    }
    ASSERT_TRUE(QFile::link(outside.filePath(u("working")), EqualizerState::working_file()));
    ASSERT_TRUE(QFile::link(outside.filePath(u("preset")), EqualizerState::folder() + u("Pop.ini")));
    state_.reapply();
    state_.set_position(3, 7);
    EXPECT_TRUE(state_.save_preset(u("Pop")));
    for (const char* name : {"working", "preset"}) {
        QFile file(outside.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), precious) << name;
    }
    for (const QString& path : {EqualizerState::working_file(), EqualizerState::folder() + u("Pop.ini")}) {
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
        EXPECT_EQ(SettingsFile::read_integer(path, u("Equalizer"), u("4")), 7) << path.toStdString();
    }
}

TEST_F(EqualizerStateTest, SavingOverAListedNameAsksFirst)
{
    write(u("Jazz.ini"), "[Equalizer]\r\n1=20\r\n");
    state_.reapply();
    state_.set_position(0, 25);

    answer_ = false;
    EXPECT_FALSE(state_.save_preset(u("Jazz")));
    ASSERT_EQ(questions_.size(), 1);
    EXPECT_EQ(questions_[0], u("Ошибка|Такое имя уже есть!\r\nПерезаписать?"));
    EXPECT_EQ(read(u("Jazz.ini")), QByteArray("[Equalizer]\r\n1=20\r\n"));

    answer_ = true;
    EXPECT_TRUE(state_.save_preset(u("Jazz")));
    EXPECT_EQ(questions_.size(), 2);
    EXPECT_EQ(SettingsFile::read_integer(EqualizerState::preset_file(u("Jazz")), u("Equalizer"), u("1")), 25);

    // Names are compared exactly: another case is another preset, saved without asking.
    EXPECT_TRUE(state_.save_preset(u("jazz")));
    EXPECT_EQ(questions_.size(), 2);
}

TEST_F(EqualizerStateTest, RefusedNamesWriteNothing)
{
    const char* refused[] = {"", "   ", ".", "..", "a/b", "../evil", "..\\evil", "/tmp/evil", "x\ty",
                             "日本", "🎵", "default", "DEFAULT", "Преднастройки"};
    state_.reapply();
    const QStringList before = all_files();
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        messages_.clear();
        EXPECT_TRUE(EqualizerState::refused_name_reason(u(name)).has_value());
        EXPECT_FALSE(state_.save_preset(u(name)));
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].startsWith(u("Ondari|Недопустимое имя!\r\n"))) << messages_[0].toStdString();
        EXPECT_EQ(all_files(), before);
    }
    EXPECT_TRUE(questions_.isEmpty());
    for (const char* name : {"Рок", "Jazz 2", "a.b", "€ & %1"})
        EXPECT_FALSE(EqualizerState::refused_name_reason(u(name)).has_value()) << name;
}

TEST_F(EqualizerStateTest, DeleteMovesAListedPresetToTheTrash)
{
    write(u("Jazz.ini"), "[Equalizer]\r\n1=20\r\n");
    state_.reapply();
    state_.set_position(2, 4);
    ASSERT_TRUE(state_.entries().contains(u("Jazz")));
    QSignalSpy sent(&state_, &EqualizerState::set_eq_band);

    EXPECT_TRUE(state_.delete_preset(u("Jazz")));
    EXPECT_FALSE(exists(u("Jazz.ini")));
    EXPECT_TRUE(QFileInfo::exists(data_.path() + QStringLiteral("xdg/Trash/files/Jazz.ini")));
    EXPECT_EQ(state_.entries(), QStringList{u("Преднастройки")});
    // The bands are left as they were.
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(state_.positions()[2], 4);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(EqualizerStateTest, DeleteOfAnUnlistedNameDoesNothing)
{
    state_.reapply();
    // On disk, but not in the list the user sees.
    write(u("Later.ini"), "[Equalizer]\r\n1=20\r\n");
    for (const char* name : {"Later", "Преднастройки", "Default", "", "../Later"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(state_.delete_preset(u(name)));
    }
    EXPECT_TRUE(exists(u("Later.ini")));
    EXPECT_TRUE(exists(u("Default.ini")));
}

TEST_F(EqualizerStateTest, WriteFailuresAreToldOncePerSpell)
{
    state_.reapply();
    {
        FullDiskAfter full(0);
        ASSERT_TRUE(full.active());
        state_.set_position(0, 20);
        state_.set_position(0, 21); // a drag goes on: no second box
        EXPECT_FALSE(state_.save_preset(u("Jazz")));
    }
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(u("Ondari|Не удалось сохранить файл!\r\n"))) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].endsWith(u("Default.ini")));
    EXPECT_FALSE(exists(u("Jazz.ini")));

    // Once writing works again, the next failure is told again.
    state_.set_position(0, 22);
    EXPECT_EQ(messages_.size(), 1);
    {
        FullDiskAfter full(0);
        state_.set_position(0, 23);
    }
    EXPECT_EQ(messages_.size(), 2);
}

// Reapplying at start or for a new station is nobody's request: in a folder that
// takes no writes it shows no box of its own, it goes to the once-per-run report.
TEST_F(EqualizerStateTest, AFailedWriteWhileReapplyingGoesToTheRunsReport)
{
    write(u("Default.ini"), "[Equalizer]\r\n1=99999\r\n2=-0\r\n");
    QStringList reported;
    SettingsFile::on_first_write_failure([&](const QString& path) { reported << path; });
    {
        FullDiskAfter full(0);
        ASSERT_TRUE(full.active());
        state_.reapply();
        state_.reapply();
    }
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(reported, QStringList{EqualizerState::working_file()});
    SettingsFile::on_first_write_failure(nullptr);
    // Read in range all the same, and written so once writes work again.
    state_.reapply();
    EXPECT_EQ(state_.positions()[0], EqualizerState::k_max_position);
    EXPECT_EQ(state_.positions()[1], 0);
    EXPECT_TRUE(read(u("Default.ini")).contains(QByteArray("1=") + QByteArray::number(EqualizerState::k_max_position)));
    EXPECT_TRUE(read(u("Default.ini")).contains("2=0\r\n"));
}
