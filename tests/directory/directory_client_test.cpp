#include "directory/directory_client.h"
#include "queries.h"

#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Notes every request; the test answers them in any order it likes.
class FakeTransport : public HttpTransport {
public:
    struct Pending {
        std::uint64_t id;
        Request request;
        Done done;
    };

    std::uint64_t get(const Request& request, Done done) override
    {
        const std::uint64_t id = ++last_id;
        pending.push_back({id, request, std::move(done)});
        asked.push_back(request.url);
        return id;
    }
    void cancel(std::uint64_t id) override
    {
        cancelled.push_back(id);
        std::erase_if(pending, [id](const Pending& p) { return p.id == id; });
    }

    // Answers the oldest request still open.
    void answer(long status, const QByteArray& body, bool too_large = false)
    {
        ASSERT_FALSE(pending.empty());
        Pending p = std::move(pending.front());
        pending.pop_front();
        Answer a;
        a.answered = true;
        a.status = status;
        a.body = body;
        a.too_large = too_large;
        p.done(a);
    }
    void no_answer(bool timed_out = false)
    {
        ASSERT_FALSE(pending.empty());
        Pending p = std::move(pending.front());
        pending.pop_front();
        Answer a;
        a.timed_out = timed_out;
        p.done(a);
    }

    std::deque<Pending> pending;
    std::vector<QString> asked;
    std::vector<std::uint64_t> cancelled;
    std::uint64_t last_id = 0;
};

const QByteArray k_servers = R"([{"name":"m1.example"},{"name":"m2.example"},{"name":"m3.example"}])";
const QByteArray k_two_stations =
    R"([{"name":"One","url":"http://s.example/1","stationuuid":"11111111-aaaa"},{"name":"Two","url":"http://s.example/2"}])";

struct Fixture {
    FakeTransport* transport = new FakeTransport;
    DirectoryClient client;
    QSignalSpy found{&client, &DirectoryClient::stations_found};
    QSignalSpy failed{&client, &DirectoryClient::search_failed};

    explicit Fixture(const char* base = "https://all.example")
        : client(std::unique_ptr<HttpTransport>(transport), u(base))
    {
        client.keep_mirror_order(true);
    }

    QString last_host() const { return QUrl(transport->asked.back()).host(); }
    QString failure() const { return failed.isEmpty() ? QString() : failed.last().at(1).toString(); }
};

} // namespace

TEST(DirectoryClient, OffWithoutAnAddressAsksNothing)
{
    for (const char* base : {"", "   ", "not an address", "ftp://all.example", "file:///tmp/x"}) {
        SCOPED_TRACE(base);
        Fixture f(base);
        EXPECT_FALSE(f.client.enabled());
        f.client.search(named(u("x")));
        f.client.request_countries();
        f.client.report_click(u("11111111-2222-3333-4444-555555555555"));
        EXPECT_TRUE(f.transport->asked.empty());
    }
}

TEST(DirectoryClient, AsksTheServerListThenAMirror)
{
    Fixture f;
    f.client.search(named(u("jazz")));
    ASSERT_EQ(f.transport->asked.size(), 1u);
    EXPECT_EQ(f.transport->asked[0], u("https://all.example/json/servers"));
    f.transport->answer(200, k_servers);
    EXPECT_EQ(f.client.mirrors(), (QStringList{u("https://m1.example"), u("https://m2.example"), u("https://m3.example"),
                                               u("https://all.example")}));
    ASSERT_EQ(f.transport->asked.size(), 2u);
    EXPECT_TRUE(f.transport->asked[1].startsWith(u("https://m1.example/json/stations/search?name=jazz&")));
    f.transport->answer(200, k_two_stations);
    ASSERT_EQ(f.found.size(), 1);
    const auto stations = f.found.last().at(1).value<std::vector<FoundStation>>();
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_EQ(stations[1].name, u("Two"));
    EXPECT_FALSE(f.found.last().at(2).toBool()); // two of a hundred: the last page
    EXPECT_FALSE(f.client.searching());

    // The list is asked for once: the next request goes straight to a mirror.
    f.client.request_countries();
    EXPECT_EQ(f.last_host(), u("m1.example"));
}

// A page is full when the answer held as many entries as were asked for, those that
// cannot be played included: the next page may hold more.
TEST(DirectoryClient, AFullPageSaysThereMayBeMore)
{
    Fixture f("http://one.example");
    DirectoryQuery query;
    query.limit = 3;
    f.client.search(query);
    f.transport->answer(200, R"([{"url":"http://a/1"},{"url":"ftp://a/2"},{"url":"http://a/3"}])");
    ASSERT_EQ(f.found.size(), 1);
    EXPECT_EQ(f.found.last().at(1).value<std::vector<FoundStation>>().size(), 2u);
    EXPECT_TRUE(f.found.last().at(2).toBool());
}

TEST(DirectoryClient, ABaseThatIsOneServerIsAskedItself)
{
    Fixture f("http://127.0.0.1:8080/");
    f.client.search({});
    ASSERT_EQ(f.transport->asked.size(), 1u);
    EXPECT_TRUE(f.transport->asked[0].startsWith(u("http://127.0.0.1:8080/json/stations/search?order=clickcount")));
}

// Each way a mirror can fail passes the request on to the next one, and the next
// request starts at the one that worked.
TEST(DirectoryClient, PassesDeadMirrorsOver)
{
    Fixture f;
    f.client.search({});
    f.transport->answer(200, k_servers);
    f.transport->no_answer();                   // m1: refused
    f.transport->answer(503, "Unavailable");    // m2
    f.transport->answer(200, "<html>parked</html>"); // m3: no JSON
    EXPECT_EQ(f.last_host(), u("all.example"));
    f.transport->answer(200, k_two_stations);
    ASSERT_EQ(f.found.size(), 1);
    EXPECT_TRUE(f.failed.isEmpty());

    f.client.search(named(u("next")));
    EXPECT_EQ(f.last_host(), u("all.example"));
    // It fails now: a request made while the search goes on to the next mirror
    // starts past the dead one too.
    f.transport->no_answer();
    EXPECT_EQ(f.last_host(), u("m1.example"));
    f.client.request_countries();
    EXPECT_EQ(f.last_host(), u("m1.example"));
}

TEST(DirectoryClient, ToldWhyWhenEveryMirrorFails)
{
    const struct {
        const char* name;
        std::function<void(FakeTransport&)> fail_one;
        const char* reason;
        std::size_t asked; // requests after the server list
    } cases[] = {
        {"refused everywhere", [](FakeTransport& t) { t.no_answer(); }, "нет связи с сервером", 4},
        {"timed out", [](FakeTransport& t) { t.no_answer(true); }, "сервер не ответил вовремя", 4},
        {"HTTP errors", [](FakeTransport& t) { t.answer(500, "oops"); }, "сервер ответил ошибкой 500", 4},
        {"truncated JSON", [](FakeTransport& t) { t.answer(200, R"([{"name":"a","url":"http://)"); },
         "непонятный ответ сервера", 4},
        // Every mirror holds the same stations: one too many here is as many there.
        {"too large", [](FakeTransport& t) { t.answer(200, "[", true); }, "слишком большой ответ", 1},
        // A server that answered says more than those that did not, whichever came last.
        {"an error among dead mirrors",
         [n = 0](FakeTransport& t) mutable { ++n == 1 ? t.answer(500, "oops") : t.no_answer(); },
         "сервер ответил ошибкой 500", 4},
        {"junk among silent mirrors",
         [n = 0](FakeTransport& t) mutable { ++n == 2 ? t.answer(200, "<html>") : t.no_answer(n == 3); },
         "непонятный ответ сервера", 4},
        {"a timeout among refusals",
         [n = 0](FakeTransport& t) mutable { t.no_answer(++n == 1); }, "сервер не ответил вовремя", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.client.search(named(u("x")));
        f.transport->answer(200, k_servers);
        while (!f.transport->pending.empty())
            c.fail_one(*f.transport);
        EXPECT_EQ(f.transport->asked.size() - 1, c.asked);
        ASSERT_EQ(f.failed.size(), 1);
        EXPECT_EQ(f.failure(), u(c.reason));
        EXPECT_TRUE(f.found.isEmpty());
        EXPECT_FALSE(f.client.searching());
    }
}

TEST(DirectoryClient, AServerListThatFailsFallsBackToTheBase)
{
    for (const QByteArray& list : {QByteArray("<html>"), QByteArray("[]"), QByteArray(R"([{"name":"../x"}])")}) {
        Fixture f;
        f.client.search({});
        f.transport->answer(200, list);
        EXPECT_EQ(f.last_host(), u("all.example"));
        f.transport->answer(200, k_two_stations);
        EXPECT_EQ(f.found.size(), 1);
        // And the list is asked for again next time.
        f.client.search({});
        EXPECT_EQ(f.transport->asked.back(), u("https://all.example/json/servers"));
    }
}

// A new search drops the one still running: its answer never comes, its transfer
// is stopped.
TEST(DirectoryClient, ANewSearchSupersedesTheOldOne)
{
    Fixture f("http://one.example");
    f.client.search(named(u("a")));
    const std::uint64_t first = f.transport->last_id;
    f.client.search(named(u("ab")));
    EXPECT_EQ(f.transport->cancelled, std::vector<std::uint64_t>{first});
    ASSERT_EQ(f.transport->pending.size(), 1u);
    f.transport->answer(200, k_two_stations);
    ASSERT_EQ(f.found.size(), 1);
    EXPECT_EQ(f.found.last().at(0).value<DirectoryQuery>().name, u("ab"));

    // Dropped while it waits for the server list: never sent at all.
    Fixture g;
    g.client.search(named(u("a")));
    g.client.cancel_search();
    g.transport->answer(200, k_servers);
    EXPECT_EQ(g.transport->asked.size(), 1u);
    EXPECT_TRUE(g.found.isEmpty() && g.failed.isEmpty());
}

TEST(DirectoryClient, CountriesAreAskedForOnceARun)
{
    Fixture f("http://one.example");
    QSignalSpy ready(&f.client, &DirectoryClient::countries_ready);
    QSignalSpy failed(&f.client, &DirectoryClient::countries_failed);
    f.client.request_countries();
    f.client.request_countries(); // still on its way: not asked twice
    ASSERT_EQ(f.transport->asked.size(), 1u);
    EXPECT_EQ(f.transport->asked[0], u("http://one.example/json/countries?hidebroken=true"));
    f.transport->no_answer();
    EXPECT_EQ(failed.size(), 1);
    f.client.request_countries(); // a failure is not kept
    f.transport->answer(200, R"([{"name":"Japan","iso_3166_1":"JP","stationcount":3}])");
    EXPECT_EQ(ready.size(), 1);
    ASSERT_EQ(f.client.countries().size(), 1u);
    f.client.request_countries();
    EXPECT_EQ(ready.size(), 2);
    EXPECT_EQ(f.transport->asked.size(), 2u);
}

TEST(DirectoryClient, ClickReportsAndTheUserAgent)
{
    Fixture f("http://one.example");
    f.client.report_click(u("../../etc"));
    EXPECT_TRUE(f.transport->asked.empty());
    f.client.report_click(u("96062a7b-0601-11e8-ae97-52543be04c81"));
    ASSERT_EQ(f.transport->asked.size(), 1u);
    EXPECT_EQ(f.transport->asked[0], u("http://one.example/json/url/96062a7b-0601-11e8-ae97-52543be04c81"));
    EXPECT_EQ(f.transport->pending.front().request.user_agent, QByteArray("Ondari/" ONDARI_VERSION));
    EXPECT_EQ(f.transport->pending.front().request.timeout_ms, directory_api::k_timeout_ms);
    EXPECT_EQ(f.transport->pending.front().request.max_bytes, directory_api::k_max_answer_bytes);
    // A search meanwhile does not stop it.
    f.client.search({});
    EXPECT_TRUE(f.transport->cancelled.empty());
}
