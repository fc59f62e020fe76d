/*
 * Checks how a link becomes the stream URLs that get connected. The first tests feed literals to
 * the text functions that cut URLs out of M3U, ASX and other playlist bodies. The fixture tests
 * then run the whole path: the link goes into shared state, the resolver either connects it at
 * once or asks the fake fetcher for a body, and the outcome lands in a list of connects or a list
 * of failure codes. A download completes only when the test makes it, usually through deliver(),
 * so a check before that sees the waiting state.
 */
#include "fake_audio_engine.h"
#include "playback/engine_errors.h"
#include "playback/link_resolver.h"
#include "playback/playlist_body.h"
#include "test_support.h"

#include <gtest/gtest.h>

TEST(M3uParsing, HandsOverTheBlocksUpToTheNextHash)
{
    const struct {
        const char* name;
        const char* body;
        QStringList handovers;
    } cases[] = {
        {"three lines with CR LF", "#EXTM3U\r\n#EXTINF:-1,Radio\r\nhttp://s.example/live\r\n",
         {QStringLiteral("http://s.example/live\r\n")}},
        {"a comment after the URL", "http://a/1\r\n#EXTINF:-1,x\r\nhttp://b/2\r\n", {QStringLiteral("http://a/1\r\n")}},
        {"several URLs with no comment between", "#EXTM3U\nhttp://a/1\nhttp://b/2\n",
         {QStringLiteral("http://a/1\nhttp://b/2\n")}},
        {"mms after http: both, mms last", "http://a/1\r\n#x\r\nmms://m/2\r\n",
         {QStringLiteral("http://a/1\r\n"), QStringLiteral("mms://m/2\r\n")}},
        {"mms before http: http is still handed first", "mms://m/2\r\n#x\r\nhttp://a/1\r\n",
         {QStringLiteral("http://a/1\r\n"), QStringLiteral("mms://m/2\r\n")}},
        {"https counts as http", "#EXTM3U\r\nhttps://s.example/live\r\n", {QStringLiteral("https://s.example/live\r\n")}},
        {"the earlier of http and https wins", "https://first/\r\n#\r\nhttp://second/\r\n",
         {QStringLiteral("https://first/\r\n")}},
        {"no link at all", "#EXTM3U\r\n#EXTINF:-1,nothing\r\n", {}},
        {"a URL in the middle of a line", "File1=http://x/y#z", {QStringLiteral("http://x/y")}},
        {"the end of the file closes the block", "http://x/y", {QStringLiteral("http://x/y")}},
    };
    // EXPECT lets the loop run on after a mismatch, so the row's name is needed to tell which body
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(m3u_handovers(QString::fromUtf8(c.body)), c.handovers) << c.name;
}

// The functions collect what stands between double quotes inside entry blocks, whatever it means.
// The version="3.0" of the outer tag lies outside an entry and so does not appear.
TEST(AsxParsing, QuotedStringsOfEntryBlocks)
{
    // The text is lowered before it is searched, which lets one spelling of the tag match both
    // <Entry> and <entry>. The price is that the URLs are lowered with it.
    const QString asx = ansi_lower(QStringLiteral(
        "<ASX version=\"3.0\">\r\n<TITLE>Radio</TITLE>\r\n"
        "<Entry><Title>\"Live\"</Title><Ref href=\"HTTP://Stream.Example/Live.MP3\" /></Entry>\r\n"
        "<entry><ref href=\"http://second/\"/></entry></asx>"));
    // The capitals of the file are gone, URLs included; the title's quotes count too.
    EXPECT_EQ(asx_first_entry_strings(asx),
              (QStringList{QStringLiteral("live"), QStringLiteral("http://stream.example/live.mp3")}));
    // The result is one flat list: the strings of the second entry simply follow those of the
    // first, with nothing to mark where an entry ends.
    EXPECT_EQ(asx_all_entry_strings(asx), (QStringList{QStringLiteral("live"), QStringLiteral("http://stream.example/live.mp3"),
                                                       QStringLiteral("http://second/")}));
    // An entry without a quoted string gives an empty list, not a list with an empty string.
    EXPECT_EQ(asx_first_entry_strings(QStringLiteral("<asx><entry><ref/></entry></asx>")), QStringList{});
    // A quoted reference with no entry around it is not taken, even though it is a complete URL.
    EXPECT_EQ(asx_first_entry_strings(QStringLiteral("<asx><ref href=\"http://x/\"/></asx>")), QStringList{});
    // Cyrillic letters are lowered as Windows does.
    EXPECT_EQ(ansi_lower(QStringLiteral("РАДИО Ёлка")), QStringLiteral("радио ёлка"));
}

TEST(StreamUrlsFromText, EveryCleanLineTrimmedOnceInOrder)
{
    const struct {
        QString text;
        QStringList urls;
    } cases[] = {
        {QStringLiteral("http://a/1\r\n"), {QStringLiteral("http://a/1")}},
        {QStringLiteral("\r\n  http://a/1  \r\nhttp://b/2\r\nhttp://a/1\r\n"),
         {QStringLiteral("http://a/1"), QStringLiteral("http://b/2")}},
        {QStringLiteral("http://a/1\nHost: evil"), {QStringLiteral("http://a/1"), QStringLiteral("Host: evil")}},
        {QStringLiteral("http://a/\t1\nhttp://b/2"), {QStringLiteral("http://b/2")}},
        {QStringLiteral("http://a/1\x01"), {}},
        {QStringLiteral("http://a/\u00851"), {}}, // a C1 control character
        {QStringLiteral("\r\n\r\n"), {}},
        {QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stream_urls_from_text(c.text), c.urls) << c.text.toStdString();
}

TEST(PlaylistBody, ClassifiesByTypeAndSniffsVagueOnes)
{
    // The content type decides first, and the head is looked at where the type leaves doubt. The
    // type video/x-ms-asf serves both an ASX text and the binary stream, so only the head can tell
    // those two rows apart. A byte order mark, leading blanks and capitals do not hide the
    // [playlist] mark.
    const struct {
        const char* type;
        const char* head;
        PlaylistKind kind;
    } cases[] = {
        {"audio/mpeg", "[playlist]\nFile1=http://x/", PlaylistKind::none}, // an audio type is never sniffed
        {"audio/x-scpls", "", PlaylistKind::pls},
        {"audio/x-mpegurl", "#EXTM3U\nhttp://x/", PlaylistKind::m3u},
        {"application/vnd.apple.mpegurl", "#EXTM3U\n#EXT-X-VERSION:3\n", PlaylistKind::hls},
        {"video/x-ms-asf", "<ASX version=\"3\">", PlaylistKind::asx},
        {"video/x-ms-asf", "\x30\x26\xB2\x75\x8E\x66\xCF\x11", PlaylistKind::none}, // a real ASF stream
        {"application/xspf+xml", "", PlaylistKind::xspf},
        {"text/plain; charset=utf-8", "\xEF\xBB\xBF [Playlist]\r\n", PlaylistKind::pls},
        {"", "http://x/live\r\n", PlaylistKind::m3u},
        {"text/html", "<html><body>Not here</body></html>", PlaylistKind::none},
        {"application/xml", "<?xml version=\"1.0\"?><playlist xmlns=\"http://xspf.org/ns/0/\">", PlaylistKind::xspf},
        {"application/octet-stream", "\xFF\xFB\x90\x00", PlaylistKind::none},
    };
    // The view is made from a C string and ends at the first zero byte, so the head of the last
    // row arrives as the three bytes FF FB 90.
    for (const auto& c : cases)
        EXPECT_EQ(classify_response(c.type, QByteArrayView(c.head)), c.kind) << c.type << " / " << c.head;
}

TEST(PlaylistBody, EveryStreamUrlOfEachKindInOrder)
{
    // Entries without a scheme are resolved against this address: stream.mp3 replaces radio.pls
    // inside /lists/, while /relative/live starts again at the root of the host, port included.
    const QString base = QStringLiteral("http://host:8000/lists/radio.pls");
    // PLS entries follow their File numbers and not their lines, so File1 comes first although
    // File2 is written above it. Repeated URLs appear once, and entries with a file or javascript
    // scheme are dropped.
    const struct {
        PlaylistKind kind;
        const char* body;
        QStringList urls;
    } cases[] = {
        {PlaylistKind::pls, "[playlist]\r\nNumberOfEntries=2\r\nFile2=http://b/2\r\nFile1=http://a/1\r\nTitle1=A\r\n",
         {"http://a/1", "http://b/2"}},
        {PlaylistKind::pls, "[playlist]\nfile1=stream.mp3\n", {"http://host:8000/lists/stream.mp3"}},
        {PlaylistKind::m3u, "#EXTM3U\n#EXTINF:-1,x\n\nhttps://a/live?x=1\n#EXTINF:-1,y\nhttp://b/\nhttp://b/\n",
         {"https://a/live?x=1", "http://b/"}},
        {PlaylistKind::m3u, "file:///etc/passwd\nhttp://ok/\n", {"http://ok/"}}, // never a local file
        {PlaylistKind::m3u, "/relative/live\n", {"http://host:8000/relative/live"}},
        {PlaylistKind::m3u, "http://a/1\rhttp://b/2\r\n\r\n  #x\r  http://a/1", {"http://a/1", "http://b/2"}},
        {PlaylistKind::asx, "<asx><entry><REF HREF='mms://m/1'/></entry><entry><ref href=\"http://m/2\"/></entry></asx>",
         {"mms://m/1", "http://m/2"}},
        {PlaylistKind::asx, "<asx><entry><ref href=\"http://a/?x=1&amp;y=2\"/></entry></asx>", {"http://a/?x=1&y=2"}},
        {PlaylistKind::xspf,
         "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList><track>"
         "<location>http://x/live</location></track></trackList></playlist>",
         {"http://x/live"}},
        {PlaylistKind::pls, "[playlist]\nFile1=javascript:alert(1)\n", {}},
        {PlaylistKind::m3u, "#EXTM3U\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playlist_urls(c.kind, c.body, base), c.urls) << c.body;
}

namespace {

// A new fixture is built for each TEST_F, so the lists start empty and no download is left over
// from another test.
struct ResolverFixture : ::testing::Test {
    TempDataFolder folder;
    FakePlaylistFetcher fetcher;
    // One element per connect, not per URL: mirrors arrive as a single string with a newline
    // between them.
    QStringList connected;
    std::vector<int> failures;
    // Declared last because it is built from fetcher. It is therefore also destroyed first, while
    // the lists that its callbacks append to still exist.
    LinkResolver resolver{fetcher, [this](const QString& url) { connected.append(url); },
                          [this](int code) { failures.push_back(code); }};

    void resolve(const QString& link)
    {
        // resolve_link() takes no argument, so the link has to be in the shared state before the
        // call.
        shared().link_url = link;
        resolver.resolve_link();
    }
};

} // namespace

TEST_F(ResolverFixture, DirectLinksGoStraightOn)
{
    // The match on the extension minds capitals: list.M3U is connected like a stream, without a
    // download.
    for (const char* link : {"http://s/live.mp3", "http://s/live.ogg", "http://s/stream", "http://s/list.M3U"}) {
        connected.clear();
        resolve(QString::fromLatin1(link));
        EXPECT_EQ(connected, QStringList{QString::fromLatin1(link)}) << link;
        EXPECT_TRUE(fetcher.requested.isEmpty()) << link;
    }
}

TEST_F(ResolverFixture, M3uLinkIsDownloadedAndParsed)
{
    fetcher.bodies[QStringLiteral("http://s/list.m3u")] = cp1251("#EXTM3U\r\n#EXTINF:-1,Радио\r\nhttp://s/live\r\n");
    resolve(QStringLiteral("http://s/list.m3u"));
    EXPECT_TRUE(connected.isEmpty()); // nothing before the download is in
    fetcher.deliver();
    EXPECT_EQ(connected, QStringList{QStringLiteral("http://s/live")});

    // Mirrors, however the playlist spaces them, are handed over together in its
    // order, the web streams first, so the engine tries the next when one is dead.
    connected.clear();
    fetcher.bodies[QStringLiteral("http://s/mirrors.m3u")] =
        cp1251("#EXTM3U\r\nmms://m/1\r\n#EXTINF:-1,A\r\nhttp://dead/\r\nhttp://alive/\r\n#EXTINF:-1,B\r\n"
               "https://third/\r\nhttp://dead/\r\n");
    resolve(QStringLiteral("http://s/mirrors.m3u"));
    fetcher.deliver();
    EXPECT_EQ(connected, QStringList{QStringLiteral("http://dead/\nhttp://alive/\nmms://m/1\nhttps://third/")});
}

TEST_F(ResolverFixture, AnHlsPlaylistIsAStreamNotAList)
{
    // The segment line is a complete URL that a plain M3U reading would hand over. The expected
    // connect is the playlist's own address instead, since a single segment is not the stream.
    fetcher.bodies[QStringLiteral("http://s/live.m3u8")] =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nhttp://s/seg1.ts\n";
    resolve(QStringLiteral("http://s/live.m3u8"));
    fetcher.deliver();
    EXPECT_EQ(connected, QStringList{QStringLiteral("http://s/live.m3u8")});
}

TEST_F(ResolverFixture, FailedOrEmptyDownloadsConnectNothingAndSaySo)
{
    fetcher.bodies[QStringLiteral("http://s/empty.m3u")] = QByteArray("#EXTM3U\r\n");
    // nullopt stands for a download that failed, as opposed to a body that arrived and holds no
    // link. The two must end in different codes, k_no_network and k_file_format.
    fetcher.bodies[QStringLiteral("http://s/gone.m3u")] = std::nullopt;
    fetcher.bodies[QStringLiteral("http://s/empty.asx")] = QByteArray("<asx></asx>");
    fetcher.bodies[QStringLiteral("http://s/gone.asx")] = std::nullopt;
    // Each download is delivered before the next link is resolved, because a newer request
    // silences the one before it and its code would be missing from the list.
    resolve(QStringLiteral("http://s/empty.m3u"));
    fetcher.deliver();
    resolve(QStringLiteral("http://s/gone.m3u"));
    fetcher.deliver();
    resolve(QStringLiteral("http://s/empty.asx"));
    fetcher.deliver();
    resolve(QStringLiteral("http://s/gone.asx"));
    fetcher.deliver();
    EXPECT_TRUE(connected.isEmpty());
    EXPECT_EQ(failures, (std::vector<int>{engine_error::k_file_format, engine_error::k_no_network,
                                          engine_error::k_file_format, engine_error::k_no_network}));
    // A download superseded by another choice says nothing.
    failures.clear();
    // The second link needs no download, yet it must still retire the first one, whose failure
    // would otherwise be reported while the new stream is being connected.
    resolve(QStringLiteral("http://s/gone.m3u"));
    resolve(QStringLiteral("http://s/live.mp3"));
    fetcher.deliver();
    EXPECT_TRUE(failures.empty());
}

TEST_F(ResolverFixture, ABothM3uAndAsxLinkIsM3u)
{
    // The body has no entry block, so an ASX reading would find nothing in it. Getting the URL
    // shows that "m3u" anywhere in this name wins over the .asx ending.
    fetcher.bodies[QStringLiteral("http://s/m3u.asx")] = QByteArray("http://from/m3u\r\n");
    resolve(QStringLiteral("http://s/m3u.asx"));
    fetcher.deliver();
    EXPECT_EQ(connected, QStringList{QStringLiteral("http://from/m3u")});
}

TEST_F(ResolverFixture, AsxHandsOverTheFirstEntrysStringsThenTheOtherEntries)
{
    fetcher.bodies[QStringLiteral("http://s/radio.asx")] =
        QByteArray("<asx version=\"3.0\"><entry><title>\"Radio\"</title><ref href=\"MMS://Live.Example/Radio\"/>"
                   "</entry><entry><ref href=\"http://not/this\"/></entry></asx>");
    resolve(QStringLiteral("http://s/radio.asx"));
    fetcher.deliver();
    // The first entry gives its title and its reference, both lowered, and the second entry's URL
    // is appended. The title stays in the list although it is not a URL.
    EXPECT_EQ(connected, QStringList{QStringLiteral("radio\nmms://live.example/radio\nhttp://not/this")});
}

TEST_F(ResolverFixture, AsxAspReferenceIsFetchedAndAllItsEntriesHandedOver)
{
    fetcher.bodies[QStringLiteral("http://s/radio.asx")] =
        QByteArray("<asx><entry><ref href=\"http://s/gen.asp?id=1\"/></entry></asx>");
    fetcher.bodies[QStringLiteral("http://s/gen.asp?id=1")] =
        QByteArray("<ASX><ENTRY><REF HREF=\"http://A/1\"/></ENTRY><ENTRY><REF HREF=\"http://B/2\"/></ENTRY></ASX>");
    resolve(QStringLiteral("http://s/radio.asx"));
    fetcher.deliver();
    // The first delivery brings only the reference to the .asp page, which causes a second
    // request. This check relies on deliver() leaving a request made during delivery for the next
    // call.
    EXPECT_TRUE(connected.isEmpty());
    fetcher.deliver();
    EXPECT_EQ(connected, QStringList{QStringLiteral("http://a/1\nhttp://b/2")});
}

TEST_F(ResolverFixture, ANewerRequestDropsTheOlderDownload)
{
    fetcher.bodies[QStringLiteral("http://s/old.m3u")] = QByteArray("http://old/\r\n");
    resolve(QStringLiteral("http://s/old.m3u"));
    // The callbacks are moved out so that a cancel in the fetcher cannot remove them. That leaves
    // the resolver itself to recognise a late result.
    auto stale = std::move(fetcher.pending); // as if it completes late
    // A moved-from container has no specified content, so it is emptied explicitly before the next
    // request.
    fetcher.pending.clear();
    resolve(QStringLiteral("http://s/new.mp3"));
    for (auto& [url, done] : stale)
        done(fetcher.bodies[url]);
    EXPECT_EQ(connected, QStringList{QStringLiteral("http://s/new.mp3")});
    // Two links were resolved. The bound is a minimum, so additional cancels do no harm.
    EXPECT_GE(fetcher.cancels, 2);
}
