/*
 * Splits the text resource into lines on the first lookup and keeps them for later ones, the error
 * code being the line's index.
 */
#include "playback/engine_error_texts.h"

#include "platform/codepage.h"

#include <QFile>
#include <QStringList>

namespace {

QStringList load_texts()
{
    QFile file(QStringLiteral(":/engine/STR1"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // Only the bytes before a NUL count, as the resource was read as a C string.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QStringList lines;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n", from);
        if (end < 0) {
            lines.append(decode_cp1251(QByteArrayView(bytes).sliced(from)));
            return lines;
        }
        lines.append(decode_cp1251(QByteArrayView(bytes).sliced(from, end - from)));
        from = end + 2;
    }
}

} // namespace

// If the resource cannot be opened the list stays empty, and a code past its end gives the empty
// text instead of an invalid access.
QString engine_error_text(int code)
{
    static const QStringList texts = load_texts();
    if (code < 0 || code > 46 || code >= texts.size())
        return {};
    return texts.at(code);
}
