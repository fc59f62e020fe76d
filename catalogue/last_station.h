#pragma once

#include <QString>

#include <optional>

// The station played last, as the player stores it: "folder|row|links|station".
// The station's name is the rest after the third bar, so it may hold bars itself.
struct LastStation {
    QString folder;
    QString row;
    QString links;
    QString station;
    // Fewer than three bars: only the folder was read.
    bool complete = false;
};

// Nothing when the text has no bar at all. Names and links hold the characters
// Windows-1251 lacks as references, as the station list file does, and are read
// back whole.
std::optional<LastStation> parse_last_station(const QString& text);

// The value to store for a station: "folder|station|links|station". A read returns
// at most 2047 characters, so a longer value would lose the station. The links say
// what plays and are never cut inside one: when they do not all fit, the first ones
// in the link chooser's order are kept (at the next start the first one plays, as it
// would with all of them). The names take the room that is left: the folder whole or
// not at all (a cut one names no folder), the station's name cut. When not even the
// first link fits, the value is empty: nothing is restored rather than a broken link.
QString compose_last_station(const QString& folder, const QString& station, const QString& links);
