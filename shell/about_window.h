#pragma once

#include "ui/skinned_window.h"

#include <QImage>

class ImageButton;
class QLabel;
class QPlainTextEdit;
class Value;

// The program's name, the about text and the usage-counter picture.
class AboutWindow : public SkinnedWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    // Any value but the integer 0 shows the window; 0 hides it.
    void show_about(const Value& value);
    // One frame of the counter picture; kept while the window is hidden, so it is
    // there when the window opens.
    void set_counter_image(const QImage& image);
    // A build without a counter shows no picture, no heading for it and no frame
    // where it would stand: nothing there invites a click that does nothing.
    void show_counter(bool shown);

    QLabel* title_caption() const { return title_; }
    QPlainTextEdit* text_box() const { return text_; }
    QLabel* heading() const { return heading_; }
    QLabel* picture_box() const { return picture_; }
    ImageButton* close_button() const { return close_; }
    const QImage& counter_image() const { return image_; }

signals:
    // The user clicked the counter picture.
    void counter_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* picture_ = nullptr;
    ImageButton* close_ = nullptr;
    QImage image_;
};
