#include "playback/link_resolver.h"

#include "playback/engine_errors.h"

#include "app/shared_values.h"
#include "platform/codepage.h"
#include "playback/playlist_body.h"
#include "playback/playlist_fetcher.h"

#include <QRegularExpression>

namespace {

// The block that starts at `from` and runs up to and including the next "#".
QString block_to_hash(const QString& text, qsizetype from)
{
    const qsizetype hash = text.indexOf(u'#', from);
    QString block = hash < 0 ? text.mid(from) : text.mid(from, hash - from + 1);
    block.remove(u'#');
    return block;
}

// Quoted strings of one block: each runs from a double quote to the next one; the
// search goes on after the closing quote.
void quoted_strings(const QString& block, QStringList& out)
{
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = block.indexOf(u'"', pos);
        if (open < 0)
            return;
        const qsizetype close = block.indexOf(u'"', open + 1);
        if (close < 0)
            return;
        out.append(block.mid(open + 1, close - open - 1));
        pos = close + 1;
    }
}

// The block from an "entry" at or after `from` to the next "/entry" after it, both
// included; empty when there is none. `next` is where the search may go on.
bool entry_block(const QString& text, qsizetype from, QString& block, qsizetype& next)
{
    const qsizetype start = text.indexOf(QStringLiteral("entry"), from);
    if (start < 0)
        return false;
    const qsizetype end = text.indexOf(QStringLiteral("/entry"), start + 5);
    if (end < 0)
        return false;
    block = text.mid(start, end + 6 - start);
    next = end + 6;
    return true;
}

} // namespace

QStringList m3u_handovers(const QString& body)
{
    const QString text = body + u'#';
    QStringList out;
    // A playlist of today names https streams as often as http ones: both count,
    // whichever comes first.
    const qsizetype http = text.indexOf(QStringLiteral("http://"));
    const qsizetype https = text.indexOf(QStringLiteral("https://"));
    qsizetype web = http;
    if (https >= 0 && (web < 0 || https < web))
        web = https;
    if (web >= 0)
        out.append(block_to_hash(text, web));
    const qsizetype mms = text.indexOf(QStringLiteral("mms://"));
    if (mms >= 0)
        out.append(block_to_hash(text, mms));
    return out;
}

bool is_hls_body(const QString& body)
{
    return body.contains(QStringLiteral("#EXT-X-"));
}

QString ansi_lower(const QString& text)
{
    // Every letter of Windows-1251 (Latin, Cyrillic and the few others) has its
    // lower case in Unicode's simple mapping; nothing outside the code page occurs.
    return text.toLower();
}

QStringList asx_first_entry_strings(const QString& lowered)
{
    QStringList out;
    QString block;
    qsizetype next = 0;
    if (entry_block(lowered, 0, block, next))
        quoted_strings(block, out);
    return out;
}

QStringList asx_all_entry_strings(const QString& lowered)
{
    QStringList out;
    QString block;
    qsizetype pos = 0;
    qsizetype next = 0;
    while (entry_block(lowered, pos, block, next)) {
        quoted_strings(block, out);
        pos = next;
    }
    return out;
}

LinkResolver::LinkResolver(PlaylistFetcher& fetcher, Connect connect, Failed failed)
    : fetcher_(fetcher)
    , connect_(std::move(connect))
    , failed_(std::move(failed))
{
}

void LinkResolver::fail(std::uint64_t generation, int code)
{
    if (generation == generation_ && failed_)
        failed_(code);
}

void LinkResolver::cancel()
{
    ++generation_;
    fetcher_.cancel_all();
}

void LinkResolver::resolve_link()
{
    const std::uint64_t generation = ++generation_;
    fetcher_.cancel_all();
    const QString link = shared().link_url;
    if (link.contains(QStringLiteral("m3u"))) {
        fetcher_.fetch(link, [this, generation, link](std::optional<QByteArray> body) {
            if (body)
                on_m3u(generation, link, *body);
            else
                fail(generation, engine_error::k_no_network);
        });
        return;
    }
    if (link.contains(QStringLiteral("asx"))) {
        fetcher_.fetch(link, [this, generation](std::optional<QByteArray> body) {
            if (body)
                on_asx(generation, *body);
            else
                fail(generation, engine_error::k_no_network);
        });
        return;
    }
    // ".mp3", ".ogg" and everything else: the link is the stream.
    connect_(link);
}

void LinkResolver::hand_over(std::uint64_t generation, QStringList links)
{
    links = stream_urls_from_text(links.join(u'\n'));
    if (links.isEmpty())
        fail(generation, engine_error::k_file_format);
    else
        connect_(links.join(u'\n'));
}

void LinkResolver::on_m3u(std::uint64_t generation, const QString& link, const QByteArray& body)
{
    if (generation != generation_)
        return;
    const QString text = decode_cp1251(body);
    // An HLS playlist is a stream, not a list of stations: the engine plays the link.
    if (is_hls_body(text)) {
        connect_(link);
        return;
    }
    QStringList links = m3u_handovers(text);
    // The playlist's other streams are its mirrors, tried in turn when those fail.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts))
        if (is_stream_scheme(line.trimmed()))
            links.append(line.trimmed());
    hand_over(generation, links);
}

void LinkResolver::on_asx(std::uint64_t generation, const QByteArray& body)
{
    if (generation != generation_)
        return;
    const QString lowered = ansi_lower(decode_cp1251(body));
    const QStringList first = asx_first_entry_strings(lowered);
    if (first.isEmpty()) {
        fail(generation, engine_error::k_file_format);
        return;
    }
    QStringList links;
    for (const QString& value : first) {
        if (value.contains(QStringLiteral("asp"))) {
            fetcher_.fetch(value, [this, generation](std::optional<QByteArray> nested) {
                if (nested)
                    on_asx_nested(generation, *nested);
                else
                    fail(generation, engine_error::k_no_network);
            });
        } else {
            links.append(value);
        }
    }
    if (links.isEmpty())
        return;
    // The later entries are the station's other streams, tried in turn when the
    // first entry's fail.
    for (const QString& value : asx_all_entry_strings(lowered))
        if (!value.contains(QStringLiteral("asp")))
            links.append(value);
    hand_over(generation, links);
}

void LinkResolver::on_asx_nested(std::uint64_t generation, const QByteArray& body)
{
    if (generation != generation_)
        return;
    hand_over(generation, asx_all_entry_strings(ansi_lower(decode_cp1251(body))));
}
