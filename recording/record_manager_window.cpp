#include "recording/record_manager_window.h"

#include "app/shared_values.h"
#include "core/text_format.h"
#include "recording/record_names.h"
#include "recording/recorder.h"
#include "shell/tray_icon.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/popup_menu.h"
#include "ui/skin.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVariant>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QLabel* make_label(QWidget* parent, const char* caption, int x, int y, int w, int h)
{
    auto* label = new QLabel(text(caption), parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The free stand-in for the skin's small font runs wider than the original:
    // a caption grows to its text rather than lose its end.
    label->setGeometry(x, y, std::max(w, label->sizeHint().width()), h);
    return label;
}

QLineEdit* make_field(QWidget* parent, const char* initial, int x, int y, int w, int h)
{
    auto* field = new QLineEdit(text(initial), parent);
    field->setGeometry(x, y, w, h);
    field->setFrame(false);
    field->setCursorPosition(0);
    // A text wider than its field is read whole in the field's hint.
    field->setToolTip(field->text());
    QObject::connect(field, &QLineEdit::textChanged, field, &QLineEdit::setToolTip);
    return field;
}

// The mark of a file that lacks audio, after its name in the list.
QString with_gap_mark(const QString& name)
{
    return name + text(" (есть пропуск)");
}

// A row of the file list. Its cells' hints are their whole texts, read when shown:
// a cell rewritten several times a second costs one change, not two.
class FileRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    static constexpr int k_gap_role = Qt::UserRole;
    QVariant data(int column, int role) const override
    {
        if (role != Qt::ToolTipRole)
            return QTreeWidgetItem::data(column, role);
        QString hint = text(column);
        if (column == 1 && QTreeWidgetItem::data(1, k_gap_role).toBool())
            hint += QStringLiteral("\n") + ::text("В файле пропуск: связь со станцией прерывалась дольше, чем станция повторяет звук");
        return hint;
    }
};

} // namespace

RecordManagerWindow::RecordManagerWindow(const Recorder* recorder, QWidget* parent)
    : SkinnedWindow(parent), recorder_(recorder)
{
    setWindowTitle(text("Ondari 3 - Менеджер записи"));
    setWindowIcon(skin::icon(3));
    set_face(skin::bitmap(76), skin::k_white_key);
    move(35, 105);
    setFont(skin_font(SkinFont::SmallFonts, 7));
    QPalette p = palette();
    p.setColor(QPalette::Window, skin::k_colour);
    p.setColor(QPalette::Base, skin::k_colour);
    p.setColor(QPalette::WindowText, Qt::black);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);

    auto* title = new QLabel(this);
    title->setPixmap(skin::bitmap(77));
    title->setGeometry(0, -1, 340, 24);
    make_drag_area(title);

    make_label(this, "Станция:", 25, 24, 43, 15);
    station_ = make_field(this, "", 25, 37, 150, 20);
    make_label(this, "Трек:", 25, 59, 27, 15);
    track_ = make_field(this, "Трек", 25, 69, 150, 20);
    make_label(this, "Папка для записи:", 180, 24, 83, 15);
    folder_ = make_field(this, "Папка", 180, 37, 135, 20);
    make_label(this, "В процессе:", 180, 59, 57, 15);
    file_ = make_field(this, "", 180, 69, 135, 20);
    make_label(this, "Время трека:", 25, 89, 60, 15);
    time_ = make_field(this, "Время", 25, 99, 150, 20);
    make_label(this, "Размер трека (Кб):", 180, 89, 84, 15);
    size_ = make_field(this, "Кб", 180, 99, 135, 20);
    make_label(this, "Список записанных треков:", 25, 124, 123, 15);

    // The captions reach a little into the fields under them: they stay readable
    // on top, with the field's background showing through around the letters.
    for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        label->raise();

    list_ = new QTreeWidget(this);
    list_->setGeometry(25, 139, 290, 105);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setHeaderLabels({text("№"), text("Имя файла"), text("Время"), text("Размер")});
    const int widths[] = {20, 165, 50, 50};
    for (int column = 0; column < 4; ++column)
        list_->setColumnWidth(column, widths[column]);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionsMovable(false);
    list_->header()->setFont(font());

    stop_ = new ImageButton(this);
    stop_->set_bitmaps(78, 79, 80);
    stop_->setGeometry(234, 247, 81, 20);
    stop_->setToolTip(text("Остановить запись"));
    tray_button_ = new ImageButton(this);
    tray_button_->set_bitmaps(81, 82, 83);
    tray_button_->setGeometry(26, 247, 81, 20);

    tray_ = new TrayIcon(skin::icon(3), text(k_tray_tip), this);
    tray_menu_ = new PopupMenu(this);
    {
        PopupMenu::Look look;
        look.strip = skin::bitmap(86);
        look.item_pictures = {skin::bitmap(84)};
        tray_menu_->set_look(look);
    }
    tray_menu_->set_items(text("Развернуть"));

    connect(stop_, &QAbstractButton::clicked, this, &RecordManagerWindow::stop_requested);
    connect(tray_button_, &QAbstractButton::clicked, this, &RecordManagerWindow::to_tray);
    connect(tray_menu_, &PopupMenu::item_chosen, this, [this](int item) {
        if (item == 0)
            restore();
    });
    connect(tray_, &TrayIcon::clicked, this, [this](int button) {
        if (button == 0)
            tray_->show_balloon(balloon_text(), text("Ondari 3 (Запись станции)"));
        else if (button == 1)
            tray_menu_->popup_at_pointer();
    });
    connect(tray_, &TrayIcon::double_clicked, this, [this](int button) {
        if (button == 0)
            restore();
    });
    set_task_bar_entry(!tray_->tray_available());
    connect(tray_, &TrayIcon::tray_availability_changed, this, &RecordManagerWindow::follow_tray_presence);
}

RecordManagerWindow::~RecordManagerWindow() = default;

QStringList RecordManagerWindow::row_cells() const
{
    // A failure shown in the file field does not take the file's name from its row.
    QString file = failure_shown_ ? file_name_ : file_->text();
    if (audio_missing_)
        file = with_gap_mark(file);
    return {QString::number(row_counter_), file, time_->text(), size_->text()};
}

void RecordManagerWindow::rewrite_current_row()
{
    QTreeWidgetItem* item = list_->topLevelItem(current_row_);
    if (!item)
        return;
    const QStringList cells = row_cells();
    // The number stays the row's own: it was given when the row began. A cell that
    // reads the same is left alone: every change lays the row out again.
    for (int column = 1; column < 4; ++column) {
        if (item->text(column) != cells[column])
            item->setText(column, cells[column]);
    }
    if (audio_missing_ && !item->data(1, FileRow::k_gap_role).toBool())
        item->setData(1, FileRow::k_gap_role, true);
}

void RecordManagerWindow::recorder_report(Recorder::Report kind)
{
    const QString value = recorder_ ? recorder_->last_report().value_or(QString()) : QString();
    SharedValues& s = shared();
    switch (kind) {
    case Recorder::Report::on_recording_started:
        list_->clear();
        row_counter_ = 0;
        station_->setText(s.link_station);
        track_->setText(s.trec_name.isEmpty() ? text("Не поддерживается станцией") : s.trec_name);
        folder_->setText(s.folder_rec);
        for (QLineEdit* field : {station_, track_, folder_})
            field->setCursorPosition(0);
        show();
        break;
    case Recorder::Report::on_file_started: {
        file_->setText(value);
        file_->setCursorPosition(0);
        file_name_ = value;
        failure_shown_ = false;
        audio_missing_ = false;
        // The numbers go on past 100, so every row keeps its own file.
        ++row_counter_;
        current_row_ = row_counter_ - 1;
        rewrite_current_row();
        auto* item = new FileRow(row_cells());
        list_->addTopLevelItem(item);
        list_->scrollToItem(item);
        break;
    }
    case Recorder::Report::on_track_time:
        rewrite_current_row();
        time_->setText(value);
        break;
    case Recorder::Report::on_track_size:
        rewrite_current_row();
        // Audio flows into the file again after a failure: the file is back in view.
        if (failure_shown_ && value != size_->text() && value != record_names::size_text(0)) {
            failure_shown_ = false;
            file_->setText(file_name_);
        }
        size_->setText(value);
        break;
    case Recorder::Report::on_recording_stopped:
        hide();
        break;
    case Recorder::Report::on_recording_failed:
        // The row gets the last figures before the field shows the failure.
        rewrite_current_row();
        file_->setText(value);
        file_->setCursorPosition(0);
        failure_shown_ = true;
        break;
    case Recorder::Report::on_file_renamed:
        file_name_ = value;
        if (!failure_shown_) {
            file_->setText(value);
            file_->setCursorPosition(0);
        }
        rewrite_current_row();
        break;
    case Recorder::Report::on_audio_missing:
        audio_missing_ = true;
        rewrite_current_row();
        break;
    default:
        break;
    }
}

void RecordManagerWindow::follow_list_window(const Value& flag)
{
    // Outside a recording, or while in_tray_ is 1, the list window has no say over this one.
    if (shared().rec_aktiv != 1 || in_tray_ != 0)
        return;
    if (flag.is_integer_zero())
        hide();
    else
        show();
}

void RecordManagerWindow::to_tray()
{
    // Flips between 0 and 1 with each call, and restore() leaves it as it is. Read it as the
    // switch for following the list window, not as whether the tray icon is present.
    in_tray_ = 1 - in_tray_;
    if (tray_->tray_available())
        hide_to_tray();
    else
        showMinimized();
}

void RecordManagerWindow::follow_tray_presence(bool available)
{
    if (available) {
        // Minimised for want of a tray: into the tray, as a minimised window goes.
        // It stays minimised while hidden there: taking the state off a hidden X
        // window maps it again behind Qt's back (unpainted on the screen, or iconic),
        // and restore() takes it off as the window is shown.
        if (isVisible() && isMinimized())
            hide_to_tray();
        set_task_bar_entry(false);
        return;
    }
    set_task_bar_entry(true);
    // Hidden into a tray that went away while it records: the task bar is the way
    // back to the stop button now.
    if (!isVisible() && tray_->is_in_tray() && shared().rec_aktiv == 1) {
        tray_->remove_from_tray();
        showMinimized();
    }
}

void RecordManagerWindow::hide_to_tray()
{
    hide();
    // The icon may already be there, for instance when the list window showed this window again
    // without restore().
    if (!tray_->is_in_tray())
        tray_->add_to_tray();
}

void RecordManagerWindow::restore()
{
    tray_->remove_from_tray();
    show_normally();
    raise();
    activateWindow();
}

QString RecordManagerWindow::balloon_text() const
{
    const SharedValues& s = shared();
    // The numbers follow the argument list, not the order on screen: the file is the third
    // argument but the second line. The title is the one playing now, while the track field keeps
    // the one from the start; the file line shows the failure text while the field does.
    return fill_pattern(text("Станция: %1\r\nФайл: %3\r\nТрек: %2"), {s.link_station, s.trec_name, file_->text()});
}

void RecordManagerWindow::changeEvent(QEvent* event)
{
    SkinnedWindow::changeEvent(event);
    // The order of the tests matters: setFont and setPalette in the constructor already send
    // change events while tray_ is still null, and the event type stops them before the pointer is
    // used. Clearing the minimised bit sends another state change, which fails the second test, so
    // the nesting ends there.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)
        && tray_->tray_available()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hide_to_tray();
    }
}

// Reads the list's cells, not the fields, so the current row can be one report behind what the
// fields show.
QStringList RecordManagerWindow::rows() const
{
    QStringList rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        rows.append(fill_pattern(QStringLiteral("%1|%2|%3|%4"),
                                 {item->text(0), item->text(1), item->text(2), item->text(3)}));
    }
    return rows;
}
