#include "platform/ini_file.h"

#include "core/numbers.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace {

QStringView trimmed_view(QStringView s)
{
    return s.trimmed();
}

// A section header's name, or nothing when the line is not a header.
std::optional<QStringView> header_name(QStringView line)
{
    const QStringView t = trimmed_view(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    const QStringView inner = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    return inner.trimmed();
}

// The key of a "key=value" line, or nothing.
std::optional<QStringView> key_of(QStringView line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return line.left(eq).trimmed();
}

QString cut_at_line_break(const QString& value)
{
    qsizetype cut = value.size();
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\r' || value[i] == u'\n') {
            cut = i;
            break;
        }
    }
    return value.left(cut);
}

bool same_name(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniText IniText::from_bytes(const QByteArray& bytes)
{
    IniText ini;
    if (bytes.isEmpty())
        return ini;
    const QString text = decode_cp1251(bytes);
    ini.lines_ = text.split(u'\n');
    for (QString& line : ini.lines_) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // A final line break leaves an empty last element that is not a line.
    if (!ini.lines_.isEmpty() && ini.lines_.last().isEmpty())
        ini.lines_.removeLast();
    return ini;
}

QByteArray IniText::to_bytes() const
{
    return crlf_text(lines_, [](const QString& line) { return encode_cp1251(line); });
}

qsizetype IniText::find_section(const QString& section) const
{
    // A large file is asked for many keys in a row: its headers are found once.
    if (!headers_) {
        headers_.emplace();
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            if (auto name = header_name(lines_[i]); name && !headers_->contains(name->toString().toCaseFolded()))
                headers_->insert(name->toString().toCaseFolded(), i); // the first one wins
        }
    }
    return headers_->value(section.toCaseFolded(), -1);
}

qsizetype IniText::section_end(qsizetype header) const
{
    qsizetype end = header + 1;
    while (end < lines_.size() && !header_name(lines_[end]))
        ++end;
    return end;
}

qsizetype IniText::key_line(qsizetype header, const QString& key) const
{
    const qsizetype end = section_end(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (auto k = key_of(lines_[i]); k && same_name(*k, key))
            return i;
    }
    return -1;
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const
{
    const qsizetype header = find_section(section);
    const qsizetype at = header < 0 ? -1 : key_line(header, key);
    if (at < 0)
        return std::nullopt;
    const QString& line = lines_[at];
    QStringView v = QStringView(line).mid(line.indexOf(u'=') + 1).trimmed();
    // The profile functions drop one pair of matching quotes around a value.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(ini_file::k_max_value_length).toString();
}

bool IniText::holds(const QString& section, const QString& key, const QString& value) const
{
    const qsizetype header = find_section(section);
    const qsizetype at = header < 0 ? -1 : key_line(header, key);
    return at >= 0 && lines_[at] == key + u'=' + cut_at_line_break(value);
}

void IniText::set_value(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + u'=' + cut_at_line_break(value);
    const qsizetype header = find_section(section);
    if (header < 0) {
        lines_.append(u'[' + section + u']');
        lines_.append(line);
        headers_.reset();
        return;
    }
    if (const qsizetype at = key_line(header, key); at >= 0) {
        lines_[at] = line;
        return;
    }
    // After the section's last non-blank line, so the blank line that separates it
    // from the next section stays where it was.
    qsizetype at = section_end(header);
    while (at > header + 1 && lines_[at - 1].trimmed().isEmpty())
        --at;
    lines_.insert(at, line);
    headers_.reset();
}

namespace ini_file {

namespace {

// What tells one version of a file from another: a replacement by rename changes
// the inode, an edit in place the time or the size.
struct Stamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modified_ns = 0;
    quint64 inode = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const QString& path)
{
    Stamp stamp;
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.size = static_cast<qint64>(info.st_size);
    stamp.modified_ns = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.inode = static_cast<quint64>(info.st_ino);
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified_ns = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
}

// The files read last, kept parsed while they stay as they were: another program
// may edit them between two uses, and then they are read again.
class Cache {
public:
    // The file as it is on disk now, parsed; nothing when it cannot be read.
    std::shared_ptr<const IniText> load(const QString& path)
    {
        const Stamp now = stamp_of(path);
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            if (entry.path == path && entry.stamp == now && now.exists)
                return entry.text;
        }
        auto text = std::make_shared<IniText>();
        QFile f(path);
        if (now.exists && f.open(QIODevice::ReadOnly))
            *text = IniText::from_bytes(f.readAll());
        remember(path, now, text);
        return text;
    }

    void stored(const QString& path, std::shared_ptr<const IniText> text)
    {
        const Stamp now = stamp_of(path);
        std::lock_guard lock(mutex_);
        remember(path, now, std::move(text));
    }

private:
    static constexpr std::size_t k_entries = 8;
    struct Entry {
        QString path;
        Stamp stamp;
        std::shared_ptr<const IniText> text;
    };

    void remember(const QString& path, const Stamp& stamp, std::shared_ptr<const IniText> text)
    {
        std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
        if (!stamp.exists)
            return;
        if (entries_.size() >= k_entries)
            entries_.erase(entries_.begin());
        entries_.push_back({path, stamp, std::move(text)});
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

} // namespace

QString read_text(const QString& path, const QString& section, const QString& key)
{
    return cache().load(path)->value(section, key).value_or(QString());
}

int read_integer(const QString& path, const QString& section, const QString& key)
{
    return parse_int_lenient(read_text(path, section, key));
}

bool write_text(const QString& path, const QString& section, const QString& key, const QString& value)
{
    const std::shared_ptr<const IniText> before = cache().load(path);
    // The same content again costs no synced rewrite, nor a copy of a large file.
    if (before->holds(section, key, value) && QFileInfo::exists(path))
        return true;
    auto ini = std::make_shared<IniText>(*before);
    ini->set_value(section, key, value);
    if (!write_file_atomically(path, ini->to_bytes()))
        return false;
    cache().stored(path, std::move(ini));
    return true;
}

bool write_integer(const QString& path, const QString& section, const QString& key, int value)
{
    return write_text(path, section, key, QString::number(value));
}

} // namespace ini_file
