#include "catalogue/station_list_window.h"

#include "app/numbers.h"
#include "app/shared_values.h"
#include "app/text_format.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/link_chooser.h"
#include "catalogue/prompter.h"
#include "catalogue/station_editor.h"
#include "catalogue/station_rows_model.h"
#include "catalogue/station_table.h"
#include "shell/settings_file.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/popup_menu.h"
#include "ui/skin.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

// The strip between the table and the button panel that sets the window's height:
// it follows the pointer while a button is held on it.
class StationListGrip : public QWidget {
public:
    StationListGrip(StationListWindow* window, std::function<void(int)> follow)
        : QWidget(window), window_(window), follow_(std::move(follow))
    {
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // No picture of its own: it shows the face under it, which holds the
        // table's frame when the table reaches down to here.
        QPainter painter(this);
        painter.drawPixmap(0, 0, window_->face(), x(), y(), width(), height());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        held_ = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (held_)
            follow_(qRound(event->globalPosition().y()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (held_ && event->buttons() == Qt::NoButton)
            held_ = false;
    }

private:
    StationListWindow* window_;
    std::function<void(int)> follow_;
    bool held_ = false;
};

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

constexpr int k_header_height = 38;
constexpr int k_panel_height = 39;
constexpr int k_grip_height = 2;
constexpr int k_table_left = 22;
constexpr int k_table_top = 41;
constexpr int k_table_width = 170;

// Rows of the background picture: its top edge with the frame's top line, a row of
// the frame's sides, and the frame's bottom line with the space below it.
constexpr int k_background_top_rows = 10;
constexpr int k_frame_bottom_row = 360;

// The window's face for a height: the background stretched so that its frame
// closes right under the last visible row of the table. The header and the button
// panel are widgets of their own on top of it.
QPixmap compose_face(int height, int frame_bottom)
{
    QPixmap face(StationListWindow::k_width, height);
    face.fill(skin::colour);
    QPainter painter(&face);
    painter.drawPixmap(0, 0, skin::bitmap(54));
    const QPixmap background = skin::bitmap(58);
    const int width = background.width();
    const int area_bottom = height - k_panel_height;
    painter.setClipRect(0, k_header_height, width, std::max(0, area_bottom - k_header_height));
    painter.drawPixmap(0, k_header_height, background, 0, 0, width, k_background_top_rows);
    const int sides_top = k_header_height + k_background_top_rows;
    if (frame_bottom > sides_top) {
        painter.drawPixmap(QRect(0, sides_top, width, frame_bottom - sides_top), background,
                           QRect(0, k_background_top_rows, width, 1));
    }
    const int tail = background.height() - k_frame_bottom_row;
    painter.drawPixmap(0, frame_bottom, background, 0, k_frame_bottom_row, width, tail);
    // A window taller than the picture continues its last row down to the panel.
    if (frame_bottom + tail < area_bottom) {
        painter.drawPixmap(QRect(0, frame_bottom + tail, width, area_bottom - frame_bottom - tail), background,
                           QRect(0, background.height() - 1, width, 1));
    }
    painter.setClipping(false);
    painter.drawPixmap(0, area_bottom, skin::bitmap(59));
    return face;
}

QLabel* picture_label(QWidget* parent, int bitmap)
{
    auto* label = new QLabel(parent);
    const QPixmap picture = skin::bitmap(bitmap);
    label->setPixmap(picture);
    label->setFixedSize(picture.size());
    return label;
}

ImageButton* image_button(QWidget* parent, int x, int y, int first_bitmap, const char* hint)
{
    auto* button = new ImageButton(parent);
    button->set_bitmaps(first_bitmap, first_bitmap + 1, first_bitmap + 2);
    button->move(x, y);
    button->setToolTip(text(hint));
    return button;
}

} // namespace

StationListWindow::StationListWindow(QObject* player, QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(text("Ondari 3 - Список станций"));
    setFont(skin_font(SkinFont::MsSansSerif, 8));

    header_ = picture_label(this, 54);
    make_drag_area(header_);
    hide_ = image_button(header_, 185, 7, 55, "Скрыть список");
    path_label_ = new QLabel(text("\\..."), header_);
    path_label_->setFont(skin_font(SkinFont::MsSansSerif, 8));
    path_label_->setAutoFillBackground(true);
    QPalette label_palette = path_label_->palette();
    label_palette.setColor(QPalette::Window, skin::colour);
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

    menu_ = new PopupMenu(this);
    PopupMenu::Look look;
    look.strip = skin::bitmap(75);
    look.item_pictures = {skin::bitmap(72), skin::bitmap(73), skin::bitmap(74)};
    menu_->set_items(text(k_menu_items));
    menu_->set_look(look);
    menu_->setFont(skin_font(SkinFont::MsSansSerif, 8));

    editor_ = new StationEditor();

    connect(this, &SkinnedWindow::moved, this, &StationListWindow::list_moved);
    connect(hide_, &QAbstractButton::clicked, this, &StationListWindow::hide_clicked);
    connect(add_, &QAbstractButton::clicked, this, &StationListWindow::add_station);
    connect(edit_, &QAbstractButton::clicked, this, &StationListWindow::edit_station);
    connect(delete_, &QAbstractButton::clicked, this, &StationListWindow::ask_and_delete);
    connect(menu_, &PopupMenu::item_chosen, this, &StationListWindow::context_choice);
    connect(table_, &StationTable::row_selected, this, &StationListWindow::row_selected);
    connect(table_, &StationTable::row_activated, this, &StationListWindow::activate_row);
    connect(table_, &StationTable::menu_requested, menu_, &PopupMenu::popup_at_pointer);
    connect(editor_, &StationEditor::record_ready, this, &StationListWindow::append_from_editor);
    connect(editor_, &StationEditor::replace_requested, this, &StationListWindow::delete_selected_station);

    apply_height(k_height, k_table_height);
    set_opacity(250);
    set_player(player);

    // A first start finds no catalogue: the shipped one gives the user stations to
    // begin with.
    install_default_catalogue(shared().pls_link, skin::data_resource(QStringLiteral("default.pls")));
    catalogue_.load_catalogue();
    refresh_rows();
    restore_last_station();
    shared().header_spi = this;

    const int stored = SettingsFile::read_integer(keys::list_height);
    if (stored >= k_min_stored_height) {
        SettingsFile::write_integer(keys::list_height, stored);
        set_window_height(stored);
    }
}

StationListWindow::~StationListWindow()
{
    delete editor_;
    if (shared().header_spi == this)
        shared().header_spi = nullptr;
}

QWidget* StationListWindow::grip() const
{
    return grip_;
}

void StationListWindow::set_player(QObject* player)
{
    if (player_)
        disconnect(player_, nullptr, this, nullptr);
    player_ = player;
    if (!player)
        return;
    // Reached by name: a player without one of these would fail quietly.
    for (const char* method : {"open_station()", "set_volume_percent(int)", "stop_playback()",
                               "set_eq_band(QString)", "volume_level(int)", "playback_started()",
                               "playback_stopped()", "stream_opened()", "track_changed_while_recording()"}) {
        if (player->metaObject()->indexOfMethod(method) < 0)
            qWarning("StationListWindow: the player has no %s", method);
    }
    connect(player, SIGNAL(volume_level(int)), this, SIGNAL(volume_level(int)));
    connect(player, SIGNAL(playback_started()), this, SIGNAL(playback_started()));
    connect(player, SIGNAL(playback_stopped()), this, SIGNAL(playback_stopped()));
    connect(player, SIGNAL(stream_opened()), this, SIGNAL(stream_opened()));
    // track_changed_while_recording() goes to the recorder, which is not here yet.
    if (open_pending_) {
        open_pending_ = false;
        open_station();
    }
}

void StationListWindow::open_station()
{
    if (!player_) {
        open_pending_ = true;
        return;
    }
    QMetaObject::invokeMethod(player_, "open_station", Qt::DirectConnection);
}

void StationListWindow::show_list(const Value& value)
{
    if (value.is_integer_zero()) {
        hide();
        if (previous_active_ && previous_active_->isVisible())
            previous_active_->activateWindow();
    } else {
        QWidget* active = QApplication::activeWindow();
        if (active && active != this)
            previous_active_ = active;
        show();
        raise();
        activateWindow();
    }
    // The record manager follows the list here once it exists.
}

void StationListWindow::close_list()
{
    close();
}

void StationListWindow::set_volume_percent(int percent)
{
    if (player_)
        QMetaObject::invokeMethod(player_, "set_volume_percent", Qt::DirectConnection, Q_ARG(int, percent));
}

void StationListWindow::stop_playback()
{
    if (player_)
        QMetaObject::invokeMethod(player_, "stop_playback", Qt::DirectConnection);
}

void StationListWindow::set_eq_band(const QString& band)
{
    if (player_)
        QMetaObject::invokeMethod(player_, "set_eq_band", Qt::DirectConnection, Q_ARG(QString, band));
}

void StationListWindow::rechoose_link()
{
    choose_link();
}

void StationListWindow::set_recording(int)
{
    // The recorder takes this flag once it exists.
}

void StationListWindow::refresh_rows()
{
    if (const std::optional<QStringList> rows = CatalogueView::build_rows()) {
        // A reset leaves no row selected and reports no selection: the selected
        // station's shared values keep what the user last chose.
        const QSignalBlocker quiet(table_);
        model_->set_rows(*rows);
    }
    path_label_->setText(fill_pattern(QStringLiteral("\\%1\\..."), {shared().folder_open}));
    const int room = k_width - path_label_->x() - 4;
    path_label_->setText(path_label_->fontMetrics().elidedText(path_label_->text(), Qt::ElideMiddle, room));
    path_label_->adjustSize();
    path_label_->resize(std::max(path_label_->width(), 23), 17);
}

void StationListWindow::restore_last_station()
{
    SharedValues& s = shared();
    const QString last = SettingsFile::read_text(keys::last_station);
    qsizetype bar = last.indexOf(u'|');
    if (bar < 0)
        return;
    s.folder_open = last.first(bar);
    const QString rest1 = last.sliced(bar + 1);
    bar = rest1.indexOf(u'|');
    if (bar < 0)
        return;
    const QString row = rest1.first(bar);
    const QString rest2 = rest1.sliced(bar + 1);
    bar = rest2.indexOf(u'|');
    if (bar < 0)
        return;
    s.link_url_end = rest2.first(bar);
    const QString station = rest2.sliced(bar + 1);
    s.link_station = station;
    s.select_station_name = Value(station);
    choose_link();
    refresh_rows();
    // The second field holds the station's name where a row number is read: a
    // name that is not a number puts the back row first in line.
    const int n = parse_int_lenient(row);
    if (n >= 0 && n < model_->rowCount()) {
        table_->select_row(n);
        table_->scrollTo(model_->index(n, 0), QAbstractItemView::PositionAtTop);
    }
}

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
    s.link_url_end = found->links;
    choose_link();
    s.name_station = found->name;
}

void StationListWindow::choose_link()
{
    const LinkChoice choice = LinkChooser::choose_and_publish();
    if (choice.missing_links)
        Prompter::current().inform(this, text(Prompter::k_caption), text(LinkChooser::k_missing_link_text));
    open_station();
}

void StationListWindow::add_station()
{
    if (shared().vkladka_spisok == QStringLiteral("local"))
        editor_->open_add();
}

void StationListWindow::edit_station()
{
    editor_->open_edit();
}

void StationListWindow::ask_and_delete()
{
    if (Prompter::current().ask_yes_no(this, text(k_delete_caption), text(k_delete_question)))
        delete_selected_station();
}

void StationListWindow::context_choice(int item)
{
    switch (item) {
    case 0: add_station(); break;
    case 1: edit_station(); break;
    case 2: delete_selected_station(); break;
    default: break;
    }
}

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
    int height = pointer_y - frameGeometry().top() + 1;
    height = std::max(height, k_min_drag_height);
    if (const QScreen* s = screen())
        height = std::min(height, std::max(k_min_drag_height, s->availableGeometry().bottom() - y() + 1));
    if (height == this->height())
        return;
    SettingsFile::write_integer(keys::list_height, height);
    set_window_height(height);
}

void StationListWindow::set_window_height(int height)
{
    apply_height(height, height - k_table_margin);
}

void StationListWindow::apply_height(int height, int table_height)
{
    table_height_ = table_height;
    const int grip_top = height - k_panel_height - k_grip_height;
    table_->setGeometry(k_table_left, k_table_top, k_table_width, std::max(0, table_height_));
    // Rows under the grip and the panel could not be seen: the scroll range ends
    // above them.
    const int hidden = std::max(0, k_table_top + table_height_ - grip_top);
    table_->set_hidden_bottom(hidden);
    set_face(compose_face(height, visible_table_bottom_for(height) + 1));
    place_parts();
}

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
    grip_->update();
}
