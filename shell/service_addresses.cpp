/*
 * Looks up service addresses and the counter id in the environment first and in the build's macros
 * second, trimming both, so a value of blanks counts as empty. The version is compiled in and has
 * no override. The other functions join, check and complete addresses passed to them and read no
 * settings themselves.
 */
#include "shell/service_addresses.h"

#include <QRandomGenerator>
#include <QtGlobal>

namespace {

QString configured(const char* name, const char* built_in)
{
    // Set but empty counts: it is how a packager or a test turns a service off.
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name).trimmed();
    return QString::fromUtf8(built_in).trimmed();
}

} // namespace

QString update_server_address()
{
    return configured("ONDARI_UPDATE_URL", ONDARI_UPDATE_URL);
}

QString counter_address()
{
    return configured("ONDARI_COUNTER_URL", ONDARI_COUNTER_URL);
}

QString counter_id()
{
    return configured("ONDARI_COUNTER_ID", ONDARI_COUNTER_ID);
}

QString directory_address()
{
    return configured("ONDARI_DIRECTORY_URL", ONDARI_DIRECTORY_URL);
}

QString site_address()
{
    return configured("ONDARI_SITE_URL", ONDARI_SITE_URL);
}

QString program_version()
{
    return QStringLiteral(ONDARI_VERSION);
}

QString address_below(const QString& base, const QString& path)
{
    // "a" and "a/" with path "counter" both give "a/counter". An empty base gives "/counter", so
    // test for a service turned off before calling.
    if (base.endsWith(QLatin1Char('/')))
        return base + path;
    return base + QLatin1Char('/') + path;
}

QUrl web_link(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

QString counter_request_address(const QString& base, const QString& id, qint64 rand)
{
    // The id is percent-encoded so that a separator inside it cannot start another pair: "a;b"
    // goes out as "a%3Bb".
    return address_below(base, QStringLiteral("counter")) + QStringLiteral("?id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(id))
        + QStringLiteral(";t=56;js=13;r=;j=true;s=1280*1024;d=32;rand=") + QString::number(rand);
}

qint64 draw_counter_rand()
{
    // bounded() leaves out its upper limit, hence the + 1. The range does not fit in 32 bits, so
    // the arguments must stay qint64.
    return QRandomGenerator::global()->bounded(k_counter_rand_min, k_counter_rand_max + 1);
}
