/*
 * Builds the ID3v2.4 tag of a recording in memory with TagLib and returns its bytes, touching no
 * file; the extension check tells a caller beforehand whether to ask for them.
 */
#include "platform/record_tags.h"

#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

namespace {

TagLib::String text(const QString& value)
{
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

} // namespace

QByteArray render_record_tag(const std::optional<QString>& stream_title, const QString& station, const QDate& day)
{
    TagLib::ID3v2::Tag tag;
    if (stream_title) {
        // Only the first separator counts: "A - B - C" gives the artist "A" and the title "B - C".
        const qsizetype dash = stream_title->indexOf(QStringLiteral(" - "));
        if (dash >= 0) {
            tag.setArtist(text(stream_title->first(dash)));
            tag.setTitle(text(stream_title->sliced(dash + 3)));
        } else {
            tag.setTitle(text(*stream_title));
        }
    }
    if (!station.isEmpty())
        tag.setAlbum(text(station));
    // The tag owns the frame once it is added and deletes it with itself.
    auto* date = new TagLib::ID3v2::TextIdentificationFrame("TDRC", TagLib::String::UTF8);
    date->setText(text(day.toString(Qt::ISODate)));
    tag.addFrame(date);
    const TagLib::ByteVector data = tag.render(TagLib::ID3v2::v4);
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

bool takes_record_tag(const QString& extension)
{
    return extension == QStringLiteral("mp3") || extension == QStringLiteral("aac");
}
