/*
 * Builds the about window from skin bitmaps, a text resource and child widgets, and turns a
 * picture label into a button. The constructor places everything at fixed coordinates; later calls
 * only swap the face, the picture or the visibility of its parts. Clicks on the picture reach
 * eventFilter, which reports them through counter_clicked and leaves fetching a new image to
 * whoever listens.
 */
#include "shell/about_window.h"

#include "app/value.h"
#include "ui/fonts.h"
#include "ui/image_button.h"
#include "ui/skin.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>

AboutWindow::AboutWindow(QWidget* parent) : SkinnedWindow(parent)
{
    setWindowTitle(QStringLiteral("Ondari 3 - О программе"));
    set_face(skin::bitmap(87), skin::k_white_key);
    centre_on_screen();
    set_opacity(255);
    setFont(skin_font(SkinFont::MsSansSerif, 8));

    title_ = new QLabel(QStringLiteral("Ondari 3"), this);
    title_->setFont(skin_font(SkinFont::SegoeScript, 12, true));
    title_->move(15, 22);
    title_->setMinimumSize(82, 31);
    title_->adjustSize();

    text_ = new QPlainTextEdit(this);
    text_->setGeometry(15, 48, 255, 112);
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setStyleSheet(skin::text_box_style("QPlainTextEdit"));
    QString about = skin::text_resource(QStringLiteral("STR2"));
    about.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(about);

    heading_ = new QLabel(QStringLiteral("Статистика использования программы пользователями:"), this);
    heading_->setGeometry(275, 50, 90, 57);
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);

    picture_ = new QLabel(this);
    picture_->setGeometry(275, 125, 88, 31);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setToolTip(QStringLiteral("Клик - обновить статистику"));
    picture_->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so its mouse events are caught in eventFilter instead.
    picture_->installEventFilter(this);

    close_ = new ImageButton(this);
    close_->set_bitmaps(88, 89, 90);
    close_->move(353, 7);
    close_->setToolTip(QStringLiteral("Закрыть"));
    connect(close_, &QAbstractButton::clicked, this, &QWidget::hide);
}

void AboutWindow::show_about(const Value& value)
{
    show_for(value);
}

void AboutWindow::show_counter(bool shown)
{
    heading_->setVisible(shown);
    picture_->setVisible(shown);
    // Starts from the untouched bitmap each time, so showing the counter again brings back the
    // well painted over earlier.
    QImage face = skin::bitmap(87).toImage();
    if (!shown) {
        // The well drawn around the picture is covered with the face's own ground,
        // taken from just above it.
        const QRect well = picture_->geometry().adjusted(-2, -2, 2, 2);
        // With the picture at 275,125 and 88 by 31 in size, the well starts at 273,123 and the
        // colour is read at 318,120. Moving the picture moves this sample too, and it must stay on
        // plain ground inside the face.
        const QColor ground = face.pixelColor(well.center().x(), well.top() - 3);
        QPainter painter(&face);
        painter.fillRect(well, ground);
    }
    set_face(QPixmap::fromImage(face), skin::k_white_key);
}

void AboutWindow::set_counter_image(const QImage& image)
{
    image_ = image;
    picture_->setPixmap(QPixmap::fromImage(image_));
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picture_) {
        // The picture is a button: a press on it must not start moving the window.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Qt sends the release to the label that got the press even when the pointer has left
            // it, so dragging off the picture cancels the click.
            if (mouse->button() == Qt::LeftButton && picture_->rect().contains(mouse->position().toPoint()))
                emit counter_clicked();
            return true;
        }
    }
    return SkinnedWindow::eventFilter(watched, event);
}
