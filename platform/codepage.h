#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Windows-1251, the code page of every text file the program shares with its
// original platform. Every byte maps to one character and back (the one byte the
// code page leaves undefined, 0x98, maps to U+0098), so reading and writing a file
// keeps its bytes.
QString decode_cp1251(QByteArrayView bytes);

// Characters the code page cannot hold become "?" and clear *ok.
QByteArray encode_cp1251(const QString& text, bool* ok = nullptr);

bool cp1251_can_encode(const QString& text);

// Stream titles arrive as raw bytes in whatever the station's software used: UTF-8
// when the bytes are valid UTF-8, otherwise Windows-1251.
QString decode_title_bytes(QByteArrayView bytes);

// A text file as the original platform writes it: every line in the code page
// (`encode` turns one into bytes) and ended by CR LF, the last one too.
template <class Lines, class Encode>
QByteArray crlf_text(const Lines& lines, Encode encode)
{
    qsizetype total = 0;
    for (const auto& line : lines)
        total += line.size() + 2;
    QByteArray out;
    out.reserve(total);
    for (const auto& line : lines) {
        out += encode(line);
        out += "\r\n";
    }
    return out;
}
