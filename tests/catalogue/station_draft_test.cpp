/*
 * Exercises the draft that turns edited texts into a catalogue record. Links are added one by one
 * or taken from an existing links field; check() then combines them with a group and a name and
 * gives back either a finished record or a refusal text. The format is guarded twice: add_link
 * turns a bad entry away at once, and check() looks at the group, the name, duplicates and the
 * links before a record comes out. An empty refusal from add_link means that the entry was
 * accepted.
 */
#include "catalogue/station_catalogue.h"
#include "catalogue/station_draft.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// check() stamps the record with the time it is given, so a fixed one lets whole records be
// compared as text.
const QDateTime k_now(QDate(2024, 3, 5), QTime(9, 7, 2));

} // namespace

TEST(StationDraft, LinksList)
{
    StationDraft draft;
    EXPECT_EQ(draft.add_link(u("64Кбит"), u("URL1")), QString());
    EXPECT_EQ(draft.add_link(u("128Кбит"), u("URL2")), QString());
    EXPECT_EQ(draft.add_link(QString(), QString()), QString()); // empty texts are an entry too
    EXPECT_EQ(draft.links(), (QStringList{u("<64Кбит&URL1>"), u("<128Кбит&URL2>"), u("<&>")}));
    // Indexes 5 and -1 lie outside 0 to 2 and do nothing; index 2 takes out the empty entry.
    draft.remove_link(5);
    draft.remove_link(-1);
    draft.remove_link(2);
    EXPECT_EQ(draft.links_field(), u("<64Кбит&URL1><128Кбит&URL2>"));

    // This replaces the earlier entries instead of adding to them. Text between the blocks is
    // dropped, and each block gets its brackets back.
    draft.set_links_from_field(u("<a&1>junk<b&2>"));
    EXPECT_EQ(draft.links(), (QStringList{u("<a&1>"), u("<b&2>")}));
}

TEST(StationDraft, SavingChecksInOrder)
{
    StationCatalogue catalogue;
    catalogue.set_records({build_record(u("Rock"), u("Radio X"), u("<64&a>"), k_now)});

    // The first row has neither a link nor a group, and the message about links wins. A duplicate
    // needs the exact group and the exact name together, so changing the case or the group is
    // enough to make a new station.
    const struct {
        const char* name;
        const char* group;
        const char* station;
        bool with_link;
        const char* refusal; // nullptr: stored
    } cases[] = {
        {"no link comes first", "", "", false, StationDraft::k_no_links_text},
        {"then the group", "", "N", true, StationDraft::k_empty_group_text},
        {"duplicate", "Rock", "Radio X", true, StationDraft::k_duplicate_text},
        {"a name in other case is new", "Rock", "radio x", true, nullptr},
        {"the same name in another group is new", "Jazz", "Radio X", true, nullptr},
        {"an empty name is stored", "Rock", "", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationDraft draft;
        if (c.with_link)
            draft.add_link(u("64Кбит"), u("URL1"));
        const auto verdict = draft.check(u(c.group), u(c.station), &catalogue, -1, k_now);
        if (c.refusal) {
            EXPECT_EQ(verdict.refusal, u(c.refusal));
            // A refused draft yields no record, so there is nothing half-made to store by mistake.
            EXPECT_TRUE(verdict.record.isEmpty());
        } else {
            EXPECT_TRUE(verdict.ready()) << verdict.refusal.toStdString();
            EXPECT_EQ(verdict.record, build_record(u(c.group), u(c.station), u("<64Кбит&URL1>"), k_now));
        }
    }

    // An edit is no duplicate of the record it replaces; nothing published, nothing is a duplicate.
    StationDraft draft;
    draft.add_link(u("64"), u("u"));
    // The fourth argument is the index that the duplicate search leaves out: 0 is the record being
    // edited, and the -1 used elsewhere leaves out none.
    EXPECT_TRUE(draft.check(u("Rock"), u("Radio X"), &catalogue, 0, k_now).ready());
    EXPECT_TRUE(draft.check(u("Rock"), u("Radio X"), nullptr, -1, k_now).ready());
}

// What one line of the file cannot hold is refused with a message naming the field.
TEST(StationDraft, RefusesWhatTheRecordCannotHold)
{
    // The refused texts would be read back differently. A name "x<4>y" would make the links field
    // start inside the name, right after its <4>. A label "64&" with link "u" would be stored as
    // "<64&&u>" and split at the first "&" into "64" and "&u". A ">" would close its block too
    // early.
    const struct {
        const char* name;
        const char* group;
        const char* station;
        const char* label;
        const char* url;
        const char* message_part; // nullptr: accepted
    } cases[] = {
        {"plain", "Rock", "Radio X", "128Кбит", "http://h/?a=1&b=2", nullptr},
        {"< and > alone in a name are fine", "Rock", "a<b>c", "1", "u", nullptr},
        // Names of any script are kept, as references where the code page lacks them;
        // a label or a link must be the code page's own.
        {"a character Windows-1251 lacks in the name", "Rock", "Кафе ♫", "1", "u", nullptr},
        {"an emoji in the group", "Rock 😀", "R", "1", "u", nullptr},
        {"a character Windows-1251 lacks in the label", "Rock", "R", "64♫", "u", "\"♫\""},
        {"an emoji in the link", "Rock", "R", "64", "http://h/😀", "\"😀\""},
        {"a line break in the name", "Rock", "a\nb", "1", "u", "перенос строки"},
        {"a CR in the group", "Ro\rck", "R", "1", "u", "перенос строки"},
        {"a marker in the name", "Rock", "x<4>y", "1", "u", "\"<4>\""},
        {"a marker in the group", "<1>", "R", "1", "u", "\"<1>\""},
        {"| in the name", "Rock", "A|B", "1", "u", "\"|\""},
        {"| in the group", "A|B", "R", "1", "u", "\"|\""},
        {"the back row's name", "Rock", "<...>", "1", "u", "\"<...>\""},
        {"& in the label", "Rock", "R", "64&", "u", "\"&\""},
        {"> in the label", "Rock", "R", "64>", "u", "\">\""},
        {"> in the link", "Rock", "R", "64", "http://h/>", "\">\""},
        {"a line break in the link", "Rock", "R", "64", "http://h/\n", "перенос строки"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationDraft draft;
        // Only the label and the link are judged here; a bad group or name gets through to
        // check(). One table thus covers both stages.
        const QString add_refusal = draft.add_link(u(c.label), u(c.url));
        if (!add_refusal.isEmpty()) {
            // Refused at once, and nothing added.
            ASSERT_TRUE(c.message_part);
            EXPECT_TRUE(add_refusal.contains(u(c.message_part))) << add_refusal.toStdString();
            EXPECT_TRUE(draft.links().isEmpty());
            continue;
        }
        // With no catalogue passed there can be no duplicate, so a refusal here comes from the
        // texts themselves.
        const auto verdict = draft.check(u(c.group), u(c.station), nullptr, -1, k_now);
        if (!c.message_part) {
            EXPECT_TRUE(verdict.ready()) << verdict.refusal.toStdString();
            continue;
        }
        EXPECT_FALSE(verdict.ready());
        // Only the quoted character or the key words are matched, which leaves the rest of the
        // message free to change.
        EXPECT_TRUE(verdict.refusal.contains(u(c.message_part))) << verdict.refusal.toStdString();
    }

    // Entries taken from a record made elsewhere are checked when saving too.
    StationDraft draft;
    // Unlike add_link, this call returns no refusal and takes the entry with its LF, so check()
    // has to stop it before it becomes part of a record.
    draft.set_links_from_field(u("<64&http://a\nb>"));
    EXPECT_TRUE(draft.check(u("Rock"), u("R"), nullptr, -1, k_now).refusal.contains(u("перенос строки")));
}
