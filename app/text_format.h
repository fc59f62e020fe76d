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
