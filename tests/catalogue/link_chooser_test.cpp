/*
 * Checks how one link is picked from a station's links field. The blocks are sorted as text, and a
 * position counted from 1 selects one of them. choose works on its arguments alone;
 * choose_and_publish takes the links and the position from the shared values and writes the label
 * list, the chosen label and the url back there.
 */
#include "catalogue/link_chooser.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(LinkChooser, SortsAsTextAndPicksThePreferredPosition)
{
    // As text "1024" comes before "128", because "0" is less than "2" at the second character, and
    // "64" comes last; the numbers' size plays no part.
    const char* const three = "<64Кбит&U64><128Кбит&U128><1024Кбит&U1024>";
    // A position past the end falls back to the first link, but one that lands on a block without
    // "&" does not. "<zz><a&A>" sorts to "a&A", "zz"; position 2 is "zz", so label and url stay
    // empty although position 1 has a link.
    const struct {
        const char* name;
        const char* links;
        int lostbit;
        const char* label;
        const char* url;
        const char* spisbit;
    } cases[] = {
        {"textual order: 1024 comes first", three, 1, "1024Кбит", "U1024", "1024Кбит\r\n128Кбит\r\n64Кбит\r\n"},
        {"second", three, 2, "128Кбит", "U128", "1024Кбит\r\n128Кбит\r\n64Кбит\r\n"},
        {"last", three, 3, "64Кбит", "U64", "1024Кбит\r\n128Кбит\r\n64Кбит\r\n"},
        {"past the end falls back to the first", three, 4, "1024Кбит", "U1024",
         "1024Кбит\r\n128Кбит\r\n64Кбит\r\n"},
        {"two links, second preferred", "<64Кбит&URL1><128Кбит&URL2>", 2, "64Кбит", "URL1",
         "128Кбит\r\n64Кбит\r\n"},
        {"the url keeps its second &", "<a&http://h/?x=1&y=2>", 1, "a", "http://h/?x=1&y=2", "a\r\n"},
        // A block without "&" counts for the position but gives no link.
        {"blocks without & count", "<zz><a&A>", 2, "", "", "a\r\n"},
        {"position 0 chooses nothing", "<a&A>", 0, "", "", "a\r\n"},
        {"no blocks", "junk", 1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkChoice choice = LinkChooser::choose(u(c.links), c.lostbit);
        // Text without blocks, such as "junk", is not reported as missing links; an empty field
        // is, as the next test shows.
        EXPECT_FALSE(choice.missing_links);
        EXPECT_EQ(choice.label, u(c.label));
        EXPECT_EQ(choice.url, u(c.url));
        EXPECT_EQ(choice.label_lines(), u(c.spisbit));
    }
}

TEST(LinkChooser, PublishesTheChoice)
{
    TempDataFolder data;
    shared().link_url_end = u("<64Кбит&URL1><128Кбит&URL2>");
    // Sorted, 128 is first and 64 second, so position 2 selects URL1, the block stored first.
    shared().lostbit = 2;
    LinkChoice choice = LinkChooser::choose_and_publish();
    EXPECT_EQ(shared().spisbit, u("128Кбит\r\n64Кбит\r\n"));
    EXPECT_EQ(shared().spisbitname, u("64Кбит"));
    EXPECT_EQ(shared().link_url, u("URL1"));

    // An empty links field is reported and clears the choice.
    shared().link_url_end.clear();
    choice = LinkChooser::choose_and_publish();
    EXPECT_TRUE(choice.missing_links);
    // The earlier choice has to be overwritten with empty values, or the url of the previous
    // station would remain published.
    EXPECT_EQ(shared().spisbit, QString());
    EXPECT_EQ(shared().spisbitname, QString());
    EXPECT_EQ(shared().link_url, QString());
}
