#pragma once

#include <QImage>
#include <QWidget>

// Shows a picture that its owner draws into; repainted when the owner says so.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void set_image(const QImage* image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* image_ = nullptr;
};
