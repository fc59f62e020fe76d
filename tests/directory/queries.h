/*
 * Builds queries that set one search field, plus an offset for tags, leaving the rest at defaults.
 */
#pragma once

#include "directory/directory_api.h"

// Searches as the window makes them.
inline DirectoryQuery named(const QString& name)
{
    DirectoryQuery q;
    q.name = name;
    return q;
}

inline DirectoryQuery tagged(const QString& tag, int offset = 0)
{
    DirectoryQuery q;
    q.tag = tag;
    q.offset = offset;
    return q;
}
