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

QString meta_from_comments(const QString& artist, const QString& title)
{
    QString name;
    if (!artist.isEmpty() && !title.isEmpty())
        name = artist + QStringLiteral(" - ") + title;
    else
        name = artist.isEmpty() ? title : artist;
    if (name.isEmpty())
        return {};
    return QStringLiteral("StreamTitle='") + name + QStringLiteral("';");
}
