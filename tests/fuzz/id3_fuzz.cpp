// ID3v2 tags as segmented stations send them: whatever their sizes claim, the
// reading stays inside the bytes, and what comes out is bounded.
//
// Input: the tag (from its "ID3" on).

#include "fuzz_support.h"
#include "playback/id3_tag.h"
#include "playback/stream_title.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz_bytes(data, size);
    const std::optional<std::int64_t> length = id3::tag_length(bytes);
    const std::optional<id3::Tag> tag = id3::parse(bytes);
    FUZZ_CHECK(length.has_value() == tag.has_value());
    if (tag) {
        FUZZ_CHECK(*length >= static_cast<std::int64_t>(id3::k_header_bytes));
        for (const QString* text : {&tag->title, &tag->artist, &tag->stream_title})
            FUZZ_CHECK(text->size() <= static_cast<qsizetype>(id3::k_max_text_bytes));
        if (tag->timestamp)
            FUZZ_CHECK(*tag->timestamp >= 0 && *tag->timestamp < (std::int64_t{1} << 33));
        // What the player is handed names the same title again.
        const QByteArray meta = id3::meta_text(*tag);
        if (!meta.isEmpty()) {
            const std::optional<QString> title = title_from_tag(QString::fromUtf8(meta));
            FUZZ_CHECK(title.has_value());
            if (!tag->title.isEmpty() && !tag->artist.isEmpty()) {
                const std::optional<TitleParts> parts = title_parts_from_tag(QString::fromUtf8(meta));
                FUZZ_CHECK(parts && parts->artist == tag->artist && parts->song == tag->title);
            }
        }
    }
    // Any bytes as a text field of each encoding.
    for (int encoding = 0; encoding < 4; ++encoding)
        FUZZ_CHECK(id3::decode_text(encoding, bytes).size() <= bytes.size());
    return 0;
}
