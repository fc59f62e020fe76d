#pragma once

#include <QString>
#include <QStringList>

// Picks one of a station's links: the blocks of its links field sorted as text, the
// one at the preferred position (lostbit, from 1) or the first when there are fewer.
// The order is textual, not numeric: 1024Кбит, 128Кбит, 64Кбит.
struct LinkChoice {
    bool missing_links = false; // the links field was empty
    QStringList labels;         // of the blocks with an "&", in sorted order
    QStringList urls;
    QString label;              // the chosen one ("" when there is none)
    QString url;

    // The labels, each followed by CR LF (the control window's link menu).
    QString label_lines() const;
};

namespace LinkChooser {

inline constexpr const char* k_missing_link_text = "Отсутствует ссылка на радио О_о";

LinkChoice choose(const QString& links_field, int preferred);

// Chooses from link_url_end with lostbit and writes spisbit, spisbitname and
// link_url. The caller tells the user about missing links and opens the station.
LinkChoice choose_and_publish();

} // namespace LinkChooser
