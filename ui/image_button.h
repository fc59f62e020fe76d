#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A button drawn from pictures: normal, pointer over, pressed, and optionally
// disabled. Its hint is its tool tip.
class ImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    // The button takes the size of the normal picture.
    void set_pictures(const QPixmap& normal, const QPixmap& over, const QPixmap& pressed,
                      const QPixmap& disabled = {});
    // Pictures by resource number: BITMAPn, n+1, n+2 (and the disabled one when given).
    void set_bitmaps(int normal, int over, int pressed, int disabled = 0);

    // Which picture is shown now (for tests and for the screenshot tool).
    const QPixmap& current_picture() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap normal_;
    QPixmap over_;
    QPixmap pressed_;
    QPixmap disabled_;
    bool hovered_ = false;
};
