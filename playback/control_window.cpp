/*
 * Builds the skinned control window and carries traffic both ways: clicks, menu choices and keys
 * leave as signals, while the public slots change what is shown. Whether the window looks playing
 * is not kept in a flag but read from the stacking order of the play and stop buttons, and the
 * pause controls are shown or hidden from that. The volume buttons, the ladder and outside callers
 * all meet in set_volume_level. Values such as the status text, the list of links and the
 * recording flag are exchanged through shared(). While the window is shown, a timer calls tick,
 * which redraws the spectrum and the scrolling status line.
 */
#include "playback/control_window.h"

#include "app/shared_values.h"
#include "core/numbers.h"
#include "core/text_format.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/led_ladder.h"
#include "ui/picture_box.h"
#include "ui/popup_menu.h"
#include "ui/skin.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

// One item per line. An item's position is the number sent out with main_menu_choice, so
// reordering these lines changes what its receivers get; the picture list given in the constructor
// follows the same order.
const QString k_main_menu = QStringLiteral("Эквалайзер\r\nНастройки\r\nО программе\r\nСайт\r\nВыход");
const QString k_close_menu = QStringLiteral("Свернуть\r\nВыйти");
const QString k_pause_hint = QStringLiteral("Пауза прямого эфира (пробел); правая кнопка мыши - меню");
const QString k_resume_hint = QStringLiteral("Продолжить с места паузы (пробел); правая кнопка мыши - меню");
const QString k_title_start_hint = QStringLiteral("К началу песни (Home)");

// A button takes three consecutive bitmaps from first_bitmap on, and a separate number for the
// disabled picture: record_ passes 24 and 27, so it gets 24, 25 and 26 plus 27.
ImageButton* make_button(QWidget* parent, int x, int y, int first_bitmap, const QString& hint, int disabled = 0)
{
    auto* b = new ImageButton(parent);
    b->set_bitmaps(first_bitmap, first_bitmap + 1, first_bitmap + 2, disabled);
    b->move(x, y);
    b->setToolTip(hint);
    return b;
}

PopupMenu::Look menu_look(int strip, QList<int> pictures, const QColor& strip_background)
{
    PopupMenu::Look look;
    look.strip = skin::bitmap(strip);
    look.strip_background = strip_background;
    for (int n : pictures)
        look.item_pictures.append(skin::bitmap(n));
    return look;
}

QString volume_hint(const char* pattern, int percent)
{
    return fill_pattern(QString::fromUtf8(pattern), {QString::number(percent)});
}

} // namespace

ControlWindow::ControlWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - Окно управления"));
    set_face(skin::bitmap(1), skin::k_magenta_key);
    move(k_initial_left, k_initial_top);
    set_opacity(250);

    // Stop first, so that play lies on top of it.
    stop_ = make_button(this, 151, 18, 2, QString());
    play_ = make_button(this, 151, 18, 5, QStringLiteral("Проигратьвать станцию выбранную"));
    close_ = make_button(this, 185, 8, 8, QStringLiteral("Закрыть/свернуть программу"));
    list_ = make_button(this, 185, 43, 11, QStringLiteral("Скрыть/отобразить список станций"));
    menu_ = make_button(this, 8, 43, 14, QStringLiteral("Меню"));
    volume_down_ = make_button(this, 37, 53, 34, QStringLiteral("Уменьшить уровень громкости"));
    volume_up_ = make_button(this, 108, 53, 37, QStringLiteral("Увеличить уровень громкости"));
    record_ = make_button(this, 133, 44, 24, QStringLiteral("Начать запись станции"), 27);
    pause_ = make_button(this, 113, 33, 200, k_pause_hint);
    title_start_ = make_button(this, 30, 33, 206, k_title_start_hint, 209);
    // Nothing to hold before a station plays.
    pause_->hide();
    title_start_->hide();
    // The custom policy turns a right click into a signal, so both buttons open the same menu.
    for (ImageButton* button : {pause_, title_start_}) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, &ControlWindow::show_past_menu);
    }

    vision_ = QImage(108, 11, QImage::Format_RGB32);
    vision_.fill(Qt::black);
    auto* spectrum_box = new PictureBox(this);
    spectrum_box->setGeometry(27, 6, 108, 11);
    spectrum_box->set_image(&vision_);
    spectrum_area_ = spectrum_box;
    make_drag_area(spectrum_area_);

    // A bitmap that failed to load stays a null image through the conversion; draw_status tests
    // for that and fills with a plain colour.
    status_background_ = skin::bitmap(17).toImage().convertToFormat(QImage::Format_RGB32);
    status_picture_ = QImage(k_status_width, 12, QImage::Format_RGB32);
    auto* status_box = new PictureBox(this);
    status_box->setGeometry(27, 17, k_status_width, 12);
    status_box->set_image(&status_picture_);
    status_area_ = status_box;
    make_drag_area(status_area_);

    ladder_ = new LedLadder(this);
    ladder_->setGeometry(59, 58, 41, 8);
    ladder_->setToolTip(QStringLiteral("Уровень громкости"));
    // The left button sets the level and starts a drag; the right one sets it once, without
    // ladder_held_, so later moves are ignored.
    connect(ladder_, &LedLadder::mouse_pressed, this, [this](Qt::MouseButton button, QPoint at) {
        if (button == Qt::LeftButton)
            ladder_held_ = true;
        if (button == Qt::LeftButton || button == Qt::RightButton)
            follow_ladder(at.x());
    });
    connect(ladder_, &LedLadder::mouse_moved, this, [this](QPoint at) {
        if (ladder_held_)
            follow_ladder(at.x());
    });
    connect(ladder_, &LedLadder::mouse_released, this, [this](Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton)
            ladder_held_ = false;
    });

    link_label_ = new QLabel(QStringLiteral("128Кб"), this);
    link_label_->setGeometry(50, 34, 59, 15);
    link_label_->setAlignment(Qt::AlignCenter);
    link_label_->setFont(skin_font(SkinFont::Calibri, 8));
    link_label_->setStyleSheet(QStringLiteral("color: rgb(183,119,0); background: transparent;"));
    link_label_->setCursor(Qt::PointingHandCursor);
    link_label_->installEventFilter(this);

    close_menu_ = new PopupMenu(this);
    close_menu_->set_look(menu_look(20, {18, 19}, skin::k_colour));
    close_menu_->set_items(k_close_menu);
    main_menu_ = new PopupMenu(this);
    main_menu_->set_look(menu_look(33, {28, 29, 30, 31, 32}, QColor(0, 0, 128)));
    main_menu_->set_items(k_main_menu);
    past_menu_ = new PopupMenu(this);
    // Picture 210 belongs to the unpaused state; show_past_menu replaces it with 211 while
    // playback is held.
    past_menu_->set_look(menu_look(214, {210, 212, 213}, skin::k_colour));
    past_menu_->set_items(QStringLiteral("Пауза\r\nК началу песни\r\nВ прямой эфир"));
    link_menu_ = new PopupMenu(this);
    link_menu_->set_look(menu_look(40, {}, QColor(0, 0, 128)));
    link_menu_->set_items(QStringLiteral("128"));

    connect(close_menu_, &PopupMenu::item_chosen, this, &ControlWindow::close_menu_choice);
    connect(main_menu_, &PopupMenu::item_chosen, this, &ControlWindow::main_menu_choice);
    connect(link_menu_, &PopupMenu::item_chosen, this, &ControlWindow::choose_link);
    // The numbers follow the order of the three lines given to set_items above, so both must
    // change together.
    connect(past_menu_, &PopupMenu::item_chosen, this, [this](int item) {
        if (item == 0)
            emit pause_toggled();
        else if (item == 1)
            emit title_start_requested();
        else if (item == 2)
            emit live_requested();
    });
    // The pause button does not switch its own picture. It only reports the click, and the new
    // look comes back through show_past_state.
    connect(pause_, &QAbstractButton::clicked, this, &ControlWindow::pause_toggled);
    connect(title_start_, &QAbstractButton::clicked, this, &ControlWindow::title_start_requested);
    connect(play_, &QAbstractButton::clicked, this, &ControlWindow::click_play);
    connect(stop_, &QAbstractButton::clicked, this, &ControlWindow::click_stop);
    connect(close_, &QAbstractButton::clicked, close_menu_, &PopupMenu::popup_at_pointer);
    connect(menu_, &QAbstractButton::clicked, main_menu_, &PopupMenu::popup_at_pointer);
    connect(list_, &QAbstractButton::clicked, this, &ControlWindow::list_button_clicked);
    connect(volume_up_, &QAbstractButton::clicked, this, &ControlWindow::volume_up);
    connect(volume_down_, &QAbstractButton::clicked, this, &ControlWindow::volume_down);
    // The shared flag is set before the signal, so a receiver already reads 1. In this class the
    // button is enabled again only by recording_ended.
    connect(record_, &QAbstractButton::clicked, this, [this] {
        shared().rec_aktiv = 1;
        emit recording_flag_changed(1);
        record_->setEnabled(false);
    });

    spectrum_.set_background(skin::bitmap(41).toImage());
    // The address of a member is published here, so the destructor has to take it back before
    // vision_ goes away.
    shared().vision = &vision_;
    shared().header_play = this;
    // A new QImage has undefined pixels, so the status picture is drawn once before anything can
    // show it. This needs status_area_ to exist, because taking up a text sets its tooltip.
    draw_status();

    // Only the interval is set here; showEvent starts the timer.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &ControlWindow::tick);
}

// Hidden or minimized, the window has nothing to show: no analysis of the sound and
// no drawing, and the thread sleeps until it is shown again.
void ControlWindow::showEvent(QShowEvent* event)
{
    SkinnedWindow::showEvent(event);
    timer_.start();
}

void ControlWindow::hideEvent(QHideEvent* event)
{
    SkinnedWindow::hideEvent(event);
    timer_.stop();
}

ControlWindow::~ControlWindow()
{
    // The pointers are cleared only if they still refer to this window, so a window that
    // registered itself later keeps its entries.
    if (shared().vision == &vision_)
        shared().vision = nullptr;
    if (shared().header_play == this)
        shared().header_play = nullptr;
}

void ControlWindow::set_spectrum_source(SpectrumDisplay::Source source)
{
    spectrum_.set_source(std::move(source));
}

// After construction stop_ comes before play_ among the children, so the answer is false until
// stop_ is raised.
bool ControlWindow::playing_look() const
{
    // The button created later lies on top; raise() moves a button to the end.
    const QObjectList& order = children();
    return order.indexOf(stop_) > order.indexOf(play_);
}

int ControlWindow::ladder_level_at(int x) const
{
    // With the ladder 41 pixels wide, x = 20 gives 48.78 and so 49, and the last pixel, x = 40,
    // gives 97.56 and so 98. The full 100 is reached by the volume button, not by pointing.
    return round_half_even(static_cast<double>(x) / ladder_->width() * 100);
}

void ControlWindow::show_window()
{
    show();
}

void ControlWindow::close_window()
{
    hide();
}

// Does not limit percent itself: the callers in this class stay within 0 to 100, and others must
// too. The shared value is written last, so a directly connected receiver of volume_percent still
// finds the previous one there.
void ControlWindow::set_volume_level(int percent)
{
    ladder_->set_position(percent);
    emit volume_percent(percent);
    ladder_->setToolTip(volume_hint("Уровень громкости (%1%)", percent));
    // Read back from the ladder because the two step buttons start from this position, not from
    // the percent passed in.
    const int position = ladder_->position();
    volume_down_->setToolTip(volume_hint("Уменьшить уровень громкости (%1%)", position));
    volume_up_->setToolTip(volume_hint("Увеличить уровень громкости (%1%)", position));
    shared().volum_mis = percent;
}

void ControlWindow::volume_up()
{
    // The limit makes the last step shorter: 98 goes to 100, not 103.
    set_volume_level(std::min(ladder_->position() + 5, 100));
}

void ControlWindow::volume_down()
{
    set_volume_level(std::max(ladder_->position() - 5, 0));
}

void ControlWindow::follow_ladder(int x)
{
    // While dragging, the pointer can leave the ladder. Positions outside are ignored, not
    // clamped, so the last level inside stays.
    if (x < 0 || x >= ladder_->width())
        return;
    set_volume_level(ladder_level_at(x));
}

void ControlWindow::show_stopped_state()
{
    // Raising comes first, because show_past_controls reads the stacking order through
    // playing_look.
    play_->raise();
    show_past_controls();
}

void ControlWindow::show_playing_state()
{
    stop_->raise();
    refresh_link_menu();
    show_past_controls();
}

void ControlWindow::refresh_link_menu()
{
    // A station holds a handful of links; one with thousands would make a menu that
    // takes seconds to build on every play and cannot be used. The first ones stay
    // where they are, so a choice keeps its number.
    QStringList lines = shared().spisbit.split(QStringLiteral("\r\n"));
    if (lines.size() > k_max_link_items)
        lines.resize(k_max_link_items);
    for (QString& line : lines)
        line = cut_for_display(line, k_max_link_label);
    link_menu_->set_items(lines.join(QStringLiteral("\r\n")));
    link_label_->setText(cut_for_display(shared().spisbitname, k_max_link_label));
}

void ControlWindow::click_play()
{
    // The look changes before the signal goes out. If a directly connected receiver fails to start
    // and calls show_stopped_state at once, that later call wins.
    show_playing_state();
    emit play_requested();
}

void ControlWindow::click_stop()
{
    show_stopped_state();
    emit stop_requested();
}

void ControlWindow::choose_link(int item)
{
    // Links are counted from 1 here, so menu item 0 is stored as 1. It is stored before
    // click_play, whose signal makes receivers start playing and look for the choice.
    shared().lostbit = item + 1;
    if (QAction* action = link_menu_->item_action(item))
        link_label_->setText(action->text());
    click_play();
}

void ControlWindow::recording_ended(int flag)
{
    // A flag of 0 leaves the record button disabled; any other value offers recording again. The
    // shared flag is cleared in both cases, ahead of the signal.
    record_->setEnabled(flag != 0);
    shared().rec_aktiv = 0;
    emit recording_flag_changed(0);
}

void ControlWindow::show_past_state(bool kept, bool paused, bool title_start, bool behind)
{
    // Compares with the state from the previous call, so past_paused_ may only be overwritten
    // further down. A visible button that already shows the right state is left alone.
    if (paused != past_paused_ || !pause_->isVisible()) {
        pause_->set_bitmaps(paused ? 203 : 200, paused ? 204 : 201, paused ? 205 : 202);
        pause_->setToolTip(paused ? k_resume_hint : k_pause_hint);
    }
    title_start_->setEnabled(title_start);
    past_kept_ = kept;
    past_paused_ = paused;
    past_behind_ = behind;
    show_past_controls();
}

// Has to run after each change of the stacking order or of past_kept_. Stopping does not clear
// past_kept_, so the next show_playing_state can bring the controls back without waiting for a new
// show_past_state.
void ControlWindow::show_past_controls()
{
    // Only a station that plays (or is held) can be held or moved in.
    const bool shown = past_kept_ && playing_look();
    pause_->setVisible(shown);
    title_start_->setVisible(shown);
}

void ControlWindow::show_past_menu()
{
    if (!pause_->isVisible())
        return;
    past_menu_->set_look(menu_look(214, {past_paused_ ? 211 : 210, 212, 213}, skin::k_colour));
    // Relies on the constructor having filled the menu: item 0 is used without a null check.
    past_menu_->item_action(0)->setText(past_paused_ ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
    // The button's enabled state is the only place where title_start is remembered.
    past_menu_->set_item_enabled(1, title_start_->isEnabled());
    // A pause alone is enough to offer going live, even if the last report did not say playback
    // was behind.
    past_menu_->set_item_enabled(2, past_behind_ || past_paused_);
    past_menu_->popup_at_pointer();
}

void ControlWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys act only while the pause controls are on screen. Combinations such as Ctrl+Home go on
    // to the base class, as does Home on the numeric keypad, which carries a modifier of its own.
    if (pause_->isVisible() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Space: emit pause_toggled(); return;
        case Qt::Key_Home: emit title_start_requested(); return;
        case Qt::Key_End: emit live_requested(); return;
        default: break;
        }
    }
    SkinnedWindow::keyPressEvent(event);
}

void ControlWindow::apply_opacity(int value)
{
    set_opacity(value);
}

void ControlWindow::tick()
{
    // The picture boxes hold only pointers to the images and cannot notice new pixels, so each
    // needs an update(). The spectrum gets one only when draw_frame reports true.
    if (spectrum_.draw_frame())
        spectrum_area_->update();
    draw_status();
    status_area_->update();
}

void ControlWindow::draw_status()
{
    // Must come first: it may replace status_text_ and status_width_, which the drawing and the
    // wrap below use.
    take_up_status();
    QPainter painter(&status_picture_);
    if (status_background_.isNull())
        painter.fillRect(status_picture_.rect(), skin::k_colour);
    else
        painter.drawImage(0, 0, status_background_);
    // status_x_ is the left edge of the text itself, so the picture starts one margin earlier. For
    // a text 50 wide the last position drawn is -48; the next, -51, would show nothing, so the
    // text restarts at 108.
    painter.drawImage(status_x_ - k_status_margin, 0, status_text_);

    // A text moves left 3 pixels a tick and comes back in from the right edge once
    // it has left the area completely.
    if (status_x_ - k_scroll_step < 1 - status_width_)
        status_x_ = k_status_width;
    else
        status_x_ -= k_scroll_step;
}

void ControlWindow::take_up_status()
{
    const QString& text = shared().status;
    // While a copy is held, the same buffer means the same text: a long text that
    // stays is not compared character by character on every tick.
    const bool same_buffer = text.constData() == status_seen_.constData() && text.size() == status_seen_.size();
    if (same_buffer || text == status_seen_) {
        // Equal text in a different buffer is adopted too, so the next tick matches by pointer
        // again. Holding this copy makes any writer detach to a new buffer, which is why an equal
        // pointer proves equal text.
        status_seen_ = text;
        return;
    }
    status_seen_ = text;
    status_shown_ = cut_for_display(text);
    const QFont font = skin_font(SkinFont::Arial, 8, false, true);
    const QFontMetrics metrics(font);
    // status_x_ is kept when the text changes, so the new text carries on from the current
    // position. If it is too short to be seen there, draw_status wraps it on that same tick.
    status_width_ = metrics.horizontalAdvance(status_shown_);
    status_area_->setToolTip(status_shown_);
    // The text is laid out and drawn once per change; each tick of the scroll only
    // moves the picture (shaping it ten times a second was most of the window's work).
    // A margin keeps glyphs that reach past their advance.
    status_text_ = QImage(status_width_ + 2 * k_status_margin, status_picture_.height(),
                          QImage::Format_ARGB32_Premultiplied);
    status_text_.fill(Qt::transparent);
    QPainter painter(&status_text_);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, so the ascent puts the top of the letters at row 0.
    painter.drawText(QPoint(k_status_margin, metrics.ascent()), status_shown_);
}

// QLabel has no click signal, so presses on the link label are caught here, whichever mouse button
// is used.
bool ControlWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == link_label_ && event->type() == QEvent::MouseButtonPress) {
        // The lower left corner of the label, which is 15 pixels high: with the window at (35,
        // 105) this gives (85, 154).
        const QPoint corner(x() + link_label_->x(), y() + link_label_->y() + 15);
        link_menu_->popup(corner);
        return true;
    }
    return SkinnedWindow::eventFilter(watched, event);
}
