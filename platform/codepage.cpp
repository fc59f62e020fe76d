/*
 * Converts text between Windows-1251 bytes and UTF-16, and decides whether a raw title is UTF-8 or
 * Windows-1251. Decoding reads a 256-entry table built at compile time from to_unicode. Encoding
 * goes the other way through to_byte, whose -1 becomes a question mark in encode_cp1251 and false
 * in cp1251_can_encode. Both directions rest on the same ranges and on k_high, so to_unicode and
 * to_byte must change together.
 */
#include "platform/codepage.h"

#include <array>

namespace {

// Covers bytes 0x80 to 0xBF, at index byte - 0x80: byte 0x88 is entry 8, U+20AC. The entries must
// stay distinct, since to_byte returns the first match.
constexpr std::array<char16_t, 64> k_high = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

constexpr char16_t to_unicode(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return static_cast<char16_t>(0x0410 + (b - 0xC0));
    return k_high[b - 0x80];
}

// Catalogues and settings files run to megabytes: one look-up per byte.
constexpr std::array<char16_t, 256> k_to_unicode = [] {
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = to_unicode(static_cast<unsigned char>(b));
    return table;
}();

// Returns -1 for a character the code page lacks.
int to_byte(char16_t c)
{
    if (c < 0x80)
        return c;
    // These letters form one unbroken run, so no search is needed: U+0416 gives 0xC0 + 6 = 0xC6.
    if (c >= 0x0410 && c <= 0x044F)
        return 0xC0 + (c - 0x0410);
    for (std::size_t i = 0; i < k_high.size(); ++i) {
        if (k_high[i] == c)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

bool is_valid_utf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra = 0;
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input makes the whole input invalid; the check also
        // keeps the loop below from reading past the end.
        if (i + extra >= n)
            return false;
        // Keeps the lead byte's payload: the mask is 0x1F, 0x0F or 0x07 for one, two or three
        // continuation bytes.
        unsigned cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, surrogates and values beyond Unicode: C0 80 yields 0, below the
        // two-byte minimum of 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

QString decode_cp1251(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    auto* d = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const char16_t* table = k_to_unicode.data();
    for (qsizetype i = 0; i < n; ++i)
        d[i] = table[p[i]];
    return out;
}

QByteArray encode_cp1251(const QString& text, bool* ok)
{
    const qsizetype n = text.size();
    QByteArray out(n, Qt::Uninitialized);
    char* d = out.data();
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    bool all = true;
    // Works on UTF-16 units, so a character stored as a surrogate pair becomes two question marks.
    for (qsizetype i = 0; i < n; ++i) {
        const int b = to_byte(s[i]);
        if (b < 0) {
            all = false;
            d[i] = '?';
        } else {
            d[i] = static_cast<char>(b);
        }
    }
    if (ok)
        *ok = all;
    return out;
}

bool cp1251_can_encode(const QString& text)
{
    for (const QChar c : text) {
        if (to_byte(c.unicode()) < 0)
            return false;
    }
    return true;
}

QString decode_title_bytes(QByteArrayView bytes)
{
    if (is_valid_utf8(bytes))
        return QString::fromUtf8(bytes);
    return decode_cp1251(bytes);
}
