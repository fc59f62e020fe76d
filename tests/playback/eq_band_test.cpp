/*
 * Follows an equalizer setting from its text form, gain then "|" then centre frequency, to a
 * peaking filter on the open stream. The first test calls the parser alone. The others send the
 * same text through a PlayerController and read the result from the fake engine's filter table and
 * call log. A filter belongs to one stream handle, so the later tests open a second stream and
 * check which handle the remaining filter carries.
 */
#include "equalizer/eq_band.h"
#include "fake_audio_engine.h"
#include "playback/player_controller.h"
#include "playback_support.h"
#include "test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(SetEqBandText, IsParsedExactly)
{
    // The band is the centre's place in the row 125, 1000, 3000, 5000 and so on up to 15000,
    // counted from 0: "15|15000" gives band 8 with gain 15.
    const struct {
        const char* text;
        int band; // -1: nothing happens
        int gain;
    } cases[] = {
        {"-15|125", 0, -15}, {"15|15000", 8, 15}, {"-4|1000", 1, -4}, {"0|3000", 2, 0}, {"+7|5000", 3, 7},
        {"7|7000", 4, 7}, {"9|9000", 5, 9}, {"11|11000", 6, 11}, {"13|13000", 7, 13},
        {"3|1000 ", -1, 0},  // a trailing blank is not trimmed
        {"3|01000", -1, 0},  // compared as text
        {"3|1000|x", -1, 0}, // the centre is everything after the first "|"
        {"3 1000", -1, 0},   // no "|"
        {"|125", 0, 0},      // no digits read as 0
        {"x5|125", 0, 0},
        {"5dB|125", 0, 5},
        {"--3|125", 0, 0},
        {" 3|125", 0, 0}, // the sign may only be the very first character; a blank stops the digits
    };
    for (const auto& c : cases) {
        const auto setting = parse_eq_band_text(QString::fromUtf8(c.text));
        // A rejected row has no setting to read, so the loop goes on before the optional is
        // dereferenced; the row's gain is not looked at.
        if (c.band < 0) {
            EXPECT_FALSE(setting.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(setting.has_value()) << c.text;
        EXPECT_EQ(setting->band, c.band) << c.text;
        EXPECT_EQ(setting->gain, c.gain) << c.text;
    }
}

namespace {

// The engine is shared with the controller so that a test can read what the controller asked of
// it. Members are built in the order they stand, so the folder and the engine are there before the
// controller and outlast it.
struct BandFixture : ::testing::Test {
    TempDataFolder folder;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>();
    PlayerController controller{engine, std::make_unique<FakePlaylistFetcher>()};

    void open_stream()
    {
        // The spy is new on each call, so a count of 1 means this open and not an earlier one. The
        // open runs on the connection worker, hence the wait.
        QSignalSpy opened(&controller, &PlayerController::stream_opened);
        shared().link_url = QStringLiteral("http://s/live");
        controller.open_station();
        ASSERT_TRUE(wait_until([&] { return opened.count() == 1; }));
    }
};

} // namespace

TEST_F(BandFixture, WithoutAStreamNothingIsCreated)
{
    controller.set_eq_band(QStringLiteral("5|1000"));
    EXPECT_TRUE(engine->filters().empty());
}

TEST_F(BandFixture, OneFilterPerBandAndStreamCarriesTheLatestGain)
{
    open_stream();
    controller.set_eq_band(QStringLiteral("5|1000"));
    controller.set_eq_band(QStringLiteral("-3|1000"));
    controller.set_eq_band(QStringLiteral("15|15000"));
    const auto filters = engine->filters();
    // Three settings touch two centres, so two filters are expected: the second text for 1000
    // changes the first filter's gain from 5 to -3. The fake numbers filters upwards, so begin()
    // is the one created first.
    ASSERT_EQ(filters.size(), 2u);
    const auto& first = filters.begin()->second;
    EXPECT_EQ(first.centre, 1000.0f);
    EXPECT_EQ(first.bandwidth, 5.0f);
    EXPECT_EQ(first.gain, -3.0f);
    EXPECT_EQ(std::prev(filters.end())->second.centre, 15000.0f);
}

TEST_F(BandFixture, AnOutOfRangeGainLeavesTheBandAsItWas)
{
    open_stream();
    controller.set_eq_band(QStringLiteral("4|125"));
    // The fake refuses a gain outside -15 to 15 and keeps the stored values, so the 4 must still
    // be there.
    controller.set_eq_band(QStringLiteral("40|125"));
    ASSERT_EQ(engine->filters().size(), 1u);
    EXPECT_EQ(engine->filters().begin()->second.gain, 4.0f);
}

TEST_F(BandFixture, FiltersGoWithTheirStreamAndANewStreamGetsNewOnes)
{
    open_stream();
    controller.set_eq_band(QStringLiteral("6|3000"));
    // Taken before the second open, which replaces the engine's handle; the log line below names
    // the old one.
    const auto first_stream = engine->stream_handle();
    open_stream(); // frees the first stream: its filters are gone
    EXPECT_TRUE(engine->calls().contains(QStringLiteral("remove_filter %1 1").arg(first_stream)));
    EXPECT_TRUE(engine->filters().empty());
    controller.set_eq_band(QStringLiteral("6|3000"));
    const auto filters = engine->filters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters.begin()->second.stream, engine->stream_handle());
}

// The engine may tell of the old stream's end only after the band is on the new
// one: only the old stream's own filter went with it.
TEST_F(BandFixture, ALateWordOfTheOldStreamsEndLeavesTheBandOnTheNewOne)
{
    open_stream();
    controller.set_eq_band(QStringLiteral("6|3000"));
    const auto old_stream = engine->stream_handle();
    open_stream();
    controller.set_eq_band(QStringLiteral("6|3000"));
    const auto new_stream = engine->stream_handle();
    ASSERT_NE(old_stream, new_stream);
    // Empties the log so that the last check sees only what follows the late signal.
    engine->clear_calls();
    emit engine->stream_freed(old_stream);
    ASSERT_EQ(engine->filters().size(), 1u);
    EXPECT_EQ(engine->filters().begin()->second.stream, new_stream);
    // The band goes on with the filter it has: nothing removed, nothing added.
    controller.set_eq_band(QStringLiteral("-2|3000"));
    ASSERT_EQ(engine->filters().size(), 1u);
    EXPECT_EQ(engine->filters().begin()->second.gain, -2.0f);
    // The first filter keeps the add_filter, set_filter and remove_filter calls, the second drops
    // set_filter, which is expected here for the new gain.
    EXPECT_EQ(engine->calls().filter(QStringLiteral("_filter ")).filter(QRegularExpression(QStringLiteral("^(add|remove)"))),
              QStringList{});
}

TEST_F(BandFixture, BandsSentOnStreamOpenedAreOnTheStreamBeforeItPlays)
{
    // The band is set from within the signal's handler, which is the last moment before the
    // controller starts playback.
    QObject::connect(&controller, &PlayerController::stream_opened, &controller,
                     [this] { controller.set_eq_band(QStringLiteral("12|1000")); });
    open_stream();
    const QStringList calls = engine->calls();
    qsizetype set_at = -1;
    for (qsizetype i = 0; i < calls.size() && set_at < 0; ++i)
        if (calls[i].startsWith(QStringLiteral("set_filter")))
            set_at = i;
    // Without this check a missing set_filter, left at -1, would pass as earlier than any play. A
    // missing play gives -1 as well, and then the comparison below fails.
    ASSERT_GE(set_at, 0);
    EXPECT_LT(set_at, calls.indexOf(QStringLiteral("play")));
}
