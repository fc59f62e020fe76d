#include "core/catalogue_sort.h"

#include "platform/codepage.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// The byte a character has in Windows-1251; characters the code page lacks all sort
// as "?", whatever their reference in the file.
unsigned char sort_byte(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A'))
                                      : static_cast<unsigned char>(u);
    if (u >= 0x0410 && u <= 0x044F)
        return static_cast<unsigned char>(0xC0 + (u - 0x0410));
    return static_cast<unsigned char>(encode_cp1251(QString(c)).at(0));
}

} // namespace

QByteArray catalogue_sort_key(QStringView text)
{
    QByteArray key(text.size(), Qt::Uninitialized);
    char* out = key.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(sort_byte(text[i]));
    return key;
}

bool catalogue_less(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = sort_byte(a[i]);
        const unsigned char y = sort_byte(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

void catalogue_sort(QStringList& texts)
{
    // One key per text instead of two conversions per comparison: a folder of ten
    // thousand stations sorts in a few milliseconds.
    std::vector<QByteArray> keys;
    keys.reserve(texts.size());
    for (const QString& t : texts)
        keys.push_back(catalogue_sort_key(t));
    std::vector<qsizetype> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    // QByteArray compares as unsigned bytes, a prefix first.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype x, qsizetype y) { return keys[x] < keys[y]; });
    QStringList sorted;
    sorted.reserve(texts.size());
    for (qsizetype i : order)
        sorted.append(std::move(texts[i]));
    texts = std::move(sorted);
}
