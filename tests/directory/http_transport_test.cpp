// The directory's client over the real transport (libcurl on workers) against the
// loopback directory: mirrors that fail in each way, and answers that are hostile.
#include "directory/directory_client.h"
#include "queries.h"
#include "platform/curl_http_transport.h"
#include "directory_server.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Order and repeats are kept, so comparing with a list checks which mirrors were asked and in what
// sequence.
QStringList hosts(const std::vector<DirectoryServer::Request>& requests)
{
    QStringList out;
    for (const auto& r : requests)
        out << r.host;
    return out;
}

// The client is declared before the spies because members are built in that order and both spies
// connect to it.
struct Client {
    DirectoryClient client;
    QSignalSpy found{&client, &DirectoryClient::stations_found};
    QSignalSpy failed{&client, &DirectoryClient::search_failed};

    // The mirror order is held fixed because the first test below compares the exact sequence of
    // hosts.
    explicit Client(const QString& base) : client(create_http_transport(), base) { client.keep_mirror_order(true); }

    // Searches and waits for the end; false when nothing came in time.
    bool search(const DirectoryQuery& query)
    {
        // Both signals count, since either one ends a search. The total is taken before the call
        // because the spies still hold the signals of earlier searches.
        const qsizetype before = found.size() + failed.size();
        client.search(query);
        return wait_until([&] { return found.size() + failed.size() > before; }, 30000);
    }
    // Valid only after a search that found something: after a failure it still gives the stations
    // of the last success, and with no success at all there is no entry to read.
    std::vector<FoundStation> stations() const { return found.last().at(1).value<std::vector<FoundStation>>(); }
    QString reason() const { return failed.last().at(1).toString(); }
};

} // namespace

TEST(DirectoryOverCurl, MirrorsThatFailArePassedOver)
{
    DirectoryServer server;
    ASSERT_TRUE(server.running());
    Client c(server.base("all"));
    ASSERT_TRUE(c.search(named(u("Ромашка"))));
    // A failed search also makes search() return true, so failure is checked apart. The reason is
    // read only when the assertion fails, so the empty spy is not touched otherwise.
    ASSERT_EQ(c.failed.size(), 0) << c.reason().toStdString();
    ASSERT_EQ(c.stations().size(), 1u);
    EXPECT_EQ(c.stations()[0].name, u("Радио Ромашка"));
    // The list first, then each mirror in its order until one answered.
    EXPECT_EQ(hosts(server.requests()),
              (QStringList{u("all.localhost"), u("dead.localhost"), u("broken.localhost"), u("junk.localhost"),
                           u("de1.localhost")}));
    for (const auto& r : server.requests())
        EXPECT_EQ(r.user_agent, u("Ondari/" ONDARI_VERSION));
    // The name went as UTF-8, percent-encoded.
    EXPECT_TRUE(server.requests().back().path.contains(u("name=%D0%A0%D0%BE%D0%BC%D0%B0%D1%88%D0%BA%D0%B0")));

    // The next request starts at the mirror that worked.
    ASSERT_TRUE(c.search(tagged(u("jazz"))));
    EXPECT_EQ(server.requests().back().host, u("de1.localhost"));
    // Five requests from the first search plus one: neither the server list nor the three failed
    // mirrors are asked again.
    EXPECT_EQ(server.requests().size(), 6u);
}

TEST(DirectoryOverCurl, HostileAnswers)
{
    DirectoryServer server;
    ASSERT_TRUE(server.running());
    const struct {
        const char* name;
        const char* reason; // nullptr: stations come
        std::size_t stations;
    } cases[] = {
        {"__huge", DirectoryClient::k_too_large, 0},
        {"__many", DirectoryClient::k_too_large, 0},
        {"__truncated", DirectoryClient::k_not_understood, 0},
        {"__object", DirectoryClient::k_not_understood, 0},
        {"__error", "сервер ответил ошибкой 500", 0},
        {"__empty", nullptr, 0},
        {"__wrongtypes", nullptr, 3},
        {"__longname", nullptr, 1},
        {"__thousand", nullptr, std::size_t(directory_api::k_max_page)},
    };
    // One client serves every case, so a rejected answer must also leave it able to run the next
    // search.
    Client c(server.base("de1"));
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(c.search(named(u(cs.name))));
        // Cut at the cap, not read to the end.
        EXPECT_LT(clock.elapsed(), 10000);
        if (cs.reason) {
            ASSERT_FALSE(c.failed.isEmpty());
            EXPECT_EQ(c.reason(), u(cs.reason));
            // Emptied so that the check for no failure in a later case sees only its own signals.
            c.failed.clear();
            continue;
        }
        ASSERT_TRUE(c.failed.isEmpty()) << c.reason().toStdString();
        EXPECT_EQ(c.stations().size(), cs.stations);
        if (u(cs.name) == u("__longname")) {
            EXPECT_EQ(c.stations()[0].name.size(), directory_api::k_max_name);
        }
    }
}

TEST(DirectoryOverCurl, PagesAndCountries)
{
    DirectoryServer server;
    ASSERT_TRUE(server.running());
    Client c(server.base("de1"));
    std::vector<QString> names;
    // The pages bring 100, 100, 50 and 0 stations. The last offset lies past the end and must
    // succeed with an empty list: a failure there would make stations() repeat the 50 before it,
    // giving 300 names.
    for (int offset : {0, 100, 200, 300}) {
        ASSERT_TRUE(c.search(tagged(u("jazz"), offset)));
        for (const FoundStation& s : c.stations())
            names.push_back(s.name);
    }
    // Most clicked first, page after page, the last one short.
    ASSERT_EQ(names.size(), 250u);
    EXPECT_EQ(names.front(), u("Jazz Station 1"));
    EXPECT_EQ(names.back(), u("Jazz Station 250"));
    // The spy is connected before the request so that the signal cannot be missed.
    QSignalSpy ready(&c.client, &DirectoryClient::countries_ready);
    c.client.request_countries();
    ASSERT_TRUE(wait_until([&] { return !ready.isEmpty(); }));
    QStringList codes;
    for (const DirectoryCountry& country : c.client.countries())
        codes << country.code;
    // The order is part of the check and is not that of the codes, which would put DE before FR.
    EXPECT_EQ(codes, (QStringList{u("FR"), u("DE"), u("GR"), u("JP"), u("RU"), u("US")}));
}
