#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The segmented level control: the volume ladder, the equalizer sliders and the
// opacity bar are this one control with other settings.
class LedLadder : public QWidget {
    Q_OBJECT
public:
    struct Look {
        Qt::Orientation orientation = Qt::Horizontal;
        int count = 20;      // LEDs
        int gap = 1;         // pixels between LEDs and at the edges
        int maximum = 100;   // the position at which every LED is lit
        int threshold1 = 30; // percent of the maximum where the colour zones change
        int threshold2 = 60;
        QColor background{255, 202, 20};
        QColor lit[3] = {Qt::black, Qt::black, Qt::black};
        QColor unlit[3] = {{255, 202, 20}, {255, 202, 20}, {255, 202, 20}};
    };

    explicit LedLadder(QWidget* parent = nullptr);

    void set_look(const Look& look);
    const Look& look() const { return look_; }

    void set_position(int position);
    int position() const { return position_; }

    // How many LEDs a position lights: (N·(P·N + N div 2) − 1) div (M·N).
    static int lit_count(int position, int count, int maximum);

    // The rectangle of LED i (0 = left, or bottom for a vertical ladder).
    QRect led_rect(int i) const;

signals:
    void mouse_pressed(Qt::MouseButton button, QPoint at);
    void mouse_moved(QPoint at);
    void mouse_released(Qt::MouseButton button, QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor led_colour(int i, int lit) const;

    Look look_;
    int position_ = 0;
};
