#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Fills a pattern's %1…%9 with the arguments, in one pass, so that an argument that
// itself holds "%2" is never expanded again; "%%" stands for "%". A placeholder
// without an argument is left as it stands.
QString fill_pattern(const QString& pattern, const QStringList& args);

// Replaces the letters D, M, Y, h, m, s of a pattern (case-sensitive) with the
// two-digit day, month, hour, minute, second and the four-digit year.
QString time_stamp(const QString& pattern, const QDateTime& when);

// Names, titles and links come from stations and may be of any length. A line, a
// cell or a tip shows at most this many characters of one: measuring and laying out
// a megabyte of text on every repaint would hold up the whole program.
inline constexpr qsizetype k_max_shown_length = 512;

// At most the first `max` characters of the text, never ending inside a surrogate pair.
QString first_characters(const QString& text, qsizetype max);

// The text, or its first `max` characters followed by "...".
QString cut_for_display(const QString& text, qsizetype max = k_max_shown_length);
