/*
 * Reads the catalogue file named by the ONDARI_SHIPPED_CATALOGUE macro and checks it first as a
 * whole, then record by record. Its bytes must survive splitting into records and writing back
 * unchanged, and every record must pass the same StationDraft refusals that an edited station
 * meets.
 */
#include "catalogue/catalogue_text.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/station_catalogue.h"
#include "catalogue/station_draft.h"
#include "platform/codepage.h"
#include "test_support.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

// The catalogue a first start installs: the file's own format, a few folders, every
// station playable and as the editor would have stored it.
TEST(ShippedCatalogue, IsWellFormed)
{
    QFile file(QStringLiteral(ONDARI_SHIPPED_CATALOGUE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    StationCatalogue catalogue;
    catalogue.set_records(split_catalogue_lines(bytes));
    // Splitting also accepts a lone CR and an unterminated last line, but writing ends every
    // record with CR LF. Equality therefore fails for a file with looser line breaks.
    EXPECT_EQ(crlf_text(catalogue.records(), encode_catalogue_text), bytes);

    const QStringList groups = catalogue.groups();
    EXPECT_GE(groups.size(), 3);
    EXPECT_LE(groups.size(), 4);
    EXPECT_GE(catalogue.size(), 10);

    QSet<QString> seen;
    for (const QString& record : catalogue.records()) {
        SCOPED_TRACE(record.toStdString());
        const QStringList group = record_field(record, RecordField::group);
        const QStringList name = record_field(record, RecordField::name);
        // record_field returns one value per marker pair, so a size of one rules out a missing
        // field and a repeated one. The two asserts also guard the [0] reads below.
        ASSERT_EQ(group.size(), 1);
        ASSERT_EQ(name.size(), 1);
        EXPECT_TRUE(StationDraft::group_refusal(group[0]).isEmpty());
        EXPECT_TRUE(StationDraft::name_refusal(name[0]).isEmpty());
        // The joined key is unambiguous because the refusals above reject "|" in both a group and
        // a name.
        EXPECT_FALSE(seen.contains(group[0] + u'|' + name[0]));
        seen.insert(group[0] + u'|' + name[0]);
        EXPECT_EQ(record_field(record, RecordField::author), QStringList{QString::fromUtf8(k_record_author)});

        // value(0) gives an empty string when the links field is absent, so that case ends in an
        // empty block list, not an out-of-range read.
        const QStringList blocks = link_blocks(record_field(record, RecordField::links).value(0));
        ASSERT_FALSE(blocks.isEmpty());
        for (const QString& block : blocks) {
            const auto parts = split_link_block(block);
            ASSERT_TRUE(parts);
            EXPECT_TRUE(parts->label.endsWith(QString::fromUtf8("Кбит"))) << parts->label.toStdString();
            EXPECT_TRUE(parts->url.startsWith(QStringLiteral("http://")) || parts->url.startsWith(QStringLiteral("https://")));
            EXPECT_TRUE(StationDraft::url_refusal(parts->url).isEmpty());
        }
    }
}
