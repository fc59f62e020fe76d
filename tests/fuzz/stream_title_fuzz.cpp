// The title parser over any metadata text, and its inverse for streams that name
// their tracks in Vorbis comments: a title made from comments must read back as
// the same title, or the recorder would cut on a title that never changed.
//
// Input: a metadata text; for the comments, an artist and a title split at the
// first NUL.

#include "fuzz_support.h"
#include "playback/stream_title.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz_bytes(data, size);
    const QString text = decode_title_bytes(bytes);

    if (const std::optional<QString> title = title_from_meta(text)) {
        // A quote ends a title only where the field ends.
        FUZZ_CHECK(!title->contains(QStringLiteral("';")));
        FUZZ_CHECK(text.contains(u'=') && text.contains(*title));
    }
    if (const std::optional<QString> title = title_from_tag(text)) {
        const QString flat = flatten_title(*title);
        FUZZ_CHECK(flat.size() == title->size());
        for (const QChar c : flat)
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F && !(c.unicode() >= 0x80 && c.unicode() < 0xA0));
    }
    const QString cleaned = clean_title(text);
    FUZZ_CHECK(cleaned.size() == text.size());
    for (const QChar c : QStringView(u":*@\\/<>'"))
        FUZZ_CHECK(!cleaned.contains(c));

    const qsizetype nul = bytes.indexOf('\0');
    const QString artist = decode_title_bytes(nul < 0 ? bytes : bytes.first(nul));
    const QString song = nul < 0 ? QString() : decode_title_bytes(bytes.sliced(nul + 1));
    const QString meta = meta_from_comments(artist, song);
    if (artist.isEmpty() && song.isEmpty()) {
        FUZZ_CHECK(meta.isEmpty());
    } else {
        // Quotes included: "Don't Stop" is a whole title.
        const QString expected = artist.isEmpty() ? song : song.isEmpty() ? artist : artist + QStringLiteral(" - ") + song;
        FUZZ_CHECK(title_from_tag(meta) == expected);
    }
    return 0;
}
