/*
 * Builds a fixed-layout window with three stacked pages and ties their controls to one
 * OptionsModel. A user's action calls a setter of the model, and the model's change signals set
 * the controls, so code that changes an option should go through the model and not the widget. The
 * constructor creates the pages first and connects the model's signals last, because those
 * connections use the finished widgets. Loading comes after construction, when the signals already
 * have receivers.
 */
#include "shell/settings_window.h"

#include "core/text_format.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/led_ladder.h"
#include "ui/skin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>

namespace {

// Used for the page background and for the opacity bar's unlit colours, so that those parts of the
// bar blend into the page.
const QColor k_page_colour = skin::k_colour;

// A page heading: a fixed box with the text centred.
QLabel* heading(QWidget* page, const QString& text, int x, int y, int w, int h)
{
    auto* label = new QLabel(text, page);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral(
        "QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(255,248,228), stop:1 rgb(254,232,170));"
        " border: 1px solid rgb(183,119,0); border-radius: 2px; color: rgb(60,38,4); font-weight: bold; }"));
    return label;
}

QLabel* caption(QWidget* page, const QString& text, int x, int y)
{
    // No layout manages the pages, so the label has to take its size from its own text and font.
    auto* label = new QLabel(text, page);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QCheckBox* check_box(QWidget* page, const QString& text, int x, int y, int w, int h)
{
    auto* box = new QCheckBox(text, page);
    box->setGeometry(x, y, w, h);
    return box;
}

// The pattern is UTF-8 and the value replaces its %1: 128 in "(%1 из 255)" reads "(128 из 255)".
QString opacity_hint(const char* pattern, int value)
{
    return fill_pattern(QString::fromUtf8(pattern), {QString::number(value)});
}

} // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari - Настройки"));
    set_face(skin::bitmap(102), skin::k_white_key);
    move(35, 105);
    // Starts opaque; the opacity_changed handler in bind_options() applies later values.
    set_opacity(255);
    setFont(skin_font(SkinFont::MsSansSerif, 8));

    // A default that callers may replace after construction. The dialog returns an empty string on
    // cancel, which browse_for_folder() takes as no choice.
    choose_folder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Выберите папку для записи станций"), start,
                                                 QFileDialog::ShowDirsOnly);
    };

    tabs_ = new QTabBar(this);
    tabs_->setGeometry(10, 22, 292, 22);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->addTab(QIcon(skin::bitmap(103)), QStringLiteral("Интерфейс"));
    tabs_->addTab(QIcon(skin::bitmap(104)), QStringLiteral("Звук"));
    tabs_->addTab(QIcon(skin::bitmap(105)), QStringLiteral("Запись"));
    tabs_->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(255,244,214), stop:1 rgb(240,184,30));"
        " border: 1px solid rgb(105,63,4); border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px;"
        " padding: 2px 8px; margin-right: 2px; color: rgb(36,24,8); }"
        "QTabBar::tab:selected { background: rgb(255,202,20); font-weight: bold; }"
        "QTabBar::tab:hover:!selected { background: rgb(255,236,170); }"));

    // Created in the order recording, sound, interface, all on the same place; the
    // chosen tab's page is brought to the front.
    for (int i = 2; i >= 0; --i) {
        // Siblings created later lie on top, so counting down leaves page 0 in front. The index is
        // also the tab's index, which show_page() relies on.
        auto* page = new QWidget(this);
        page->setGeometry(11, 44, 357, 231);
        // The pages share one rectangle. Without a filled background the controls of the pages
        // behind would show through the front one.
        page->setAutoFillBackground(true);
        QPalette p = page->palette();
        p.setColor(QPalette::Window, k_page_colour);
        page->setPalette(p);
        pages_[i] = page;
    }
    build_interface_page(pages_[0]);
    build_sound_page(pages_[1]);
    build_recording_page(pages_[2]);
    // Connected after the tabs were added and the pages made: adding the first tab already emits
    // currentChanged, when pages_ still held null pointers. That early signal is missed, hence the
    // direct call below.
    connect(tabs_, &QTabBar::currentChanged, this, &SettingsWindow::show_page);
    show_page(0);

    auto* corner = new QLabel(this);
    corner->setPixmap(skin::bitmap(106));
    corner->setGeometry(338, 0, 42, 40);
    make_drag_area(corner);
    // Created after the corner label, whose area it lies in, so it is above the label and gets the
    // clicks instead of starting a drag. Closing merely hides the window; the options stay alive.
    auto* close = new ImageButton(this);
    close->set_bitmaps(107, 108, 109);
    close->move(353, 7);
    close->setToolTip(QStringLiteral("Закрыть"));
    connect(close, &QAbstractButton::clicked, this, &QWidget::hide);

    bind_options();
}

void SettingsWindow::build_interface_page(QWidget* page)
{
    heading(page, QStringLiteral("Загрузка"), 5, 5, 141, 17);
    logo_box_ = check_box(page, QStringLiteral("Показывать лого"), 5, 30, 125, 20);
    heading(page, QStringLiteral("Список"), 5, 55, 141, 17);
    sticking_box_ = check_box(page, QStringLiteral("Прилипание списка"), 5, 79, 125, 20);
    heading(page, QStringLiteral("Обновление"), 5, 105, 141, 17);
    updates_box_ = check_box(page, QStringLiteral("Проверять обновления"), 5, 127, 145, 25);
    heading(page, QStringLiteral("Прозрачность"), 5, 155, 141, 17);

    less_opaque_ = new ImageButton(page);
    less_opaque_->set_bitmaps(113, 114, 115);
    less_opaque_->move(5, 175);
    more_opaque_ = new ImageButton(page);
    more_opaque_->set_bitmaps(116, 117, 118);
    more_opaque_->move(131, 175);

    opacity_bar_ = new LedLadder(page);
    LedLadder::Look look;
    look.count = 49;
    look.gap = 1;
    // The same scale as the opacity, so opacity values go to set_position() unconverted.
    look.maximum = 255;
    look.background = QColor(192, 192, 192);
    look.unlit[0] = look.unlit[1] = look.unlit[2] = k_page_colour;
    opacity_bar_->set_look(look);
    opacity_bar_->setGeometry(25, 175, 100, 15);

    connect(less_opaque_, &QAbstractButton::clicked, &options_, &OptionsModel::opacity_less);
    connect(more_opaque_, &QAbstractButton::clicked, &options_, &OptionsModel::opacity_more);
    // The left button sets the value and starts a drag, while the right one sets it once without a
    // drag. The bar passes on the position and its current width; turning them into an opacity is
    // the model's work.
    connect(opacity_bar_, &LedLadder::mouse_pressed, this, [this](Qt::MouseButton button, QPoint at) {
        if (button == Qt::LeftButton)
            bar_held_ = true;
        if (button == Qt::LeftButton || button == Qt::RightButton)
            options_.opacity_from_bar(at.x(), opacity_bar_->width());
    });
    connect(opacity_bar_, &LedLadder::mouse_moved, this, [this](QPoint at) {
        // Moves count only between a left press and its release, so hovering, or moving with just
        // the right button down, changes nothing.
        if (bar_held_)
            options_.opacity_from_bar(at.x(), opacity_bar_->width());
    });
    connect(opacity_bar_, &LedLadder::mouse_released, this, [this](Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton)
            bar_held_ = false;
    });
}

void SettingsWindow::build_sound_page(QWidget* page)
{
    heading(page, QStringLiteral("Вывод звука"), 5, 10, 145, 15);
    caption(page, QStringLiteral("Частота дискретизации"), 5, 35);
    rate_list_ = new QComboBox(page);
    rate_list_->setGeometry(5, 55, 135, 21);
    rate_list_->addItems(OptionsModel::sample_rates());
    // Filling an empty combo box selects its first item. Clearing that keeps the list from showing
    // a rate the model has not reported.
    rate_list_->setCurrentIndex(-1);
    // activated comes from the user's choice and not from setCurrentIndex(), so an index set by
    // the model is not sent back to it.
    connect(rate_list_, &QComboBox::activated, &options_, &OptionsModel::set_sample_rate_index);
}

void SettingsWindow::build_recording_page(QWidget* page)
{
    heading(page, QStringLiteral("Сохранение"), 5, 5, 210, 17);
    caption(page, QStringLiteral("Папка для записи"), 5, 25);
    folder_field_ = new QLineEdit(page);
    folder_field_->setGeometry(5, 40, 160, 20);
    auto* browse = new ImageButton(page);
    browse->set_bitmaps(110, 111, 112);
    browse->move(168, 40);
    browse->setToolTip(QStringLiteral("Обзор"));
    open_folder_box_ = check_box(page, QStringLiteral("Открывать папку в конце записи"), 4, 74, 210, 20);
    heading(page, QStringLiteral("Запись"), 5, 100, 210, 17);
    split_box_ = check_box(page, QStringLiteral("Делить на треки (Если возможно)"), 4, 124, 210, 20);
    from_start_box_ = check_box(page, QStringLiteral("Записывать песню с начала"), 4, 148, 210, 20);
    from_start_box_->setToolTip(QStringLiteral("Запись начинается с начала звучащей песни, если оно ещё в памяти"));

    // textEdited is silent on setText(), so a folder filled in by the model does not return as an
    // edit.
    connect(folder_field_, &QLineEdit::textEdited, &options_, &OptionsModel::set_rec_folder);
    connect(browse, &QAbstractButton::clicked, this, &SettingsWindow::browse_for_folder);
}

void SettingsWindow::bind_options()
{
    // The boxes follow the model; a click goes to the model, which writes the key.
    const struct {
        // One row ties a box to the model's setter and to its change signal. A new switch needs a
        // row here and a box built before bind_options() runs.
        QCheckBox* box;
        void (OptionsModel::*set)(bool);
        void (OptionsModel::*changed)(bool);
    } switches[] = {
        {logo_box_, &OptionsModel::set_logo_show, &OptionsModel::logo_show_changed},
        {sticking_box_, &OptionsModel::set_list_sticking, &OptionsModel::list_sticking_changed},
        {updates_box_, &OptionsModel::set_check_updates, &OptionsModel::check_updates_changed},
        {open_folder_box_, &OptionsModel::set_open_folder_after_recording,
         &OptionsModel::open_folder_after_recording_changed},
        {split_box_, &OptionsModel::set_split_tracks, &OptionsModel::split_tracks_changed},
        {from_start_box_, &OptionsModel::set_record_from_start, &OptionsModel::record_from_start_changed},
    };
    for (const auto& s : switches) {
        // Copied out of the row because the lambdas outlive this function, and the array is gone
        // when it returns.
        QCheckBox* box = s.box;
        auto set = s.set;
        // clicked is not emitted by setChecked(), so the two connections cannot feed each other in
        // a loop.
        connect(box, &QCheckBox::clicked, &options_, [this, set](bool on) { (options_.*set)(on); });
        connect(&options_, s.changed, box, [box](bool on) { box->setChecked(on); });
    }
    connect(&options_, &OptionsModel::sample_rate_index_changed, rate_list_, &QComboBox::setCurrentIndex);
    connect(&options_, &OptionsModel::rec_folder_changed, folder_field_, [this](const QString& folder) {
        // setText() moves the cursor to the end. Skipping equal text keeps the cursor in place
        // when the user's own typing comes back from the model.
        if (folder_field_->text() != folder)
            folder_field_->setText(folder);
    });
    connect(&options_, &OptionsModel::opacity_changed, this, [this](int value) {
        opacity_bar_->set_position(value);
        opacity_bar_->setToolTip(opacity_hint("Прозрачность программы (%1 из 255)", value));
        less_opaque_->setToolTip(opacity_hint("Увеличить прозрачность программы (%1%)", value));
        more_opaque_->setToolTip(opacity_hint("Уменьшить прозрачность программы (%1%)", value));
        // Applied here before the window's own signal goes out, so receivers find this window
        // already at the new value.
        set_opacity(value);
        emit opacity_changed(value);
    });
}

void SettingsWindow::show_page(int index)
{
    // QTabBar reports -1 when it has no current tab; the test keeps that and other foreign indexes
    // out of the three-element array.
    if (index >= 0 && index < 3)
        pages_[index]->raise();
}

void SettingsWindow::browse_for_folder()
{
    // Calling an empty std::function would throw, so a cleared chooser counts as a cancelled one.
    // The dialog starts from the text now in the field.
    const QString folder = choose_folder ? choose_folder(folder_field_->text()) : QString();
    // The choice goes to the model and not into the field, which is filled by rec_folder_changed.
    // An empty result leaves the old folder in force.
    if (!folder.isEmpty())
        options_.set_rec_folder(folder);
}

void SettingsWindow::load_settings()
{
    // The window reads no keys itself; the controls take loaded values from the model's change
    // signals.
    options_.load_settings();
}

void SettingsWindow::show_settings(const Value& value)
{
    show_for(value);
}
