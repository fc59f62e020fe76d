/*
 * Drives the station editor through its real fields and buttons, inside a real list window that
 * works on a catalogue file in a temporary folder. A test opens a folder, selects a station if it
 * is to be edited, opens the editor in add or edit mode, fills the fields and clicks save. The
 * results are then read from four sides: the prompter for messages, the signals, the file on disk
 * and the rows of the list. Folder and file paths travel through the shared state, which the
 * window reads, so they must be set before a window is built or refreshed.
 */
#include "catalogue_ui_support.h"

#include "catalogue/station_catalogue.h"
#include "catalogue/station_editor.h"
#include "ui/image_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Two stations in Rock and one in Jazz, so that a folder can be emptied by moving one station.
// Field 5 holds a bare t, which no saved record would get from the clock, so a record written anew
// can be told from an untouched one.
const char* const k_rock_x = "<1>Rock<2>Radio X<3>someone<4><128Кбит&URL1><64Кбит&URL2><5>t<6>";
const char* const k_rock_y = "<1>Rock<2>Radio Y<3>a<4><32Кбит&Y><5>t<6>";
const char* const k_jazz = "<1>Jazz<2>Smooth<3>a<4><32Кбит&J32><5>t<6>";

// Members are destroyed in reverse order, so the window goes before the player it points to and
// before the folder with its file. Keep window_ below both.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The catalogue has to be on disk before the window is built, because the constructor
        // already loads it and fills the table.
        data_.write(QStringLiteral("default.pls"), catalogue_bytes({k_rock_x, k_rock_y, k_jazz}));
        window_ = std::make_unique<StationListWindow>(&player_);
        editor_ = window_->editor();
    }

    void open_folder(const char* folder)
    {
        // Writing the shared folder name alone does not change the table; refresh_rows() takes it
        // up.
        shared().folder_open = u(folder);
        window_->refresh_rows();
    }

    void select(const char* station)
    {
        // Works only for a station in the folder now open, since the rows of other folders are not
        // in the table.
        window_->table()->select_row(row_of(*window_, u(station)));
    }

    void add_link(const char* bitrate, const char* link)
    {
        // The bitrate goes in as typed text, so labels outside the ten preset ones can be used
        // too. When the record cannot hold the label or the link, the click adds nothing and a
        // message is shown instead.
        editor_->bitrate_field()->setEditText(u(bitrate));
        editor_->link_field()->setText(u(link));
        editor_->add_link_button()->click();
    }

    QStringList list_box() const
    {
        QStringList entries;
        for (int i = 0; i < editor_->links_list()->count(); ++i)
            entries.append(editor_->links_list()->item(i)->text());
        return entries;
    }

    // Reads the file again at each call and not the catalogue in memory, so a change that was
    // never saved does not pass unnoticed.
    QStringList records_on_disk() const { return split_catalogue_lines(data_.read(QStringLiteral("default.pls"))); }

    TempDataFolder data_;
    FakePrompter prompter_;
    FakePlayer player_;
    std::unique_ptr<StationListWindow> window_;
    // Owned by the window: it dangles once window_ is reset.
    StationEditor* editor_ = nullptr;
};

} // namespace

TEST_F(EditorTest, Look)
{
    EXPECT_EQ(editor_->size(), QSize(380, 169));
    EXPECT_EQ(editor_->windowTitle(), u("Добавить"));
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_FALSE(editor_->mask().contains(QPoint(0, 0))); // white corners are cut away
    EXPECT_TRUE(editor_->mask().contains(QPoint(190, 90)));
    // This is the text before the editor is first opened; opening it for a new station puts
    // another name here.
    EXPECT_EQ(editor_->name_field()->text(), u("Станция"));
    EXPECT_EQ(editor_->bitrate_field()->count(), 10);
    EXPECT_EQ(editor_->bitrate_field()->itemText(5), u("128Кбит"));
    EXPECT_EQ(editor_->add_link_button()->text(), u("\\/"));
    EXPECT_EQ(editor_->add_link_button()->toolTip(), u("Добавить битрейт"));
    EXPECT_EQ(editor_->remove_link_button()->toolTip(), u("Удалить из списка битрейтов"));
    EXPECT_EQ(editor_->close_button()->toolTip(), u("Закрыть окно"));
}

TEST_F(EditorTest, OpenAddResetsTheFields)
{
    // The second row shows that the folder name is matched without regard to case and the group
    // takes the spelling of the catalogue: rock gives Rock. At the root there is no folder to take
    // a group from.
    const struct {
        const char* folder;
        const char* group; // shown in the group field
    } cases[] = {{"Rock", "Rock"}, {"rock", "Rock"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Leaves an entry in the list and text in both link fields, so that opening has something
        // to clear in every round.
        add_link("1", "left over");
        shared().folder_open = u(c.folder); // as the list shows it
        editor_->open_add();
        EXPECT_TRUE(editor_->isVisible());
        EXPECT_FALSE(editor_->edit_mode());
        // Two save buttons exist, one for each mode, and save_button() gives the one that is in
        // front. Later children are painted over earlier ones, so the order of the children shows
        // which that is.
        EXPECT_EQ(editor_->save_button(), editor_->add_save_button());
        // The button in front is the one created or raised last.
        EXPECT_GT(editor_->children().indexOf(editor_->add_save_button()),
                  editor_->children().indexOf(editor_->edit_save_button()));
        EXPECT_EQ(editor_->group_field()->currentText(), u(c.group));
        // Three records but two groups: Rock is offered once though two stations are in it.
        EXPECT_EQ(editor_->group_field()->count(), 2); // Rock, Jazz
        EXPECT_EQ(editor_->name_field()->text(), u("Новая станция"));
        EXPECT_EQ(editor_->bitrate_field()->currentText(), u("128Кбит"));
        EXPECT_EQ(editor_->link_field()->text(), u("http://"));
        EXPECT_TRUE(list_box().isEmpty());
    }
}

TEST_F(EditorTest, AddingAStation)
{
    open_folder("Rock");
    editor_->open_add();
    editor_->name_field()->setText(u("Radio Z"));
    add_link("64Кбит", "URL1");
    EXPECT_EQ(list_box(), QStringList{u("<64Кбит&URL1>")});
    add_link("128Кбит", "URL2");
    add_link("8Кбит", "gone");
    // The click without a selection must leave all three entries; with row 2 selected the same
    // click removes the third and keeps the order of the others.
    editor_->links_list()->clearSelection();
    editor_->remove_link_button()->click(); // nothing selected: nothing removed
    EXPECT_EQ(list_box().size(), 3);
    editor_->links_list()->setCurrentRow(2);
    editor_->remove_link_button()->click();
    EXPECT_EQ(list_box(), (QStringList{u("<64Кбит&URL1>"), u("<128Кбит&URL2>")}));

    // The spy has to be in place before the click, as the signal is emitted while the click is
    // handled.
    QSignalSpy ready(editor_, &StationEditor::record_ready);
    editor_->add_save_button()->click();
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_TRUE(prompter_.shown.empty());
    ASSERT_EQ(ready.count(), 1);

    const QStringList records = records_on_disk();
    ASSERT_EQ(records.size(), 4);
    // Compared only as far as marker 5, because the time after it comes from the clock. Field 3 is
    // not typed by the user but filled in with a fixed text. The new record stands after the three
    // old ones, at index 3.
    EXPECT_TRUE(records[3].startsWith(u("<1>Rock<2>Radio Z<3>Pakvel StuDio<4><64Кбит&URL1><128Кбит&URL2><5>")));
    EXPECT_EQ(records[3], ready[0][0].toString());
    EXPECT_GE(row_of(*window_, u("Radio Z")), 0);
    // The second cell shows the links without their addresses: each entry is cut before its & and
    // keeps the leading bracket, and commas join them.
    EXPECT_EQ(window_->rows()->row_text(row_of(*window_, u("Radio Z"))), u("Radio Z|<64Кбит,<128Кбит"));
}

TEST_F(EditorTest, RefusalsCloseTheDialogAndStoreNothing)
{
    // Each row breaks one rule and keeps the others, so the message shown can only come from that
    // rule.
    const struct {
        const char* name;
        const char* folder;
        const char* group;   // typed
        const char* station;
        bool with_link;
        const char* message;
    } cases[] = {
        {"no link", "Rock", "Rock", "New", false, StationDraft::k_no_links_text},
        {"at the root the group is empty", "", "", "New", true, StationDraft::k_empty_group_text},
        {"duplicate", "Rock", "Rock", "Radio X", true, StationDraft::k_duplicate_text},
        {"a bar in the name", "Rock", "Rock", "A|B", true, "Поле \"Имя станции\" не может содержать символ \"|\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter_.shown.clear();
        open_folder(c.folder);
        editor_->open_add();
        // Typed over what open_add() took from the folder; in the root row both are empty.
        editor_->group_field()->setEditText(u(c.group));
        editor_->name_field()->setText(u(c.station));
        if (c.with_link)
            add_link("64Кбит", "URL");
        editor_->add_save_button()->click();
        ASSERT_EQ(prompter_.shown.size(), 1u);
        EXPECT_EQ(prompter_.shown[0].caption, u("Ondari"));
        EXPECT_EQ(prompter_.shown[0].text, u(c.message));
        // A refused save closes the editor just as a good one does, so what was typed is not left
        // open for correction.
        EXPECT_FALSE(editor_->isVisible());
        EXPECT_EQ(records_on_disk().size(), 3);
    }

    // A name that differs only in case is another station.
    prompter_.shown.clear();
    // Duplicates are compared with case, unlike the folder name, so radio x is stored beside Radio
    // X as a fourth record.
    open_folder("Rock");
    editor_->open_add();
    editor_->name_field()->setText(u("radio x"));
    add_link("64Кбит", "URL");
    editor_->add_save_button()->click();
    EXPECT_TRUE(prompter_.shown.empty());
    EXPECT_EQ(records_on_disk().size(), 4);
}

TEST_F(EditorTest, ALinkTheRecordCannotHoldIsRefusedAtOnce)
{
    editor_->open_add();
    // The closing bracket ends an entry in the links field, so the address could not be read back
    // whole. Here the refusal comes from the add button, and unlike a refused save it leaves the
    // editor open.
    add_link("64Кбит", "http://h/a>b");
    ASSERT_EQ(prompter_.shown.size(), 1u);
    EXPECT_EQ(prompter_.shown[0].caption, u("Ondari"));
    EXPECT_TRUE(prompter_.shown[0].text.contains(u("Ссылка на станцию")));
    EXPECT_TRUE(list_box().isEmpty());
    EXPECT_TRUE(editor_->isVisible());
}

TEST_F(EditorTest, EditingWithoutChangeStoresTheStationAgainAtTheEnd)
{
    open_folder("Rock");
    select("Radio X");
    editor_->open_edit();
    EXPECT_TRUE(editor_->edit_mode());
    EXPECT_EQ(editor_->save_button(), editor_->edit_save_button());
    EXPECT_GT(editor_->children().indexOf(editor_->edit_save_button()),
              editor_->children().indexOf(editor_->add_save_button()));
    EXPECT_EQ(editor_->name_field()->text(), u("Radio X"));
    EXPECT_EQ(editor_->group_field()->currentText(), u("Rock"));
    EXPECT_EQ(list_box(), (QStringList{u("<128Кбит&URL1>"), u("<64Кбит&URL2>")}));
    EXPECT_EQ(editor_->bitrate_field()->currentText(), u("128Кбит"));

    // Emitted when the old record is to make way for the edited one; exactly one such request per
    // save is expected.
    QSignalSpy replace(editor_, &StationEditor::replace_requested);
    editor_->edit_save_button()->click();
    EXPECT_TRUE(prompter_.shown.empty());
    EXPECT_EQ(replace.count(), 1);
    const QStringList records = records_on_disk();
    ASSERT_EQ(records.size(), 3);
    // The old record is taken out and the new one appended, so what was at index 0, 1, 2 becomes
    // Radio Y, Smooth, Radio X. An edit therefore changes the order of the file even when no text
    // was changed.
    EXPECT_EQ(records[0], u(k_rock_y));
    EXPECT_TRUE(records[2].startsWith(u("<1>Rock<2>Radio X<3>Pakvel StuDio<4><128Кбит&URL1><64Кбит&URL2><5>")));
    // The old time is not carried over: the edited record gets a new one, and its field 3 is
    // written anew as well.
    EXPECT_FALSE(records[2].endsWith(u("<5>t<6>")));
}

// However the edit is refused, the station stays where it was.
TEST_F(EditorTest, ARefusedEditKeepsTheStation)
{
    // Covers the three kinds of refusal: missing links, a duplicate and a text the record cannot
    // hold. The duplicate needs a rename onto Radio Y, since a station is no duplicate of itself.
    const struct {
        const char* name;
        const char* new_name;
        bool drop_links;
        const char* message_part;
    } cases[] = {
        {"no links left", "Radio X", true, "Вы не добавили не одну ссылку"},
        {"renamed onto another station", "Radio Y", false, "Такая станция уже существует"},
        {"a name the record cannot hold", "Radio <2> X", false, "\"<2>\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter_.shown.clear();
        open_folder("Rock");
        select("Radio X");
        QSignalSpy replace(editor_, &StationEditor::replace_requested);
        editor_->open_edit();
        editor_->name_field()->setText(u(c.new_name));
        if (c.drop_links) {
            // Removes the first entry until none is left. The loop ends only because each click
            // shortens the list by one.
            while (editor_->links_list()->count() > 0) {
                editor_->links_list()->setCurrentRow(0);
                editor_->remove_link_button()->click();
            }
        }
        editor_->edit_save_button()->click();
        ASSERT_EQ(prompter_.shown.size(), 1u);
        EXPECT_TRUE(prompter_.shown[0].text.contains(u(c.message_part))) << prompter_.shown[0].text.toStdString();
        // The request to replace must not go out before the new record has passed its checks;
        // otherwise the old station would be gone with nothing to take its place.
        EXPECT_EQ(replace.count(), 0);
        // The whole file is compared, order included, and then the catalogue in memory, so neither
        // may have lost the station.
        EXPECT_EQ(records_on_disk(), (QStringList{u(k_rock_x), u(k_rock_y), u(k_jazz)}));
        EXPECT_EQ(window_->catalogue().size(), 3);
    }
}

TEST_F(EditorTest, ChangingTheGroupMovesTheStation)
{
    open_folder("Jazz");
    select("Smooth");
    editor_->open_edit();
    // Smooth is the only station in Jazz, so the move leaves that folder without a record, and a
    // folder exists only through its records.
    editor_->group_field()->setEditText(u("Rock"));
    editor_->edit_save_button()->click();
    EXPECT_TRUE(prompter_.shown.empty());
    // Jazz is empty now: the list falls back to the root.
    EXPECT_EQ(shared().folder_open, QString());
    EXPECT_EQ(table_rows(*window_), QStringList{u("Rock|<Папка>")});
    open_folder("Rock");
    EXPECT_GE(row_of(*window_, u("Smooth")), 0);
}

// What the user adds survives a restart, in its folder, with its links.
TEST_F(EditorTest, AnAddedStationIsThereAfterARestart)
{
    open_folder("Jazz");
    editor_->open_add();
    editor_->name_field()->setText(u("Радио Джаз"));
    add_link("256Кбит", "http://j/256");
    // The address holds an & of its own. Only the first & of an entry separates label from
    // address, so the rest must come back unchanged.
    add_link("64Кбит", "http://j/64?a=1&b=2");
    editor_->add_save_button()->click();
    // Ends the first window before the shared state is reset under it. From here on editor_ must
    // not be used.
    window_.reset();

    // Resetting also drops the paths, so they are set again before the second window is built and
    // looks for its catalogue.
    reset_shared();
    shared().begin_link = data_.path();
    shared().setting_link = data_.file(QStringLiteral("setting.ini"));
    shared().pls_link = data_.file(QStringLiteral("default.pls"));
    StationListWindow again(&player_);
    shared().folder_open = u("Jazz");
    again.refresh_rows();
    const int row = row_of(again, u("Радио Джаз"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(again.rows()->cell(row, 1), u("<256Кбит,<64Кбит"));
    QTest::mouseDClick(again.table()->viewport(), Qt::LeftButton, {}, row_centre(again, row));
    ASSERT_EQ(player_.opens.size(), 1u);
    EXPECT_EQ(player_.opens[0].link_url, u("http://j/256"));
    // The player gets the address of the chosen link and also the complete links field, with both
    // entries as they were added.
    EXPECT_EQ(player_.opens[0].link_url_end, u("<256Кбит&http://j/256><64Кбит&http://j/64?a=1&b=2>"));
}
