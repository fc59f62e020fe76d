// The link resolver's own M3U and ASX rules, driven through the resolver with a
// fetcher that answers at once with fuzzed bodies: every text handed to the engine
// comes from the rules, and a nested ASX is fetched only for an "asp" entry.
//
// Input: one byte that picks the link kind, then the first body, then (after the
// first NUL) the body of every nested ASX.

#include "app/shared_values.h"
#include "fuzz_support.h"
#include "playback/link_resolver.h"
#include "playback/playlist_body.h"
#include "playback/playlist_fetcher.h"
#include "platform/codepage.h"

namespace {

class InstantFetcher final : public PlaylistFetcher {
public:
    QByteArray first;
    QByteArray nested;
    QStringList fetched;

    void fetch(const QString& url, Done done) override
    {
        const bool is_first = fetched.isEmpty();
        fetched.append(url);
        // A playlist that names itself must not make the resolver loop.
        FUZZ_CHECK(fetched.size() < 10000);
        done(is_first ? first : nested);
    }
    void cancel_all() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool asx = data[0] & 1;
    const QByteArray rest = fuzz_bytes(data + 1, size - 1);
    const qsizetype nul = rest.indexOf('\0');
    InstantFetcher fetcher;
    fetcher.first = nul < 0 ? rest : rest.first(nul);
    fetcher.nested = nul < 0 ? QByteArray() : rest.sliced(nul + 1);

    const QString text = decode_cp1251(fetcher.first);
    const QStringList handovers = m3u_handovers(text);
    FUZZ_CHECK(handovers.size() <= 2);
    for (const QString& h : handovers) {
        FUZZ_CHECK(!h.contains(u'#'));
        FUZZ_CHECK(h.startsWith(u"http://") || h.startsWith(u"https://") || h.startsWith(u"mms://"));
    }
    const QString lowered = ansi_lower(text);
    FUZZ_CHECK(lowered.size() == text.size());
    const QStringList first_entry = asx_first_entry_strings(lowered);
    const QStringList all_entries = asx_all_entry_strings(lowered);
    FUZZ_CHECK(all_entries.mid(0, first_entry.size()) == first_entry);
    for (const QString& s : all_entries)
        FUZZ_CHECK(!s.contains(u'"'));

    QStringList connected;
    int failures = 0;
    LinkResolver resolver(fetcher, [&](const QString& url) { connected.append(url); }, [&](int) { ++failures; });
    shared().link_url = asx ? QStringLiteral("http://127.0.0.1:8000/radio.asx")
                            : QStringLiteral("http://127.0.0.1:8000/radio.m3u");
    resolver.resolve_link();
    FUZZ_CHECK(fetcher.fetched.size() >= 1);
    // Each hand-over is one text, a link per line: clean, trimmed and each once.
    for (const QString& c : connected) {
        const QStringList lines = c.split(u'\n');
        FUZZ_CHECK(stream_urls_from_text(c) == lines);
    }
    if (!asx) {
        FUZZ_CHECK(fetcher.fetched.size() == 1);
        if (is_hls_body(text)) {
            FUZZ_CHECK(connected == QStringList{shared().link_url} && failures == 0);
        } else {
            // One hand-over or one failure; the rules' own blocks come first.
            FUZZ_CHECK(connected.size() + failures == 1);
            const QStringList first_links = stream_urls_from_text(handovers.join(u'\n'));
            if (!connected.isEmpty())
                FUZZ_CHECK(connected.first().split(u'\n').mid(0, first_links.size()) == first_links);
            else
                FUZZ_CHECK(first_links.isEmpty());
        }
    } else {
        // An "asp" entry is fetched in place of being played.
        qsizetype played = 0;
        for (const QString& s : first_entry)
            played += s.contains(u"asp") ? 0 : 1;
        FUZZ_CHECK(fetcher.fetched.size() == 1 + first_entry.size() - played);
        // An empty first entry is told once; otherwise the entry's own links make one
        // hand-over, and every nested list another, each connected or told.
        if (first_entry.isEmpty())
            FUZZ_CHECK(failures == 1 && connected.isEmpty());
        else
            FUZZ_CHECK(connected.size() + failures == (played > 0 ? 1 : 0) + (first_entry.size() - played));
    }
    return 0;
}
