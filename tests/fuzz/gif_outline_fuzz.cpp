// The GIF outline is read before any decoder sees a picture: it must walk any
// bytes without reading past them, and what it accepts must fit what it declares.
//
// Input: the file.

#include "fuzz_support.h"
#include "shell/gif_outline.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input's size, so that a read past the end is caught.
    const QByteArray bytes = fuzz_bytes(data, size);
    const std::optional<GifOutline> outline = outline_gif(QByteArrayView(data, static_cast<qsizetype>(size)));
    FUZZ_CHECK(outline_gif(bytes).has_value() == outline.has_value());
    if (!outline)
        return 0;
    FUZZ_CHECK(outline->screen.width() > 0 && outline->screen.height() > 0);
    FUZZ_CHECK(outline->screen.width() <= 0xFFFF && outline->screen.height() <= 0xFFFF);
    FUZZ_CHECK(outline->frames >= 0);
    // Every frame costs at least its ten-byte descriptor and two more bytes.
    FUZZ_CHECK(static_cast<std::size_t>(outline->frames) * 12 + 14 <= size);
    FUZZ_CHECK(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"));
    return 0;
}
