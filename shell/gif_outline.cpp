/*
 * Walks the blocks of a GIF from signature to trailer and counts its image descriptors. A
 * bounds-checked cursor does the reading, and one failed read or skip abandons the whole outline,
 * so no partial count gets out. Colour tables and data sub-blocks are stepped over by their
 * declared sizes alone.
 */
#include "shell/gif_outline.h"

namespace {

// A cursor over bytes it does not own, so they must outlive it. Running out of data shows as -1 or
// false, and the position never passes the end.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

    bool has(qsizetype n) const { return at_ + n <= bytes_.size(); }
    int byte() { return has(1) ? static_cast<unsigned char>(bytes_[at_++]) : -1; }
    int word()
    {
        const int low = byte();
        const int high = byte();
        return low < 0 || high < 0 ? -1 : low | (high << 8);
    }
    bool skip(qsizetype n)
    {
        if (!has(n))
            return false;
        at_ += n;
        return true;
    }
    // A run of data sub-blocks up to its zero-length terminator.
    bool skip_sub_blocks()
    {
        for (;;) {
            const int length = byte();
            if (length < 0)
                return false;
            if (length == 0)
                return true;
            if (!skip(length))
                return false;
        }
    }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
};

// The colour table that follows a packed field with its flag set.
qsizetype colour_table_bytes(int packed)
{
    // The low three bits give the entry count as a power of two, at three bytes an entry: 0x80
    // gives 2 entries or 6 bytes, 0x87 gives 256 or 768.
    return (packed & 0x80) ? 3 * (qsizetype{2} << (packed & 0x07)) : 0;
}

} // namespace

std::optional<GifOutline> outline_gif(QByteArrayView bytes)
{
    if (!bytes.startsWith(QByteArrayView("GIF87a")) && !bytes.startsWith(QByteArrayView("GIF89a")))
        return std::nullopt;
    Reader in(bytes);
    in.skip(6);
    GifOutline outline;
    const int width = in.word();
    const int height = in.word();
    const int packed = in.byte();
    // The test for a missing packed byte must come before its use: -1 has the table flag set and
    // would pass for a 768-byte table.
    if (width <= 0 || height <= 0 || packed < 0 || !in.skip(2) || !in.skip(colour_table_bytes(packed)))
        return std::nullopt;
    outline.screen = QSize(width, height);
    for (;;) {
        // At the end of the data byte() gives -1, which lands in the default case.
        switch (in.byte()) {
        case 0x3B: // trailer
            return outline;
        case 0x21: // extension: its label, then sub-blocks
            if (in.byte() < 0 || !in.skip_sub_blocks())
                return std::nullopt;
            break;
        case 0x2C: { // image descriptor
            const int left = in.word();
            const int top = in.word();
            const int w = in.word();
            const int h = in.word();
            const int image_packed = in.byte();
            if (image_packed < 0 || left < 0 || top < 0 || w < 0 || h < 0)
                return std::nullopt;
            // Each term is at most 65535, so the sums fit an int. On a screen 100 wide, left 60
            // with width 50 reaches 110 and is refused.
            if (left + w > width || top + h > height)
                return std::nullopt;
            // The single byte between the colour table and the sub-blocks is the LZW minimum code
            // size.
            if (!in.skip(colour_table_bytes(image_packed)) || in.byte() < 0 || !in.skip_sub_blocks())
                return std::nullopt;
            ++outline.frames;
            break;
        }
        default: // a broken or truncated file
            return std::nullopt;
        }
    }
}
