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

// Nothing when the text has no bar at all.
std::optional<LastStation> parse_last_station(const QString& text);
