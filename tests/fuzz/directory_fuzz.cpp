// The station directory's answers: a search page, the country list and the server
// list. Whatever the body, a page keeps its cap, every station it keeps can be
// played and stored in the catalogue as it is, and no text is longer than a row
// or holds a control character.
//
// Input: an answer's body (JSON, or anything).

#include "catalogue/catalogue_text.h"
#include "catalogue/station_catalogue.h"
#include "catalogue/station_draft.h"
#include "directory/directory_api.h"
#include "fuzz_support.h"

#include <QUrl>

namespace {

bool clean(const QString& text, int max)
{
    if (text.size() > max || text != text.trimmed())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return false;
    }
    return true;
}

bool playable(const QString& link)
{
    const QString scheme = QUrl(link).scheme().toLower();
    return directory_api::clean_link(link) == link
           && (scheme == u"http" || scheme == u"https" || scheme == u"mms");
}

const QDateTime k_now(QDate(2026, 1, 2), QTime(3, 4, 5));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body = fuzz_bytes(data, size);

    if (const auto stations = directory_api::parse_stations(body)) {
        FUZZ_CHECK(stations->size() <= std::size_t(directory_api::k_max_page));
        for (const FoundStation& s : *stations) {
            FUZZ_CHECK(clean(s.name, directory_api::k_max_name));
            FUZZ_CHECK(clean(s.tags, directory_api::k_max_hint_field));
            FUZZ_CHECK(clean(s.language, directory_api::k_max_hint_field));
            FUZZ_CHECK(clean(s.homepage, directory_api::k_max_hint_field));
            FUZZ_CHECK(!s.stream_url().isEmpty() && playable(s.stream_url()));
            FUZZ_CHECK(s.url.isEmpty() || playable(s.url));
            FUZZ_CHECK(s.url_resolved.isEmpty() || playable(s.url_resolved));
            FUZZ_CHECK(s.countrycode.isEmpty() || (s.countrycode.size() == 2 && s.countrycode == s.countrycode.toUpper()));
            FUZZ_CHECK(s.bitrate >= 0 && s.bitrate <= 9999);
            FUZZ_CHECK(s.uuid.isEmpty() || !directory_api::click_address(QStringLiteral("http://h"), s.uuid).isEmpty());
            // What is added to the catalogue passes the editor's own tests and comes
            // back from the file whole.
            FUZZ_CHECK(StationDraft::name_refusal(s.catalogue_name()).isEmpty());
            const QString links = s.links_field();
            const QStringList blocks = link_blocks(links);
            FUZZ_CHECK(blocks.size() == 1);
            const auto parts = split_link_block(blocks.first());
            FUZZ_CHECK(parts && StationDraft::label_refusal(parts->label).isEmpty()
                       && StationDraft::url_refusal(parts->url).isEmpty());
            const FoundStationVerdict verdict = found_station_record(nullptr, QStringLiteral("Найденные"), s, k_now);
            FUZZ_CHECK(!verdict.record.isEmpty());
            FUZZ_CHECK(decode_catalogue_text(encode_catalogue_text(verdict.record)) == verdict.record);
            FUZZ_CHECK(record_field(verdict.record, RecordField::name) == QStringList{s.catalogue_name()});
        }
    }

    if (const auto countries = directory_api::parse_countries(body)) {
        FUZZ_CHECK(countries->size() <= std::size_t(directory_api::k_max_countries));
        QStringList codes;
        for (const DirectoryCountry& c : *countries) {
            FUZZ_CHECK(c.code.size() == 2 && !codes.contains(c.code));
            FUZZ_CHECK(!c.name.isEmpty() && clean(c.name, 60) && c.stations >= 0);
            codes << c.code;
        }
    }

    const QStringList mirrors = directory_api::parse_servers(body, QStringLiteral("https://all.example"));
    FUZZ_CHECK(mirrors.size() <= directory_api::k_max_mirrors);
    for (const QString& m : mirrors) {
        const QUrl url(m);
        FUZZ_CHECK(url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.path().isEmpty());
    }
    return 0;
}
