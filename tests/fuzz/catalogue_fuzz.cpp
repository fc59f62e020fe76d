// The station catalogue as any file may hold it: loading it, the table's rows at
// the root and in every folder, finding a station by its row, and choosing one of
// its links. The file's lines must read the same through the loader and through the
// text splitter, and a station must be found again by the group and name it shows.
// The text rule for characters Windows-1251 lacks goes round both ways.
//
// Input: a catalogue file (Windows-1251, CR LF or anything else).

#include "app/shared_values.h"
#include "catalogue/catalogue_text.h"
#include "catalogue/catalogue_view.h"
#include "catalogue/link_chooser.h"
#include "catalogue/station_catalogue.h"
#include "fuzz_support.h"
#include "platform/codepage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <iterator>
#include <memory>

namespace {

const QDateTime k_now(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

QString catalogue_path()
{
    // One file, rewritten for every input: the loader reads from disk (from memory
    // where the system has a RAM disk).
    static const std::unique_ptr<QTemporaryDir> dir =
        QDir(QStringLiteral("/dev/shm")).exists()
            ? std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/ondari_fuzz-XXXXXX"))
            : std::make_unique<QTemporaryDir>();
    return dir->filePath(QStringLiteral("default.pls"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz_bytes(data, size);
    {
        QFile f(catalogue_path());
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(bytes) == bytes.size());
    }
    StationCatalogue catalogue;
    FUZZ_CHECK(catalogue.load_from(catalogue_path()));
    const QStringList lines = split_catalogue_lines(bytes);
    FUZZ_CHECK(catalogue.records() == lines);
    // Names of any script are kept as references: any bytes read as text and
    // written again are the same bytes, and any text written and read again is the
    // same text.
    FUZZ_CHECK(encode_catalogue_text(decode_catalogue_text(bytes)) == bytes);
    const QString as_text = QString::fromUtf8(bytes);
    FUZZ_CHECK(decode_catalogue_text(encode_catalogue_text(as_text)) == as_text);
    // Saving writes the lines back with CR LF, which reads back as the same lines.
    FUZZ_CHECK(catalogue.save_to(catalogue_path()));
    StationCatalogue saved;
    FUZZ_CHECK(saved.load_from(catalogue_path()) && saved.records() == lines);

    QString folder;
    const QStringList root = CatalogueView::build_rows(catalogue, folder);
    FUZZ_CHECK(root == CatalogueView::root_rows(catalogue));
    const QStringList groups = catalogue.groups();
    FUZZ_CHECK(root.size() == groups.size());

    // Opening every folder is quadratic in the file: past a few folders it only makes
    // each input slower, not the paths any different. The count of stations over all
    // folders is checked when there are few enough to open.
    const bool open_all = groups.size() <= 12;
    int stations = 0;
    int folders_opened = 0;
    for (const QString& group : groups) {
        if (!open_all && folders_opened >= 8)
            break;
        ++folders_opened;
        int count = 0;
        const QStringList rows = CatalogueView::folder_rows(catalogue, group, &count);
        FUZZ_CHECK(!rows.isEmpty() && rows.first() == QString::fromUtf8(CatalogueView::k_back_row));
        FUZZ_CHECK(count >= 1 && rows.size() - 1 <= count);
        stations += count;
        // An empty folder name is the root itself. Each of these look-ups goes through
        // the whole file, so past the first folders a few rows each will do.
        if (folders_opened <= 2) {
            QString open = group;
            FUZZ_CHECK(CatalogueView::build_rows(catalogue, open) == (group.isEmpty() ? root : rows)
                       && open == group);
        }
        for (qsizetype r = 1; r < rows.size() && r < (folders_opened <= 2 ? 8 : 3); ++r) {
            // The row names the station before its first "|": a group or a name that
            // holds a "|" of its own cannot be told apart from the cells (such a
            // station cannot be picked from the list).
            const QString name = rows[r].first(rows[r].indexOf(u'|'));
            const std::optional<StationMatch> match = catalogue.find_station(group, name);
            if (!bytes.contains('|'))
                FUZZ_CHECK(match.has_value());
            if (!match)
                continue;
            FUZZ_CHECK(match->index >= 0 && match->index < catalogue.size());
            FUZZ_CHECK(bytes.contains('|')
                       || record_field(catalogue.record(match->index), RecordField::group).contains(group));

            // The link choice depends on the links alone: one station per folder
            // gives it every kind of link field there is, and past the first two
            // folders one preferred link each, so that a big file stays quick.
            if (r > 1)
                continue;
            static constexpr int k_preferred[] = {-1, 0, 1, 2, 3, 1000};
            for (std::size_t p = 0; p < std::size(k_preferred); ++p) {
                if (folders_opened > 2 && p != std::size_t(folders_opened) % std::size(k_preferred))
                    continue;
                const int preferred = k_preferred[p];
                const LinkChoice choice = LinkChooser::choose(match->links, preferred);
                FUZZ_CHECK(choice.labels.size() == choice.urls.size());
                FUZZ_CHECK(choice.label.isEmpty() || choice.labels.contains(choice.label));
                FUZZ_CHECK(choice.url.isEmpty() || choice.urls.contains(choice.url));
                FUZZ_CHECK(choice.missing_links == match->links.isEmpty());
            }
        }
    }
    // Every record with a group is in some folder.
    int grouped = 0;
    for (int i = 0; i < catalogue.size(); ++i)
        grouped += static_cast<int>(record_field(catalogue.record(i), RecordField::group).size());
    FUZZ_CHECK(!open_all || stations == grouped);

    // Going round the catalogue: a record the editor stores is found by its prefix.
    if (catalogue.size() > 0) {
        const QString group = last_field_value(catalogue.record(0), RecordField::group);
        const QString name = last_field_value(catalogue.record(0), RecordField::name);
        QStringList records = catalogue.records();
        records.append(build_record(group, name, QStringLiteral("<128&http://127.0.0.1:8000/a>"), k_now));
        StationCatalogue edited;
        edited.set_records(records);
        const std::optional<int> found = edited.find_by_prefix_index(group, name);
        if (!group.contains(u"<") && !name.contains(u"<"))
            FUZZ_CHECK(found.has_value());
    }
    shared().array_spisok = nullptr;
    return 0;
}
