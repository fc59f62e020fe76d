/*
 * Builds a recording's ID3v2 tag in memory and returns it as bytes; no file is touched here.
 */
#include "platform/record_tags.h"

#include "playback/stream_title.h"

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
    // Without a stream title neither artist nor title is set; a title with no artist part sets the
    // title alone.
    if (stream_title) {
        const TitleParts parts = split_stream_title(*stream_title);
        if (!parts.artist.isEmpty())
            tag.setArtist(text(parts.artist));
        tag.setTitle(text(parts.song));
    }
    if (!station.isEmpty())
        tag.setAlbum(text(station));
    // The tag takes ownership of the frame in addFrame() and deletes it, so it must not be deleted
    // here.
    auto* date = new TagLib::ID3v2::TextIdentificationFrame("TDRC", TagLib::String::UTF8);
    date->setText(text(day.toString(Qt::ISODate)));
    tag.addFrame(date);
    const TagLib::ByteVector data = tag.render(TagLib::ID3v2::v4);
    // Copies the bytes, since data dies on return.
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

bool takes_record_tag(const QString& extension)
{
    // The match is exact and case-sensitive: "MP3" gives false.
    return extension == QStringLiteral("mp3") || extension == QStringLiteral("aac");
}
