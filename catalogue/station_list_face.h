#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class ImageButton;
class QLabel;
class StationListWindow;

// The station list's look: its face stretched to any height, the grip that sets
// the height, and the pictures its header and panel are made of.
namespace station_list_face {

inline constexpr int k_header_height = 38;
inline constexpr int k_panel_height = 39;
inline constexpr int k_grip_height = 2;

// The window's face for a height: the background stretched so that its frame
// closes right under the last visible row of the table. The header and the button
// panel are widgets of their own on top of it.
QPixmap compose(int height, int frame_bottom);

// A label that shows BITMAPn at its own size.
QLabel* picture_label(QWidget* parent, int bitmap);

// A button of BITMAPn, n+1, n+2 at x, y with its hint.
ImageButton* image_button(QWidget* parent, int x, int y, int first_bitmap, const char* hint);

} // namespace station_list_face

// The strip between the table and the button panel that sets the window's height:
// it follows the pointer while a button is held on it.
class StationListGrip : public QWidget {
public:
    StationListGrip(StationListWindow* window, std::function<void(int)> follow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    StationListWindow* window_;
    std::function<void(int)> follow_;
    bool held_ = false;
};
