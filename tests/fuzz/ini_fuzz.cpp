// The settings file as another program may have left it: reading and writing it
// back keeps its bytes, and writing one key keeps every other key's value.
//
// Input: the section, the key and the value to write, each ended by a NUL, then the
// file's bytes.

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"

#include <QSet>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Every section and key of the text, as the reader would look them up: the text
// of each header and the part of each line before its "=". Names that no lookup
// can reach (an earlier section or key of the same name wins) are left out.
std::vector<std::pair<QString, QString>> reachable_keys(const IniText& ini)
{
    std::vector<std::pair<QString, QString>> keys;
    QSet<QString> sections_seen;
    QSet<QString> keys_seen;
    QString section;
    bool reachable = false;
    for (const QString& line : ini.lines()) {
        const QString t = line.trimmed();
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            section = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
            reachable = !sections_seen.contains(section.toCaseFolded());
            sections_seen.insert(section.toCaseFolded());
            keys_seen.clear();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!reachable || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (keys_seen.contains(key.toCaseFolded()))
            continue;
        keys_seen.insert(key.toCaseFolded());
        keys.emplace_back(section, key);
    }
    return keys;
}

// A name the program would write: the settings keys are plain words.
bool usable_name(const QString& name, bool is_key)
{
    if (name.isEmpty() || name != name.trimmed() || !cp1251_can_encode(name))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c == u']' || (is_key && c == u'='))
            return false;
    return !(is_key && name.startsWith(u'['));
}

// Past this many keys in a file only some of them are checked (see below).
constexpr qsizetype k_all_keys = 16;

bool same_case_folded(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray rest = fuzz_bytes(data, size);
    const QString section = decode_cp1251(take_field(rest));
    const QString key = decode_cp1251(take_field(rest));
    const QString value = decode_cp1251(take_field(rest));
    const QByteArray file = rest;

    // Every byte of the code page reads as one character and writes back as itself.
    FUZZ_CHECK(encode_cp1251(decode_cp1251(file)) == file);

    const IniText before = IniText::from_bytes(file);
    // The writer ends every line with CR LF: a file written by it reads back as is.
    const QByteArray normal = before.to_bytes();
    const IniText normal_text = IniText::from_bytes(normal);
    FUZZ_CHECK(normal_text.lines() == before.lines());
    FUZZ_CHECK(normal_text.to_bytes() == normal);

    if (!usable_name(section, false) || !usable_name(key, true))
        return 0;
    IniText after = normal_text;
    // A look-up first, so that the write goes through a text already indexed.
    (void)after.value(section, key);
    after.set_value(section, key, value);
    const IniText reread = IniText::from_bytes(after.to_bytes());

    // Every key costs a look-up through its section in three texts, so a big file's
    // checks grow with the square of its size; past a dozen or so keys the ones at the
    // file's ends and around the written one are where a write can go wrong.
    const std::vector<std::pair<QString, QString>> keys = reachable_keys(before);
    const qsizetype n = qsizetype(keys.size());
    qsizetype near = n;
    for (qsizetype i = 0; i < n; ++i) {
        if (!same_case_folded(keys[i].first, section))
            continue;
        near = i;
        if (same_case_folded(keys[i].second, key))
            break;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (n > k_all_keys && i >= k_all_keys / 2 && i < n - k_all_keys / 2 && std::abs(i - near) > k_all_keys / 4)
            continue;
        const auto& [s, k] = keys[i];
        // The text written to reads the same as the file written from it.
        FUZZ_CHECK(after.value(s, k) == reread.value(s, k));
        if (same_case_folded(s, section) && same_case_folded(k, key))
            continue;
        FUZZ_CHECK(reread.value(s, k) == before.value(s, k));
    }
    FUZZ_CHECK(after.value(section, key) == reread.value(section, key));
    // A plain value reads back as written, cut at the first line break.
    QString written = value;
    for (qsizetype i = 0; i < written.size(); ++i) {
        if (written[i] == u'\r' || written[i] == u'\n') {
            written.truncate(i);
            break;
        }
    }
    const bool plain = written == written.trimmed() && written.size() <= ini_file::k_max_value_length
                       && !(written.size() >= 2 && (written.front() == u'"' || written.front() == u'\'')
                            && written.back() == written.front());
    const std::optional<QString> read_back = reread.value(section, key);
    FUZZ_CHECK(read_back.has_value());
    if (plain)
        FUZZ_CHECK(*read_back == written);
    return 0;
}
