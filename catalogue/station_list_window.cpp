/*
 * Runs the station list window and joins the table, buttons, menu, editor and directory search to
 * the catalogue and the player. A chosen station is written into the shared values, then
 * choose_link picks a link and open_station passes the request to the player, or remembers it
 * until there is one. Changes to the catalogue happen in memory first, are saved by save_or_tell
 * and shown by refresh_rows. Each change of height goes through apply_height, which keeps table,
 * face, grip and panel in step.
 */
#include "catalogue/station_list_window.h"

#include "app/app_paths.h"
#include "app/shared_values.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/last_station.h"
#include "catalogue/link_chooser.h"
#include "catalogue/prompter.h"
#include "catalogue/station_editor.h"
#include "catalogue/station_list_face.h"
#include "catalogue/station_rows_model.h"
#include "catalogue/station_table.h"
#include "core/numbers.h"
#include "core/text_format.h"
#include "directory/directory_client.h"
#include "directory/station_search_window.h"
#include "playback/player_controller.h"
#include "recording/list_recording.h"
#include "recording/recorder.h"
#include "shell/service_addresses.h"
#include "shell/settings_file.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/popup_menu.h"
#include "ui/skin.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

using station_list_face::image_button;
using station_list_face::k_grip_height;
using station_list_face::k_panel_height;
using station_list_face::picture_label;

constexpr int k_table_left = 22;
// Three pixels below the header, whose height is 38.
constexpr int k_table_top = 41;
constexpr int k_table_width = 170;

// Tries the installed file, then the built-in resource. A file that is missing, too large,
// unreadable or empty leads to the resource.
QByteArray shipped_catalogue()
{
    // A catalogue is a few hundred kilobytes; a file far larger is not one.
    constexpr qint64 k_max_bytes = 64 << 20;
    const QString share = installed_share_folder(QCoreApplication::applicationDirPath());
    QFile installed(share + QStringLiteral("default.pls"));
    // With an empty share folder the path would be a bare "default.pls" in the current directory,
    // so that case is ruled out first. A missing file has size 0, passes the size test and fails
    // at open.
    if (!share.isEmpty() && installed.size() <= k_max_bytes && installed.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = installed.readAll();
        if (!bytes.isEmpty())
            return bytes;
    }
    return skin::data_resource(QStringLiteral("default.pls"));
}

} // namespace

StationListWindow::StationListWindow(PlayerController* player, RecordingSourceFactory recording, QWidget* parent)
    : SkinnedWindow(parent)
{
    // The station that played last is asked for before anything else is built: its
    // server answers while the windows are made, instead of after.
    player_ = player;
    // player_ has to be set before this, because a complete record goes through choose_link to
    // open_station. With no player the request waits in open_pending_ until set_player.
    const std::optional<LastStation> last = parse_last_station(SettingsFile::read_text(keys::k_last_station));
    if (last && last->complete)
        play_last_station(*last);
    // Must exist before follow_player, which connects the player to it and reaches its recorder.
    recording_ = new ListRecording(std::move(recording), this);
    connect(recording_, &ListRecording::released, this, &StationListWindow::recorder_released);
    if (player_)
        follow_player();
    setWindowTitle(text("Ondari 3 - Список станций"));
    setFont(skin_font(SkinFont::MsSansSerif, 8));

    header_ = picture_label(this, 54);
    make_drag_area(header_);
    hide_ = image_button(header_, 185, 7, 55, "Скрыть список");
    path_label_ = new QLabel(text("\\..."), header_);
    path_label_->setFont(skin_font(SkinFont::MsSansSerif, 8));
    // The label lies on the header picture; a filled background keeps its text on a plain ground.
    path_label_->setAutoFillBackground(true);
    QPalette label_palette = path_label_->palette();
    label_palette.setColor(QPalette::Window, skin::k_colour);
    label_palette.setColor(QPalette::WindowText, QColor(105, 63, 4));
    path_label_->setPalette(label_palette);
    path_label_->setGeometry(24, 24, 23, 17);

    model_ = new StationRowsModel(this);
    table_ = new StationTable(this);
    table_->setModel(model_);

    grip_ = new StationListGrip(this, [this](int pointer_y) { follow_grip(pointer_y); });

    panel_ = picture_label(this, 59);
    make_drag_area(panel_);
    add_ = image_button(panel_, 131, 11, 60, "Добавить станцию");
    edit_ = image_button(panel_, 159, 11, 63, "Редактировать станцию");
    delete_ = image_button(panel_, 185, 11, 66, "Удалить_станцию");
    search_ = image_button(panel_, 103, 11, 129, "Найти станцию в каталоге станций (Ctrl+F)");
    search_->set_bitmaps(129, 130, 131, 132);
    // Stays disabled until set_station_directory brings a directory that is enabled.
    search_->setEnabled(false);

    menu_ = new PopupMenu(this);
    PopupMenu::Look look;
    look.strip = skin::bitmap(75);
    look.item_pictures = {skin::bitmap(72), skin::bitmap(73), skin::bitmap(74)};
    menu_->set_items(text(k_menu_items));
    menu_->set_look(look);
    menu_->setFont(skin_font(SkinFont::MsSansSerif, 8));

    // The editor and the search window have no parent, so the destructor deletes them itself.
    editor_ = new StationEditor();
    search_window_ = new StationSearchWindow();

    connect(this, &SkinnedWindow::moved, this, &StationListWindow::list_moved);
    connect(hide_, &QAbstractButton::clicked, this, &StationListWindow::hide_clicked);
    connect(add_, &QAbstractButton::clicked, this, &StationListWindow::add_station);
    connect(edit_, &QAbstractButton::clicked, this, &StationListWindow::edit_station);
    connect(delete_, &QAbstractButton::clicked, this, &StationListWindow::ask_and_delete);
    connect(search_, &QAbstractButton::clicked, this, &StationListWindow::open_search);
    // The shortcut does not pass through the search button and so ignores its disabled state;
    // open_search tests the directory for that reason.
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, &StationListWindow::open_search);
    connect(search_window_, &StationSearchWindow::play_requested, this, &StationListWindow::play_found_station);
    connect(search_window_, &StationSearchWindow::add_requested, this, &StationListWindow::add_found_station);
    connect(menu_, &PopupMenu::item_chosen, this, &StationListWindow::context_choice);
    connect(table_, &StationTable::row_selected, this, &StationListWindow::row_selected);
    connect(table_, &StationTable::row_activated, this, &StationListWindow::activate_row);
    connect(table_, &StationTable::menu_requested, menu_, &PopupMenu::popup_at_pointer);
    connect(editor_, &StationEditor::record_ready, this, &StationListWindow::append_from_editor);
    connect(editor_, &StationEditor::replace_requested, this, &StationListWindow::delete_selected_station);

    // The first layout uses its own table height; later ones derive it from the window height in
    // set_window_height.
    apply_height(k_height, k_table_height);
    set_opacity(250);

    // A first start finds no catalogue: the shipped one gives the user stations to
    // begin with. An installed one (a packager may have put their own) comes first.
    const QByteArray shipped = shipped_catalogue();
    // A data folder that takes no writes still gets stations to listen to; the
    // user hears of the folder when a change cannot be saved.
    if (install_default_catalogue(shared().pls_link, shipped))
        catalogue_.load_catalogue();
    else if (!shipped.isEmpty())
        catalogue_.load_bytes(shipped);
    // For a complete last station play_last_station has already set folder_open, so these are the
    // rows of its folder.
    refresh_rows();
    if (last && !last->complete) {
        // Only the folder is taken from a record without a station; the table keeps
        // what it shows.
        shared().folder_open = last->folder;
    } else if (last) {
        // The second field holds the station's name where a row number is read: a
        // name that is not a number puts the back row first in line.
        const int n = parse_int_lenient(last->row);
        // The catalogue may have fewer rows now than when the record was written; a number past
        // the end selects nothing.
        if (n >= 0 && n < model_->rowCount()) {
            table_->select_row(n);
            table_->scrollTo(model_->index(n, 0), QAbstractItemView::PositionAtTop);
        }
    }
    shared().header_spi = this;

    // A window taller than any screen is never drawn, and the height it was given
    // would come back at every start.
    if (const std::optional<int> stored = SettingsFile::read_bounded(keys::k_list_height, 0, tallest_screen_room())) {
        // Written back before the minimum is tested. A height under k_min_stored_height therefore
        // stays in the settings, while the window keeps the default height from above.
        SettingsFile::write_integer(keys::k_list_height, *stored);
        if (*stored >= k_min_stored_height)
            set_window_height(*stored);
    }
}

// Returns the largest available height among the screens: 1040 and 1400 give 1400. A height that
// fits only the taller screen is thus accepted wherever the window opens.
int StationListWindow::tallest_screen_room()
{
    int room = 0;
    for (const QScreen* s : QGuiApplication::screens())
        room = std::max(room, s->availableGeometry().height());
    // Without a screen there is nothing to fit; the largest height a window may have.
    return room > 0 ? room : QWIDGETSIZE_MAX;
}

// Deletes the two windows without a parent. The directory client is a child of this window and is
// freed later by QObject, so it still exists while the search window goes. header_spi is cleared
// only if it still points here, so another window's entry survives.
StationListWindow::~StationListWindow()
{
    delete search_window_;
    delete editor_;
    if (shared().header_spi == this)
        shared().header_spi = nullptr;
}

QWidget* StationListWindow::grip() const
{
    return grip_;
}

void StationListWindow::set_player(PlayerController* player)
{
    if (player_)
        disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (!player)
        return;
    follow_player();
    // The flag holds no link, only that an open was asked for. However many stations were chosen
    // without a player, one open follows. It is cleared first, so the request is not repeated with
    // the next player.
    if (open_pending_) {
        open_pending_ = false;
        open_station();
    }
}

// Needs a non-null player_ and a finished recording_; both callers see to that.
void StationListWindow::follow_player()
{
    // The lambda below captures this local pointer rather than the window, so the source stays
    // tied to the player connected here and does not follow later changes of player_.
    PlayerController* player = player_;
    connect(player, &PlayerController::volume_level, this, &StationListWindow::volume_level);
    connect(player, &PlayerController::playback_started, this, &StationListWindow::playback_started);
    connect(player, &PlayerController::playback_stopped, this, &StationListWindow::playback_stopped);
    connect(player, &PlayerController::reconnecting, this, &StationListWindow::reconnecting);
    connect(player, &PlayerController::stream_opened, this, &StationListWindow::stream_opened);
    connect(player, &PlayerController::title_changed, recording_, &ListRecording::title_changed);
    connect(player, &PlayerController::track_changed_while_recording, recording_, &ListRecording::track_changed);
    // A recording begins with the song heard, from the past the player keeps.
    recording_->recorder()->set_kept_source([player] { return player->engine().kept_start(); });
}

// The search window lets go of the old client before it is deleted, so that it is not left with a
// dangling pointer. On the first call directory_ is null and the delete does nothing. The search
// button then follows the new client's state.
void StationListWindow::set_station_directory(std::unique_ptr<HttpTransport> transport)
{
    search_window_->set_client(nullptr);
    delete directory_;
    directory_ = new DirectoryClient(std::move(transport), directory_address(), this);
    search_window_->set_client(directory_);
    search_->setEnabled(directory_->enabled());
}

void StationListWindow::open_search()
{
    if (directory_ && directory_->enabled())
        search_window_->open_search();
}

// Fills the values choose_link works from, as activate_row does for a catalogue row. The open
// folder stays as it is, since a found station need not belong to one.
void StationListWindow::play_found_station(const FoundStation& station)
{
    SharedValues& s = shared();
    s.link_station = station.shown_name();
    s.name_station = station.shown_name();
    s.link_url_end = station.links_field();
    choose_link();
}

// An empty record in the verdict means nothing is added; the message is shown in both cases. The
// search window's folders are filled again after an addition because the record may have brought a
// new one.
void StationListWindow::add_found_station(const FoundStation& station, const QString& folder)
{
    const FoundStationVerdict verdict = found_station_record(shared().array_spisok, folder, station);
    if (!verdict.record.isEmpty()) {
        catalogue_.append_record(verdict.record);
        save_or_tell();
        refresh_rows();
        search_window_->fill_folders();
    }
    search_window_->tell(verdict.message);
}

Recorder* StationListWindow::recorder() const
{
    return recording_->recorder();
}

RecordManagerWindow* StationListWindow::record_manager() const
{
    return recording_->manager();
}

void StationListWindow::open_station()
{
    if (!player_) {
        // Only the wish to open is kept; set_player carries it out.
        open_pending_ = true;
        return;
    }
    player_->open_station();
}

// An integer zero hides the list and any other value shows it. Showing remembers the window that
// was active, so hiding can give the focus back to it.
void StationListWindow::show_list(const Value& value)
{
    if (value.is_integer_zero()) {
        hide();
        if (previous_active_ && previous_active_->isVisible())
            previous_active_->activateWindow();
    } else {
        QWidget* active = QApplication::activeWindow();
        // When the list is already active, the earlier window stays remembered instead of the list
        // itself.
        if (active && active != this)
            previous_active_ = active;
        show();
        raise();
        activateWindow();
    }
    recording_->follow_list_window(value);
}

void StationListWindow::close_list()
{
    close();
}

// Without a player, this call, stop_playback and set_eq_band are dropped; only an open request is
// kept for later.
void StationListWindow::set_volume_percent(int percent)
{
    if (player_)
        player_->set_volume_percent(percent);
}

void StationListWindow::stop_playback()
{
    if (player_)
        player_->stop_playback();
}

void StationListWindow::set_eq_band(const QString& band)
{
    if (player_)
        player_->set_eq_band(band);
}

void StationListWindow::rechoose_link()
{
    choose_link();
}

void StationListWindow::set_recording(int flag)
{
    recording_->set_recording(flag);
}

// When build_rows returns nothing the table keeps its rows, but the path label is still updated.
void StationListWindow::refresh_rows()
{
    if (const std::optional<QStringList> rows = CatalogueView::build_rows()) {
        // A reset leaves no row selected and reports no selection: the selected
        // station's shared values keep what the user last chose.
        const QSignalBlocker quiet(table_);
        model_->set_rows(*rows);
    }
    path_label_->setText(fill_pattern(QStringLiteral("\\%1\\..."), {shared().folder_open}));
    // Leaves 4 pixels free at the right edge. A long folder name is shortened in the middle, so
    // the start and the trailing dots stay visible.
    const int room = k_width - path_label_->x() - 4;
    path_label_->setText(path_label_->fontMetrics().elidedText(path_label_->text(), Qt::ElideMiddle, room));
    path_label_->adjustSize();
    // adjustSize fits the label to its text; this restores the fixed height of 17 and the least
    // width of 23 given in the constructor.
    path_label_->resize(std::max(path_label_->width(), 23), 17);
}

void StationListWindow::play_last_station(const LastStation& last)
{
    SharedValues& s = shared();
    s.folder_open = last.folder;
    s.link_url_end = last.links;
    s.link_station = last.station;
    // A name goes in here, whereas row_selected stores a row number in the same value. Code that
    // reads it has to cope with both.
    s.select_station_name = Value(last.station);
    choose_link();
}

// Publishes what StationEditor::open_edit reads: the row's text for the name and select_link_st
// for the links. Selecting alone plays nothing; that is left to activate_row.
void StationListWindow::row_selected()
{
    SharedValues& s = shared();
    const int row = table_->selected_row();
    s.select_station = model_->row_text(row);
    s.select_station_name = Value(row);
    const qsizetype bar = s.select_station.indexOf(u'|');
    if (bar < 0 || !s.array_spisok)
        return;
    if (const auto links = s.array_spisok->find_by_prefix(s.folder_open, s.select_station.first(bar)))
        s.select_link_st = *links;
}

// Tells the three kinds of row apart by their cells. A right cell equal to k_folder_cell opens the
// folder named on the left, a left cell equal to k_back_cell closes the open folder, and the rest
// are looked up as stations in the open folder. A text without a bar is ignored.
void StationListWindow::activate_row()
{
    SharedValues& s = shared();
    const QString row = model_->row_text(table_->selected_row());
    const qsizetype bar = row.indexOf(u'|');
    if (bar < 0)
        return;
    const QString left = row.first(bar);
    const QString right = row.sliced(bar + 1);
    if (right == text(CatalogueView::k_folder_cell)) {
        s.folder_open = left;
        refresh_rows();
        return;
    }
    if (left == text(CatalogueView::k_back_cell)) {
        s.folder_open.clear();
        refresh_rows();
        return;
    }
    s.link_station = left;
    if (!s.array_spisok)
        return;
    const std::optional<StationMatch> found = s.array_spisok->find_station(s.folder_open, s.link_station);
    if (!found)
        return;
    // Has to be set before choose_link, as in the other paths that bring new links.
    s.link_url_end = found->links;
    choose_link();
    s.name_station = found->name;
}

// Shared end of the ways to start a station: the last one at start-up, an activated row, a search
// result and rechoose_link, which runs it again on the values already published. The notice about
// missing links does not end the call; the open request follows either way.
void StationListWindow::choose_link()
{
    const LinkChoice choice = LinkChooser::choose_and_publish();
    if (choice.missing_links)
        Prompter::current().inform(this, text(Prompter::k_caption), text(LinkChooser::k_missing_link_text));
    open_station();
}

void StationListWindow::add_station()
{
    // Stations are added only while the "local" tab is the current one.
    if (shared().vkladka_spisok == QStringLiteral("local"))
        editor_->open_add();
}

void StationListWindow::edit_station()
{
    editor_->open_edit();
}

// The question belongs to the button, not to the deletion: the editor's replace_requested goes
// straight to delete_selected_station, so an edit does not ask.
void StationListWindow::ask_and_delete()
{
    if (Prompter::current().ask_yes_no(this, text(k_delete_caption), text(k_delete_question)))
        delete_selected_station();
}

void StationListWindow::context_choice(int item)
{
    // The three cases go with the three item pictures set in the constructor. A further menu item
    // needs its own case, or the default drops it.
    switch (item) {
    case 0: add_station(); break;
    case 1: edit_station(); break;
    case 2: delete_selected_station(); break;
    default: break;
    }
}

// Looks the record up anew at each call, because an index holds only until the catalogue changes.
// Without a match nothing is deleted or saved.
void StationListWindow::delete_selected_station()
{
    const std::optional<StationMatch> found = CatalogueView::selected_station();
    if (!found)
        return;
    catalogue_.delete_record(found->index);
    save_or_tell();
    refresh_rows();
}

void StationListWindow::append_from_editor(const QString& record)
{
    catalogue_.append_record(record);
    save_or_tell();
    refresh_rows();
}

void StationListWindow::save_or_tell()
{
    // The list in memory keeps the change either way; the user learns that it will
    // not survive the program.
    if (!catalogue_.save_catalogue()) {
        Prompter::current().inform(this, text(Prompter::k_caption),
                                   fill_pattern(text(k_save_failed_text), {shared().pls_link}));
    }
}

void StationListWindow::follow_grip(int pointer_y)
{
    // The pointer becomes the window's last row: with the top at 100 and the pointer at 499 the
    // height is 400. The added 1 counts both end rows.
    int height = pointer_y - frameGeometry().top() + 1;
    height = std::max(height, k_min_drag_height);
    // Keeps the window's bottom on the screen. QRect::bottom() is the last row inside, hence the
    // +1: y = 100 and bottom 1039 allow 940. The inner max lets the minimum win when the window
    // sits so low that less room is left.
    if (const QScreen* s = screen())
        height = std::min(height, std::max(k_min_drag_height, s->availableGeometry().bottom() - y() + 1));
    // Sideways moves and moves beyond the limits end here, without writing the setting or
    // composing the face again.
    if (height == this->height())
        return;
    SettingsFile::write_integer(keys::k_list_height, height);
    set_window_height(height);
}

// Shrinks the list when it and a strip of `above` pixels do not fit the screen together; it never
// enlarges it. With 1040 rows from 0 and above = 200, a height up to 840 is left alone. A height
// of 900 at y = 300 becomes 740, unless k_min_drag_height is larger. A window whose corner is on
// no screen is left alone.
void StationListWindow::fit_below(int above)
{
    const QScreen* s = QGuiApplication::screenAt(pos());
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    if (height() <= area.height() - above)
        return;
    const int room = std::max(k_min_drag_height, area.bottom() - y() + 1);
    if (room >= height())
        return;
    SettingsFile::write_integer(keys::k_list_height, room);
    set_window_height(room);
}

void StationListWindow::set_window_height(int height)
{
    apply_height(height, height - k_table_margin);
}

// The order matters: table_height_ is stored first because visible_table_bottom_for reads it, and
// place_parts comes last because it works from height(), which has to be the new one by then.
void StationListWindow::apply_height(int height, int table_height)
{
    table_height_ = table_height;
    const int grip_top = height - k_panel_height - k_grip_height;
    table_->setGeometry(k_table_left, k_table_top, k_table_width, std::max(0, table_height_));
    // Rows under the grip and the panel could not be seen: the scroll range ends
    // above them.
    const int hidden = std::max(0, k_table_top + table_height_ - grip_top);
    // At height 300 the grip starts at 300 - 39 - 2 = 259. A table 230 high ends at 41 + 230 =
    // 271, so 12 pixels are hidden.
    table_->set_hidden_bottom(hidden);
    // The +1 turns the last visible row into the first one below it, where the frame's bottom line
    // is drawn.
    set_face(station_list_face::compose(height, visible_table_bottom_for(height) + 1));
    place_parts();
}

// Gives the last row of the table that can be seen, in window coordinates. At height 300 a table
// 150 high ends at 190, above the grip; one 230 high would end at 270 and is cut to 258. The
// height is a parameter because apply_height asks before the window has its new size.
int StationListWindow::visible_table_bottom_for(int height) const
{
    const int grip_top = height - k_panel_height - k_grip_height;
    return std::min(k_table_top + table_height_ - 1, grip_top - 1);
}

void StationListWindow::place_parts()
{
    header_->move(0, 0);
    grip_->setGeometry(0, height() - k_panel_height - k_grip_height, k_width, k_grip_height);
    panel_->move(0, height() - k_panel_height);
    // The table may reach under the grip and the panel; they stay on top of it.
    grip_->raise();
    panel_->raise();
    header_->raise();
    // The grip paints a piece of the window's face, so a new face needs a repaint even if the grip
    // itself has not moved.
    grip_->update();
}
