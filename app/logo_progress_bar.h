#pragma once

#include <QWidget>

// The start-up logo's progress bar: the filled part is a vertical gradient from
// the light amber at the top to the skin colour at the bottom.
class LogoProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LogoProgressBar(QWidget* parent = nullptr);

    void set_range(int minimum, int maximum);
    void set_value(int value);
    int value() const { return value_; }
    int maximum() const { return maximum_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
};
