/*
 * Holds the station list as raw lines of the file and finds, changes and saves records in that
 * form. Loading splits the bytes into lines without copying them, and the marker walk from the
 * header picks fields out of a line. Searches encode the wanted text once and compare bytes, so
 * decoding is left to the values handed out. Loaded records point into file_, which therefore has
 * to live as long as they do, while added records own their bytes. The shared pointer array_spisok
 * names the list that readers see, and the destructor withdraws it.
 */
#include "catalogue/station_catalogue.h"

#include "app/shared_values.h"
#include "catalogue/catalogue_text.h"
#include "core/log.h"
#include "core/text_format.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Six markers serve five fields, since the marker that ends a field also starts the next. Field k
// starts at index k - 1 and ends at index k: name (2) lies between "<2>" and "<3>".
const QString k_markers[] = {
    QStringLiteral("<1>"), QStringLiteral("<2>"), QStringLiteral("<3>"),
    QStringLiteral("<4>"), QStringLiteral("<5>"), QStringLiteral("<6>"),
};
const char* const k_marker_bytes[] = {"<1>", "<2>", "<3>", "<4>", "<5>", "<6>"};

} // namespace

// memchr jumps to each place where the needle's first byte occurs, and memcmp then checks the rest
// of it.
qsizetype index_of(QByteArrayView text, QByteArrayView needle, qsizetype from)
{
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    if (from < 0 || text.size() - from < needle.size())
        return -1;
    const char* const begin = text.data();
    const char* p = begin + from;
    // The last place where the whole needle still fits, so the memcmp below cannot read past the
    // text.
    const char* const last = begin + text.size() - needle.size();
    while (p <= last) {
        p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<std::size_t>(last - p + 1)));
        if (!p)
            return -1;
        if (std::memcmp(p + 1, needle.data() + 1, static_cast<std::size_t>(needle.size() - 1)) == 0)
            return p - begin;
        ++p;
    }
    return -1;
}

QStringView field_start_marker(RecordField field)
{
    return k_markers[static_cast<int>(field) - 1];
}

QStringView field_end_marker(RecordField field)
{
    return k_markers[static_cast<int>(field)];
}

QByteArrayView field_start_bytes(RecordField field)
{
    return QByteArrayView(k_marker_bytes[static_cast<int>(field) - 1], 3);
}

QByteArrayView field_end_bytes(RecordField field)
{
    return QByteArrayView(k_marker_bytes[static_cast<int>(field)], 3);
}

QStringList record_field(QStringView record, RecordField field)
{
    QStringList values;
    for_each_field_value(record, field, [&](QStringView v) {
        values.append(v.toString());
        return true;
    });
    return values;
}

QString last_field_value(QStringView record, RecordField field)
{
    QStringView last;
    for_each_field_value(record, field, [&](QStringView v) {
        last = v;
        return true;
    });
    return last.toString();
}

// The result is a view into the record, valid only while the record's bytes are. A missing field
// and an empty last value both come out empty.
QByteArrayView last_field_value(QByteArrayView record, RecordField field)
{
    QByteArrayView last;
    for_each_field_value(record, field, [&](QByteArrayView v) {
        last = v;
        return true;
    });
    return last;
}

QStringList link_blocks(QStringView links)
{
    QStringList blocks;
    for_each_between(links, QStringView(u"<"), QStringView(u">"), [&](QStringView v) {
        blocks.append(v.toString());
        return true;
    });
    return blocks;
}

// Later "&" characters stay in the address: "64&u?a=1&b=2" gives "64" and "u?a=1&b=2".
std::optional<LinkParts> split_link_block(QStringView block)
{
    const qsizetype amp = block.indexOf(u'&');
    if (amp < 0)
        return std::nullopt;
    return LinkParts{block.first(amp).toString(), block.sliced(amp + 1).toString()};
}

// The texts go in unescaped, so a marker inside group or name would shift the fields;
// StationDraft::check refuses those before it calls this. The closing "<6>" is needed for the
// timestamp to be found as a field.
QString build_record(const QString& group, const QString& name, const QString& links, const QDateTime& now)
{
    return QStringLiteral("<1>") + group + QStringLiteral("<2>") + name + QStringLiteral("<3>")
           + QString::fromUtf8(k_record_author) + QStringLiteral("<4>") + links + QStringLiteral("<5>")
           + time_stamp(QString::fromUtf8(k_record_time_pattern), now) + QStringLiteral("<6>");
}

// "a\r\nb\rc" gives "a", "b" and "c". A break at the very end adds no empty line, but two breaks
// in a row give one. The views are valid only while the caller's bytes are.
std::vector<QByteArrayView> catalogue_line_views(QByteArrayView bytes)
{
    std::vector<QByteArrayView> lines;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
        if (!cr) {
            lines.emplace_back(p, end - p);
            break;
        }
        lines.emplace_back(p, cr - p);
        p = cr + 1;
        if (p < end && *p == '\n')
            ++p;
    }
    return lines;
}

QStringList split_catalogue_lines(QByteArrayView bytes)
{
    QStringList lines;
    for (const QByteArrayView line : catalogue_line_views(bytes))
        lines.append(decode_catalogue_text(line));
    return lines;
}

StationCatalogue::~StationCatalogue()
{
    // Nobody may read a list that is gone.
    if (shared().array_spisok == this)
        shared().array_spisok = nullptr;
}

bool StationCatalogue::load_catalogue()
{
    return load_from(shared().pls_link);
}

// The whole file is read before the list is touched, so a failure leaves the old records in place.
// An empty file counts as read and publishes an empty list.
bool StationCatalogue::load_from(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(log_settings) << "cannot read" << path << "-" << file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCInfo(log_settings) << "cannot read" << path << "-" << file.errorString();
        return false;
    }
    load_bytes(std::move(bytes));
    return true;
}

void StationCatalogue::load_bytes(QByteArray bytes)
{
    // The lines are views into the bytes read: no copy of the file is made.
    std::vector<QByteArray> lines;
    for (const QByteArrayView line : catalogue_line_views(bytes))
        lines.push_back(QByteArray::fromRawData(line.data(), line.size()));
    // The old records are replaced before file_ is, because they may still point into the old
    // file's bytes.
    records_ = std::move(lines);
    file_ = std::move(bytes); // moving keeps the data where the views point
    publish();
}

bool StationCatalogue::save_catalogue() const
{
    return save_to(shared().pls_link);
}

bool StationCatalogue::save_to(const QString& path) const
{
    if (path.isEmpty())
        return false;
    // The records are kept as the file's bytes already.
    return write_file_atomically(path, crlf_text(records_, [](const QByteArray& r) -> const QByteArray& { return r; }));
}

// The index is not checked here: it must lie between 0 and size() - 1.
QString StationCatalogue::record(int index) const
{
    return decode_catalogue_text(records_[static_cast<std::size_t>(index)]);
}

QStringList StationCatalogue::records() const
{
    QStringList texts;
    texts.reserve(size());
    for (const QByteArray& r : records_)
        texts.append(decode_catalogue_text(r));
    return texts;
}

void StationCatalogue::set_records(const QStringList& records)
{
    records_.clear();
    for (const QString& r : records)
        records_.push_back(encode_catalogue_text(r));
    // The new records own their bytes, so nothing points into the file read earlier and it can be
    // released.
    file_.clear();
}

void StationCatalogue::append_record(const QString& record)
{
    records_.push_back(encode_catalogue_text(record));
    if (!shared().array_spisok)
        publish();
}

void StationCatalogue::delete_record(int index)
{
    if (index < 0 || index >= size())
        return;
    // file_ stays, as the remaining records may point into it. Records after this one move down by
    // one, so an index or StationMatch obtained earlier may no longer fit.
    records_.erase(records_.begin() + index);
    publish();
}

void StationCatalogue::publish()
{
    shared().array_spisok = this;
}

QStringList StationCatalogue::groups() const
{
    QStringList groups;
    // The set holds views into the records, which must not change during the walk. A group is
    // decoded once, at its first appearance, however many stations share it.
    QSet<QByteArrayView> seen;
    for (const QByteArray& record : records_) {
        for_each_field_value(QByteArrayView(record), RecordField::group, [&](QByteArrayView g) {
            if (!seen.contains(g)) {
                seen.insert(g);
                groups.append(decode_catalogue_text(g));
            }
            return true;
        });
    }
    return groups;
}

QString StationCatalogue::group_names() const
{
    return groups().join(QStringLiteral("\r\n"));
}

std::optional<StationMatch> StationCatalogue::find_station(const QString& group, const QString& name) const
{
    const QByteArray wanted = encode_catalogue_text(group + u'|' + name);
    const QByteArrayView want(wanted);
    for (int i = 0; i < size(); ++i) {
        const QByteArrayView record = records_[static_cast<std::size_t>(i)];
        std::optional<StationMatch> found;
        for_each_field_value(record, RecordField::group, [&](QByteArrayView g) {
            // Cheap test first: the joined text can only match with a matching start.
            if (!want.startsWith(g))
                return true;
            for_each_field_value(record, RecordField::name, [&](QByteArrayView n) {
                // The length test comes first and keeps the index and the slice within range. For
                // "Rock|FM", 4 + 1 + 2 is 7, the bar is at position 4 and "FM" follows it.
                if (g.size() + 1 + n.size() == want.size() && want[g.size()] == '|'
                    && want.sliced(g.size() + 1) == n) {
                    found = StationMatch{i, decode_catalogue_text(n),
                                         decode_catalogue_text(last_field_value(record, RecordField::links))};
                    return false;
                }
                return true;
            });
            // Ends the outer walk as well once the inner one has a match, so a later group value
            // cannot replace it.
            return !found;
        });
        if (found)
            return found;
    }
    return std::nullopt;
}

std::optional<int> StationCatalogue::find_by_prefix_index(const QString& group, const QString& name,
                                                          int skip_index) const
{
    const QByteArray wanted =
        encode_catalogue_text(QStringLiteral("<1>") + group + QStringLiteral("<2>") + name + QStringLiteral("<3>"));
    const QByteArrayView want(wanted);
    const QByteArrayView start = field_start_bytes(RecordField::group);
    const QByteArrayView end = field_start_bytes(RecordField::author);
    for (int i = 0; i < size(); ++i) {
        if (i == skip_index)
            continue;
        bool found = false;
        // The stretch between "<1>" and "<3>" includes the "<2>". For "Rock" and "FM" it is the 9
        // bytes "Rock<2>FM", and with both outer markers 15, the length of the wanted text. Those
        // markers are known to be equal, so the bytes between them are what is compared.
        for_each_between(QByteArrayView(records_[static_cast<std::size_t>(i)]), start, end, [&](QByteArrayView inner) {
            // The markers are part of the compared text.
            found = inner.size() + start.size() + end.size() == want.size()
                    && want.sliced(start.size(), inner.size()) == inner;
            return !found;
        });
        if (found)
            return i;
    }
    return std::nullopt;
}

// No value means that no record matched; an empty text means that the record has no links.
std::optional<QString> StationCatalogue::find_by_prefix(const QString& group, const QString& name) const
{
    const std::optional<int> index = find_by_prefix_index(group, name);
    if (!index)
        return std::nullopt;
    return decode_catalogue_text(last_field_value(record_bytes(*index), RecordField::links));
}

bool install_default_catalogue(const QString& path, const QByteArray& shipped)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path))
        return true;
    // Refused before writing, since an empty file would count as an existing catalogue on the next
    // call.
    if (shipped.isEmpty())
        return false;
    return write_file_atomically(path, shipped);
}
