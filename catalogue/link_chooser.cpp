#include "catalogue/link_chooser.h"

#include "app/shared_values.h"
#include "catalogue/station_catalogue.h"
#include "core/catalogue_sort.h"

QString LinkChoice::label_lines() const
{
    QString text;
    for (const QString& l : labels) {
        text += l;
        text += QStringLiteral("\r\n");
    }
    return text;
}

namespace LinkChooser {

LinkChoice choose(const QString& links_field, int preferred)
{
    LinkChoice choice;
    QStringList blocks;
    if (links_field.isEmpty())
        choice.missing_links = true;
    else
        blocks = link_blocks(links_field);
    catalogue_sort(blocks);
    for (const QString& block : blocks) {
        if (auto parts = split_link_block(block)) {
            choice.labels.append(parts->label);
            choice.urls.append(parts->url);
        }
    }
    // Blocks without "&" give no label but still count here, so the position can
    // point past the labels and the choice comes out empty; so does a position
    // below 1, which the link menu never sets.
    const qsizetype i = preferred <= blocks.size() ? qsizetype(preferred) - 1 : 0;
    if (i >= 0 && i < choice.labels.size())
        choice.label = choice.labels[i];
    if (i >= 0 && i < choice.urls.size())
        choice.url = choice.urls[i];
    return choice;
}

LinkChoice choose_and_publish()
{
    SharedValues& s = shared();
    LinkChoice choice = choose(s.link_url_end, s.lostbit);
    s.spisbit = choice.label_lines();
    s.spisbitname = choice.label;
    s.link_url = choice.url;
    return choice;
}

} // namespace LinkChooser
