#include "playback/stream_title.h"

std::optional<QString> title_from_meta(const QString& text)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    const qsizetype open = text.indexOf(u'\'', eq + 1);
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf(u'\'', open + 1);
    if (close < 0)
        return std::nullopt;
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

} // namespace

QString meta_from_comments(const QString& artist, const QString& title)
{
    QString name;
    if (!artist.isEmpty() && !title.isEmpty())
        name = artist + QStringLiteral(" - ") + title;
    else
        name = artist.isEmpty() ? title : artist;
    if (name.isEmpty())
        return {};
    return k_comment_prefix + name;
}

std::optional<QString> title_from_tag(const QString& text)
{
    if (text.startsWith(k_comment_prefix))
        return text.sliced(k_comment_prefix.size());
    return title_from_meta(text);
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

TitleParts split_stream_title(const QString& title)
{
    const qsizetype dash = title.indexOf(QStringLiteral(" - "));
    if (dash < 0)
        return {QString(), title.trimmed()};
    return {title.first(dash).trimmed(), title.sliced(dash + 3).trimmed()};
}
