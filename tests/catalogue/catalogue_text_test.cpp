#include "catalogue/catalogue_text.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/last_station.h"
#include "catalogue/station_catalogue.h"
#include "platform/codepage.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const QDateTime k_now(QDate(2026, 3, 1), QTime(10, 0));

} // namespace

TEST(CatalogueText, WritesMissingCharactersAsReferences)
{
    const struct {
        const char* name;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"Cyrillic stays one byte each", u("Радио"), cp1251("Радио")},
        {"CJK", u("東京 FM"), "&#26481;&#20140; FM"},
        {"an emoji is one code point, not two halves", u("😀"), "&#128512;"},
        {"a letter the code page holds stays itself", u("№1"), cp1251("№1")},
        {"a lone & is plain", u("Rock & Roll"), "Rock & Roll"},
        {"& right before a missing character", u("&東"), "&&#26481;"},
        {"a literal reference of a held character is plain", u("Radio &#8470;1"), "Radio &#8470;1"},
        {"a literal &#38; not before # is plain", u("Rock&#38;Roll"), "Rock&#38;Roll"},
        {"a literal reference of a missing character is escaped", u("a&#26481;b"), "a&#38;#26481;b"},
        {"an escaped one once more", u("&#38;#26481;"), "&#38;#38;#26481;"},
        {"leading zeros are never written, so never read", u("&#026481;"), "&#026481;"},
        {"half a surrogate pair", QString(QChar(0xD800)) + u("x"), "&#65533;x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode_catalogue_text(c.text), c.bytes);
        if (!QString(c.text).contains(QChar(0xD800))) {
            EXPECT_EQ(decode_catalogue_text(c.bytes), c.text);
        }
    }
}

// A file from the original platform may hold "&#" in any form: only the references
// this program writes are read as characters.
TEST(CatalogueText, ReadsOnlyItsOwnReferences)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"&#26481;", u("東")},
        {"&#128512;", u("😀")},
        {"&#38;#26481;", u("&#26481;")},
        {"&#65;", u("&#65;")},               // a character the code page holds
        {"&#8470;", u("&#8470;")},
        {"&#026481;", u("&#026481;")},       // a leading zero
        {"&#x6771;", u("&#x6771;")},         // hexadecimal
        {"&#26481", u("&#26481")},           // no ";"
        {"&#;", u("&#;")},
        {"&#55296;", u("&#55296;")},         // a surrogate
        {"&#1114112;", u("&#1114112;")},     // beyond Unicode
        {"&#12345678;", u("&#12345678;")},   // eight digits
        {"&#38;#65;", u("&#38;#65;")},       // nothing after the escape would be misread
        {"&#38;", u("&#38;")},
        {"&", u("&")},
        {"&#", u("&#")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(decode_catalogue_text(c.bytes), c.text);
        EXPECT_EQ(encode_catalogue_text(c.text), c.bytes);
    }
}

// Every text of up to four of these pieces goes round both ways: text to file and
// back, and file to text and back.
TEST(CatalogueText, EveryMixOfPiecesGoesRound)
{
    const QString pieces[] = {u("&"), u("#"), u("38"), u(";"), u("東"), u("65"), u("26481"), u("0"), u("a"), u("😀")};
    std::vector<QString> texts{QString()};
    for (int length = 0; length < 4; ++length) {
        const std::size_t before = texts.size();
        for (std::size_t i = 0; i < before; ++i)
            for (const QString& p : pieces)
                texts.push_back(texts[i] + p);
    }
    for (const QString& text : texts) {
        const QByteArray bytes = encode_catalogue_text(text);
        ASSERT_EQ(decode_catalogue_text(bytes), text) << text.toStdString();
        // What a file holds, read as text and written again, is the same bytes.
        const QByteArray as_file = cp1251(text.toUtf8().constData());
        ASSERT_EQ(encode_catalogue_text(decode_catalogue_text(as_file)), as_file) << text.toStdString();
    }
}

// A station whose name the code page cannot hold is listed, found, saved and read
// back whole; the file stays Windows-1251 that the original platform reads.
TEST(CatalogueText, StationOfAnyScriptGoesRoundTheCatalogue)
{
    TempDataFolder data;
    const QString group = u("Найденные");
    const QString names[] = {u("東京 FM"), u("Ελληνικό Ράδιο"), u("Radio 😀 Joy"), u("Rock&#38;Roll")};
    {
        StationCatalogue catalogue;
        for (const QString& name : names)
            catalogue.append_record(build_record(group, name, u("<128Кбит&http://h/a>"), k_now));
        ASSERT_TRUE(catalogue.save_catalogue());
    }
    const QByteArray file = data.read(QStringLiteral("default.pls"));
    EXPECT_TRUE(file.contains("<2>&#26481;&#20140; FM<3>"));
    EXPECT_TRUE(file.contains("<2>Rock&#38;Roll<3>"));
    EXPECT_TRUE(cp1251_can_encode(decode_cp1251(file)));

    StationCatalogue loaded;
    ASSERT_TRUE(loaded.load_catalogue());
    const QStringList rows = CatalogueView::folder_rows(loaded, group);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(rows.contains(name + u("|<128Кбит")));
        const std::optional<StationMatch> found = loaded.find_station(group, name);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->name, name);
        EXPECT_TRUE(loaded.find_by_prefix_index(group, name).has_value());
    }
    EXPECT_EQ(loaded.groups(), QStringList{group});
}

// The last station is kept in setting.ini, Windows-1251 too.
TEST(CatalogueText, LastStationKeepsAnyName)
{
    const QString value = compose_last_station(u("Мир 🌍"), u("東京 FM"), u("<128Кбит&http://h/a>"));
    EXPECT_TRUE(cp1251_can_encode(value));
    const std::optional<LastStation> last = parse_last_station(value);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->folder, u("Мир 🌍"));
    EXPECT_EQ(last->station, u("東京 FM"));
    EXPECT_EQ(last->links, u("<128Кбит&http://h/a>"));
}
