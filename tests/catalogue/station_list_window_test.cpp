/*
 * Drives the station list window through clicks, keys, menu items and direct calls, then compares
 * what the table shows, what the player was asked to open, what the prompter showed and what ended
 * up on disk. The window reads the catalogue and the stored settings while it is being built, so
 * each test puts its files in place first. Window and tests also communicate through the values in
 * shared(), such as folder_open and lostbit. These outlive a window, so the loops that reuse the
 * fixture's folder reset them and set the paths again each round.
 */
#include "catalogue_ui_support.h"

#include "catalogue/station_editor.h"
#include "core/text_format.h"
#include "shell/settings_file.h"
#include "ui/image_button.h"
#include "ui/popup_menu.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QToolTip>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

// In a record <1> is the folder, <2> the station name and <4> its links, each written as
// <label&address>. The table's second cell keeps the part of each link before the ampersand,
// opening bracket included, joined with commas: this record gives "Radio X" and
// "<128Кбит,<64Кбит".
const char* const k_rock_x = "<1>Rock<2>Radio X<3>Pakvel StuDio<4><128Кбит&URL1><64Кбит&URL2><5>05:03:2024-09:07:02<6>";
// The links are deliberately not in order of bitrate: 1024, 64, 128. That lets the tests tell the
// file's order, which the table keeps, from the sorted order used when a link is chosen.
const char* const k_rock_y = "<1>Rock<2>Radio Y<3>a<4><1024Кбит&Y1024><64Кбит&Y64><128Кбит&Y128><5>t<6>";
const char* const k_jazz = "<1>Jazz<2>Smooth<3>a<4><32Кбит&J32><5>t<6>";
// No link at all between <4> and <5>. The station is still listed, with an empty second cell.
const char* const k_empty_links = "<1>Jazz<2>Silent<3>a<4><5>t<6>";

// A window gets a plain pointer to player_. Windows are locals of the test bodies, so they are
// gone before the fixture's members are destroyed.
class ListWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both folders and the Jazz stations are out of alphabetical order here, while the tests
        // expect Jazz before Rock and Silent before Smooth. A list that merely followed the file
        // would fail.
        data_.write(QStringLiteral("default.pls"), catalogue_bytes({k_rock_x, k_rock_y, k_jazz, k_empty_links}));
    }

    // Call this only after the catalogue and the settings are written: the constructor already
    // restores the stored height and the last station, and may open the player.
    std::unique_ptr<StationListWindow> make_window()
    {
        return std::make_unique<StationListWindow>(&player_);
    }

    // Activates the row the way the user would: with a double click on it.
    void double_click(StationListWindow& window, int row)
    {
        // Mouse events of a scrolling view arrive at its viewport, so the click goes there and not
        // to the table itself.
        QTest::mouseDClick(window.table()->viewport(), Qt::LeftButton, {}, row_centre(window, row));
    }

    // The raw bytes, so that comparisons also catch changed line ends or encoding.
    QByteArray file() const { return data_.read(QStringLiteral("default.pls")); }

    TempDataFolder data_;
    FakePrompter prompter_;
    FakePlayer player_;
};

} // namespace

TEST_F(ListWindowTest, CreatedHiddenWithTheRootShown)
{
    auto window = make_window();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(212, 471));
    EXPECT_EQ(window->table()->geometry(), QRect(22, 41, 170, 357));
    EXPECT_EQ(window->windowTitle(), u("Ondari 3 - Список станций"));
    EXPECT_EQ(shared().header_spi, window.get());
    // One step of 1/255 is about 0.0039, so a tolerance of 0.002 lets no neighbouring step pass.
    EXPECT_NEAR(window->windowOpacity(), 250 / 255.0, 0.002);
    EXPECT_EQ(table_rows(*window), (QStringList{u("Jazz|<Папка>"), u("Rock|<Папка>")}));
    EXPECT_EQ(window->path_label()->text(), u("\\\\..."));
    EXPECT_EQ(window->table()->selected_row(), -1);
    EXPECT_TRUE(player_.opens.empty());
    EXPECT_TRUE(prompter_.shown.empty());
}

// A folder that takes no writes still lists the shipped stations, from memory.
TEST_F(ListWindowTest, FirstStartInstallsTheShippedCatalogue)
{
    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "writable folder" : "folder that takes no writes");
        TempDataFolder data;
        std::unique_ptr<StationListWindow> window;
        {
            // The optional limits the fault to the building of the window. It ends with the inner
            // block, before the file is read back and the station is played.
            std::optional<FullDiskAfter> unwritable;
            if (!writable) {
                unwritable.emplace(0);
                ASSERT_TRUE(unwritable->active());
            }
            window = make_window();
        }
        // The file must hold something exactly when the folder could be written. The rows checked
        // below must be there in both rounds.
        EXPECT_EQ(data.read(QStringLiteral("default.pls")).isEmpty(), !writable);
        const QStringList rows = table_rows(*window);
        ASSERT_GE(rows.size(), 3);
        for (const QString& row : rows)
            EXPECT_TRUE(row.endsWith(u("|<Папка>"))) << row.toStdString();

        // Open the first folder and play its first station.
        player_.opens.clear();
        double_click(*window, 0);
        // Row 0 is the way back, so two rows mean at least one station, and the double click on
        // row 1 has something to hit.
        ASSERT_GE(window->rows()->rowCount(), 2);
        EXPECT_EQ(window->rows()->row_text(0), u("<...>|Назад"));
        double_click(*window, 1);
        ASSERT_EQ(player_.opens.size(), 1u);
        EXPECT_TRUE(player_.opens[0].link_url.startsWith(u("http"))) << player_.opens[0].link_url.toStdString();
        EXPECT_EQ(player_.opens[0].link_station, window->rows()->cell(1, 0));
    }
}

// Last_station holds folder|station|links|station, written at every open.
TEST_F(ListWindowTest, RestoresTheLastStation)
{
    // Each case is one stored text and the state it must lead to. The addresses often differ from
    // those in the catalogue, as U64 does from Y64, which shows that the restored station plays
    // the stored links and not the ones in the file. Row and station are independent too: with row
    // 9 nothing is selected, yet Radio Y still plays.
    const struct {
        const char* name;
        const char* stored;
        const char* folder;        // folder_open afterwards
        QStringList rows;          // what the table shows
        int current;               // -1: no row selected
        const char* played;        // link_url of the one open, nullptr: nothing opened
        const char* link_station;
        bool missing_links_message;
    } cases[] = {
        {"a name where a number is read: the back row", "Rock|Radio X|<128Кбит&URL1>|Radio X", "Rock",
         {u("<...>|Назад"), u("Radio X|<128Кбит,<64Кбит"), u("Radio Y|<1024Кбит,<64Кбит,<128Кбит")}, 0, "URL1",
         "Radio X", false},
        {"a row number", "Rock|2|<64Кбит&U64>|Radio Y", "Rock",
         {u("<...>|Назад"), u("Radio X|<128Кбит,<64Кбит"), u("Radio Y|<1024Кбит,<64Кбит,<128Кбит")}, 2, "U64",
         "Radio Y", false},
        {"a row past the end", "Rock|9|<64Кбит&U64>|Radio Y", "Rock",
         {u("<...>|Назад"), u("Radio X|<128Кбит,<64Кбит"), u("Radio Y|<1024Кбит,<64Кбит,<128Кбит")}, -1, "U64",
         "Radio Y", false},
        {"the name keeps further bars", "Jazz|0|<32Кбит&J>|A|B", "Jazz",
         {u("<...>|Назад"), u("Silent|"), u("Smooth|<32Кбит")}, 0, "J", "A|B", false},
        {"empty links are told and still opened", "Jazz|0||Silent", "Jazz",
         {u("<...>|Назад"), u("Silent|"), u("Smooth|<32Кбит")}, 0, "", "Silent", true},
        {"a folder that is gone shows the root", "Pop|0|<8&P>|Gone", "", {u("Jazz|<Папка>"), u("Rock|<Папка>")}, 0,
         "P", "Gone", false},
        // Fewer than three bars: only the folder is taken, nothing plays, the
        // table keeps the root it showed.
        {"two bars", "Rock|Radio X|<128Кбит&URL1>", "Rock", {u("Jazz|<Папка>"), u("Rock|<Папка>")}, -1, nullptr, "",
         false},
        {"one bar", "Rock|Radio X", "Rock", {u("Jazz|<Папка>"), u("Rock|<Папка>")}, -1, nullptr, "", false},
        {"no bar", "Rock", "", {u("Jazz|<Папка>"), u("Rock|<Папка>")}, -1, nullptr, "", false},
        {"nothing stored", "", "", {u("Jazz|<Папка>"), u("Rock|<Папка>")}, -1, nullptr, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values left by the previous window would hide a failure to set them. The reset also
        // clears the paths, and setting_link falls back to a bare setting.ini, so the three paths
        // must be set before anything is written to the settings.
        reset_shared();
        shared().begin_link = data_.path();
        shared().setting_link = data_.file(QStringLiteral("setting.ini"));
        shared().pls_link = data_.file(QStringLiteral("default.pls"));
        SettingsFile::write_text(keys::k_last_station, u(c.stored));
        player_.opens.clear();
        prompter_.shown.clear();

        auto window = make_window();
        EXPECT_EQ(shared().folder_open, u(c.folder));
        EXPECT_EQ(table_rows(*window), c.rows);
        EXPECT_EQ(window->table()->selected_row(), c.current);
        // With -1 there is no row to compare, and indexing c.rows with it would be out of range.
        // Otherwise select_station holds the row's cells joined by a bar, and select_station_name
        // holds the row's number, not a name.
        if (c.current >= 0) {
            EXPECT_EQ(shared().select_station, c.rows[c.current]);
            EXPECT_EQ(shared().select_station_name, Value(c.current));
        }
        EXPECT_EQ(shared().link_station, u(c.link_station));
        // An empty string is not nullptr: the case with empty links expects one open with an empty
        // address, besides the message.
        if (c.played) {
            ASSERT_EQ(player_.opens.size(), 1u);
            EXPECT_EQ(player_.opens[0].link_url, u(c.played));
            EXPECT_EQ(player_.opens[0].link_station, u(c.link_station));
        } else {
            EXPECT_TRUE(player_.opens.empty());
        }
        // Must stop the test on a mismatch, because shown[0] is read next.
        ASSERT_EQ(prompter_.shown.size(), c.missing_links_message ? 1u : 0u);
        if (c.missing_links_message) {
            EXPECT_EQ(prompter_.shown[0].caption, u("Ondari"));
            EXPECT_EQ(prompter_.shown[0].text, u("Отсутствует ссылка на радио О_о"));
        }
    }
}

// Double click, Enter and F2 all activate the selected row.
TEST_F(ListWindowTest, ActivationOpensFoldersGoesBackAndPlays)
{
    enum class How { double_click, enter, keypad_enter, f2 };
    for (const How how : {How::double_click, How::enter, How::keypad_enter, How::f2}) {
        SCOPED_TRACE(static_cast<int>(how));
        reset_shared();
        shared().begin_link = data_.path();
        shared().setting_link = data_.file(QStringLiteral("setting.ini"));
        shared().pls_link = data_.file(QStringLiteral("default.pls"));
        // The station the last round played would be played again at the start.
        SettingsFile::write_text(keys::k_last_station, QString());
        player_.opens.clear();
        auto window = make_window();
        auto activate = [&](int row) {
            if (how == How::double_click) {
                double_click(*window, row);
                return;
            }
            // Keys act on the selected row, so it is selected first. The double click above needs
            // no such help, as it selects by position.
            window->table()->select_row(row);
            // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter,
            // so both have to be tried.
            const Qt::Key key = how == How::f2 ? Qt::Key_F2 : how == How::enter ? Qt::Key_Return : Qt::Key_Enter;
            QTest::keyClick(window->table(), key, how == How::keypad_enter ? Qt::KeypadModifier : Qt::NoModifier);
        };

        activate(row_of(*window, u("Rock")));
        EXPECT_EQ(shared().folder_open, u("Rock"));
        EXPECT_EQ(window->path_label()->text(), u("\\Rock\\..."));
        ASSERT_EQ(window->rows()->row_text(0), u("<...>|Назад"));

        activate(row_of(*window, u("Radio Y")));
        EXPECT_EQ(shared().link_station, u("Radio Y"));
        EXPECT_EQ(shared().name_station, u("Radio Y"));
        // All the links of the station in the file's order, though only one of them is opened. The
        // reset left lostbit at its starting value, and the link taken is Y1024.
        EXPECT_EQ(shared().link_url_end, u("<1024Кбит&Y1024><64Кбит&Y64><128Кбит&Y128>"));
        ASSERT_EQ(player_.opens.size(), 1u);
        EXPECT_EQ(player_.opens[0].link_url, u("Y1024"));

        activate(0);
        EXPECT_EQ(shared().folder_open, QString());
        EXPECT_EQ(table_rows(*window), (QStringList{u("Jazz|<Папка>"), u("Rock|<Папка>")}));
        // Still the one open from before: going back must not play anything.
        EXPECT_EQ(player_.opens.size(), 1u);
    }
}

TEST_F(ListWindowTest, OnlyALeftDoubleClickOnARowActivates)
{
    auto window = make_window();
    QTest::mouseDClick(window->table()->viewport(), Qt::RightButton, {}, row_centre(*window, 1));
    EXPECT_EQ(shared().folder_open, QString());
    // Row 1 is the Rock folder. With it selected, a handler that fell back on the selection
    // instead of the row under the pointer would open it and be caught below.
    window->table()->select_row(1);
    // Below the last row.
    QTest::mouseDClick(window->table()->viewport(), Qt::LeftButton, {}, QPoint(20, 300));
    EXPECT_EQ(shared().folder_open, QString());
}

TEST_F(ListWindowTest, LinkChoiceFollowsLostbit)
{
    auto window = make_window();
    // Setting folder_open and refreshing shows the folder without any click. Other tests use the
    // same two steps to get there.
    shared().folder_open = u("Rock");
    window->refresh_rows();
    // lostbit counts from one in the list sorted from the highest bitrate down: 1024, 128, 64. So
    // 2 means 128 and the address Y128. In the file's order the second link would be Y64.
    shared().lostbit = 2;
    double_click(*window, row_of(*window, u("Radio Y")));
    EXPECT_EQ(shared().spisbit, u("1024Кбит\r\n128Кбит\r\n64Кбит\r\n"));
    EXPECT_EQ(shared().spisbitname, u("128Кбит"));
    ASSERT_EQ(player_.opens.size(), 1u);
    EXPECT_EQ(player_.opens.back().link_url, u("Y128"));

    // The control window changed the choice: the same station, another link.
    shared().lostbit = 7;
    // Seven is more than the three links there are, and the highest one, Y1024, is taken. The
    // station is opened anew without another activation.
    window->rechoose_link();
    ASSERT_EQ(player_.opens.size(), 2u);
    EXPECT_EQ(player_.opens.back().link_url, u("Y1024"));
    EXPECT_EQ(shared().spisbitname, u("1024Кбит"));
}

TEST_F(ListWindowTest, SelectionPublishesTheRowAndKeepsItOverARefresh)
{
    auto window = make_window();
    shared().folder_open = u("Rock");
    window->refresh_rows();
    // A single click only selects and publishes the row. Unlike the table cell, select_link_st
    // keeps the links whole, addresses included.
    QTest::mouseClick(window->table()->viewport(), Qt::LeftButton, {}, row_centre(*window, 1));
    EXPECT_EQ(shared().select_station, u("Radio X|<128Кбит,<64Кбит"));
    EXPECT_EQ(shared().select_station_name, Value(1));
    EXPECT_EQ(shared().select_link_st, u("<128Кбит&URL1><64Кбит&URL2>"));

    // The back row has no record: the links stay those of the last station.
    window->table()->select_row(0);
    EXPECT_EQ(shared().select_station, u("<...>|Назад"));
    EXPECT_EQ(shared().select_station_name, Value(0));
    EXPECT_EQ(shared().select_link_st, u("<128Кбит&URL1><64Кбит&URL2>"));

    // The root has two rows, so row 2 does not exist after the refresh. The table loses its
    // selection, but the shared values go on describing Radio Y.
    window->table()->select_row(2);
    shared().folder_open.clear();
    window->refresh_rows();
    EXPECT_EQ(window->table()->selected_row(), -1);
    EXPECT_EQ(shared().select_station, u("Radio Y|<1024Кбит,<64Кбит,<128Кбит"));
    EXPECT_EQ(shared().select_station_name, Value(2));
}

TEST_F(ListWindowTest, DeletingAsksOnlyThroughTheButton)
{
    // The question belongs to the button and not to the deletion itself, so the menu cases queue
    // no answers and expect none to be asked for.
    const struct {
        const char* name;
        bool through_menu;
        std::deque<bool> answers;
        const char* selected; // first cell of the selected row
        bool removed;
        size_t questions;
    } cases[] = {
        {"button, No keeps the station", false, {false}, "Radio X", false, 1},
        {"button, Yes removes it", false, {true}, "Radio X", true, 1},
        {"menu asks nothing", true, {}, "Radio X", true, 0},
        {"back row: nothing to remove", true, {}, "<...>", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have removed Radio X from the file, so every case starts from the
        // full catalogue again.
        data_.write(QStringLiteral("default.pls"), catalogue_bytes({k_rock_x, k_rock_y, k_jazz, k_empty_links}));
        reset_shared();
        shared().begin_link = data_.path();
        shared().setting_link = data_.file(QStringLiteral("setting.ini"));
        shared().pls_link = data_.file(QStringLiteral("default.pls"));
        prompter_.shown.clear();
        prompter_.answers = c.answers;

        auto window = make_window();
        shared().folder_open = u("Rock");
        window->refresh_rows();
        window->table()->select_row(row_of(*window, u(c.selected)));
        if (c.through_menu)
            window->context_menu()->choose(2);
        else
            window->delete_button()->click();

        ASSERT_EQ(prompter_.shown.size(), c.questions);
        if (c.questions) {
            EXPECT_TRUE(prompter_.shown[0].question);
            EXPECT_EQ(prompter_.shown[0].caption, u("Удаление станци"));
            EXPECT_EQ(prompter_.shown[0].text, u("Вы уверены что хотите\r\nудалить выбранную станцию?"));
        }
        // Compares whole files: the records that stay must keep their bytes and their order.
        const QByteArray expected = c.removed ? catalogue_bytes({k_rock_y, k_jazz, k_empty_links})
                                              : catalogue_bytes({k_rock_x, k_rock_y, k_jazz, k_empty_links});
        EXPECT_EQ(file(), expected);
        EXPECT_EQ(window->catalogue().size(), c.removed ? 3 : 4);
        EXPECT_EQ(row_of(*window, u("Radio X")) >= 0, !c.removed);
    }
}

TEST_F(ListWindowTest, DeletingTheLastStationOfAFolderShowsTheRoot)
{
    auto window = make_window();
    shared().folder_open = u("Rock");
    window->refresh_rows();
    for (const char* name : {"Radio X", "Radio Y"}) {
        // The row is looked up each time because removal shifts the rows: Radio Y is at 2 at first
        // and at 1 once Radio X is gone.
        window->table()->select_row(row_of(*window, u(name)));
        window->context_menu()->choose(2);
    }
    // A folder exists only through its records. When the last Rock record goes, the window leaves
    // the folder and the root no longer lists it.
    EXPECT_EQ(shared().folder_open, QString());
    EXPECT_EQ(table_rows(*window), QStringList{u("Jazz|<Папка>")});
    EXPECT_EQ(window->path_label()->text(), u("\\\\..."));
}

// The file stays as it was and the user is told; the list keeps the change until
// the program ends.
TEST_F(ListWindowTest, AFailedSaveIsTold)
{
    // Three ways for a save to fail: no new file can be made in the folder, the path leads through
    // something that is no folder, or the writing breaks off partway.
    enum class Fault { read_only_folder, folder_is_a_file, disk_full };
    for (const Fault fault : {Fault::read_only_folder, Fault::folder_is_a_file, Fault::disk_full}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TempDataFolder data;
        data.write(QStringLiteral("default.pls"), catalogue_bytes({k_rock_x, k_jazz}));
        // Declared inside the loop so that each fault starts with no messages shown, and exactly
        // one can be expected.
        FakePrompter prompter;
        auto window = make_window();
        // Read after the window is built and before the fault is set up, so it is the state a
        // failed save must leave behind.
        const QByteArray before = data.read(QStringLiteral("default.pls"));

        // Kept outside the branches because the old limit and handler are put back after the save.
        rlimit old_limit{};
        auto old_handler = SIG_DFL;
        if (fault == Fault::read_only_folder) {
            QFile::setPermissions(data.path(), QFile::ReadOwner | QFile::ExeOwner);
            QFile probe(data.file(QStringLiteral("probe")));
            if (probe.open(QIODevice::WriteOnly)) {
                // Permissions do not bind this user (root): nothing to learn here.
                probe.close();
                probe.remove();
                QFile::setPermissions(data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                continue;
            }
        } else if (fault == Fault::folder_is_a_file) {
            // A plain file stands where the path needs a folder, so opening plain/default.pls
            // fails whatever the permissions are, even for root.
            data.write(QStringLiteral("plain"), "x");
            shared().pls_link = data.file(QStringLiteral("plain/default.pls"));
        } else {
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
            // By default this signal ends the process when a write passes the limit. Ignored, the
            // write fails with an error the program can handle. It has to be ignored before the
            // limit is lowered.
            old_handler = signal(SIGXFSZ, SIG_IGN);
            rlimit small = old_limit;
            // The limit is the size of the present file, so a catalogue with one more record
            // cannot be written in full. Only the soft limit changes, which is why it can be
            // raised again afterwards.
            small.rlim_cur = static_cast<rlim_t>(before.size());
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }

        window->editor()->open_add();
        window->editor()->group_field()->setEditText(u("Rock"));
        window->editor()->name_field()->setText(u("A station with a long enough name"));
        window->editor()->add_link_button()->click();
        window->editor()->add_save_button()->click();

        // Lifted before the checks, since the limit holds for every file the process writes and
        // not just for the catalogue.
        if (fault == Fault::disk_full) {
            setrlimit(RLIMIT_FSIZE, &old_limit);
            signal(SIGXFSZ, old_handler);
        }
        // The folder needs its write permission back before the files in it can be removed.
        QFile::setPermissions(data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].caption, u("Ondari"));
        EXPECT_TRUE(prompter.shown[0].text.contains(shared().pls_link)) << prompter.shown[0].text.toStdString();
        EXPECT_EQ(data.read(QStringLiteral("default.pls")), before);
        // Two records from the file and the new one, which stays in memory although it was not
        // saved.
        EXPECT_EQ(window->catalogue().size(), 3);
        shared().folder_open = u("Rock");
        window->refresh_rows();
        EXPECT_GE(row_of(*window, u("A station with a long enough name")), 0);
    }
}

TEST_F(ListWindowTest, StoredHeight)
{
    // A usable height of 300 leaves 300 - 78 = 222 for the table. The default pair, 471 and 357,
    // does not follow that sum. A value of 29 is too small to use but stays in the file as it is,
    // while "300px" is read up to its digits and written back as 300.
    const struct {
        const char* stored; // nullptr: none
        int window;
        int table;
        const char* after; // the key afterwards
    } cases[] = {
        {nullptr, 471, 357, ""},
        {"29", 471, 357, "29"},
        {"300", 300, 222, "300"},
        {"300px", 300, 222, "300"},
        // Damaged values: the number in use goes back into the file.
        {"-0", 471, 357, "0"},
        {"abc", 471, 357, "0"},
        {"-5000", 471, 357, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        TempDataFolder data;
        if (c.stored)
            SettingsFile::write_text(keys::k_list_height, u(c.stored));
        auto window = make_window();
        EXPECT_EQ(window->height(), c.window);
        EXPECT_EQ(window->table_height(), c.table);
        EXPECT_EQ(window->table()->height(), c.table);
        // With no stored height the key reads back empty: building a window must not write the
        // default.
        EXPECT_EQ(SettingsFile::read_text(keys::k_list_height), u(c.after));
        // The grip and the panel stay at the bottom, above the table.
        EXPECT_EQ(window->grip()->geometry(), QRect(0, c.window - 41, 212, 2));
        EXPECT_EQ(window->add_button()->mapTo(window.get(), QPoint(0, 0)), QPoint(131, c.window - 28));
    }
}

TEST_F(ListWindowTest, AStoredHeightBeyondTheScreenIsCutToIt)
{
    const int room = QGuiApplication::primaryScreen()->availableGeometry().height();
    ASSERT_EQ(StationListWindow::tallest_screen_room(), room);
    // Twenty digits do not fit even a 64-bit integer, so this also covers the reading of the
    // number: it has to end up as the largest height, not wrap round or count as damaged.
    SettingsFile::write_text(keys::k_list_height, u("99999999999999999999"));
    auto window = make_window();
    EXPECT_EQ(window->height(), room);
    EXPECT_EQ(SettingsFile::read_text(keys::k_list_height), QString::number(room));
}

TEST_F(ListWindowTest, GripFollowsThePointerWhileHeld)
{
    auto window = make_window();
    // The heights below are counted from this top edge at 40.
    window->move(30, 40);
    QWidget* grip = window->grip();
    // The local position never changes, so the new height can come only from the global one. For a
    // move Qt expects no button as the cause, and the held ones in buttons.
    auto send = [&](QEvent::Type type, int global_y, Qt::MouseButtons buttons) {
        const QPointF local(5, 1);
        QMouseEvent event(type, local, local, QPointF(35, global_y),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(grip, &event);
    };

    send(QEvent::MouseMove, 300, Qt::NoButton); // not held: nothing
    EXPECT_EQ(window->height(), 471);
    send(QEvent::MouseButtonPress, window->y() + 430, Qt::LeftButton);
    send(QEvent::MouseMove, 339, Qt::LeftButton);
    // The height runs from the window's top to the pointer, both included: 339 - 40 + 1 = 300.
    // Where the grip was pressed does not enter into it.
    EXPECT_EQ(window->height(), 339 - 40 + 1);
    EXPECT_EQ(window->table()->height(), 300 - 78);
    // Stored during the drag already, before the button is released.
    EXPECT_EQ(SettingsFile::read_integer(keys::k_list_height), 300);
    send(QEvent::MouseMove, 500, Qt::LeftButton);
    EXPECT_EQ(window->height(), 461);
    EXPECT_EQ(SettingsFile::read_integer(keys::k_list_height), 461);
    // A few rows always stay.
    send(QEvent::MouseMove, 50, Qt::LeftButton);
    // The pointer at 50 would give 50 - 40 + 1 = 11, so the minimum applies.
    EXPECT_EQ(window->height(), StationListWindow::k_min_drag_height);
    send(QEvent::MouseButtonRelease, 50, Qt::NoButton);
    // After the release this move must do nothing. A grip still held would make the window 361
    // high.
    send(QEvent::MouseMove, 400, Qt::NoButton);
    EXPECT_EQ(window->height(), StationListWindow::k_min_drag_height);
}

TEST_F(ListWindowTest, InputsAndOutputs)
{
    auto window = make_window();
    QSignalSpy moved(window.get(), &StationListWindow::list_moved);
    QSignalSpy hide(window.get(), &StationListWindow::hide_clicked);
    QSignalSpy volume(window.get(), &StationListWindow::volume_level);
    QSignalSpy started(window.get(), &StationListWindow::playback_started);
    QSignalSpy stopped(window.get(), &StationListWindow::playback_stopped);
    QSignalSpy opened(window.get(), &StationListWindow::stream_opened);

    // Only the integer 0 hides the window. The cases below show that the text "0" and an empty
    // value both show it.
    window->show_list(Value(1));
    EXPECT_TRUE(window->isVisible());
    window->show_list(Value(0));
    EXPECT_FALSE(window->isVisible());
    window->show_list(Value(u("0"))); // the text "0" is not the integer 0
    EXPECT_TRUE(window->isVisible());
    window->close_list();
    EXPECT_FALSE(window->isVisible());
    window->show_list(Value());
    EXPECT_TRUE(window->isVisible());

    window->move(window->x() + 5, window->y() + 7);
    // At least one, because the number of move events for a single move depends on the platform.
    EXPECT_GE(moved.count(), 1);
    window->hide_button()->click();
    EXPECT_EQ(hide.count(), 1);

    window->set_volume_percent(35);
    window->stop_playback();
    window->set_eq_band(u("5|1000"));
    // The three calls above must reach the player once each, with their values unchanged.
    EXPECT_EQ(player_.volumes(), std::vector<int>{35});
    EXPECT_EQ(player_.stops(), 1);
    EXPECT_EQ(player_.bands(), std::vector<QString>{u("5|1000")});

    // The player's own notice of the stop above is not the one counted below.
    stopped.clear();
    // From here the direction is reversed: the player's signals come out of the window. A count of
    // exactly one also catches a signal connected twice.
    emit player_.volume_level(42);
    emit player_.playback_started();
    emit player_.playback_stopped();
    emit player_.stream_opened();
    ASSERT_EQ(volume.count(), 1);
    EXPECT_EQ(volume[0][0].toInt(), 42);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(opened.count(), 1);
}

// The last station is chosen while the window is built; a player that comes later
// still opens it.
TEST_F(ListWindowTest, APlayerThatComesLaterOpensTheRestoredStation)
{
    SettingsFile::write_text(keys::k_last_station, u("Rock|Radio X|<128Кбит&URL1>|Radio X"));
    // Built without a player, so the restored station has nowhere to go yet and must be
    // remembered.
    StationListWindow window;
    EXPECT_TRUE(player_.opens.empty());
    window.set_player(&player_);
    ASSERT_EQ(player_.opens.size(), 1u);
    EXPECT_EQ(player_.opens[0].link_url, u("URL1"));
    // Giving the same player again must not start the station a second time.
    window.set_player(&player_);
    EXPECT_EQ(player_.opens.size(), 1u);
}

TEST_F(ListWindowTest, ContextMenu)
{
    auto window = make_window();
    window->show();
    PopupMenu* menu = window->context_menu();
    EXPECT_EQ(menu->item_count(), 3);
    EXPECT_EQ(menu->item_action(1)->text(), u("Редактировать"));

    // A press alone, without a release, has to open the menu and move the selection.
    QTest::mousePress(window->table()->viewport(), Qt::RightButton, {}, row_centre(*window, 1));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(window->table()->selected_row(), 1); // the row under the pointer
    menu->hide();

    // Items act by position: 0 adds, 1 edits the selected row, 2 deletes. choose works with the
    // menu closed as well.
    menu->choose(0);
    EXPECT_TRUE(window->editor()->isVisible());
    EXPECT_FALSE(window->editor()->edit_mode());
    menu->choose(1);
    EXPECT_TRUE(window->editor()->edit_mode());
}

// A cell cut short by its column shows its whole text as a tip; one that fits does not.
TEST_F(ListWindowTest, TipsShowWhatTheColumnCuts)
{
    data_.write(QStringLiteral("default.pls"),
                catalogue_bytes({"<1>Rock<2>A station name far too long for its column<3>a<4><64&u><5>t<6>",
                                 "<1>Rock<2>Short<3>a<4><64&u><5>t<6>"}));
    auto window = make_window();
    window->show();
    shared().folder_open = u("Rock");
    window->refresh_rows();
    // Sends the help event itself instead of waiting for the pointer to rest, and returns an empty
    // string when no tip is up.
    auto tip_at = [&](int row) {
        const QPoint at = row_centre(*window, row);
        QHelpEvent event(QEvent::ToolTip, at, window->table()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(window->table()->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The one that fits first: a tip once shown lingers a moment after it is hidden.
    EXPECT_EQ(tip_at(row_of(*window, u("Short"))), QString());
    EXPECT_EQ(tip_at(row_of(*window, u("A station name far too long for its column"))),
              u("A station name far too long for its column"));
    // The tip belongs to the application and not to this window, so it would otherwise remain for
    // later tests.
    QToolTip::hideText();
}

TEST_F(ListWindowTest, HugeCellsAreCutForTheTableAndItsTips)
{
    // A record with a very long name and a great many links: the rows keep the
    // whole texts, the table shows and offers as a tip only their beginning.
    QByteArray links;
    // The links come to 888,890 bytes, and the name below is 1,048,576 characters long.
    for (int i = 0; i < 100000; ++i)
        links += "<" + QByteArray::number(i) + "&u>";
    const QByteArray name(1 << 20, 'N');
    data_.write(QStringLiteral("default.pls"), "<1>Rock<2>" + name + "<3>a<4>" + links + "<5>t<6>\r\n");
    auto window = make_window();
    window->show();
    shared().folder_open = u("Rock");
    window->refresh_rows();
    // Looking the row up by the full name succeeds only if the rows still hold it uncut.
    const int row = row_of(*window, QString::fromLatin1(name));
    ASSERT_GE(row, 0);
    for (int column : {0, 1}) {
        for (int role : {Qt::DisplayRole, Qt::ToolTipRole}) {
            const QString shown = window->rows()->index(row, column).data(role).toString();
            EXPECT_LE(shown.size(), k_max_shown_length + 3) << column << " " << role;
            // The text shown must be at least 100 characters long for first(100) to be valid, so
            // cutting much harder would fail here too.
            EXPECT_TRUE(window->rows()->cell(row, column).startsWith(shown.first(100)));
        }
    }
    QElapsedTimer clock;
    clock.start();
    // grab paints the viewport at once, without waiting for the event loop, so the clock covers
    // five complete paints, under 200 ms each on average.
    for (int repaint = 0; repaint < 5; ++repaint)
        window->table()->viewport()->grab();
    // Each repaint took about a second with the whole texts in the cells.
    EXPECT_LT(clock.elapsed(), 1000);
}
