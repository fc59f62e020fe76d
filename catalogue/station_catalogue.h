#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

// One station per line of default.pls:
//   <1>group<2>name<3>author<4>links<5>timestamp<6>
// where links is a run of <label&url> entries. The file is Windows-1251, characters
// the code page lacks written as references (catalogue/catalogue_text.h); the
// catalogue keeps its bytes as they are and decodes only what it shows. Bytes read
// and written again are the same bytes, and so is text, so nothing is lost either way.

// The five fields, numbered by the marker in front of them.
enum class RecordField { group = 1, name = 2, author = 3, links = 4, timestamp = 5 };

// The author every record made by this program carries.
inline constexpr const char* k_record_author = "Pakvel StuDio";
inline constexpr const char* k_record_time_pattern = "D:M:Y-h:m:s";

// Every value of a field, in order. A record made here holds each marker once and so
// gives one value; records from elsewhere may repeat markers, and a missing marker
// gives no value at all (which is not the same as one empty value).
QStringList record_field(QStringView record, RecordField field);

// The first `needle` at or after `from`, or -1. The byte version is tuned for the
// short markers: a catalogue walk runs it a few times per record.
inline qsizetype index_of(QStringView text, QStringView needle, qsizetype from)
{
    return text.indexOf(needle, from);
}
qsizetype index_of(QByteArrayView text, QByteArrayView needle, qsizetype from);

// The walk behind record_field and link_blocks: every text between a `start` and the
// first `end` after it, resuming after that `end`. `visit` returns false to stop.
// Works on text (QStringView) and on the file's bytes (QByteArrayView) alike.
template <typename View, typename Visit>
void for_each_between(View text, View start, View end, Visit&& visit)
{
    qsizetype a = index_of(text, start, 0);
    while (a >= 0) {
        const qsizetype from = a + start.size();
        const qsizetype b = index_of(text, end, from);
        if (b < 0)
            return;
        if (!visit(text.sliced(from, b - from)))
            return;
        a = index_of(text, start, b + end.size());
    }
}

// The markers around a field: "<k>" and "<k+1>".
QStringView field_start_marker(RecordField field);
QStringView field_end_marker(RecordField field);
QByteArrayView field_start_bytes(RecordField field);
QByteArrayView field_end_bytes(RecordField field);

// Every value of a field without building a list.
template <typename Visit>
void for_each_field_value(QStringView record, RecordField field, Visit&& visit)
{
    for_each_between(record, field_start_marker(field), field_end_marker(field), std::forward<Visit>(visit));
}
template <typename Visit>
void for_each_field_value(QByteArrayView record, RecordField field, Visit&& visit)
{
    for_each_between(record, field_start_bytes(field), field_end_bytes(field), std::forward<Visit>(visit));
}

// The last value of a field, for the readers that keep one; "" when there is none.
QString last_field_value(QStringView record, RecordField field);
QByteArrayView last_field_value(QByteArrayView record, RecordField field);

// Every text from a "<" to the next ">" of a links field, without the brackets.
QStringList link_blocks(QStringView links);

// A block split at its first "&": label before it, url after. A block without "&"
// has neither.
struct LinkParts {
    QString label;
    QString url;
};
std::optional<LinkParts> split_link_block(QStringView block);

// A record as the editor stores it, stamped with `now` in local time.
QString build_record(const QString& group, const QString& name, const QString& links,
                     const QDateTime& now = QDateTime::currentDateTime());

// The file's lines: a CR ends a line, an LF right after it belongs to that break, an
// LF anywhere else is text, and a last line without a CR is a record too. The loader
// keeps them as views into the bytes it read; the text form decodes each.
std::vector<QByteArrayView> catalogue_line_views(QByteArrayView bytes);
QStringList split_catalogue_lines(QByteArrayView bytes);

// A station found by group and name.
struct StationMatch {
    int index = -1;
    QString name;
    QString links; // the last links value of the record ("" when it has none)
};

// The in-memory catalogue: the file's lines in file order. Its address is what the
// shared value array_spisok publishes; readers see the records through it.
class StationCatalogue {
public:
    StationCatalogue() = default;
    StationCatalogue(const StationCatalogue&) = delete;
    StationCatalogue& operator=(const StationCatalogue&) = delete;
    ~StationCatalogue();

    // Reads the file at pls_link and publishes this list. A missing or unreadable
    // file changes nothing and publishes nothing; returns whether it was read.
    bool load_catalogue();
    bool load_from(const QString& path);
    // Publishes the records of a catalogue text held in memory.
    void load_bytes(QByteArray bytes);

    // Replaces the file at pls_link with every record, atomically: on failure the
    // file keeps its previous content and false comes back. The list is unchanged
    // either way.
    bool save_catalogue() const;
    bool save_to(const QString& path) const;

    // Adds a record at the end. A list nobody has published yet (the file was
    // missing at start) is published now, so an added station is listed at once.
    void append_record(const QString& record);

    // Removes the record and publishes the list; an index out of range does nothing.
    void delete_record(int index);

    // Puts this list into array_spisok.
    void publish();

    int size() const { return static_cast<int>(records_.size()); }
    // A record's bytes as in the file.
    QByteArrayView record_bytes(int index) const { return records_[static_cast<std::size_t>(index)]; }
    // A record's text; every record, decoded (for the few readers that want text).
    QString record(int index) const;
    QStringList records() const;
    void set_records(const QStringList& records);

    // The distinct groups in order of first appearance (exact comparison; an empty
    // group counts), as a list and joined by CR LF.
    QStringList groups() const;
    QString group_names() const;

    // The first record whose group|name equals group + "|" + name.
    std::optional<StationMatch> find_station(const QString& group, const QString& name) const;

    // The first record (other than `skip_index`) whose text from "<1>" through the
    // next "<3>" is exactly "<1>" + group + "<2>" + name + "<3>".
    std::optional<int> find_by_prefix_index(const QString& group, const QString& name,
                                            int skip_index = -1) const;
    // That record's links field.
    std::optional<QString> find_by_prefix(const QString& group, const QString& name) const;

private:
    // The file as read: the loaded records point into it instead of copying it,
    // which keeps a catalogue of a hundred thousand stations quick to load.
    QByteArray file_;
    std::vector<QByteArray> records_;
};

// Writes the shipped catalogue to `path` when there is no file there yet; returns
// whether a file is there afterwards.
bool install_default_catalogue(const QString& path, const QByteArray& shipped);
