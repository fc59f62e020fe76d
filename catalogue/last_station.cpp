#include "catalogue/last_station.h"

std::optional<LastStation> parse_last_station(const QString& text)
{
    LastStation last;
    QString rest = text;
    for (QString* field : {&last.folder, &last.row, &last.links}) {
        const qsizetype bar = rest.indexOf(u'|');
        if (bar < 0)
            return field == &last.folder ? std::nullopt : std::optional<LastStation>(last);
        *field = rest.first(bar);
        rest = rest.sliced(bar + 1);
    }
    last.station = rest;
    last.complete = true;
    return last;
}
