/*
 * Writes the addresses of the station directory's requests and turns the JSON answers into
 * mirrors, stations and countries. An answer is first parsed as an array, then each object in it
 * is read field by field: a typed reader copes with missing or mistyped values, and a cleaner for
 * that kind of text cuts, normalises or empties it. An entry lacking what it cannot do without is
 * skipped, and the rest of the list still counts. The functions keep no state between calls, so
 * they may be called in any order.
 */
#include "directory/directory_api.h"

#include "core/text_format.h"
#include "shell/service_addresses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace directory_api {

namespace {

// The bitrates a stream may really have; a bigger number is a mistake.
constexpr int k_max_bitrate = 9999;
constexpr int k_max_codec = 16;
constexpr int k_max_country_name = 60;
constexpr int k_max_uuid = 64;

bool is_blank(char16_t u)
{
    // Controls, the line and paragraph separators, and the marks that turn text
    // around or hide in it, which a name from the network could use to look like
    // another.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || (u >= 0x200B && u <= 0x200F)
           || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

// A missing key yields an undefined value, which is no string either, so missing, null and numeric
// fields all read as empty.
QString string_field(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A number, or a text holding one ("128"); `fallback` for anything else.
int int_field(const QJsonObject& o, const char* key, int fallback, int max)
{
    const QJsonValue v = o.value(QLatin1String(key));
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        // Sixteen characters are plenty for a number and spare converting a text of any length.
        d = first_characters(v.toString(), 16).trimmed().toDouble(&ok);
        if (!ok)
            return fallback;
    } else {
        return fallback;
    }
    if (!std::isfinite(d) || d < 0 || d > max)
        return fallback;
    return static_cast<int>(d);
}

// true, 1, "1" or "true"; `fallback` when the field says nothing.
bool flag_field(const QJsonObject& o, const char* key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = first_characters(v.toString(), 8).trimmed().toLower();
        if (s == u"1" || s == u"true")
            return true;
        if (s == u"0" || s == u"false")
            return false;
    }
    return fallback;
}

QString clean_uuid(const QString& text)
{
    // An id is taken whole or not at all. Since just hex digits and "-" pass, it can stand in an
    // address path without escaping.
    if (text.size() < 8 || text.size() > k_max_uuid)
        return {};
    for (const QChar c : text) {
        if (!(c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return {};
    }
    return text.toLower();
}

QString clean_country_code(const QString& text)
{
    const QString code = text.trimmed().toUpper();
    if (code.size() != 2)
        return {};
    for (const QChar c : code) {
        if (c < u'A' || c > u'Z')
            return {};
    }
    return code;
}

QString clean_codec(const QString& text)
{
    // A codec over the limit comes back from the cut with "…" at its end, which the loop below
    // refuses, so it reads as no codec instead of half a name.
    QString codec = clean_text(text, k_max_codec).toUpper();
    for (const QChar c : codec) {
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u' ' || c == u'.'))
            return {};
    }
    return codec == u"UNKNOWN" ? QString() : codec;
}

bool is_host(const QString& name)
{
    if (name.isEmpty() || name.size() > 253 || name.startsWith(u'.') || name.startsWith(u'-'))
        return false;
    const qsizetype colon = name.indexOf(u':');
    // The name is split at its first colon, so an IPv6 address in brackets leaves "[" as its host
    // and is refused below.
    const QString host = colon < 0 ? name : name.first(colon);
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
              || c == u'-'))
            return false;
    }
    // Every label holds 1 to 63 characters and neither begins nor ends with "-":
    // anything else names no host (QUrl refuses it too).
    for (const QStringView label : QStringView(host).split(u'.')) {
        // Two dots in a row or a dot at the end leave an empty label, so "a..b" and "a.b." are
        // both refused.
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
    }
    if (colon < 0)
        return true;
    // A port is 1 to 5 decimal digits and nothing else (toInt would pass over some).
    const QString port = name.sliced(colon + 1);
    if (port.isEmpty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    // Five digits at most cannot overflow an int; 99999 gets this far and fails the range test.
    const int n = port.toInt();
    return n > 0 && n < 65536;
}

std::optional<QJsonArray> json_array(QByteArrayView body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toByteArray(), &error);
    // No value means the body was not a JSON array, which callers keep apart from an array that is
    // empty. A valid JSON object also counts as no value.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

} // namespace

QString clean_text(const QString& text, int max)
{
    // A megabyte of name is cut before it is walked through.
    const QString head = first_characters(text, static_cast<qsizetype>(max) * 4);
    QString out;
    out.reserve(head.size());
    // Starting as if a space had just been written drops leading blanks, and each later run writes
    // one space: "  Radio \t One " becomes "Radio One".
    bool space = true; // no space at the start
    for (qsizetype i = 0; i < head.size(); ++i) {
        const QChar c = head[i];
        if (is_blank(c.unicode()) || c.isSpace()) {
            if (!space)
                out += u' ';
            space = true;
            continue;
        }
        space = false;
        // A valid pair is copied in one step; a surrogate without its partner becomes the
        // replacement character, so the result is well-formed UTF-16.
        if (c.isHighSurrogate() && i + 1 < head.size() && head[i + 1].isLowSurrogate()) {
            out += c;
            out += head[++i];
        } else if (c.isSurrogate()) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    if (out.endsWith(u' '))
        out.chop(1);
    // One place is kept for the "…", so a maximum of 200 gives at most 199 units and the mark. The
    // second test marks a text whose tail was never read, even if its blanks shrank the rest to
    // fit.
    if (out.size() > max || head.size() < text.size())
        return first_characters(out, max - 1).trimmed() + QChar(0x2026);
    return out;
}

QString clean_link(const QString& text)
{
    QString link = text.trimmed();
    if (link.isEmpty() || link.size() > k_max_url)
        return {};
    for (const QChar c : link) {
        // An inner tab or line break refuses the whole link, while a plain space passes here and
        // is encoded below.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || is_blank(c.unicode()))
            return {};
    }
    link.replace(u' ', QStringLiteral("%20"));
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    // QUrl serves just as the judge: what is returned is the text itself, not QUrl's rewritten
    // form of it.
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != u"http" && scheme != u"https" && scheme != u"mms"))
        return {};
    return link;
}

bool names_round_robin(const QString& base)
{
    return QUrl(base).host().toLower().startsWith(QStringLiteral("all."));
}

QString servers_address(const QString& base)
{
    return address_below(base, QStringLiteral("json/servers"));
}

QStringList parse_servers(QByteArrayView body, const QString& base)
{
    const std::optional<QJsonArray> list = json_array(body);
    if (!list)
        return {};
    QString scheme = QUrl(base).scheme().toLower();
    // A server list gives bare host names, so the scheme must come from the base; one without a
    // scheme gets https.
    if (scheme.isEmpty())
        scheme = QStringLiteral("https");
    QStringList mirrors;
    for (qsizetype i = 0; i < list->size(); ++i) {
        const QJsonValue v = list->at(i);
        if (!v.isObject())
            continue;
        // Lower case makes the duplicate test below catch names that differ in capitals alone.
        const QString name = string_field(v.toObject(), "name").trimmed().toLower();
        if (!is_host(name))
            continue;
        const QString mirror = scheme + QStringLiteral("://") + name;
        if (!mirrors.contains(mirror))
            mirrors << mirror;
        if (mirrors.size() >= k_max_mirrors)
            break;
    }
    return mirrors;
}

QString search_address(const QString& server, const DirectoryQuery& query)
{
    QStringList params;
    auto add = [&](const char* key, const QString& value) {
        // The text is cut before it is encoded, so the limit cannot split a "%26". Encoding keeps
        // a "&" or "=" inside a value from starting another parameter: "R&B" is sent as "R%26B". A
        // field left blank sends no parameter.
        const QString v = first_characters(value.trimmed(), k_max_query_length);
        if (!v.isEmpty())
            params << QString::fromLatin1(key) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(v));
    };
    add("name", query.name);
    add("tag", query.tag);
    add("countrycode", query.countrycode);
    add("language", query.language);
    add("codec", query.codec);
    if (query.bitrate_min > 0)
        params << QStringLiteral("bitrateMin=%1").arg(query.bitrate_min);
    params << QStringLiteral("order=clickcount") << QStringLiteral("reverse=true") << QStringLiteral("hidebroken=true");
    // DirectoryClient::search clamps the limit to the same range when it decides whether a page
    // was full; change both together, or it will misjudge whether more stations follow.
    params << QStringLiteral("limit=%1").arg(std::clamp(query.limit, 1, k_max_page));
    params << QStringLiteral("offset=%1").arg(std::max(0, query.offset));
    return address_below(server, QStringLiteral("json/stations/search")) + u'?' + params.join(u'&');
}

QString countries_address(const QString& server)
{
    return address_below(server, QStringLiteral("json/countries?hidebroken=true"));
}

QString click_address(const QString& server, const QString& uuid)
{
    const QString id = clean_uuid(uuid);
    // DirectoryClient::report_click tests for this empty address and then sends nothing.
    if (id.isEmpty())
        return {};
    return address_below(server, QStringLiteral("json/url/") + id);
}

std::optional<std::vector<FoundStation>> parse_stations(QByteArrayView body, int max, int* entries)
{
    const std::optional<QJsonArray> list = json_array(body);
    if (!list)
        return std::nullopt;
    // Set before the loop, so skipped entries and those past the maximum are counted too. When the
    // body is no array, the caller's number stays as it was.
    if (entries)
        *entries = static_cast<int>(std::min<qsizetype>(list->size(), std::numeric_limits<int>::max()));
    std::vector<FoundStation> out;
    for (qsizetype i = 0; i < list->size(); ++i) {
        const QJsonValue v = list->at(i);
        if (static_cast<int>(out.size()) >= max)
            break;
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        FoundStation s;
        s.url = clean_link(string_field(o, "url"));
        s.url_resolved = clean_link(string_field(o, "url_resolved"));
        // The links are cleaned ahead of the other fields, so an entry that will be skipped costs
        // no further work.
        if (s.stream_url().isEmpty())
            continue; // nothing to play
        s.uuid = clean_uuid(string_field(o, "stationuuid"));
        s.name = clean_text(string_field(o, "name"), k_max_name);
        s.homepage = clean_text(string_field(o, "homepage"), k_max_hint_field);
        s.favicon = clean_link(string_field(o, "favicon"));
        s.tags = clean_text(string_field(o, "tags"), k_max_hint_field);
        // Cutting first keeps a huge value from being upper-cased whole; eight units leave room
        // for some blanks around the two letters.
        s.countrycode = clean_country_code(first_characters(string_field(o, "countrycode"), 8));
        s.language = clean_text(string_field(o, "language"), k_max_hint_field);
        s.codec = clean_codec(string_field(o, "codec"));
        s.bitrate = int_field(o, "bitrate", 0, k_max_bitrate);
        s.hls = flag_field(o, "hls", false);
        // The fallbacks differ: a station that does not say is taken as not HLS, but as having
        // passed its last check.
        s.last_check_ok = flag_field(o, "lastcheckok", true);
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<std::vector<DirectoryCountry>> parse_countries(QByteArrayView body)
{
    const std::optional<QJsonArray> list = json_array(body);
    if (!list)
        return std::nullopt;
    std::vector<DirectoryCountry> out;
    QSet<QString> seen;
    for (qsizetype i = 0; i < list->size(); ++i) {
        const QJsonValue v = list->at(i);
        if (static_cast<int>(out.size()) >= k_max_countries)
            break;
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        DirectoryCountry c;
        c.code = clean_country_code(first_characters(string_field(o, "iso_3166_1"), 8));
        // The first entry with a code wins; a later one is dropped and its station count is not
        // added.
        if (c.code.isEmpty() || seen.contains(c.code))
            continue;
        seen.insert(c.code);
        c.name = clean_text(string_field(o, "name"), k_max_country_name);
        // A country without a usable name goes by its code, so it has something to show and to be
        // sorted by.
        if (c.name.isEmpty())
            c.name = c.code;
        c.stations = int_field(o, "stationcount", 0, 100000000);
        out.push_back(std::move(c));
    }
    // Names that differ only in case compare as equal, and the stable sort leaves those in the
    // order of the answer.
    std::stable_sort(out.begin(), out.end(), [](const DirectoryCountry& a, const DirectoryCountry& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

} // namespace directory_api
