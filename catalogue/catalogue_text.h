#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The text of the station list file. The file is Windows-1251, so that the original
// platform keeps reading it; a character the code page lacks (a Japanese or Greek
// name, an emoji) is written as a numeric character reference "&#N;" with N its
// Unicode code point in decimal, and read back as that character. The original
// platform shows such a name with the references in it, and loses nothing when it
// saves the file again.
//
// Only what this rule writes is ever read as a reference: a canonical "&#N;" (no
// leading zeros) of a character the code page lacks, and "&#38;" standing for an
// "&" that would otherwise be read as the start of one. Any other "&#…" - "&#8470;",
// "&#65;", "&#x41;", a bare "&#" - is plain text both ways. So:
//   - text written and read again is the same text (a lone surrogate, which is no
//     character, comes back as U+FFFD);
//   - bytes read and written again are the same bytes, for any file at all: a
//     record from the original platform compares, sorts and saves as it was.

QByteArray encode_catalogue_text(QStringView text);
QString decode_catalogue_text(QByteArrayView bytes);
