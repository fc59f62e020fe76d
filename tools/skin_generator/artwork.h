// The whole set of files the player ships under resources/, what each one
// must measure, and the collection the drawing code fills.
#pragma once

#include "kit.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <map>
#include <vector>

namespace skin {

// One file under resources/; a picture has a size, the sound has none.
struct Expected {
    QString path;
    QSize size;
};
const std::vector<Expected>& expectedFiles();

QString bitmapPath(int number);

// The program's icon in the desktop's icon theme (installed, not built in).
inline constexpr int kDesktopIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
QString desktopIconPath(int size);

struct Artwork {
    std::map<QString, QImage> images;  // by path under resources/
    QByteArray chime;

    void put(int bitmap, const QImage& image);
    // Normal, pointer over and pressed pictures (and disabled with four
    // states) under consecutive numbers from `first`. The button sits at
    // `place` on `host`, whose pixels show around its rounded corners.
    void putButton(int first, const QImage& host, const QRect& place, ButtonShape shape,
                   const ButtonContent& content, int states = 3);
    void putButton(int first, const QImage& host, const QRect& place, const QRectF& panel, ButtonShape shape,
                   const ButtonContent& content, int states = 3);
};

Artwork drawAll();
// Pictures without a window of their own: menu pictures and strips, tab
// icons, the spares and the program icons.
void drawPictures(Artwork& art);

}  // namespace skin
