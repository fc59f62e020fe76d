#include "catalogue/catalogue_text.h"

#include "platform/codepage.h"

#include <cstring>

namespace {

constexpr char32_t k_ampersand = 38;
constexpr char32_t k_replacement = 0xFFFD;
// "&#1114111;": seven digits at most.
constexpr int k_max_digits = 7;

bool code_page_has(char32_t code_point)
{
    if (code_point < 0x80)
        return true;
    if (code_point > 0xFFFF)
        return false;
    return cp1251_can_encode(QString(QChar(static_cast<char16_t>(code_point))));
}

char16_t unit(QStringView s, qsizetype i)
{
    return s[i].unicode();
}

char16_t unit(QByteArrayView s, qsizetype i)
{
    return static_cast<unsigned char>(s[i]);
}

// A reference's number: `at` is the "#"; on success `end` is past the ";".
// Both the text and the bytes hold these in ASCII, so one reader serves both.
template <typename View>
bool read_reference(View s, qsizetype at, char32_t& value, qsizetype& end)
{
    qsizetype i = at + 1;
    if (i >= s.size() || unit(s, i) < u'1' || unit(s, i) > u'9')
        return false; // no digits, or a leading zero: not one we write
    char32_t v = 0;
    int digits = 0;
    for (; i < s.size() && unit(s, i) >= u'0' && unit(s, i) <= u'9'; ++i) {
        if (++digits > k_max_digits)
            return false;
        v = v * 10 + static_cast<char32_t>(unit(s, i) - u'0');
    }
    if (i >= s.size() || unit(s, i) != u';')
        return false;
    value = v;
    end = i + 1;
    return true;
}

// Whether an "&" followed by the "#" at `hash` is read as a reference: it names a
// character the code page lacks, or it is "&#38;" right before another "#" that
// would itself be read so (a run of escaped "&"s ends in one real reference).
template <typename View>
bool reads_as_reference(View s, qsizetype hash)
{
    for (;;) {
        char32_t v = 0;
        qsizetype end = 0;
        if (!read_reference(s, hash, v, end))
            return false;
        if (v == k_ampersand) {
            if (end >= s.size() || unit(s, end) != u'#')
                return false;
            hash = end;
            continue;
        }
        return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF) && !code_page_has(v);
    }
}

void append_reference(QByteArray& out, char32_t code_point)
{
    out += "&#";
    out += QByteArray::number(static_cast<quint32>(code_point));
    out += ';';
}

} // namespace

QByteArray encode_catalogue_text(QStringView text)
{
    // Most records need nothing of this: the code page holds them and no "&" in them
    // could be misread.
    bool all = true;
    const QString whole = text.toString();
    QByteArray plain = encode_cp1251(whole, &all);
    if (all && !text.contains(u'&'))
        return plain;

    QByteArray out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'#' && reads_as_reference(text, i + 1))
                out += "&#38;";
            else
                out += '&';
            continue;
        }
        if (!c.isSurrogate()) {
            if (code_page_has(c.unicode())) {
                out += plain[i];
                continue;
            }
            append_reference(out, c.unicode());
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            append_reference(out, QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
            continue;
        }
        // Half a pair is no character; what stands for an unreadable one goes instead.
        append_reference(out, k_replacement);
    }
    return out;
}

QString decode_catalogue_text(QByteArrayView bytes)
{
    qsizetype amp = bytes.indexOf('&');
    if (amp < 0)
        return decode_cp1251(bytes);

    QString out;
    out.reserve(bytes.size());
    qsizetype from = 0;
    while (amp >= 0) {
        const qsizetype hash = amp + 1;
        if (hash < bytes.size() && bytes[hash] == '#' && reads_as_reference(bytes, hash)) {
            out += decode_cp1251(bytes.sliced(from, amp - from));
            char32_t v = 0;
            qsizetype end = 0;
            read_reference(bytes, hash, v, end);
            if (v == k_ampersand)
                out += u'&';
            else
                out += QChar::fromUcs4(v);
            from = end;
            amp = bytes.indexOf('&', end);
        } else {
            amp = bytes.indexOf('&', hash);
        }
    }
    out += decode_cp1251(bytes.sliced(from));
    return out;
}
