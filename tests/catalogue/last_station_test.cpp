#include "catalogue/last_station.h"
#include "catalogue/link_chooser.h"
#include "platform/ini_file.h"

#include <gtest/gtest.h>

namespace {

QString links_of(int count, int url_length)
{
    QString links;
    for (int i = 0; i < count; ++i)
        links += QStringLiteral("<%1&http://h/%2>").arg(i, 6, 10, QChar(u'0')).arg(QString(url_length, u'u'));
    return links;
}

} // namespace

// What the next start reads back must still name the station's first link whole,
// however long the names or the list of links are.
TEST(LastStation, FitsTheReadCutAndKeepsTheLinkWhole)
{
    const QString long_name(1 << 20, u'Ж');
    const QString long_folder(3000, u'F');
    const struct {
        const char* name;
        QString folder;
        QString station;
        QString links;
        bool folder_kept;
        qsizetype station_kept; // -1: whole
        bool links_whole;
    } cases[] = {
        {"short values as they are", QStringLiteral("Рок"), QStringLiteral("Радио"), links_of(2, 10), true, -1, true},
        {"a megabyte name is cut", QStringLiteral("Рок"), long_name, links_of(2, 10), true, 900, true},
        {"a folder longer than the room is left out", long_folder, QStringLiteral("Радио"), links_of(2, 10), false, -1,
         true},
        {"many links: the first ones in the chooser's order", QStringLiteral("Рок"), long_name, links_of(5000, 20),
         true, 0, false},
        {"no room for names beside a long first link", QStringLiteral("Рок"), QStringLiteral("Радио"),
         links_of(1, 2025), false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString value = compose_last_station(c.folder, c.station, c.links);
        EXPECT_LE(value.size(), ini_file::k_max_value_length);
        const std::optional<LastStation> last = parse_last_station(value);
        ASSERT_TRUE(last && last->complete);
        EXPECT_EQ(last->folder, c.folder_kept ? c.folder : QString());
        EXPECT_EQ(last->row, last->station);
        if (c.station_kept < 0) {
            EXPECT_EQ(last->station, c.station);
        } else if (c.station_kept > 0) {
            EXPECT_GE(last->station.size(), c.station_kept);
        }
        EXPECT_TRUE(c.station.startsWith(last->station));
        if (c.links_whole) {
            EXPECT_EQ(last->links, c.links);
        } else {
            EXPECT_TRUE(c.links.startsWith(last->links));
            EXPECT_GT(last->links.size(), 1500); // the room is used, not only one link
        }
        // The link that plays at the next start is the one all the links would give.
        const LinkChoice stored = LinkChooser::choose(last->links, 1);
        EXPECT_EQ(stored.url, LinkChooser::choose(c.links, 1).url);
        EXPECT_FALSE(stored.url.isEmpty());
    }
}

TEST(LastStation, NothingWhenTheFirstLinkAloneIsTooLong)
{
    EXPECT_EQ(compose_last_station(QStringLiteral("Рок"), QStringLiteral("Радио"), links_of(1, 3000)), QString());
    // A longer one that sorts later does not matter: the first one fits.
    const QString links = QStringLiteral("<9&") + QString(3000, u'x') + QStringLiteral("><1&http://h/a>");
    const std::optional<LastStation> last = parse_last_station(compose_last_station(QString(), QStringLiteral("R"), links));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->links, QStringLiteral("<1&http://h/a>"));
}
