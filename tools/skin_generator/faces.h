// Where the player puts its controls on each window, and the drawing of the
// window faces around them.
#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace skin {

struct Artwork;

namespace layout {

// Control window (magenta key).
namespace control {
inline constexpr QSize size{212, 70};
inline constexpr QRect playStop{151, 18, 34, 34};
inline constexpr QRect close{185, 8, 19, 18};
inline constexpr QRect list{185, 43, 19, 19};
inline constexpr QRect menu{8, 43, 18, 19};
inline constexpr QRect spectrum{27, 6, 108, 11};
inline constexpr QRect status{27, 17, 108, 12};
inline constexpr QRect volume{59, 58, 41, 8};
inline constexpr QRect volumeDown{37, 53, 15, 17};
inline constexpr QRect volumeUp{108, 53, 15, 17};
inline constexpr QRect record{133, 44, 17, 17};
inline constexpr QRect link{50, 34, 59, 15};
// Live radio held, and back to the start of the song: either side of the label.
inline constexpr QRect pause{113, 33, 16, 16};
inline constexpr QRect titleStart{30, 33, 16, 16};
}  // namespace control

// Station list window: header, background and button panel.
namespace list {
inline constexpr QSize header{212, 38};
inline constexpr QRect hide{185, 7, 19, 19};
inline constexpr QRect path{24, 24, 23, 17};  // grows to the right with its text
inline constexpr QSize background{212, 392};
inline constexpr QRect table{22, 3, 170, 357};  // in the background picture
inline constexpr QSize panel{212, 39};
inline constexpr QRect add{131, 11, 20, 19};
inline constexpr QRect edit{159, 11, 19, 19};
inline constexpr QRect remove{185, 11, 20, 20};
inline constexpr QRect search{103, 11, 20, 19};
}  // namespace list

// Station search window (white key).
namespace search {
inline constexpr QSize size{380, 322};
inline constexpr QRect close{353, 7, 19, 19};
inline constexpr QRect fields{14, 27, 352, 36};  // captions and fields of the query
inline constexpr QRect table{14, 70, 352, 196};
inline constexpr QRect status{14, 270, 352, 16};
inline constexpr QRect more{14, 292, 81, 20};
inline constexpr QRect folder{102, 292, 128, 21};  // its caption and the folder field
inline constexpr QRect add{236, 292, 130, 20};
}  // namespace search

namespace editor {
inline constexpr QSize size{380, 169};
inline constexpr QRect title{0, -2, 380, 46};
inline constexpr QRect bottom{0, 160, 380, 10};
inline constexpr QRect close{353, 5, 19, 19};
inline constexpr QRect save{288, 140, 81, 20};
}  // namespace editor

namespace recorder {
inline constexpr QSize size{340, 290};
inline constexpr QRect title{0, -1, 340, 24};
inline constexpr QRect files{25, 139, 290, 105};
inline constexpr QRect stop{234, 247, 81, 20};
inline constexpr QRect tray{26, 247, 81, 20};
}  // namespace recorder

namespace equalizer {
inline constexpr QSize size{380, 200};
inline constexpr QRect close{353, 7, 19, 19};
inline constexpr QRect bandPanel{11, 39, 359, 154};
inline constexpr QSize sliders{359, 125};  // panel picture at the band panel's origin
inline constexpr int sliderTop = 33;
inline constexpr QSize slider{15, 65};
inline constexpr int sliderLeft[9] = {17, 55, 93, 131, 169, 207, 245, 284, 321};
inline constexpr QRect add{142, 131, 20, 21};     // in the band panel
inline constexpr QRect remove{167, 131, 20, 21};  // in the band panel
}  // namespace equalizer

namespace settings {
inline constexpr QSize size{380, 292};
inline constexpr QRect tabs{10, 22, 360, 255};
inline constexpr QRect corner{338, 0, 42, 40};
inline constexpr QRect close{353, 7, 19, 19};
inline constexpr QPoint page{11, 44};
inline constexpr QRect browse{168, 40, 47, 20};     // on its page
inline constexpr QRect lessOpaque{5, 175, 15, 15};  // on its page
inline constexpr QRect moreOpaque{131, 175, 15, 15};
}  // namespace settings

namespace update {
inline constexpr QSize size{380, 170};
inline constexpr QRect notes{10, 65, 360, 75};
inline constexpr QRect close{10, 141, 81, 20};
inline constexpr QRect download{290, 141, 81, 20};
inline constexpr QRect corner{353, 7, 19, 19};
}  // namespace update

namespace about {
inline constexpr QSize size{380, 170};
inline constexpr QRect title{15, 22, 82, 31};
inline constexpr QRect text{15, 48, 255, 112};
inline constexpr QRect counterHeading{275, 50, 90, 57};
inline constexpr QRect counter{275, 125, 88, 31};
inline constexpr QRect close{353, 7, 19, 19};
}  // namespace about

namespace logo {
inline constexpr QSize size{270, 120};
inline constexpr QRect progress{98, 80, 165, 15};
inline constexpr QRect version{6, 7, 29, 12};
}  // namespace logo

}  // namespace layout

// A window face the program cuts out by a key colour, with the places of
// its controls: each of those must lie wholly inside the kept shape.
struct ShapedFace {
    QString file;
    QColor key;
    std::vector<QRect> controls;
};
const std::vector<ShapedFace>& shapedFaces();

void drawControlWindow(Artwork& art);
void drawListWindow(Artwork& art);
void drawEditor(Artwork& art);
void drawRecorder(Artwork& art);
void drawEqualizer(Artwork& art);
void drawSettings(Artwork& art);
void drawUpdate(Artwork& art);
void drawAbout(Artwork& art);
void drawLogo(Artwork& art);
void drawSearch(Artwork& art);

}  // namespace skin
