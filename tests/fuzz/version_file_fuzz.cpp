// The update server's version file: any body either gives the four fields, which
// put back together with ">" are the body itself, or nothing.
//
// Input: the body.

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "shell/version_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = fuzz_bytes(data, size);
    const std::optional<VersionFile> file = parse_version_file(body);
    FUZZ_CHECK(file.has_value() == (body.count('>') >= 3));
    if (!file)
        return 0;
    FUZZ_CHECK(!file->size.contains(u'>') && !file->version.contains(u'>') && !file->link.contains(u'>'));
    FUZZ_CHECK(file->size + u'>' + file->version + u'>' + file->link + u'>' + file->notes == decode_cp1251(body));
    FUZZ_CHECK(!names_other_version(*file, file->version + QStringLiteral("\r\n")));
    return 0;
}
