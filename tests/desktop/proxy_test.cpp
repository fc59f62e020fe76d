#include "bus_client.h"

#include "engine/loopback.h"
#include "playback/player_controller.h"
#include "playback/stream_engine.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The proxy variables as a user's shell sets them; gone again afterwards.
class ProxyEnvironment {
public:
    ProxyEnvironment(const QString& http, const QString& https, const QString& no_proxy)
    {
        set("http_proxy", http);
        set("https_proxy", https);
        set("no_proxy", no_proxy);
    }
    ~ProxyEnvironment()
    {
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy"})
            ::unsetenv(name);
    }

private:
    static void set(const char* name, const QString& value)
    {
        if (value.isEmpty())
            ::unsetenv(name);
        else
            ::setenv(name, value.toLocal8Bit().constData(), 1);
    }
};

struct ProxyCase {
    const char* name;
    bool http_proxy;      // http_proxy names the stand-in
    bool https_proxy;     // https_proxy names the stand-in
    bool dead_http_proxy; // http_proxy names a port nobody listens on
    bool no_proxy;        // no_proxy names 127.0.0.1
    const char* url;      // "" for the stand-in's own /plain, asked directly
    bool plays;
    QStringList seen;     // requests the stand-in must have had
};

void PrintTo(const ProxyCase& c, std::ostream* os)
{
    *os << c.name;
}

const ProxyCase proxy_cases[] = {
    {"stream", true, false, false, false, "http://radio.invalid/plain", true, {"http://radio.invalid/plain"}},
    // The playlist is a download of its own; the stream it names goes the same way.
    {"playlist", true, false, false, false, "http://lists.invalid/list.m3u", true,
     {"http://lists.invalid/list.m3u", "http://lists.invalid/plain"}},
    {"no_proxy", false, false, true, true, "", true, {"/plain"}},
    // HTTPS goes through a tunnel the stand-in refuses: asked for, not played.
    {"https", false, true, false, false, "https://radio.invalid/plain", false, {"CONNECT radio.invalid:443"}},
};

class ProxyHonoured : public ::testing::TestWithParam<ProxyCase> {
protected:
    static QString tone_dir()
    {
        static QTemporaryDir dir;
        static const bool made = make_tone_mp3(dir.filePath(QStringLiteral("tone.mp3")), 440, 20);
        return made ? dir.path() : QString();
    }
    TempDataFolder data_;
};

} // namespace

TEST_P(ProxyHonoured, AsLibcurlReadsTheEnvironment)
{
    const ProxyCase& c = GetParam();
    ASSERT_FALSE(tone_dir().isEmpty());
    ScriptedServer stand_in(tone_dir());
    ASSERT_TRUE(stand_in.start());
    const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(stand_in.port());
    ProxyEnvironment env(c.http_proxy ? proxy : c.dead_http_proxy ? QStringLiteral("http://127.0.0.1:%1").arg(free_port()) : QString(),
                         c.https_proxy ? proxy : QString(), c.no_proxy ? QStringLiteral("127.0.0.1") : QString());

    PlayerController player(create_audio_engine(), create_playlist_fetcher());
    player.init_output(44100);
    QSignalSpy started(&player, &PlayerController::playback_started);
    QSignalSpy stopped(&player, &PlayerController::playback_stopped);
    shared().link_station = QStringLiteral("Прокси");
    shared().link_url = *c.url ? QString::fromLatin1(c.url) : stand_in.url(QStringLiteral("/plain"));
    player.open_station();

    if (c.plays)
        EXPECT_TRUE(wait_until([&] { return started.count() > 0; }, 15000)) << shared().status.toStdString();
    else
        EXPECT_TRUE(wait_until([&] { return stopped.count() > 0; }, 15000));
    for (const QString& request : c.seen)
        EXPECT_GE(stand_in.requests_for(request), 1) << request.toStdString();
    player.stop_playback();
}

INSTANTIATE_TEST_SUITE_P(Cases, ProxyHonoured, ::testing::ValuesIn(proxy_cases),
                         [](const auto& p) { return std::string(p.param.name); });
