/*
 * Puts the nine band sliders, their gain labels and the preset box on a skinned face, and turns
 * pointer and button input into calls on the equalizer state the window owns. Nothing here moves a
 * slider directly in answer to the user: the state takes the new position, emits it, and the
 * handler for that signal redraws slider and label. Band texts pass straight through as the
 * window's own signal. The widgets must exist and the signals be connected before the first
 * reapply, which already drives them all.
 */
#include "equalizer/equalizer_window.h"

#include "catalogue/prompter.h"
#include "core/numbers.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/led_ladder.h"
#include "ui/skin.h"

#include <QComboBox>
#include <QLabel>

namespace {

const QColor k_label_background{192, 192, 192};
const QColor k_preset_background{255, 204, 0};

LedLadder::Look slider_look()
{
    LedLadder::Look look;
    look.orientation = Qt::Vertical;
    look.count = 20;
    look.gap = 2;
    look.maximum = EqualizerState::k_max_position;
    look.background = QColor(192, 192, 192);
    for (int zone = 0; zone < 3; ++zone) {
        look.lit[zone] = QColor(255, 255, 191);
        look.unlit[zone] = QColor(140, 140, 140);
    }
    return look;
}

} // namespace

EqualizerWindow::EqualizerWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Form"));
    set_face(skin::bitmap(91), skin::k_white_key);
    centre_on_screen();
    setFont(skin_font(SkinFont::MsSansSerif, 8));

    close_ = new ImageButton(this);
    close_->set_bitmaps(92, 93, 94);
    close_->move(353, 7);
    close_->setToolTip(QStringLiteral("Скрыть список"));
    // Closing only hides the window, so its state lives on and still answers when a new stream
    // opens.
    connect(close_, &QAbstractButton::clicked, this, &QWidget::hide);

    panel_ = new QWidget(this);
    panel_->setGeometry(11, 39, 359, 154);
    panel_->setAutoFillBackground(true);
    {
        QPalette p = panel_->palette();
        p.setColor(QPalette::Window, skin::k_colour);
        panel_->setPalette(p);
    }
    make_drag_area(panel_);
    // Made before the sliders: later siblings lie above earlier ones, so the picture stays behind
    // them. It covers the upper 125 pixels of the panel and therefore has to be a drag area too.
    auto* picture = new QLabel(panel_);
    picture->setPixmap(skin::bitmap(95));
    picture->setGeometry(0, 0, 359, 125);
    make_drag_area(picture);

    for (int band = 0; band < EqualizerState::k_band_count; ++band)
        build_band(band);

    presets_ = new QComboBox(panel_);
    presets_->setEditable(true);
    // The list is the folder's presets, kept in order by the model: a typed name
    // becomes an entry only when it is saved.
    presets_->setInsertPolicy(QComboBox::NoInsert);
    presets_->setGeometry(5, 131, 135, 21);
    presets_->setToolTip(QStringLiteral("Сохраненные позиции эквалайзера"));
    presets_->setStyleSheet(QStringLiteral("QComboBox, QComboBox QLineEdit, QComboBox QAbstractItemView {"
                                           " background: rgb(255,204,0); color: white;"
                                           " selection-background-color: rgb(105,63,4); }"));
    // activated comes from a user's pick only, so setting the index below does not call this
    // again.
    connect(presets_, &QComboBox::activated, this, [this](int entry) {
        state_.choose_preset(entry);
        presets_->setCurrentIndex(entry);
    });

    add_ = new ImageButton(panel_);
    add_->set_bitmaps(96, 97, 98);
    add_->move(142, 131);
    add_->setToolTip(QStringLiteral("Добавить"));
    // The edit text counts, not the selected entry. currentText() returns a copy, so the name
    // survives the refill that clears the box during the save.
    connect(add_, &QAbstractButton::clicked, this, [this] { state_.save_preset(presets_->currentText()); });

    delete_ = new ImageButton(panel_);
    delete_->set_bitmaps(99, 100, 101);
    delete_->move(167, 131);
    delete_->setToolTip(QStringLiteral("Удалить"));
    // A typed name that is not listed, or the header, changes nothing; the bands keep their
    // positions after a delete.
    connect(delete_, &QAbstractButton::clicked, this, [this] { state_.delete_preset(presets_->currentText()); });

    state_.set_prompts({
        // The one question the equalizer asks is whether to overwrite a preset,
        // an error shown with the stop sign.
        [this](const QString& caption, const QString& text) {
            return Prompter::current().ask_yes_no(this, caption, text, Prompter::Sign::stop);
        },
        [this](const QString& caption, const QString& text) {
            // The box takes the pointer: the slider would not see the button go up.
            held_ = -1;
            Prompter::current().inform(this, caption, text);
        },
    });
    connect(&state_, &EqualizerState::position_changed, this, &EqualizerWindow::show_position);
    connect(&state_, &EqualizerState::presets_changed, this, &EqualizerWindow::fill_preset_box);
    connect(&state_, &EqualizerState::set_eq_band, this, &EqualizerWindow::set_eq_band);

    // Has to stay last: it emits presets_changed and position_changed, whose handlers use the box,
    // sliders and labels without a null check.
    state_.reapply();
}

void EqualizerWindow::build_band(int band)
{
    const auto b = static_cast<std::size_t>(band);
    auto* slider = new LedLadder(panel_);
    slider->set_look(slider_look());
    slider->setGeometry(k_slider_left[b], k_slider_top, k_slider_width, k_slider_height);
    slider->set_position(EqualizerState::k_flat_position);
    connect(slider, &LedLadder::mouse_pressed, this, [this, band](Qt::MouseButton button, QPoint at) {
        if (button == Qt::RightButton) {
            state_.set_position(band, EqualizerState::k_flat_position);
        } else if (button == Qt::LeftButton) {
            // Set before the call, which ignores a band that is not held. Setting it afterwards
            // would also undo the -1 of a failure message shown during that call.
            held_ = band;
            follow_slider(band, at);
        }
    });
    connect(slider, &LedLadder::mouse_moved, this, [this, band](QPoint at) { follow_slider(band, at); });
    connect(slider, &LedLadder::mouse_released, this, [this](Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton)
            held_ = -1;
    });
    sliders_[b] = slider;

    auto* label = new QLabel(QStringLiteral("0"), panel_);
    label->setFont(skin_font(SkinFont::MsSansSerif, 8));
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, k_label_background);
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    label->setGeometry(k_label_left[b], k_label_top, 10, 17);
    labels_[b] = label;
}

// The top is the maximum and y grows downwards: y = 0 gives 30, y = 32 gives 30 - 14.77 = 15.23,
// so 15, and y = 64 gives 0.46, so 0. The cast keeps y / 65 from being an integer division, which
// would give 0 all along the slider.
int EqualizerWindow::position_at(int y)
{
    return round_half_even(EqualizerState::k_max_position -
                           static_cast<double>(y) / k_slider_height * EqualizerState::k_max_position);
}

void EqualizerWindow::follow_slider(int band, QPoint at)
{
    // Moves without a left press on this slider are dropped, as are those after a message box
    // ended the drag.
    if (held_ != band)
        return;
    // Beyond either end the band keeps its last position; the drag goes on when the pointer
    // returns.
    if (at.y() < 0 || at.y() >= k_slider_height)
        return;
    // The pointer moves many times within one position; each write of the working
    // file is a synced replacement, so only a new position is written and sent.
    const int position = position_at(at.y());
    if (position != state_.positions()[static_cast<std::size_t>(band)])
        state_.set_position(band, position);
}

void EqualizerWindow::show_position(int band, int position)
{
    slider(band)->set_position(position);
    QLabel* label = value_label(band);
    // The label shows the gain, not the position: 11 becomes -4, and 30 becomes 15 without a plus
    // sign.
    label->setText(QString::number(position - EqualizerState::k_flat_position));
    // Sized to its text, as the labels of the original face were.
    label->resize(std::max(10, label->sizeHint().width()), 17);
}

void EqualizerWindow::fill_preset_box()
{
    const QSignalBlocker quiet(presets_);
    presets_->clear();
    presets_->addItems(state_.entries());
    // Qt selects the first entry when an empty box is filled, which would show the header as if
    // picked.
    presets_->setCurrentIndex(-1);
    presets_->clearEditText();
}

void EqualizerWindow::show_equalizer()
{
    // show() does nothing for a window already visible, so raise() brings a covered one to the
    // front.
    show();
    raise();
}

void EqualizerWindow::stream_opened()
{
    // The positions are read from the working file again, not taken from the sliders, and the
    // preset box is refilled and emptied of its text.
    state_.reapply();
}
