#include "catalogue/station_catalogue.h"
#include "shell/settings_file.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>

namespace {

const QString k_file = QStringLiteral("setting.ini");

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Each case starts from a file's bytes, makes one write (or none) and checks what a
// read returns and what the file holds afterwards.
TEST(SettingsFile, BehavesLikeTheProfileFunctions)
{
    const struct {
        const char* name;
        const char* before;              // nullptr: no file
        const char* section;
        const char* key;
        const char* write;               // nullptr: read only
        const char* expected_read;
        const char* expected_file;       // nullptr: do not check
    } cases[] = {
        {"missing file reads empty", nullptr, "setting", "frez", nullptr, "", nullptr},
        {"first write creates the file", nullptr, "setting", "frez", "1", "1", "[setting]\r\nfrez=1\r\n"},
        {"section and key ignore case", "[Setting]\r\nFREZ=0\r\n", "setting", "frez", nullptr, "0", nullptr},
        {"value replaced in place", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nx=3\r\n", "a", "x", "9", "9",
         "[a]\r\nx=9\r\ny=2\r\n[b]\r\nx=3\r\n"},
        {"missing key goes to the end of its section", "[a]\r\nx=1\r\n\r\n[b]\r\nz=3\r\n", "a", "y", "2", "2",
         "[a]\r\nx=1\r\ny=2\r\n\r\n[b]\r\nz=3\r\n"},
        {"missing section goes to the end", "[a]\r\nx=1\r\n", "b", "y", "2", "2", "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
        {"first of two sections wins", "[a]\r\nx=1\r\n[A]\r\nx=2\r\n", "a", "x", nullptr, "1", nullptr},
        {"spaces around key and value are dropped", "[a]\r\n  x  =  v w  \r\n", "a", "x", nullptr, "v w", nullptr},
        {"quotes around a value are dropped", "[a]\r\nx=\"q\"\r\n", "a", "x", nullptr, "q", nullptr},
        {"LF-only files are read", "[a]\nx=1\ny=2\n", "a", "y", nullptr, "2", nullptr},
        {"a last line without a line break is a line", "[a]\r\nx=1\r\n\n[b]\r\ny=2", "b", "z", "3", "3",
         "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\nz=3\r\n"},
        {"key in another section does not match", "[a]\r\nx=1\r\n", "b", "x", nullptr, "", nullptr},
        {"a line break cannot add a key", "[a]\r\nx=1\r\n", "a", "x", "v\r\n[evil]\r\nk=1", "v",
         "[a]\r\nx=v\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataFolder data;
        if (c.before)
            data.write(k_file, c.before);
        const QString section = text(c.section);
        const QString key = text(c.key);
        if (c.write)
            SettingsFile::write_text(k_file, section, key, text(c.write));
        EXPECT_EQ(SettingsFile::read_text(k_file, section, key), text(c.expected_read));
        if (c.expected_file) {
            EXPECT_EQ(data.read(k_file), QByteArray(c.expected_file));
        }
    }
}

TEST(SettingsFile, CutsLongValuesAt2047Characters)
{
    TempDataFolder data;
    const QString long_value(3000, u'x');
    SettingsFile::write_text(k_file, QStringLiteral("a"), QStringLiteral("k"), long_value);
    EXPECT_EQ(SettingsFile::read_text(k_file, QStringLiteral("a"), QStringLiteral("k")).size(), 2047);
}

TEST(SettingsFile, StoresCyrillicKeysInWindows1251)
{
    TempDataFolder data;
    SettingsFile::write_integer(keys::k_list_height, 300);
    EXPECT_EQ(data.read(k_file), QByteArray("[play_list]\r\n") + cp1251("Высота=300") + "\r\n");

    // A file written on the original platform, the key in other case.
    data.write(k_file, QByteArray("[Play_List]\r\n") + cp1251("ВЫСОТА=250") + "\r\n");
    EXPECT_EQ(SettingsFile::read_integer(keys::k_list_height), 250);
}

TEST(SettingsFile, BareNamesMeanTheDataFolder)
{
    TempDataFolder data;
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath());
    SettingsFile::write_text(QStringLiteral("other.ini"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    QDir::setCurrent(old_cwd);
    EXPECT_TRUE(QFileInfo::exists(data.file(QStringLiteral("other.ini"))));
    EXPECT_EQ(SettingsFile::resolve_file_name(QStringLiteral("/x/y.ini")), QStringLiteral("/x/y.ini"));
}

// A write that cannot finish (here: the file-size limit stands in for a full disk)
// leaves the previous file whole, and no stray file beside it.
TEST(SettingsFile, FailedWriteKeepsThePreviousFile)
{
    TempDataFolder data;
    const QByteArray before = "[setting]\r\nfrez=1\r\nlogo_show=1\r\n";
    data.write(k_file, before);

    {
        FullDiskAfter full(4096);
        ASSERT_TRUE(full.active());
        SettingsFile::write_text(k_file, QStringLiteral("setting"), QStringLiteral("rec_folder"), QString(8000, u'x'));
    }

    EXPECT_EQ(data.read(k_file), before);
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files), QStringList{k_file});
}

// A link in the place of one of our files may lead anywhere (another program's
// file, one outside the data folder): a write puts a file of our own in the link's
// place and leaves the file it led to as it was.
TEST(SettingsFile, ALinkInAFilesPlaceIsReplacedNotWrittenThrough)
{
    TempDataFolder data;
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("elsewhere"));
    // LF line ends and no section of ours: a write through the link would show.
    const QByteArray precious = "not ours\nat all\n";
    const struct {
        const char* file;
        std::function<bool(const QString&)> write;
        const char* written;
    } writers[] = {
        {"setting.ini",
         [](const QString& path) {
             return SettingsFile::write_text(path, QStringLiteral("setting"), QStringLiteral("logo_show"),
                                             QStringLiteral("0"));
         },
         "logo_show=0"},
        {"default.pls",
         [](const QString& path) {
             StationCatalogue list;
             list.load_bytes("<1>Rock<2>A<3><4><128&http://a/><5><6>\r\n");
             return list.save_to(path);
         },
         "<1>Rock<2>A"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.file);
        const QString path = data.file(QString::fromLatin1(w.file));
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(precious) == precious.size());
        out.close();
        ASSERT_TRUE(QFile::link(target, path));
        EXPECT_TRUE(w.write(path));
        QFile in(target);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), precious);
        const QFileInfo ours(path);
        EXPECT_TRUE(ours.isFile() && !ours.isSymLink());
        EXPECT_TRUE(data.read(QString::fromLatin1(w.file)).contains(w.written));
        // Nothing of the write is left beside it.
        EXPECT_EQ(QDir(data.path()).entryList(QDir::Files | QDir::Hidden).filter(QString::fromLatin1(w.file)),
                  QStringList{QString::fromLatin1(w.file)});
    }
}

// Another program may change the file between two uses: in place (same size, even
// the same length of value), by replacing it, or by deleting it.
TEST(SettingsFile, SeesEveryChangeMadeByAnotherProgram)
{
    TempDataFolder data;
    SettingsFile::write_text(k_file, u"a"_qs, u"k"_qs, u"1"_qs);
    EXPECT_EQ(SettingsFile::read_text(k_file, u"a"_qs, u"k"_qs), u"1"_qs);
    const struct {
        const char* how;
        std::function<void()> change;
        const char* read;
    } cases[] = {
        {"in place, same size", [&] {
             QFile f(data.file(k_file));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("[a]\r\nk=2\r\n");
         }, "2"},
        {"replaced", [&] {
             QFile::remove(data.file(k_file));
             data.write(k_file, "[a]\r\nk=3\r\n");
         }, "3"},
        {"deleted", [&] { QFile::remove(data.file(k_file)); }, ""},
    };
    for (const auto& c : cases) {
        // Nobody edits a file within the file system's time resolution of a read.
        QTest::qWait(20);
        c.change();
        EXPECT_EQ(SettingsFile::read_text(k_file, u"a"_qs, u"k"_qs), QString::fromUtf8(c.read)) << c.how;
    }
    // A write that changes nothing leaves the file as it is.
    SettingsFile::write_text(k_file, u"a"_qs, u"k"_qs, u"4"_qs);
    const QDateTime written = QFileInfo(data.file(k_file)).lastModified();
    QTest::qWait(20);
    SettingsFile::write_text(k_file, u"a"_qs, u"k"_qs, u"4"_qs);
    EXPECT_EQ(QFileInfo(data.file(k_file)).lastModified(), written);
}

// A folder that takes no writes fails every one of them: the first failure of a run
// is reported, with the file's path, and the rest of the run stays quiet.
TEST(SettingsFile, WriteFailuresAreReportedOncePerRun)
{
    TempDataFolder data;
    QStringList reported;
    SettingsFile::on_first_write_failure([&](const QString& path) { reported << path; });
    SettingsFile::write_text(keys::k_logo_show, QStringLiteral("1"));
    EXPECT_TRUE(reported.isEmpty());
    {
        FullDiskAfter full(0);
        ASSERT_TRUE(full.active());
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
        SettingsFile::write_integer(keys::k_list_height, 300);
        SettingsFile::report_write_failure(data.file(QStringLiteral("other.ini")));
        // A value the file already holds needs no write, and so cannot fail.
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("1"));
    }
    EXPECT_EQ(reported, QStringList{shared().setting_link});

    // A new run (a new handler) reports again.
    SettingsFile::on_first_write_failure([&](const QString& path) { reported << path; });
    {
        FullDiskAfter full(0);
        SettingsFile::write_text(keys::k_logo_show, QStringLiteral("0"));
    }
    EXPECT_EQ(reported.size(), 2);
    SettingsFile::on_first_write_failure(nullptr);
}
