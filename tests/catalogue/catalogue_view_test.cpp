/*
 * Checks how catalogue records become the list's text rows and how the row model cuts those into
 * cells. A row is one string with "|" between its cells. An empty folder name asks for the root,
 * where each distinct group is one folder row; a group's name asks for its stations under a back
 * row. build_rows either gets the catalogue and the folder as arguments or takes both from the
 * shared values, and in both forms it may empty the folder name.
 */
#include "catalogue/catalogue_view.h"
#include "catalogue/station_catalogue.h"
#include "catalogue/station_rows_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The time stamp is left to build_record's default, since no row shows it.
QString record(const char* group, const char* name, const char* links = "")
{
    return build_record(u(group), u(name), u(links));
}

} // namespace

TEST(CatalogueRows, Root)
{
    // Groups are told apart by exact case, although sorting ignores Latin case. Sorting looks at
    // the finished row, "|" included: in "Rock 2|..." and "Rock|..." the first difference is a
    // space (32) against "|" (124), so "Rock 2" comes first.
    const struct {
        const char* name;
        QStringList records;
        QStringList rows;
    } cases[] = {
        {"order: digits, Latin, Cyrillic; Pop and pop keep file order",
         {record("Рок", "a"), record("Pop", "b"), record("pop", "c"), record("1 Club", "d")},
         {u("1 Club|<Папка>"), u("Pop|<Папка>"), u("pop|<Папка>"), u("Рок|<Папка>")}},
        {"two records of one group give one folder",
         {record("Rock", "a"), record("Rock", "b"), record("rock", "c")},
         {u("Rock|<Папка>"), u("rock|<Папка>")}},
        {"whole rows compare: Rock 2 before Rock",
         {record("Rock", "a"), record("Rock 2", "b")},
         {u("Rock 2|<Папка>"), u("Rock|<Папка>")}},
        {"an empty group is a folder", {record("", "a")}, {u("|<Папка>")}},
        {"records without markers give nothing", {u("junk"), u("")}, {}},
        {"empty catalogue", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationCatalogue catalogue;
        catalogue.set_records(c.records);
        // Empty means the root. It is passed by reference, and the check after the call shows that
        // building the root leaves it empty.
        QString folder;
        EXPECT_EQ(CatalogueView::build_rows(catalogue, folder), c.rows);
        EXPECT_EQ(folder, QString());
    }
}

TEST(CatalogueRows, Folder)
{
    // The second cell joins the start of each link block, its "<" included, with commas in stored
    // order: "<128Кбит&URL1><64Кбит&URL2>" gives "<128Кбит,<64Кбит". A record with two name
    // fields, "first" and then "second", gives the single row "second|".
    const struct {
        const char* name;
        QStringList records;
        const char* folder;
        QStringList rows;         // the back row is not listed here
        const char* folder_after; // the folder is gone: the root is shown
    } cases[] = {
        {"back row first, stations sorted",
         {record("Rock", "Zeta"), record("Rock", "alpha"), record("Rock", "1st")},
         "Rock",
         {u("1st|"), u("alpha|"), u("Zeta|")},
         "Rock"},
        {"bitrates cell", {record("Rock", "Radio X", "<128Кбит&URL1><64Кбит&URL2>")}, "Rock",
         {u("Radio X|<128Кбит,<64Кбит")}, "Rock"},
        {"a block without & adds nothing", {record("Rock", "R", "<junk><32Кбит&u>")}, "Rock", {u("R|<32Кбит")}, "Rock"},
        {"the same name twice gives two rows", {record("Rock", "R"), record("Rock", "R")}, "Rock",
         {u("R|"), u("R|")}, "Rock"},
        {"exact group only", {record("Rock", "a"), record("rock", "b")}, "rock", {u("b|")}, "rock"},
        {"a nameless record gives no row but keeps the folder", {record("Rock", "")}, "Rock", {}, "Rock"},
        {"last name wins", {u("<1>Rock<2>first<3>a<4><5><2>second<3>")}, "Rock", {u("second|")}, "Rock"},
        {"a name with | spills into the second cell", {record("Rock", "A|B", "<64&u>")}, "Rock", {u("A|B|<64")},
         "Rock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationCatalogue catalogue;
        catalogue.set_records(c.records);
        QString folder = u(c.folder);
        QStringList expected = c.rows;
        // The back row is expected in every case, even where the folder has no station to show, so
        // the user can always leave.
        expected.prepend(u("<...>|Назад"));
        EXPECT_EQ(CatalogueView::build_rows(catalogue, folder), expected);
        EXPECT_EQ(folder, u(c.folder_after));
    }
}

TEST(CatalogueRows, GoneFolderFallsBackToTheRoot)
{
    TempDataFolder data;
    StationCatalogue catalogue;
    catalogue.set_records({record("Jazz", "a")});

    // Nothing published: no rows at all, and the folder stays.
    shared().folder_open = u("Rock");
    // nullopt is not the same as an empty list: an empty catalogue builds zero rows, while no
    // catalogue builds nothing. The folder is kept because without a catalogue nobody can tell
    // whether it is gone.
    EXPECT_EQ(CatalogueView::build_rows(), std::nullopt);
    EXPECT_EQ(shared().folder_open, u("Rock"));

    // Now the folder can be judged: the only group is Jazz, so the open folder "Rock" has no
    // record. The root is built instead, and folder_open is emptied to match what is shown.
    catalogue.publish();
    EXPECT_EQ(CatalogueView::build_rows(), QStringList{u("Jazz|<Папка>")});
    EXPECT_EQ(shared().folder_open, QString());
    // Every row ends with CR LF, the last one included.
    EXPECT_EQ(CatalogueView::rows_text({u("Jazz|<Папка>")}), u("Jazz|<Папка>\r\n"));
}

TEST(StationRows, CellsAndRowText)
{
    StationRowsModel model;
    // The rows have two, three, two and one cells. "A|B|<64" keeps "A" and "B" and loses "<64".
    model.set_rows({u("<...>|Назад"), u("A|B|<64"), u("Radio X|"), u("lone")});
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.cell(0, 0), u("<...>"));
    EXPECT_EQ(model.cell(0, 1), u("Назад"));
    // Further cells are not shown and do not come back.
    EXPECT_EQ(model.cell(1, 1), u("B"));
    EXPECT_EQ(model.row_text(1), u("A|B"));
    EXPECT_EQ(model.row_text(2), u("Radio X|"));
    // An absent second cell reads as empty, so row_text still writes the separator: "lone" comes
    // back as "lone|".
    EXPECT_EQ(model.row_text(3), u("lone|"));
    // Row 4 is one past the end; it gives an empty string.
    EXPECT_EQ(model.row_text(4), QString());
    EXPECT_EQ(StationRowsModel::column_captions(), (QStringList{u("Имя станции"), u("Битрейд")}));
    EXPECT_EQ(StationRowsModel::column_widths(), (QList<int>{100, 52}));
}
