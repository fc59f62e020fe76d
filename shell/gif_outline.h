#pragma once

#include <QByteArrayView>
#include <QSize>

#include <optional>

// What a GIF file declares, read from its block structure without decoding a pixel:
// enough to refuse a picture that would cost more than it is worth before a decoder
// allocates anything for it.
struct GifOutline {
    QSize screen;
    int frames = 0;
};

// Nothing when the bytes are not a complete GIF 87a or 89a: a broken block, a frame
// that reaches outside the logical screen, or no trailer.
std::optional<GifOutline> outline_gif(QByteArrayView bytes);
