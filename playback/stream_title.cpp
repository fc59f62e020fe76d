/*
 * Turns track metadata into titles, and separate fields into metadata text. meta_from_comments
 * writes one of two prefixed forms, and title_from_tag and title_parts_from_tag read them back by
 * the same prefixes, so writer and readers have to change together. A text without either prefix
 * goes to title_from_meta.
 */
#include "playback/stream_title.h"

std::optional<QString> title_from_meta(const QString& text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    const qsizetype open = text.indexOf(u'\'', eq + 1);
    if (open < 0)
        return std::nullopt;
    // Servers do not escape quotes inside a title ("Don't Stop"): the value ends at
    // the quote that ends its field, one before a ";" or at the end of the text. A
    // text without such a quote ends the value at its next quote.
    qsizetype close = text.indexOf(QStringLiteral("';"), open + 1);
    // The size check keeps an opening quote at the very end from counting as its own closing
    // quote.
    if (close < 0 && text.size() > open + 1 && text.endsWith(u'\''))
        close = text.size() - 1;
    if (close < 0)
        close = text.indexOf(u'\'', open + 1);
    if (close < 0)
        return std::nullopt;
    // StreamTitle='Don't Stop'; has open at 12 and close at 23, which gives 10 characters. An
    // empty pair of quotes gives an empty title, not nullopt.
    return text.mid(open + 1, close - open - 1);
}

QString clean_title(QString title)
{
    for (QChar& c : title) {
        switch (c.unicode()) {
        case ':': case '*': case '@': case '\\': case '/': case '>': case '<': case '\'':
            c = u'_';
            break;
        default:
            break;
        }
    }
    return title;
}

namespace {

const QString k_comment_prefix = QStringLiteral("CommentTitle=");
// CommentParts=<length of the artist>:<artist><song>: no separator that a title
// could hold itself.
const QString k_parts_prefix = QStringLiteral("CommentParts=");

} // namespace

QString meta_from_comments(const QString& artist, const QString& title)
{
    // "Abba" and "SOS" become "CommentParts=4:AbbaSOS"; the length counts UTF-16 units, as sliced
    // does when reading.
    if (!artist.isEmpty() && !title.isEmpty())
        return k_parts_prefix + QString::number(artist.size()) + u':' + artist + title;
    const QString name = artist.isEmpty() ? title : artist;
    if (name.isEmpty())
        return {};
    return k_comment_prefix + name;
}

std::optional<TitleParts> title_parts_from_tag(const QString& text)
{
    if (!text.startsWith(k_parts_prefix))
        return std::nullopt;
    const QStringView rest = QStringView(text).sliced(k_parts_prefix.size());
    const qsizetype colon = rest.indexOf(u':');
    bool number = false;
    const qsizetype length = colon > 0 ? rest.first(colon).toLongLong(&number) : -1;
    // The length must fit behind the colon before anything is sliced: "9:AbbaSOS" has only 7 units
    // there and is refused.
    if (!number || length < 0 || length > rest.size() - colon - 1)
        return std::nullopt;
    return TitleParts{rest.sliced(colon + 1, length).toString(), rest.sliced(colon + 1 + length).toString()};
}

std::optional<QString> title_from_tag(const QString& text)
{
    if (text.startsWith(k_comment_prefix))
        return text.sliced(k_comment_prefix.size());
    // A damaged parts text ends here as nullopt; title_from_meta would search it for quotes.
    if (text.startsWith(k_parts_prefix)) {
        const std::optional<TitleParts> parts = title_parts_from_tag(text);
        if (!parts)
            return std::nullopt;
        return parts->artist + QStringLiteral(" - ") + parts->song;
    }
    return title_from_meta(text);
}

TitleParts split_stream_title(const QString& title)
{
    const qsizetype dash = title.indexOf(QStringLiteral(" - "));
    if (dash < 0)
        return {QString(), title.trimmed()};
    // "A - B - C" gives the artist "A" and the song "B - C".
    return {title.first(dash).trimmed(), title.sliced(dash + 3).trimmed()};
}

QString flatten_title(QString title)
{
    for (QChar& c : title) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = u' ';
    }
    return title;
}
