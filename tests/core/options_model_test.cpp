/*
 * Runs OptionsModel over temporary data folders and checks both places its values end up: the
 * settings file and shared(). The loading tests keep one order: make the folder, store text if the
 * case needs it, then create the model and call load_settings(). The opacity test skips loading
 * and drives the setters directly.
 */
#include "shell/options_model.h"
#include "shell/settings_file.h"
#include "test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Reads past the model, so a test sees what reached the file and not what the model remembers.
QString stored(const SettingKey& key)
{
    return SettingsFile::read_text(key);
}

} // namespace

TEST(OptionsModel, FirstStartWritesEveryOptionWithItsDefault)
{
    // Nothing is stored beforehand, so each value found below was written by load_settings()
    // itself.
    TempDataFolder data;
    OptionsModel options;
    options.load_settings();

    const struct {
        SettingKey key;
        QString expected;
    } cases[] = {
        {keys::k_logo_show, QStringLiteral("1")},     {keys::k_list_sticking, QStringLiteral("1")},
        {keys::k_check_updates, QStringLiteral("1")}, {keys::k_opacity, QStringLiteral("250")},
        {keys::k_sample_rate, QStringLiteral("1")},   {keys::k_rec_folder, data.path() + QStringLiteral("records/")},
        {keys::k_split_tracks, QStringLiteral("1")},  {keys::k_open_folder_rec, QStringLiteral("1")},
        {keys::k_record_from_start, QStringLiteral("1")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stored(c.key), c.expected) << c.key.key;

    // The same defaults have to be published too. The sample rate differs between the two: the
    // file holds 1, shared() the text "44100".
    const SharedValues& s = shared();
    EXPECT_EQ(s.logo_true, 1);
    EXPECT_EQ(s.pril_spis, 1);
    EXPECT_EQ(s.obnovlenie, 1);
    EXPECT_EQ(s.prozrachnost, 250);
    EXPECT_EQ(s.frez, QStringLiteral("44100"));
    EXPECT_EQ(s.folder_rec, data.path() + QStringLiteral("records/"));
    EXPECT_EQ(s.delit_trek, 1);
    EXPECT_EQ(s.open_folder, 1);
    EXPECT_EQ(s.zapis_s_nachala, 1);
}

TEST(OptionsModel, NormalisesStoredValues)
{
    // Loading writes the corrected value back. Switches are read as real numbers and rounded, so
    // "0.4" becomes 0 and "0.6" becomes 1. Opacity is held within 50 to 255: "3" is stored as 50
    // and "300" as 255. An unknown sample rate such as 7 returns to the default 1 instead of the
    // nearest choice.
    const struct {
        const char* name;
        SettingKey key;
        const char* stored;
        const char* written_back;
    } cases[] = {
        {"damaged switch reads as off", keys::k_logo_show, "abc", "0"},
        {"switch read as a real number", keys::k_check_updates, "0.4", "0"},
        {"switch rounded up", keys::k_split_tracks, "0.6", "1"},
        {"sample rate 22000", keys::k_sample_rate, "0", "0"},
        {"sample rate out of range falls back", keys::k_sample_rate, "7", "1"},
        {"folder used unchanged", keys::k_rec_folder, "/music/rec", "/music/rec"},
        {"opacity kept as stored", keys::k_opacity, "120", "120"},
        {"opacity too low is raised", keys::k_opacity, "3", "50"},
        {"opacity that is no number", keys::k_opacity, "abc", "50"},
        {"opacity too high is lowered", keys::k_opacity, "300", "255"},
        {"opacity stored as the number in use", keys::k_opacity, "0120abc", "120"},
        {"opacity far too high", keys::k_opacity, "99999999999999999999", "255"},
        {"opacity minus zero", keys::k_opacity, "-0", "50"},
        {"opacity negative", keys::k_opacity, "-2147483648", "50"},
        {"sample rate minus zero", keys::k_sample_rate, "-0", "0"},
        {"sample rate far too high", keys::k_sample_rate, "99999999999999999999", "1"},
        {"switch minus zero", keys::k_logo_show, "-0", "0"},
        {"switch far too high", keys::k_open_folder_rec, "1e400", "1"},
        {"recording from the song's start turned off", keys::k_record_from_start, "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so no value from an earlier row is loaded.
        TempDataFolder data;
        SettingsFile::write_text(c.key, QString::fromUtf8(c.stored));
        OptionsModel options;
        options.load_settings();
        EXPECT_EQ(stored(c.key), QString::fromUtf8(c.written_back));
    }
}

TEST(OptionsModel, SampleRateZeroPublishes22000)
{
    TempDataFolder data;
    SettingsFile::write_text(keys::k_sample_rate, QStringLiteral("0"));
    OptionsModel options;
    options.load_settings();
    EXPECT_EQ(shared().frez, QStringLiteral("22000"));
}

TEST(OptionsModel, OpacityStepsAndBarStayInRange)
{
    TempDataFolder data;
    OptionsModel options;
    QSignalSpy spy(&options, &OptionsModel::opacity_changed);

    // Starting one short of each limit shows that a step is cut off there: 254 goes to 255, and 51
    // goes to 50.
    options.set_opacity(254);
    options.opacity_more();
    EXPECT_EQ(options.opacity(), 255);
    options.opacity_more();
    EXPECT_EQ(options.opacity(), 255);
    options.set_opacity(51);
    options.opacity_less();
    EXPECT_EQ(options.opacity(), 50);
    options.opacity_less();
    EXPECT_EQ(options.opacity(), 50);
    EXPECT_EQ(spy.count(), 6); // every set is announced, the same value again included

    // With a width of 100, positions 18 to 97 count and those just outside are ignored. Position
    // 50 gives 132.
    const struct {
        int x;
        int expected; // -1: ignored, the value stays
    } bar[] = {{18, 51}, {17, -1}, {97, 252}, {98, -1}, {0, -1}, {50, 132}};
    for (const auto& c : bar) {
        // Back to a value no row expects, so an ignored position shows as an unchanged 100.
        options.set_opacity(100);
        options.opacity_from_bar(c.x, 100);
        EXPECT_EQ(options.opacity(), c.expected < 0 ? 100 : c.expected) << "x=" << c.x;
    }
    // The last row set 132, and it is in the file without any separate call to save.
    EXPECT_EQ(stored(keys::k_opacity), QStringLiteral("132"));
}
