/*
 * Builds new strings from a pattern or a longer text in a single pass, leaving the input
 * untouched. Lengths are counted in UTF-16 units.
 */
#include "core/text_format.h"

#include <algorithm>

QString fill_pattern(const QString& pattern, const QStringList& args)
{
    QString out;
    out.reserve(pattern.size() + 32);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'%' && i + 1 < pattern.size()) {
            const QChar n = pattern[i + 1];
            if (n == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (n >= u'1' && n <= u'9') {
                const int index = n.unicode() - u'1';
                // Only one digit is read, so "%10" is the first argument followed by "0". With two
                // arguments "%5" falls through: the "%" is copied here and the "5" on the next
                // round.
                if (index < args.size()) {
                    out += args[index];
                    ++i;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

QString time_stamp(const QString& pattern, const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString out;
    out.reserve(pattern.size() + 8);
    for (const QChar c : pattern) {
        switch (c.unicode()) {
        case 'D': out += two(d.day()); break;
        case 'M': out += two(d.month()); break;
        case 'Y': out += QString::number(d.year()); break;
        case 'h': out += two(t.hour()); break;
        case 'm': out += two(t.minute()); break;
        case 's': out += two(t.second()); break;
        default: out += c;
        }
    }
    return out;
}

QString first_characters(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    // A negative maximum counts as 0, which also keeps the look at the last kept unit from reading
    // before the start.
    qsizetype keep = std::max<qsizetype>(max, 0);
    if (keep > 0 && text[keep - 1].isHighSurrogate())
        --keep;
    return text.first(keep);
}

QString cut_for_display(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    // The dots come on top of the maximum, so with the default of 512 the result may hold 515
    // units.
    return first_characters(text, max) + QStringLiteral("...");
}
