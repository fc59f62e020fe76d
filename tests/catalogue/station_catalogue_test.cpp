/*
 * Pins down the text format of the station catalogue and the lookups built on it. Bytes are split
 * into records at line breaks, fields are cut out of a record between numbered markers, and link
 * blocks are cut out of the links field; searching and sorting work on the results. Tests that
 * touch the disk create a TempDataFolder, which also resets the shared values.
 * shared().array_spisok, the published catalogue, is followed through loading, appending and
 * deleting.
 */
#include "catalogue/station_catalogue.h"
#include "core/catalogue_sort.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Each marker ends the field before it and starts the next one: group, name, author, links,
// timestamp, with <6> closing the last. The timestamp has the day first, so this one is 5 March
// 2024.
const char* const k_example =
    "<1>Rock<2>Radio X<3>Pakvel StuDio<4><128Кбит&URL1><64Кбит&URL2><5>05:03:2024-09:07:02<6>";

// Gives an empty array when the file cannot be opened, so a caller has to assert that the result
// is not empty before comparing with it.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(ONDARI_CATALOGUE_FIXTURES "/") + QString::fromUtf8(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CatalogueFile, LineBreaks)
{
    // A break is a CR with at most one LF after it. In "a\r\r\n" the first CR ends "a" and the
    // second, with its LF, ends an empty record, which makes two. Text after the last break counts
    // only if there is some, so "a\r\nb\r\n" is two records and not three.
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList records;
    } cases[] = {
        {"empty file", "", {}},
        {"CR LF ends a record", "a\r\nb\r\n", {u("a"), u("b")}},
        {"a lone CR ends a record", "a\rb\r", {u("a"), u("b")}},
        {"a lone LF stays in the text", "a\nb\r\n", {u("a\nb")}},
        {"only one LF belongs to the break", "a\r\n\nb\r\n", {u("a"), u("\nb")}},
        {"last line without CR is read", "a\r\nb", {u("a"), u("b")}},
        {"empty lines are empty records", "a\r\n\r\n\rb", {u("a"), u(""), u(""), u("b")}},
        {"CR CR LF", "a\r\r\n", {u("a"), u("")}},
        {"a file of one LF", "\n", {u("\n")}},
        {"Windows-1251 bytes", cp1251("Рок\r\n"), {u("Рок")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split_catalogue_lines(c.bytes), c.records);
        // The loader reads the file by the same rule.
        TempDataFolder data;
        // load_catalogue takes no path: it finds the file through the shared values, which belong
        // to this case's own folder.
        data.write(QStringLiteral("default.pls"), c.bytes);
        StationCatalogue catalogue;
        ASSERT_TRUE(catalogue.load_catalogue());
        EXPECT_EQ(catalogue.records(), c.records);
    }
    // Saved, every record ends with CR LF, the last one too; an LF inside stays.
    TempDataFolder data;
    StationCatalogue catalogue;
    catalogue.set_records({u("a\nb"), u(""), u("Рок")});
    ASSERT_TRUE(catalogue.save_to(data.file(QStringLiteral("default.pls"))));
    // The empty record appears as a bare CR LF, which is why two breaks follow "a\nb".
    EXPECT_EQ(data.read(QStringLiteral("default.pls")), QByteArray("a\nb\r\n\r\n") + cp1251("Рок") + "\r\n");
}

// A file written elsewhere, with every kind of line break; after a save the bytes
// are the same except that every record, the last one included, ends with CR LF.
TEST(CatalogueFile, LoadAndSaveKeepTheBytes)
{
    TempDataFolder data;
    const QByteArray original = fixture("mixed_breaks.pls");
    ASSERT_FALSE(original.isEmpty());
    data.write(QStringLiteral("default.pls"), original);

    StationCatalogue catalogue;
    ASSERT_TRUE(catalogue.load_catalogue());
    // A successful load publishes the address of this very object, not a copy, so the pointer
    // means something only while the object lives.
    EXPECT_EQ(shared().array_spisok, &catalogue);
    ASSERT_EQ(catalogue.size(), 6);
    // The LF inside the name did not split the record, since only a CR does.
    EXPECT_EQ(record_field(catalogue.record(1), RecordField::name), QStringList{u("Smooth\nNight")});
    EXPECT_EQ(catalogue.record(2), QString());
    EXPECT_EQ(record_field(catalogue.record(5), RecordField::group), QStringList{u("Поп")});

    ASSERT_TRUE(catalogue.save_catalogue());
    QByteArray expected = original;
    // These two edits are the whole permitted difference: the lone CR before "garbage" gains an
    // LF, and the unterminated last record gets its CR LF.
    expected.replace("<6>\rgarbage", "<6>\r\ngarbage");
    expected += "\r\n";
    EXPECT_EQ(data.read(QStringLiteral("default.pls")).toStdString(), expected.toStdString());
}

TEST(CatalogueFile, MissingFileChangesNothing)
{
    TempDataFolder data;
    StationCatalogue catalogue;
    catalogue.set_records({u("kept")});
    // The records set by hand must survive a failed load. The null pointer below shows that
    // neither set_records nor a failed load publishes the catalogue.
    EXPECT_FALSE(catalogue.load_catalogue());
    EXPECT_EQ(catalogue.records(), QStringList{u("kept")});
    EXPECT_EQ(shared().array_spisok, nullptr);
}

TEST(CatalogueFile, DefaultCatalogueIsInstalledOnlyWhenMissing)
{
    TempDataFolder data;
    const QString path = data.file(QStringLiteral("default.pls"));
    EXPECT_TRUE(install_default_catalogue(path, "shipped\r\n"));
    EXPECT_EQ(data.read(QStringLiteral("default.pls")), QByteArray("shipped\r\n"));
    // True means that a catalogue is in place, not that one was written: the second call leaves
    // the existing bytes alone, so a user's own list is not overwritten.
    EXPECT_TRUE(install_default_catalogue(path, "other\r\n"));
    EXPECT_EQ(data.read(QStringLiteral("default.pls")), QByteArray("shipped\r\n"));
}

// A full disk (the file-size limit stands in for it) leaves the previous catalogue
// whole and no stray file beside it.
TEST(CatalogueFile, FailedSaveKeepsThePreviousFile)
{
    TempDataFolder data;
    const QByteArray before = QByteArray(k_example) + "\r\n";
    data.write(QStringLiteral("default.pls"), before);
    StationCatalogue catalogue;
    ASSERT_TRUE(catalogue.load_catalogue());
    // Each of these records takes about 77 bytes, so the 200 come to over 15,000 and the save is
    // sure to run into the 4096-byte limit below.
    for (int i = 0; i < 200; ++i)
        catalogue.append_record(build_record(u("G"), QStringLiteral("Station %1").arg(i), u("<64&http://x/>")));

    // Starts as true so that the check after the block passes only if save_catalogue itself
    // reported the failure.
    bool saved = true;
    {
        // The inner block confines the limit to the save, so the reads and checks that follow run
        // without it.
        FullDiskAfter full(4096);
        ASSERT_TRUE(full.active());
        saved = catalogue.save_catalogue();
    }

    EXPECT_FALSE(saved);
    // A failed save loses nothing in memory: one loaded record and 200 appended ones are still
    // there for another try.
    EXPECT_EQ(catalogue.size(), 201);
    EXPECT_EQ(data.read(QStringLiteral("default.pls")), before);
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files), QStringList{u("default.pls")});

    // A folder that is gone cannot be written either.
    shared().pls_link = data.file(QStringLiteral("gone/default.pls"));
    EXPECT_FALSE(catalogue.save_catalogue());
}

TEST(StationRecord, Fields)
{
    // A value runs from the field's marker to the nearest next-numbered marker after it, and the
    // search goes on behind that end. So "<1>A<1>B<2>" gives one value, in which the second <1> is
    // plain text. An empty list means that the field is absent, while a list holding an empty
    // string means that it is present but empty.
    const struct {
        const char* name;
        const char* record;
        RecordField field;
        QStringList values;
    } cases[] = {
        {"group", k_example, RecordField::group, {u("Rock")}},
        {"name", k_example, RecordField::name, {u("Radio X")}},
        {"author", k_example, RecordField::author, {u("Pakvel StuDio")}},
        {"links", k_example, RecordField::links, {u("<128Кбит&URL1><64Кбит&URL2>")}},
        {"timestamp", k_example, RecordField::timestamp, {u("05:03:2024-09:07:02")}},
        {"empty group", "<1><2>N<3>", RecordField::group, {u("")}},
        {"no group marker", "<2>N<3>", RecordField::group, {}},
        {"no end marker", "<1>G", RecordField::group, {}},
        {"repeated markers", "<1>A<2>x<1>B<2>y<3>", RecordField::group, {u("A"), u("B")}},
        {"repeated start before one end", "<1>A<1>B<2>", RecordField::group, {u("A<1>B")}},
        {"search resumes after the end", "<2>a<3><2>b<3>", RecordField::name, {u("a"), u("b")}},
        {"end marker must follow the start", "<3>x<2>n", RecordField::name, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(record_field(u(c.record), c.field), c.values);
    }
    EXPECT_EQ(last_field_value(u("<2>a<3><2>b<3>"), RecordField::name), u("b"));
    // Without a match the result is an empty string, so this function cannot tell a missing field
    // from an empty one; record_field can.
    EXPECT_EQ(last_field_value(u("no markers"), RecordField::name), QString());
}

TEST(StationRecord, LinkBlocks)
{
    // A block runs from a "<" to the first ">" after it, and the brackets are dropped. In
    // "<a<b&1>" the second "<" is therefore just part of the text.
    const struct {
        const char* name;
        const char* links;
        QStringList blocks;
    } cases[] = {
        {"two entries", "<128Кбит&URL1><64Кбит&URL2>", {u("128Кбит&URL1"), u("64Кбит&URL2")}},
        {"text between entries is skipped", "x<a&1>y<b&2>", {u("a&1"), u("b&2")}},
        {"unclosed entry", "<a&1><b&2", {u("a&1")}},
        {"a second < inside", "<a<b&1>", {u("a<b&1")}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(link_blocks(u(c.links)), c.blocks);
    }

    // The split is at the first "&", so later ones stay in the address. This is why a draft
    // refuses "&" in a label but accepts it in a link.
    const auto query = split_link_block(u("256Кбит&http://h/?a=1&b=2"));
    ASSERT_TRUE(query);
    EXPECT_EQ(query->label, u("256Кбит"));
    EXPECT_EQ(query->url, u("http://h/?a=1&b=2"));
    EXPECT_FALSE(split_link_block(u("no ampersand")));
    // A lone "&" is a valid pair of two empty texts. Only a block with no "&" fails to split.
    const auto empty = split_link_block(u("&"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->label.isEmpty() && empty->url.isEmpty());
}

TEST(StationRecord, BuildRecordStampsTheLocalTime)
{
    // Every part except the year is padded to two digits, so 9:07:02 becomes 09:07:02. Passing the
    // time in makes the whole record predictable.
    const struct {
        QDateTime when;
        const char* stamp;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)), "05:03:2024-09:07:02"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "31:12:2025-23:59:59"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0, 5)), "01:01:2026-00:00:05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_record(u("Rock"), u("Radio X"), u("<128Кбит&URL1><64Кбит&URL2>"), c.when),
                  u("<1>Rock<2>Radio X<3>Pakvel StuDio<4><128Кбит&URL1><64Кбит&URL2><5>") + u(c.stamp) + u("<6>"));
    }
}

TEST(CatalogueSort, ComparesWindows1251BytesFoldingOnlyLatin)
{
    // Each list is in the expected order.
    const QStringList orders[] = {
        {u("1024Кбит"), u("128Кбит"), u("64Кбит")},
        {u("Rock 2|<Папка>"), u("Rock|<Папка>")},          // "|" is byte 124
        {u("1 Club"), u("Pop"), u("Рок")},                 // digits, Latin, Cyrillic
        {u("Яблоко"), u("абрикос")},                       // capitals 0xC0-0xDF first
        {u("["), u("Apple")},                              // "A" folds to 0x61, after "["
        {u("ab"), u("ABC")},                               // a prefix comes first
        {u("Ё"), u("А")},                                  // Ё is 0xA8 in the code page
    };
    // Numbers compare as text: "1024" and "128" differ at the second byte, "0" against "2", so
    // 1024 comes first, and "64" is last because "6" is above "1".
    for (const QStringList& order : orders) {
        SCOPED_TRACE(order.join(u' ').toStdString());
        // Each pair of neighbours is tried both ways round, because a strict order must say yes to
        // one direction and no to the other.
        for (qsizetype i = 0; i + 1 < order.size(); ++i) {
            EXPECT_TRUE(catalogue_less(order[i], order[i + 1]));
            EXPECT_FALSE(catalogue_less(order[i + 1], order[i]));
        }
        // Sorting starts from the reversed list, so a sort that did nothing would fail.
        QStringList shuffled(order.rbegin(), order.rend());
        catalogue_sort(shuffled);
        EXPECT_EQ(shuffled, order);
    }
    // Equal after folding: neither comes first, and sorting keeps their order.
    EXPECT_FALSE(catalogue_less(u("Pop"), u("pop")));
    EXPECT_FALSE(catalogue_less(u("pop"), u("Pop")));
    // Lower case stands first here, against raw byte order ("P" is 0x50, "p" is 0x70), so a sort
    // that broke the tie by case would swap the two.
    QStringList pops{u("pop"), u("Pop")};
    catalogue_sort(pops);
    EXPECT_EQ(pops, (QStringList{u("pop"), u("Pop")}));
}

// Gives each test a fresh catalogue of eight records. The tests name records by the positions
// noted beside them, so inserting one in the middle would shift the expected indexes.
class CatalogueLookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        catalogue_.set_records({
            u(k_example),                                                   // 0
            u("<1>Rock<2>Radio X<3>a<4><32&dup><5>t<6>"),                   // 1: same pair
            u("<1>rock<2>Radio X<3>a<4><8&lower><5>t<6>"),                  // 2: group in other case
            u("<1><2>Rootless<3>a<4><5>t<6>"),                              // 3: empty group
            u("no markers at all"),                                         // 4
            u("<2>No group<3>a<4><16&x><5>t<6>"),                           // 5
            u("<1>Jazz<2>Two<3>a<4><1&first><5><4><2&second><5>t<6>"),     // 6: two links fields
            u("<1>Rock<2>Other<3>a<4><5>t<6>"),                             // 7
        });
    }
    StationCatalogue catalogue_;
};

TEST_F(CatalogueLookups, GroupNames)
{
    // Names are listed once each, in order of first appearance and with case kept apart. Record 3
    // adds the empty group because its field is present; records 4 and 5 have no group field and
    // add nothing.
    EXPECT_EQ(catalogue_.groups(), (QStringList{u("Rock"), u("rock"), u(""), u("Jazz")}));
    // The empty group leaves two breaks in a row, and no break follows the last name.
    EXPECT_EQ(catalogue_.group_names(), u("Rock\r\nrock\r\n\r\nJazz"));
    EXPECT_EQ(StationCatalogue().group_names(), QString());
}

TEST_F(CatalogueLookups, FindStation)
{
    // Group and name must each match whole. "Rock|Radio" with "X" would slip through if only
    // joined texts were compared loosely, and "No group" is not found under the empty group
    // because its record lacks the field altogether.
    const struct {
        const char* group;
        const char* name;
        int index; // -1: not found
        const char* links;
    } cases[] = {
        {"Rock", "Radio X", 0, "<128Кбит&URL1><64Кбит&URL2>"},   // the first of two
        {"rock", "Radio X", 2, "<8&lower>"},                      // exact case
        {"ROCK", "Radio X", -1, ""},
        {"", "Rootless", 3, ""},
        {"", "No group", -1, ""},
        {"Jazz", "Two", 6, "<2&second>"},                         // the last links value
        {"Rock", "Radio", -1, ""},
        {"Rock|Radio", "X", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + "|" + c.name);
        const auto found = catalogue_.find_station(u(c.group), u(c.name));
        // A miss has nothing to dereference, so the case ends here.
        if (c.index < 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->index, c.index);
        EXPECT_EQ(found->name, u(c.name));
        EXPECT_EQ(found->links, u(c.links));
    }
}

TEST_F(CatalogueLookups, FindByPrefix)
{
    EXPECT_EQ(catalogue_.find_by_prefix(u("Rock"), u("Radio X")), u("<128Кбит&URL1><64Кбит&URL2>"));
    EXPECT_EQ(catalogue_.find_by_prefix_index(u("Rock"), u("Radio X")), 0);
    // Skipping the record being edited finds its namesake.
    EXPECT_EQ(catalogue_.find_by_prefix_index(u("Rock"), u("Radio X"), 0), 1);
    // Record 7 is the only one with this pair, so skipping it leaves no match.
    EXPECT_EQ(catalogue_.find_by_prefix_index(u("Rock"), u("Other"), 7), std::nullopt);
    EXPECT_EQ(catalogue_.find_by_prefix(u("Rock"), u("radio x")), std::nullopt);
    // Despite the method's name, the beginning of a station name is not enough: "Radio" does not
    // find "Radio X".
    EXPECT_EQ(catalogue_.find_by_prefix(u("Rock"), u("Radio")), std::nullopt);
    // An empty text is a station found without links, while nullopt is no station at all; a caller
    // must keep the two apart.
    EXPECT_EQ(catalogue_.find_by_prefix(u(""), u("Rootless")), u(""));
    EXPECT_EQ(catalogue_.find_by_prefix(u("Jazz"), u("Two")), u("<2&second>"));
}

TEST_F(CatalogueLookups, AppendAndDelete)
{
    TempDataFolder data; // resets the shared values: nothing published
    catalogue_.append_record(u("new"));
    EXPECT_EQ(shared().array_spisok, &catalogue_);
    EXPECT_EQ(catalogue_.records().last(), u("new"));

    shared().array_spisok = nullptr;
    // After the append there are 9 records, so 0 to 8 are valid and size() is the first index past
    // the end. The pointer was cleared beforehand to show that a rejected delete does not publish
    // either.
    for (int bad : {-1, catalogue_.size()}) {
        catalogue_.delete_record(bad);
        EXPECT_EQ(catalogue_.size(), 9) << bad;
        EXPECT_EQ(shared().array_spisok, nullptr) << bad;
    }
    catalogue_.delete_record(0);
    EXPECT_EQ(catalogue_.size(), 8);
    // Deleting moves every later record down by one, so an index kept from before a delete no
    // longer names the same station.
    EXPECT_EQ(catalogue_.find_station(u("Rock"), u("Radio X"))->index, 0); // the namesake moved up
    EXPECT_EQ(shared().array_spisok, &catalogue_);
}
