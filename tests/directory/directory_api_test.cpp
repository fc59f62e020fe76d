/*
 * Checks the three steps between the station directory and the local catalogue. A DirectoryQuery
 * is turned into a request address; the JSON that comes back is read into FoundStation and
 * DirectoryCountry values, with fields of the wrong shape dropped or replaced; and a chosen
 * station becomes a catalogue record, or a message saying why not. Everything works on strings and
 * bytes held in the test, so no request is sent. The larger tests are tables of named cases, and
 * the name is traced so that a failure tells which row broke.
 */
#include "catalogue/station_catalogue.h"
#include "directory/directory_api.h"
#include "directory/found_station.h"
#include "queries.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Reads up to the first zero byte, so a text with a zero inside has to be put together with
// QChar(0).
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray json(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A station as the directory writes one.
QJsonObject real_station(const char* name, const char* url)
{
    // The id is in capitals while the country code and codec are in small letters, so the tests
    // can see the reader bring each to its one form. The resolved link is the same for every
    // station and differs from the links passed in, which shows which of the two was used.
    return QJsonObject{
        {"changeuuid", "610cafba-71d8-40fc-bf68-1456ec973b9d"},
        {"stationuuid", "96062A7B-0601-11E8-AE97-52543BE04C81"},
        {"serveruuid", QJsonValue::Null},
        {"name", QString::fromUtf8(name)},
        {"url", QString::fromUtf8(url)},
        {"url_resolved", "http://stream.example/resolved.mp3"},
        {"homepage", "https://www.example.org/"},
        {"favicon", "https://www.example.org/favicon.ico"},
        {"tags", "pop,rock,80s"},
        {"country", "Germany"},
        {"countrycode", "de"},
        {"iso_3166_2", QJsonValue::Null},
        {"language", "german,english"},
        {"votes", 157},
        {"codec", "mp3"},
        {"bitrate", 128},
        {"hls", 0},
        {"lastcheckok", 1},
        {"clickcount", 5420},
        {"geo_lat", QJsonValue::Null},
    };
}

// Parses the address again, so the tests see the value a receiver would see and not its encoded
// form.
QUrlQuery query_of(const QString& address)
{
    return QUrlQuery(QUrl(address).query());
}

} // namespace

TEST(DirectoryApi, SearchAddresses)
{
    // Each row changes a default query, and the address is compared whole, so the order of
    // parameters counts too. A filter left unset adds no parameter; the sorting, the hiding of
    // broken stations, limit and offset are there in every row. A name loses its outer spaces, an
    // inner one becomes %20, and a plus becomes %2B because form decoding would read a bare one as
    // a space.
    const struct {
        const char* name;
        std::function<void(DirectoryQuery&)> ask;
        const char* expected; // the query string after "?"
    } cases[] = {
        {"nothing asked: the most clicked", [](DirectoryQuery&) {},
         "order=clickcount&reverse=true&hidebroken=true&limit=100&offset=0"},
        {"a name with spaces and Cyrillic", [](DirectoryQuery& q) { q.name = u(" Радио Рок "); },
         "name=%D0%A0%D0%B0%D0%B4%D0%B8%D0%BE%20%D0%A0%D0%BE%D0%BA&order=clickcount&reverse=true&hidebroken=true"
         "&limit=100&offset=0"},
        {"characters that would end the parameter", [](DirectoryQuery& q) { q.name = u("a&b=c#d?e+f"); },
         "name=a%26b%3Dc%23d%3Fe%2Bf&order=clickcount&reverse=true&hidebroken=true&limit=100&offset=0"},
        {"every filter",
         [](DirectoryQuery& q) {
             // Filled by position, with offset before limit: 200, 100 means offset 200 and limit
             // 100, although the address writes limit first.
             q = {u("x"), u("jazz"), u("DE"), u("german"), u("AAC"), 64, 200, 100};
         },
         "name=x&tag=jazz&countrycode=DE&language=german&codec=AAC&bitrateMin=64&order=clickcount&reverse=true"
         "&hidebroken=true&limit=100&offset=200"},
        {"a page too big is cut to the cap", [](DirectoryQuery& q) { q.limit = 100000; },
         "order=clickcount&reverse=true&hidebroken=true&limit=500&offset=0"},
        {"no negative page",
         [](DirectoryQuery& q) {
             // Below the range, values move to the nearest usable one: offset -5 becomes 0 and
             // limit 0 becomes 1. With the row above, limit stays within 1 to 500.
             q.offset = -5;
             q.limit = 0;
         },
         "order=clickcount&reverse=true&hidebroken=true&limit=1&offset=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectoryQuery query;
        c.ask(query);
        // The base ends in a slash here and the expected address still has a single one before
        // json.
        const QString address = directory_api::search_address(u("https://de1.example/"), query);
        EXPECT_EQ(address, u("https://de1.example/json/stations/search?") + u(c.expected));
    }
    // A pasted megabyte is not sent.
    const QString huge = directory_api::search_address(u("http://h"), named(QString(100000, u'x')));
    // Counted after decoding: the cap is on the characters of the name, not on the length of its
    // encoded form.
    EXPECT_EQ(query_of(huge).queryItemValue(u("name")).size(), directory_api::k_max_query_length);
}

TEST(DirectoryApi, ClickAddressTakesOnlyDirectoryIds)
{
    // The id goes into the address in small letters, whatever case it came in.
    EXPECT_EQ(directory_api::click_address(u("http://h:1"), u("96062A7B-0601-11e8-ae97-52543be04c81")),
              u("http://h:1/json/url/96062a7b-0601-11e8-ae97-52543be04c81"));
    // The id becomes part of a path, so a slash, dots, a question mark or an encoded slash could
    // change which address is asked for. The row with a valid id followed by ?x=1 shows that the
    // whole text must match, not just its start. A refusal is an empty address.
    for (const char* bad : {"", "../../admin", "96062a7b/../x", "abc", "96062a7b-0601-11e8-ae97-52543be04c81?x=1",
                            "zzzzzzzz-0601", "96062a7b%2F"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(directory_api::click_address(u("http://h"), u(bad)).isEmpty());
    }
}

TEST(DirectoryApi, MirrorsFromTheServerList)
{
    // What counts is a first label that is exactly "all", in either case. The host small.example
    // merely has those letters at the end of its label and must not match.
    EXPECT_TRUE(directory_api::names_round_robin(u("https://all.api.radio-browser.info")));
    EXPECT_TRUE(directory_api::names_round_robin(u("http://ALL.localhost:8080/")));
    EXPECT_FALSE(directory_api::names_round_robin(u("https://de1.api.radio-browser.info")));
    EXPECT_FALSE(directory_api::names_round_robin(u("http://127.0.0.1:8080")));
    EXPECT_FALSE(directory_api::names_round_robin(u("http://small.example")));
    EXPECT_EQ(directory_api::servers_address(u("https://all.example/")), u("https://all.example/json/servers"));

    // Three of these entries are usable. The first name comes twice, once per address, and is to
    // give one mirror; capitals are lowered and a valid port is kept. The others are not plain
    // host names or have a port that is none: 99999 is above 65535, while "+80", " 86" and a
    // number followed by a zero character are forms that a lenient number parser might accept.
    const QByteArray list = R"([
        {"ip": "1.2.3.4", "name": "de1.api.example"},
        {"ip": "2a01::1", "name": "de1.api.example"},
        {"ip": "5.6.7.8", "name": "NL1.API.EXAMPLE"},
        {"name": "at1.api.example:8443"},
        {"name": "evil.example/../x"}, {"name": "user@evil.example"}, {"name": "-x.example"},
        {"name": "a.example:99999"}, {"name": "a.example:+80"}, {"name": ""}, {"name": 5}, {"ip": "9.9.9.9"},
        {"name": "a..example"}, {"name": "nl-.example"}, {"name": "a.-b.example"},
        {"name": "a.example:86\u0000"}, {"name": "a.example: 86"}, {"name": "a.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.example"},
        "de2.api.example", null
    ])";
    // Mirrors keep the order of the list and take their scheme from the address that was asked:
    // https here, http in the next check. The port of that address is not passed on to them.
    EXPECT_EQ(directory_api::parse_servers(list, u("https://all.api.example")),
              (QStringList{u("https://de1.api.example"), u("https://nl1.api.example"), u("https://at1.api.example:8443")}));
    EXPECT_EQ(directory_api::parse_servers(list, u("http://all.localhost:1")).first(), u("http://de1.api.example"));
    // The last of these is well-formed and names a server, but it is a single object and not a
    // list, so it gives nothing either.
    for (const QByteArray& junk : {QByteArray(), QByteArray("{}"), QByteArray("<html>"), QByteArray("[1,2"),
                                   QByteArray("{\"name\":\"de1.example\"}")}) {
        SCOPED_TRACE(junk.toStdString());
        EXPECT_TRUE(directory_api::parse_servers(junk, u("https://all.example")).isEmpty());
    }
    // A list of a thousand is not a list of mirrors: the first few are used.
    QJsonArray many;
    // All thousand names differ, so the drop in number comes from the cap and not from the removal
    // of duplicates.
    for (int i = 0; i < 1000; ++i)
        many.append(QJsonObject{{"name", QStringLiteral("m%1.example").arg(i)}});
    EXPECT_EQ(directory_api::parse_servers(json(many), u("https://all.example")).size(), directory_api::k_max_mirrors);
}

// An answer as the directory gives it.
TEST(DirectoryApi, ReadsRealShapedStations)
{
    QJsonArray answer{real_station("Радио Ромашка", "http://stream.example/live.m3u"),
                      real_station("東京 FM 🎧", "https://jp.example/aac"),
                      real_station("Ελληνικό", "mms://gr.example/live")};
    // A station with no known bitrate, to see how the labels do without the number.
    QJsonObject hls = real_station("HLS News", "https://hls.example/master.m3u8");
    hls["hls"] = 1;
    hls["codec"] = "AAC+";
    hls["bitrate"] = 0;
    answer.append(hls);

    const auto stations = directory_api::parse_stations(json(answer));
    ASSERT_TRUE(stations.has_value());
    // ASSERT and not EXPECT, since the lines below index into the list and would read past a
    // shorter one.
    ASSERT_EQ(stations->size(), 4u);
    const FoundStation& first = stations->at(0);
    EXPECT_EQ(first.uuid, u("96062a7b-0601-11e8-ae97-52543be04c81"));
    EXPECT_EQ(first.name, u("Радио Ромашка"));
    EXPECT_EQ(first.url, u("http://stream.example/live.m3u"));
    EXPECT_EQ(first.stream_url(), u("http://stream.example/live.m3u")); // the playlist, not the snapshot
    EXPECT_EQ(first.url_resolved, u("http://stream.example/resolved.mp3"));
    EXPECT_EQ(first.countrycode, u("DE"));
    EXPECT_EQ(first.codec, u("MP3"));
    EXPECT_EQ(first.bitrate, 128);
    EXPECT_FALSE(first.hls);
    EXPECT_TRUE(first.last_check_ok);
    // Codec and bitrate share one cell. When the bitrate is 0, as in the fourth station, the codec
    // stands alone.
    EXPECT_EQ(first.format_cell(), u("MP3 128Кбит"));
    // The Russian labels are genres, language and site, a line each. The lists arrive as
    // "pop,rock,80s" and are shown with a space after each comma.
    EXPECT_EQ(first.hint(), u("Жанры: pop, rock, 80s\nЯзык: german, english\nСайт: https://www.example.org/"));
    EXPECT_EQ(stations->at(1).name, u("東京 FM 🎧"));
    // The scheme mms is accepted and kept as it came, beside http and https.
    EXPECT_EQ(stations->at(2).url, u("mms://gr.example/live"));
    EXPECT_TRUE(stations->at(3).hls);
    EXPECT_EQ(stations->at(3).format_cell(), u("AAC+"));
    // The Russian word for "stream" takes the place of the number when the bitrate is 0.
    EXPECT_EQ(stations->at(3).bitrate_label(), u("Поток"));
}

// Fields missing, null, of another type or absurd: the station keeps what can be
// read, and one that cannot be played is left out.
TEST(DirectoryApi, ReadsHostileStations)
{
    // Each row gives one station, whether it survives, and what must then hold. Bad detail costs
    // only that detail: a bitrate of 1e300 or -128 reads as 0, and "Germany" as a code reads as
    // none. A bad link costs the station, unless the other link can be played. A space inside a
    // link is encoded, but a line break makes the link unusable. In a name, runs of spaces,
    // control characters and the U+202E mark each shrink to one space.
    const struct {
        const char* name;
        QJsonObject station;
        bool kept;
        std::function<void(const FoundStation&)> check;
    } cases[] = {
        {"only a link", QJsonObject{{"url", "http://a.example/1"}}, true,
         [](const FoundStation& s) {
             EXPECT_TRUE(s.name.isEmpty());
             // The field itself stays empty; the Russian for "Untitled" is supplied only when a
             // name is asked for.
             EXPECT_EQ(s.catalogue_name(), u("Без названия"));
             EXPECT_EQ(s.bitrate, 0);
             // A station without the check field counts as working; the row with "0" further down
             // shows that a stated failure is kept.
             EXPECT_TRUE(s.last_check_ok);
         }},
        {"every field null",
         QJsonObject{{"url", "http://a.example/2"}, {"name", QJsonValue::Null}, {"bitrate", QJsonValue::Null},
                     {"hls", QJsonValue::Null}, {"tags", QJsonValue::Null}, {"countrycode", QJsonValue::Null},
                     {"stationuuid", QJsonValue::Null}, {"codec", QJsonValue::Null}},
         true, [](const FoundStation& s) { EXPECT_EQ(s.format_cell(), QString()); }},
        {"numbers as text, text as numbers",
         QJsonObject{{"url", "http://a.example/3"}, {"name", 12345}, {"bitrate", " 96 "}, {"hls", "1"},
                     {"lastcheckok", "0"}, {"countrycode", 7}, {"codec", QJsonArray{"MP3"}}},
         true,
         [](const FoundStation& s) {
             // Conversion goes one way: text holding a number is read as that number, so " 96 "
             // gives 96, but a number is not accepted as a name or a country code.
             EXPECT_TRUE(s.name.isEmpty());
             EXPECT_EQ(s.bitrate, 96);
             EXPECT_TRUE(s.hls);
             EXPECT_FALSE(s.last_check_ok);
             EXPECT_TRUE(s.countrycode.isEmpty());
         }},
        {"absurd numbers", QJsonObject{{"url", "http://a.example/4"}, {"bitrate", 1e300}}, true,
         [](const FoundStation& s) { EXPECT_EQ(s.bitrate, 0); }},
        {"a negative bitrate", QJsonObject{{"url", "http://a.example/5"}, {"bitrate", -128}}, true,
         [](const FoundStation& s) { EXPECT_EQ(s.bitrate, 0); }},
        {"a country that is no code", QJsonObject{{"url", "http://a.example/6"}, {"countrycode", "Germany"}}, true,
         [](const FoundStation& s) { EXPECT_TRUE(s.countrycode.isEmpty()); }},
        {"control characters and spaces in a name",
         QJsonObject{{"url", "http://a.example/7"}, {"name", u("  Radio\r\n\tOne\u202E") + QChar(0) + u("Two  ")}},
         true,
         [](const FoundStation& s) { EXPECT_EQ(s.name, u("Radio One Two")); }},
        {"half a surrogate pair", QJsonObject{{"url", "http://a.example/8"}, {"name", QString(QChar(0xD83C)) + u("x")}},
         true, [](const FoundStation& s) { EXPECT_EQ(s.name, u("\uFFFDx")); }},
        {"a megabyte of name", QJsonObject{{"url", "http://a.example/9"}, {"name", QString(1 << 20, u'N')}}, true,
         [](const FoundStation& s) {
             // The ellipsis is counted in the limit: a cut name is exactly k_max_name long with
             // U+2026 as its last character.
             EXPECT_EQ(s.name.size(), directory_api::k_max_name);
             EXPECT_TRUE(s.name.endsWith(QChar(0x2026)));
         }},
        {"a link of another scheme, the resolved one plays",
         QJsonObject{{"url", "javascript:alert(1)"}, {"url_resolved", "http://a.example/10"}}, true,
         [](const FoundStation& s) {
             // A link that cannot be played is emptied, not kept for display, and stream_url then
             // falls back to the resolved one.
             EXPECT_TRUE(s.url.isEmpty());
             EXPECT_EQ(s.stream_url(), u("http://a.example/10"));
         }},
        {"a link with a line break in it", QJsonObject{{"url", "http://a.example/11\r\nX-Evil: 1"}}, false, {}},
        {"a file link", QJsonObject{{"url", "file:///etc/passwd"}}, false, {}},
        {"a file link on a host", QJsonObject{{"url", "file://localhost/etc/passwd"}}, false, {}},
        {"an ftp link", QJsonObject{{"url", "ftp://a.example/x.mp3"}}, false, {}},
        {"no link at all", QJsonObject{{"name", "Silent"}}, false, {}},
        {"a link that is a number", QJsonObject{{"url", 42}}, false, {}},
        {"a link without a host", QJsonObject{{"url", "http:///x"}}, false, {}},
        {"a link far too long", QJsonObject{{"url", u("http://a.example/") + QString(5000, u'a')}}, false, {}},
        {"spaces inside a link", QJsonObject{{"url", "http://a.example/my stream"}}, true,
         [](const FoundStation& s) { EXPECT_EQ(s.url, u("http://a.example/my%20stream")); }},
        {"a path into another folder as an id", QJsonObject{{"url", "http://a.example/12"}, {"stationuuid", "../x"}},
         true, [](const FoundStation& s) { EXPECT_TRUE(s.uuid.isEmpty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stations = directory_api::parse_stations(json(QJsonArray{c.station}));
        ASSERT_TRUE(stations.has_value());
        // Leaving out the only station gives a list that is present but empty, which is different
        // from an answer that could not be read.
        ASSERT_EQ(stations->size(), c.kept ? 1u : 0u);
        // The rows that are left out carry an empty function, and calling one of those would
        // throw.
        if (c.kept && c.check)
            c.check(stations->front());
    }
}

TEST(DirectoryApi, AnswersThatAreNoStationList)
{
    // These must give no list at all, so that a caller can tell a broken answer from a search that
    // found nothing. Among them are an object, a list cut off after its first entry, brackets
    // nested 5000 deep, and a byte order mark followed by zeros.
    for (const QByteArray& body : {QByteArray(), QByteArray("{}"), QByteArray("null"), QByteArray("<html></html>"),
                                   QByteArray(R"([{"url":"http://a/1"},)"), QByteArray(5000, '['),
                                   QByteArray("\xEF\xBB\xBF[") + QByteArray(3, '\0')}) {
        // Shortened to 40 bytes so that the long run of brackets does not flood a failure message.
        SCOPED_TRACE(body.left(40).toStdString());
        EXPECT_FALSE(directory_api::parse_stations(body).has_value());
    }
    // Not objects in the list are passed over.
    int entries = 0;
    // The second argument limits the stations, and the third receives the number of entries in the
    // list, including those passed over. The two differ here: six entries, one station.
    const auto mixed =
        directory_api::parse_stations(R"(["x", 1, null, [], {"url":"http://a.example/"}, true])", 100, &entries);
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->size(), 1u);
    // The page had six entries: one the user can play.
    EXPECT_EQ(entries, 6);
    // A page never brings more than the cap.
    QJsonArray thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.append(QJsonObject{{"url", QStringLiteral("http://a.example/%1").arg(i)}});
    // Without a limit of its own the call still stops at k_max_page; the next line shows that a
    // smaller limit is obeyed.
    EXPECT_EQ(directory_api::parse_stations(json(thousand))->size(), std::size_t(directory_api::k_max_page));
    EXPECT_EQ(directory_api::parse_stations(json(thousand), 10)->size(), 10u);
}

TEST(DirectoryApi, Countries)
{
    // Germany comes twice under codes that differ only in case, and the first entry is the one to
    // stay. A count may be text, so "4000" gives 4000, while null and -3 give 0. Entries whose
    // code is missing or not two letters, like X1, are dropped, as are values that are not
    // objects.
    const QByteArray body = R"([
        {"name": "Japan", "iso_3166_1": "JP", "stationcount": 1200},
        {"name": "germany", "iso_3166_1": "de", "stationcount": "4000"},
        {"name": "Germany again", "iso_3166_1": "DE", "stationcount": 9},
        {"name": null, "iso_3166_1": "FR", "stationcount": null},
        {"name": "Nowhere", "iso_3166_1": "X1"}, {"name": "No code"}, 42, "x",
        {"name": "Österreich\n", "iso_3166_1": "AT", "stationcount": -3}
    ])";
    const auto countries = directory_api::parse_countries(body);
    ASSERT_TRUE(countries.has_value());
    QStringList seen;
    // One line of text per country, so a single comparison covers code, name, count and order
    // together.
    for (const DirectoryCountry& c : *countries)
        seen << c.code + u':' + c.name + u':' + QString::number(c.stations);
    // Sorted by name, whatever the case; a country without a name is called by its code.
    EXPECT_EQ(seen, (QStringList{u("FR:FR:0"), u("DE:germany:4000"), u("JP:Japan:1200"), u("AT:Österreich:0")}));
    // Well-formed JSON that is not a list is a failed answer here too, not an empty one.
    EXPECT_FALSE(directory_api::parse_countries("{\"DE\": 1}").has_value());
}

TEST(FoundStation, LinksFieldTheOriginalPlatformReads)
{
    // The field is a bitrate label, an ampersand and the address, all in angle brackets. The first
    // ampersand is the divider, so those inside the address stay as they are. A closing bracket in
    // the address would end the field early and becomes %3E. Cyrillic letters stay readable while
    // the Japanese ones are percent-encoded, and bitrate 0 is written as the word for "stream".
    const struct {
        const char* url;
        int bitrate;
        const char* field;
    } cases[] = {
        {"http://a.example/live.mp3", 128, "<128Кбит&http://a.example/live.mp3>"},
        {"http://a.example/radio?id=1&fmt=mp3", 64, "<64Кбит&http://a.example/radio?id=1&fmt=mp3>"},
        {"http://a.example/радио", 0, "<Поток&http://a.example/радио>"},
        {"http://a.example/東京", 32, "<32Кбит&http://a.example/%E6%9D%B1%E4%BA%AC>"},
        {"http://a.example/a>b", 32, "<32Кбит&http://a.example/a%3Eb>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        FoundStation s;
        s.url = u(c.url);
        s.bitrate = c.bitrate;
        EXPECT_EQ(s.links_field(), u(c.field));
    }
}

// The name a record may hold, and the one the table shows and the player is given
// (a station whose name is missing or of another type is still called something).
TEST(FoundStation, NameARecordCanHold)
{
    // Records mark their fields with <1> to <6>, so a name that holds such a mark would split its
    // record. The stored form swaps the brackets of a mark for ‹ and ›, does the same for <...>,
    // and turns | into ¦. Brackets that form no mark, as in << Jazz >>, are left alone, and so is
    // the text of a character code. The shown form keeps the name as given; only a blank one is
    // replaced, in both forms.
    const struct {
        const char* name;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Radio X", "Radio X", "Radio X"},
        {"Rock | Classics", "Rock ¦ Classics", "Rock | Classics"},
        {"a<2>b<6>c", "a‹2›b‹6›c", "a<2>b<6>c"},
        {"<1>", "‹1›", "<1>"},
        {"<...>", "‹...›", "<...>"},
        {"<< Jazz >>", "<< Jazz >>", "<< Jazz >>"},
        {"東京 &#26481;", "東京 &#26481;", "東京 &#26481;"},
        {"", "Без названия", "Без названия"},
        {"   ", "Без названия", "Без названия"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FoundStation s;
        s.name = u(c.name);
        EXPECT_EQ(s.catalogue_name(), u(c.stored));
        EXPECT_EQ(s.shown_name(), u(c.shown));
    }
}

// Adding: one record in the chosen folder, dated like the editor's; a station the
// catalogue holds already is told, not added again.
TEST(FoundStation, RecordOrWhyNot)
{
    TempDataFolder data;
    // A fixed time, so that the date field of the new record can be compared letter by letter.
    const QDateTime now(QDate(2026, 2, 3), QTime(4, 5, 6));
    StationCatalogue catalogue;
    // The second and third records hold the same Japanese letter in their addresses, once
    // percent-encoded and once bare, so that the search for duplicates meets both forms.
    catalogue.set_records({
        u("<1>Rock<2>Radio X<3>Pakvel StuDio<4><128Кбит&http://x.example/live><5>t<6>"),
        u("<1>Найденные<2>東京 FM<3>Pakvel StuDio<4><64Кбит&http://jp.example/%E6%9D%B1><5>t<6>"),
        u("<1>Азия<2>Raw FM<3>Pakvel StuDio<4><64Кбит&http://raw.example/東><5>t<6>"),
    });
    // Shares its name with the second record but not its link, so only the choice of folder
    // decides whether the name is in the way.
    FoundStation fresh;
    fresh.name = u("東京 FM");
    fresh.url = u("http://jp2.example/live.m3u");
    fresh.bitrate = 64;

    // A link counts as a duplicate in whatever folder it is found, and the message names that
    // folder; a name counts only inside the chosen one. That is why this station may go into Jazz
    // although another folder has one of the same name.
    const struct {
        const char* name;
        const char* group;
        QString url;
        QString url_resolved;
        const char* message_part;
        bool added;
    } cases[] = {
        {"a new station", "Jazz", fresh.url, {}, "добавлена в папку \"Jazz\"", true},
        {"the same link in another folder", "Jazz", u("http://x.example/live"), {}, "в папке \"Rock\"", false},
        {"the resolved link is there", "Jazz", u("http://new.example/"), u("http://x.example/live"), "\"Rock\"", false},
        {"the link as stored, percent-encoded", "Jazz", u("http://jp.example/東"), {}, "\"Найденные\"", false},
        {"the link as typed into the editor, not encoded", "Jazz", u("http://raw.example/東"), {}, "\"Азия\"", false},
        {"the name taken in that folder", "Найденные", fresh.url, {}, "уже есть станция \"東京 FM\"", false},
        {"no folder", "", fresh.url, {}, "не может быть пустым", false},
        {"a folder a record cannot hold", "a|b", fresh.url, {}, "\"|\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row works on a copy, so the links set for one do not reach the next.
        FoundStation s = fresh;
        s.url = c.url;
        s.url_resolved = c.url_resolved;
        // A verdict carries a message in every row and a record only when the station may be
        // added, so an empty record is the sign of a refusal.
        const FoundStationVerdict verdict = found_station_record(&catalogue, u(c.group), s, now);
        EXPECT_TRUE(verdict.message.contains(u(c.message_part))) << verdict.message.toStdString();
        EXPECT_EQ(!verdict.record.isEmpty(), c.added);
        if (c.added) {
            EXPECT_EQ(verdict.record, build_record(u(c.group), u("東京 FM"), u("<64Кбит&http://jp2.example/live.m3u>"), now));
            // Day, month, year, then the time. It is spelled out because the line above compares
            // with build_record itself and would not notice a change in the date format.
            EXPECT_TRUE(verdict.record.endsWith(u("<5>03:02:2026-04:05:06<6>")));
        }
    }
    // Nothing loaded yet: nothing is a duplicate.
    EXPECT_FALSE(found_station_record(nullptr, u("Найденные"), fresh, now).record.isEmpty());
}
