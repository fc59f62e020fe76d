#include "recording/stream_splitter.h"

#include "platform/codepage.h"
#include "playback/stream_title.h"
#include "recording/stream_join.h"

#include <algorithm>
#include <iterator>

namespace {

// A stream gives up its frames after this much audio without one: the bytes go
// out as they are, so nothing received is lost.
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

void StreamSplitter::begin_connection(std::int64_t metaint, Resume resume)
{
    // The last connection's end was not told: its actions go out with the next ones.
    settle(settled_);
    metaint_ = metaint;
    icy_ = IcyParser(metaint);
    first_block_ = true;
    // What the last connection left of a frame is dropped with it: the new one
    // repeats it, or it is lost in the gap.
    held_.clear();
    held_start_ = 0;
    fed_ = 0;
    synced_ = false;
    keep_unsynced_ = false;
    sync_from_ = 0;
    for (Cut& cut : cuts_)
        cut.position = 0;
    titles_.clear();
    joining_ = resume == Resume::may_repeat && !tail_.isEmpty();
}

void StreamSplitter::end_connection(std::vector<Action>& out)
{
    settle(out);
}

// A connection that ended while its audio was still being matched against what
// was written brought all it will: it joins now, or its audio would be dropped
// with the next connection's start.
void StreamSplitter::settle(std::vector<Action>& out)
{
    if (!joining_)
        return;
    join(true, out);
    take_titles(out);
    scan(out);
    emit_append(out);
}

void StreamSplitter::feed(const char* data, std::size_t size, std::vector<Action>& out)
{
    hand_settled(out);
    icy_.feed(data, size, *this);
    if (joining_ && !join(false, out))
        return;
    take_titles(out);
    scan(out);
    emit_append(out);
}

void StreamSplitter::audio(const char* data, std::size_t size)
{
    held_.append(data, static_cast<qsizetype>(size));
    fed_ += static_cast<std::int64_t>(size);
}

void StreamSplitter::feed_titled(QByteArrayView audio, const std::vector<TitleAt>& titles, std::vector<Action>& out)
{
    hand_settled(out);
    qsizetype at = 0;
    for (const TitleAt& t : titles) {
        const qsizetype to = std::clamp<qsizetype>(t.offset, at, audio.size());
        this->audio(audio.data() + at, static_cast<std::size_t>(to - at));
        at = to;
        timed_titles_ = true;
        if (const std::optional<QString> parsed = title_from_tag(t.text))
            titles_.push_back({fed_, flatten_title(*parsed)});
    }
    this->audio(audio.data() + at, static_cast<std::size_t>(audio.size() - at));
    if (joining_ && !join(false, out))
        return;
    take_titles(out);
    scan(out);
    emit_append(out);
}

// Called by the ICY parser between pieces of audio: the position is where the
// audio fed so far ends.
void StreamSplitter::meta(const QByteArray& text, std::int64_t)
{
    if (const std::optional<QString> parsed = title_from_meta(decode_title_bytes(text)))
        titles_.push_back({fed_, flatten_title(*parsed)});
}

void StreamSplitter::take_titles(std::vector<Action>& out)
{
    for (const Title& title : titles_)
        on_title(title.text, title.position, out);
    titles_.clear();
}

void StreamSplitter::on_title(const QString& title, std::int64_t position, std::vector<Action>& out)
{
    // A new listener's first blocks say only what plays now, over audio the server
    // held back (and Icecast starts with an empty one).
    if (first_block_) {
        if (title.isEmpty())
            return;
        first_block_ = false;
        if (!stream_named_) {
            stream_named_ = true;
            // The first file was named before the stream said what it holds: what
            // the stream says is taken as it stands, and the file takes its name.
            if (!cut_made_) {
                if (title_ != title) {
                    title_ = title;
                    emit_append(out);
                    out.push_back({Action::Kind::rename_first, {}, title});
                }
                return;
            }
        }
    }
    if (title_ && *title_ == title)
        return;
    title_ = title;
    cuts_.push_back({position, title.isEmpty() ? std::nullopt : std::optional<QString>(title)});
}

// A new connection's audio so far against the tail of what was written: false
// while it cannot tell yet. Once it can, the repeat is dropped with its titles,
// and a gap is told.
bool StreamSplitter::join(bool all_here, std::vector<Action>& out)
{
    const std::size_t window = all_here ? static_cast<std::size_t>(held_.size()) : std::size_t{k_join_window};
    const stream_join::Join found = stream_join::find(format_, tail_, held_, window);
    if (found.kind == stream_join::Join::Kind::need_more && !all_here)
        return false;
    joining_ = false;
    if (found.kind == stream_join::Join::Kind::need_more) {
        // The connection ended inside its repeat: it brought nothing new.
        held_start_ += held_.size();
        held_.clear();
        titles_.clear();
        return true;
    }
    const std::int64_t resume = static_cast<std::int64_t>(found.resume_at);
    std::vector<Title> later;
    std::optional<Title> now;
    for (Title& title : titles_) {
        if (title.position > resume)
            later.push_back(std::move(title));
        else if (!title.text.isEmpty())
            now = std::move(title);
    }
    const bool gap = found.kind == stream_join::Join::Kind::gap;
    if (gap) {
        emit_append(out);
        out.push_back({Action::Kind::gap, {}, std::nullopt});
        // Nothing named the new audio before it: the station's first title does.
        if (!now) {
            const auto first = std::find_if(later.begin(), later.end(), [](const Title& t) { return !t.text.isEmpty(); });
            if (first != later.end()) {
                now = std::move(*first);
                later.erase(first);
            }
        }
    }
    // What the station named over the place where writing goes on tells which
    // track plays there: after a gap, or when it had named none yet. Over a repeat
    // of a named stream it says nothing new.
    if (now && (gap || !stream_named_)) {
        now->position = resume;
        later.insert(later.begin(), std::move(*now));
    }
    titles_ = std::move(later);
    held_.remove(0, static_cast<qsizetype>(resume));
    held_start_ = resume;
    // The tail ends on a whole frame, and the new audio is taken from a frame on.
    synced_ = format_ != frame_scanner::Format::raw;
    keep_unsynced_ = true;
    return true;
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

void StreamSplitter::hand_settled(std::vector<Action>& out)
{
    if (settled_.empty())
        return;
    out.insert(out.end(), std::make_move_iterator(settled_.begin()), std::make_move_iterator(settled_.end()));
    settled_.clear();
}

void StreamSplitter::finish(std::vector<Action>& out)
{
    hand_settled(out);
    if (joining_)
        join(true, out);
    take_titles(out);
    scan(out);
    if (ogg_holding_) {
        ogg_holding_ = false;
        emit_cut(out, std::nullopt);
        out_.append(ogg_held_);
        ogg_held_.clear();
    }
    // What is left is part of a frame: a file ends on a whole one. A stream that
    // never showed a frame is no stream of frames to us, and goes out as it came.
    if (!ever_synced_)
        keep(out_, held_.constData(), held_.size());
    held_start_ += held_.size();
    held_.clear();
    emit_append(out);
}

void StreamSplitter::keep(QByteArray& into, const char* data, qsizetype size)
{
    into.append(data, size);
    tail_.append(data, size);
    if (tail_.size() > 2 * k_tail_bytes)
        tail_.remove(0, tail_.size() - k_tail_bytes);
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
    cut_made_ = true;
}

void StreamSplitter::skip_unsynced(qsizetype bytes)
{
    // Bytes kept while the pages of a new Ogg stream wait for its name follow those
    // pages, or the files would not hold the stream in its order.
    if (keep_unsynced_)
        keep(ogg_holding_ ? ogg_held_ : out_, held_.constData(), bytes);
    held_.remove(0, bytes);
    held_start_ += bytes;
    sync_from_ = std::max<qsizetype>(0, sync_from_ - bytes);
}

void StreamSplitter::scan_raw(std::vector<Action>& out)
{
    // No frames to find: a cut goes exactly where it was asked for.
    while (!cuts_.empty() && cuts_.front().position <= held_start_ + held_.size()) {
        const qsizetype before =
            static_cast<qsizetype>(std::max<std::int64_t>(0, cuts_.front().position - held_start_));
        keep(out_, held_.constData(), before);
        held_.remove(0, before);
        held_start_ += before;
        std::optional<QString> title;
        take_cuts_due(held_start_, title);
        emit_cut(out, title);
    }
    keep(out_, held_.constData(), held_.size());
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
    const unsigned char lead = format_ == frame_scanner::Format::ogg ? 'O' : 0xFF;
    for (;;) {
        if (!synced_) {
            // A frame start counts once the frame after it is there too.
            qsizetype found = -1;
            qsizetype at = sync_from_;
            bool more = false;
            for (; at < held_.size(); ++at) {
                const std::size_t left = static_cast<std::size_t>(held_.size() - at);
                const auto first = read_header(format_, bytes_of(held_, at), left);
                if (!first) {
                    if (left < need && static_cast<unsigned char>(held_.at(at)) == lead) {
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
                // The bytes before `at` hold no frame start; from `at` on, one may
                // still turn up.
                sync_from_ = more ? at : held_.size();
                if (!keep_unsynced_) {
                    // A connection's first bytes wait for its first frame; when none
                    // comes for long, the stream goes out as it comes.
                    if (held_.size() <= k_max_unsynced)
                        return;
                    keep_unsynced_ = true;
                }
                qsizetype drop = sync_from_;
                if (held_.size() > k_max_unsynced && drop == 0)
                    drop = held_.size() - k_max_unsynced;
                if (drop > 0)
                    skip_unsynced(drop);
                return;
            }
            skip_unsynced(found);
            synced_ = true;
            ever_synced_ = true;
        }
        const auto header = read_header(format_, bytes_of(held_, 0), static_cast<std::size_t>(held_.size()));
        if (!header) {
            if (static_cast<std::size_t>(held_.size()) < need)
                return; // the next header is not all here yet
            // The chain of frames broke (a tag, a glitch): find it again, keeping
            // the bytes in between.
            synced_ = false;
            keep_unsynced_ = true;
            sync_from_ = 0;
            continue;
        }
        if (static_cast<std::size_t>(held_.size()) < header->length)
            return;
        if (format_ == frame_scanner::Format::ogg) {
            take_ogg_page(*header, out);
        } else {
            if (std::optional<QString> title; take_cuts_due(held_start_, title))
                emit_cut(out, title);
            keep(out_, held_.constData(), static_cast<qsizetype>(header->length));
        }
        held_.remove(0, static_cast<qsizetype>(header->length));
        held_start_ += static_cast<qsizetype>(header->length);
        keep_unsynced_ = true;
    }
}

// One whole Ogg page at the front of held_. A page that begins a new logical stream
// after audio starts a new file, named once the stream's comment header is in; the
// first stream's comment header names the audio of the first file.
void StreamSplitter::take_ogg_page(const frame_scanner::FrameHeader& header, std::vector<Action>& out)
{
    if (header.begins_stream) {
        ogg_packet_.clear();
        ogg_comments_due_ = true;
        if (ogg_file_has_audio_ && !ogg_holding_) {
            ogg_holding_ = true;
            ogg_held_.clear();
            ogg_pages_held_ = 0;
        }
    } else {
        ogg_file_has_audio_ = true;
    }
    // The comment header is the stream's second packet: it starts on the page
    // after the first and ends at the first segment shorter than 255 bytes.
    std::optional<std::optional<QString>> named;
    if (!header.begins_stream && ogg_comments_due_) {
        const auto* p = bytes_of(held_, 0);
        const std::size_t segments = p[26];
        std::size_t at = 27 + segments;
        for (std::size_t i = 0; i < segments && !named; ++i) {
            const std::size_t size = p[27 + i];
            ogg_packet_.append(held_.constData() + at, static_cast<qsizetype>(size));
            at += size;
            if (size < 255) {
                named = frame_scanner::ogg_comment_title(ogg_packet_);
                ogg_comments_due_ = false;
                ogg_packet_.clear();
            }
        }
    }
    const auto length = static_cast<qsizetype>(header.length);
    if (!ogg_holding_) {
        keep(out_, held_.constData(), length);
        if (named && !stream_named_ && !cut_made_) {
            stream_named_ = true;
            if (*named != title_) {
                title_ = *named;
                emit_append(out);
                out.push_back({Action::Kind::rename_first, {}, *named});
            }
        }
        return;
    }
    keep(ogg_held_, held_.constData(), length);
    ++ogg_pages_held_;
    if (named || ogg_held_.size() > k_max_ogg_held || ogg_pages_held_ >= k_max_ogg_pages_held) {
        ogg_holding_ = false;
        ogg_comments_due_ = false;
        const std::optional<QString> title = named ? *named : std::nullopt;
        if (title)
            title_ = title;
        emit_cut(out, title);
        out_.append(ogg_held_);
        ogg_held_.clear();
        ogg_packet_.clear();
    }
}
