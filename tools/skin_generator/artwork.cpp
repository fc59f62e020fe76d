#include "artwork.h"

#include "chime.h"
#include "faces.h"

#include <stdexcept>

namespace skin {
namespace {

// Runs of consecutive bitmaps that share a size.
struct Run {
    int first;
    int last;
    QSize size;
};

constexpr QSize kMenuPicture{16, 16};
constexpr QSize kMenuStrip{9, 300};
constexpr QSize kWideButton{81, 20};
constexpr QSize kCornerClose{19, 19};

const Run kRuns[] = {
    {1, 1, {212, 70}},      // control window face
    {2, 7, {34, 34}},       // stop, play
    {8, 10, {19, 18}},      // close
    {11, 13, {19, 19}},     // list
    {14, 16, {18, 19}},     // menu
    {17, 17, {108, 12}},    // status well
    {18, 19, kMenuPicture}, // close menu pictures
    {20, 20, kMenuStrip},
    {21, 23, kMenuPicture}, // spares
    {24, 27, {17, 17}},     // record, with its disabled picture
    {28, 32, kMenuPicture}, // main menu pictures
    {33, 33, kMenuStrip},
    {34, 39, {15, 17}},     // volume down, up
    {40, 40, kMenuStrip},   // link menu
    {41, 41, {108, 11}},    // spectrum well
    {42, 42, {380, 169}},   // editor face
    {43, 43, {380, 46}},
    {44, 44, {380, 10}},
    {45, 47, kCornerClose},
    {48, 53, kWideButton},  // add and save
    {54, 54, {212, 38}},    // list header
    {55, 57, kCornerClose},
    {58, 58, {212, 392}},
    {59, 59, {212, 39}},
    {60, 62, {20, 19}},
    {63, 65, {19, 19}},
    {66, 68, {20, 20}},
    {69, 71, kMenuPicture}, // spares
    {72, 74, kMenuPicture}, // list context menu pictures
    {75, 75, kMenuStrip},
    {76, 76, {340, 290}},   // record manager face
    {77, 77, {340, 24}},
    {78, 83, kWideButton},  // stop, to tray
    {84, 85, kMenuPicture}, // tray menu pictures
    {86, 86, kMenuStrip},
    {87, 87, {380, 170}},   // about face
    {88, 90, kCornerClose},
    {91, 91, {380, 200}},   // equalizer face
    {92, 94, kCornerClose},
    {95, 95, {359, 125}},
    {96, 101, {20, 21}},    // preset add, delete
    {102, 102, {380, 292}}, // settings face
    {103, 105, kMenuPicture}, // tab icons
    {106, 106, {42, 40}},
    {107, 109, kCornerClose},
    {110, 112, {47, 20}},   // browse
    {113, 118, {15, 15}},   // opacity less, more
    {119, 119, {380, 170}}, // update face
    {120, 125, kWideButton},
    {126, 128, kCornerClose},
    {129, 132, {20, 19}},   // the list's search button, with its disabled picture
    {133, 133, {380, 322}}, // search window face
    {134, 136, kCornerClose},
    {137, 140, kWideButton}, // more, with its disabled picture
    {141, 143, {130, 20}},  // add to the list
    {200, 205, {16, 16}},   // pause, go on
    {206, 209, {16, 16}},   // back to the start of the song, with its disabled picture
    {210, 213, kMenuPicture}, // pause menu pictures
    {214, 214, kMenuStrip},
};

}  // namespace

QString bitmapPath(int number) { return QStringLiteral("skin/BITMAP%1.png").arg(number); }

QString desktopIconPath(int size)
{
    return QStringLiteral("desktop/hicolor/%1x%1/apps/ondari.png").arg(size);
}

const std::vector<Expected>& expectedFiles()
{
    static const std::vector<Expected> files = [] {
        std::vector<Expected> out;
        for (const Run& run : kRuns)
            for (int n = run.first; n <= run.last; ++n)
                out.push_back({bitmapPath(n), run.size});
        out.push_back({QStringLiteral("skin/LOGO.png"), layout::logo::size});
        out.push_back({QStringLiteral("icons/ICON0.png"), {64, 64}});
        out.push_back({QStringLiteral("icons/ICON3.png"), {64, 64}});
        for (int size : kDesktopIconSizes)
            out.push_back({desktopIconPath(size), {size, size}});
        out.push_back({QStringLiteral("sounds/WAVE0.wav"), {}});
        return out;
    }();
    return files;
}

void Artwork::put(int bitmap, const QImage& image) { images[bitmapPath(bitmap)] = image; }

void Artwork::putButton(int first, const QImage& host, const QRect& place, ButtonShape shape,
                        const ButtonContent& content, int states)
{
    putButton(first, host, place, QRectF(0, 0, place.width(), place.height()), shape, content, states);
}

void Artwork::putButton(int first, const QImage& host, const QRect& place, const QRectF& panel, ButtonShape shape,
                        const ButtonContent& content, int states)
{
    const QImage under = host.copy(place);
    const ButtonState order[] = {ButtonState::Normal, ButtonState::Hover, ButtonState::Pressed,
                                 ButtonState::Disabled};
    for (int i = 0; i < states; ++i)
        put(first + i, drawButton(under, panel, shape, order[i], content));
}

Artwork drawAll()
{
    Artwork art;
    drawControlWindow(art);
    drawListWindow(art);
    drawEditor(art);
    drawRecorder(art);
    drawEqualizer(art);
    drawSettings(art);
    drawUpdate(art);
    drawAbout(art);
    drawLogo(art);
    drawSearch(art);
    drawPictures(art);
    art.chime = synthesiseChime();

    // Every file is drawn exactly once, at the size the program expects.
    for (const Expected& e : expectedFiles()) {
        if (e.size.isEmpty())
            continue;
        const auto it = art.images.find(e.path);
        if (it == art.images.end())
            throw std::runtime_error("not drawn: " + e.path.toStdString());
        if (it->second.size() != e.size)
            throw std::runtime_error("drawn at the wrong size: " + e.path.toStdString());
    }
    if (art.images.size() + 1 != expectedFiles().size())
        throw std::runtime_error("a picture was drawn that the player does not use");
    return art;
}

}  // namespace skin
