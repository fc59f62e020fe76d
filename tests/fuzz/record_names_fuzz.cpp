// The recorder's file names come from remote text (the station's name and the
// stream's titles): whatever they hold, the name stays one file inside the record
// folder, within the file system's 255 bytes, with its extension.
//
// Input: the station name, a NUL, the stream title, a NUL, the Content-Type.

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "playback/stream_title.h"
#include "recording/record_names.h"

#include <QDir>

namespace {


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray rest = fuzz_bytes(data, size);
    const QString station = decode_cp1251(take_field(rest));
    const QString title = clean_title(decode_title_bytes(take_field(rest)));
    const QByteArray content_type = rest;

    const QString type_extension = record_names::extension_for_type(content_type);
    const QString extension = type_extension.isEmpty() ? record_names::extension_for_link(station) : type_extension;
    FUZZ_CHECK(QStringList({"mp3", "aac", "opus", "ogg", "flac"}).contains(extension));

    const QString folder = QStringLiteral("/tmp/ondari-records");
    for (const QString& base : {title, record_names::stamped_base(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC))}) {
        const QString path = record_names::file_path(folder, station, base, extension);
        FUZZ_CHECK(path.startsWith(folder + u'/'));
        const QString name = path.sliced(folder.size() + 1);
        FUZZ_CHECK(!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\'));
        FUZZ_CHECK(name != u"." && name != u"..");
        FUZZ_CHECK(name.toUtf8().size() <= 255);
        FUZZ_CHECK(name.endsWith(u'.' + extension));
        FUZZ_CHECK(QDir::cleanPath(path) == path);
        for (const QChar c : name)
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F);
        FUZZ_CHECK(record_names::safe_part(name) == name);
    }
    return 0;
}
