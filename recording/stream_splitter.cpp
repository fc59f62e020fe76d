#include "recording/stream_splitter.h"

#include "platform/codepage.h"
#include "playback/stream_title.h"

#include <algorithm>

namespace {

// A lost sync gives up after this much audio without a frame: the bytes go out as
// they are, so nothing received is lost.
constexpr qsizetype k_max_unsynced = 64 * 1024;
// The pages of a new Ogg stream are held at most this long for its comments.
constexpr qsizetype k_max_ogg_held = 256 * 1024;
constexpr int k_max_ogg_pages_held = 16;

const unsigned char* bytes_of(const QByteArray& data, qsizetype at)
{
    return reinterpret_cast<const unsigned char*>(data.constData() + at);
}

} // namespace

StreamSplitter::StreamSplitter(frame_scanner::Format format, std::optional<QString> title)
    : format_(format), title_(std::move(title))
{
}

void StreamSplitter::begin_connection(std::int64_t metaint)
{
    ++connections_;
    metaint_ = metaint;
    icy_ = IcyParser(metaint);
    first_block_ = true;
    // What the last connection left of a frame is dropped with it: the new one
    // begins again on a whole frame.
    held_.clear();
    held_start_ = 0;
    fed_ = 0;
    synced_ = false;
    keep_unsynced_ = false;
    for (Cut& cut : cuts_)
        cut.position = 0;
    ogg_reconnected_ = connections_ > 1;
}

void StreamSplitter::feed(const char* data, std::size_t size, std::vector<Action>& out)
{
    icy_.feed(data, size, *this);
    scan(out);
    emit_append(out);
}

void StreamSplitter::audio(const char* data, std::size_t size)
{
    held_.append(data, static_cast<qsizetype>(size));
    fed_ += static_cast<std::int64_t>(size);
}

// Called by the ICY parser between pieces of audio: the position is where the
// audio fed so far ends.
void StreamSplitter::feed_titled(QByteArrayView audio, const std::vector<TitleAt>& titles, std::vector<Action>& out)
{
    qsizetype at = 0;
    for (const TitleAt& t : titles) {
        const qsizetype to = std::clamp<qsizetype>(t.offset, at, audio.size());
        this->audio(audio.data() + at, static_cast<std::size_t>(to - at));
        at = to;
        timed_titles_ = true;
        take_title(title_from_tag(t.text));
    }
    this->audio(audio.data() + at, static_cast<std::size_t>(audio.size() - at));
    scan(out);
    emit_append(out);
}

void StreamSplitter::meta(const QByteArray& text, std::int64_t)
{
    take_title(title_from_meta(decode_title_bytes(text)));
}

void StreamSplitter::take_title(const std::optional<QString>& parsed)
{
    if (!parsed)
        return;
    // A new listener's first blocks say only what plays now, over audio the server
    // held back (and Icecast starts with an empty one): the first title that names
    // something is taken as it stands, without a cut.
    if (first_block_) {
        if (!parsed->isEmpty()) {
            first_block_ = false;
            title_ = parsed;
        }
        return;
    }
    if (title_ && *title_ == *parsed)
        return;
    title_ = parsed;
    cuts_.push_back({fed_, parsed->isEmpty() ? std::nullopt : parsed});
}

void StreamSplitter::cut_at_next_frame(std::optional<QString> title)
{
    cuts_.push_back({fed_, std::move(title)});
}

bool StreamSplitter::take_cuts_due(std::int64_t position, std::optional<QString>& title)
{
    bool due = false;
    while (!cuts_.empty() && cuts_.front().position <= position) {
        title = cuts_.front().title;
        cuts_.pop_front();
        due = true;
    }
    return due;
}

void StreamSplitter::finish(std::vector<Action>& out)
{
    if (ogg_holding_) {
        ogg_holding_ = false;
        emit_cut(out, std::nullopt);
        out_.append(ogg_held_);
        ogg_held_.clear();
    }
    // Received audio is never lost, whole frame or not.
    if (synced_ || keep_unsynced_)
        out_.append(held_);
    held_start_ += held_.size();
    held_.clear();
    emit_append(out);
}

void StreamSplitter::emit_append(std::vector<Action>& out)
{
    if (out_.isEmpty())
        return;
    if (!out.empty() && out.back().kind == Action::Kind::append)
        out.back().bytes.append(out_);
    else
        out.push_back({Action::Kind::append, out_, std::nullopt});
    out_.clear();
}

void StreamSplitter::emit_cut(std::vector<Action>& out, std::optional<QString> title)
{
    emit_append(out);
    out.push_back({Action::Kind::next_file, {}, std::move(title)});
}

void StreamSplitter::skip_unsynced(qsizetype bytes)
{
    // Bytes kept while the pages of a new Ogg stream wait for its name follow those
    // pages, or the files would not hold the stream in its order.
    if (keep_unsynced_)
        (ogg_holding_ ? ogg_held_ : out_).append(held_.constData(), bytes);
    held_.remove(0, bytes);
    held_start_ += bytes;
}

void StreamSplitter::scan_raw(std::vector<Action>& out)
{
    // No frames to find: a cut goes exactly where it was asked for.
    while (!cuts_.empty() && cuts_.front().position <= held_start_ + held_.size()) {
        const qsizetype before =
            static_cast<qsizetype>(std::max<std::int64_t>(0, cuts_.front().position - held_start_));
        out_.append(held_.constData(), before);
        held_.remove(0, before);
        held_start_ += before;
        std::optional<QString> title;
        take_cuts_due(held_start_, title);
        emit_cut(out, title);
    }
    out_.append(held_);
    held_start_ += held_.size();
    held_.clear();
}

void StreamSplitter::scan(std::vector<Action>& out)
{
    using frame_scanner::read_header;
    if (format_ == frame_scanner::Format::raw) {
        scan_raw(out);
        return;
    }
    const std::size_t need = frame_scanner::max_header_bytes(format_);
    for (;;) {
        if (!synced_) {
            // A frame start counts once the frame after it is there too.
            qsizetype found = -1;
            qsizetype at = 0;
            bool more = false;
            for (; at < held_.size(); ++at) {
                const std::size_t left = static_cast<std::size_t>(held_.size() - at);
                const auto first = read_header(format_, bytes_of(held_, at), left);
                if (!first) {
                    if (left < need && static_cast<unsigned char>(held_.at(at)) == (format_ == frame_scanner::Format::ogg ? 'O' : 0xFF)) {
                        more = true;
                        break;
                    }
                    continue;
                }
                const qsizetype next = at + static_cast<qsizetype>(first->length);
                if (next + static_cast<qsizetype>(need) > held_.size()) {
                    if (first->length > static_cast<std::size_t>(k_max_unsynced))
                        continue;
                    more = true;
                    break;
                }
                const auto second = read_header(format_, bytes_of(held_, next),
                                                static_cast<std::size_t>(held_.size() - next));
                if (second && second->key == first->key) {
                    found = at;
                    break;
                }
            }
            if (found < 0) {
                // Keep what may still turn out to be a frame; the rest was no audio
                // we can cut on.
                const qsizetype keep = more ? held_.size() - at : 0;
                qsizetype drop = held_.size() - keep;
                if (held_.size() > k_max_unsynced && drop == 0)
                    drop = held_.size() - k_max_unsynced;
                if (drop > 0)
                    skip_unsynced(drop);
                return;
            }
            skip_unsynced(found);
            synced_ = true;
        }
        const auto header = read_header(format_, bytes_of(held_, 0), static_cast<std::size_t>(held_.size()));
        if (!header) {
            if (static_cast<std::size_t>(held_.size()) < need)
                return; // the next header is not all here yet
            // The chain of frames broke (a tag, a glitch): find it again, keeping
            // the bytes in between.
            synced_ = false;
            keep_unsynced_ = true;
            continue;
        }
        if (static_cast<std::size_t>(held_.size()) < header->length)
            return;
        if (format_ == frame_scanner::Format::ogg) {
            if (!take_ogg_page(*header, out))
                return;
        } else {
            if (std::optional<QString> title; take_cuts_due(held_start_, title))
                emit_cut(out, title);
            out_.append(held_.constData(), static_cast<qsizetype>(header->length));
        }
        held_.remove(0, static_cast<qsizetype>(header->length));
        held_start_ += static_cast<qsizetype>(header->length);
        keep_unsynced_ = true;
    }
}

// One whole Ogg page at the front of held_. A page that begins a new logical stream
// after audio starts a new file, named once the stream's comment header is in.
bool StreamSplitter::take_ogg_page(const frame_scanner::FrameHeader& header, std::vector<Action>& out)
{
    const QByteArray page = held_.first(static_cast<qsizetype>(header.length));
    if (header.begins_stream && ogg_file_has_audio_ && !ogg_reconnected_ && !ogg_holding_) {
        ogg_holding_ = true;
        ogg_held_.clear();
        ogg_packet_.clear();
        ogg_pages_held_ = 0;
    }
    if (!header.begins_stream) {
        ogg_file_has_audio_ = true;
        ogg_reconnected_ = false;
    }
    if (!ogg_holding_) {
        out_.append(page);
        return true;
    }
    ogg_held_.append(page);
    ++ogg_pages_held_;
    std::optional<QString> title;
    bool named = false;
    if (!header.begins_stream) {
        // The comment header is the stream's second packet: it starts on the page
        // after the first and ends at the first segment shorter than 255 bytes.
        const auto* p = bytes_of(page, 0);
        const std::size_t segments = p[26];
        std::size_t at = 27 + segments;
        for (std::size_t i = 0; i < segments && !named; ++i) {
            const std::size_t length = p[27 + i];
            ogg_packet_.append(page.constData() + at, static_cast<qsizetype>(length));
            at += length;
            if (length < 255) {
                title = frame_scanner::ogg_comment_title(ogg_packet_);
                named = true;
            }
        }
    }
    if (named || ogg_held_.size() > k_max_ogg_held || ogg_pages_held_ >= k_max_ogg_pages_held) {
        ogg_holding_ = false;
        if (title)
            title_ = title;
        emit_cut(out, title);
        out_.append(ogg_held_);
        ogg_held_.clear();
        ogg_packet_.clear();
    }
    return true;
}
