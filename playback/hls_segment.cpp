/*
 * Turns the bytes of one HLS segment into raw audio frames and titles, each title tied to a byte
 * offset in that audio. The first bytes decide which of three readers runs: packed audio, MPEG
 * transport stream or fragmented MP4. The last two also list units, pairs of audio offset and
 * start time in seconds. Titles found on the way are queued, then matched to the units at the end;
 * those whose time has not come stay queued for a later segment. Stream layout, track and clocks
 * are kept between calls, so segments must come in playing order, with the init section given
 * before fragments that rely on it.
 */
#include "playback/hls_segment.h"

#include "playback/id3_tag.h"

#include <algorithm>
#include <array>
#include <map>

namespace hls {

// The result is an empty string for an unknown codec, never null, so callers can test it by its
// first character.
const char* demuxer_name(Codec codec)
{
    switch (codec) {
    case Codec::aac: return "aac";
    case Codec::mp3: return "mp3";
    case Codec::ac3: return "ac3";
    case Codec::eac3: return "eac3";
    case Codec::unknown: break;
    }
    return "";
}

const char* file_extension(Codec codec)
{
    // The raw streams' files are named as their demuxers are.
    return demuxer_name(codec);
}

namespace {

constexpr qsizetype k_ts_packet = 188;
// Transport stream time stamps are 33 bits wide and count at 90 kHz, so they start again from zero
// after 8589934592 ticks, about 26.5 hours.
constexpr std::int64_t k_pts_wrap = std::int64_t{1} << 33;
// How far before a unit's start a title may fall and still belong to it: the
// station's clocks for audio and metadata are not always the same to the tick.
constexpr double k_title_slack_s = 0.005;
// The samples one fragment may list before the rest is not read.
constexpr std::uint32_t k_max_samples = 1 << 16;

// The cast matters because char may be signed: a raw 0xFF would otherwise turn into -1 and spoil
// the shifts and comparisons. The caller must have checked that `at` lies within `b`.
std::uint8_t u8(QByteArrayView b, qsizetype at)
{
    return static_cast<std::uint8_t>(b[at]);
}

// Reads a big-endian number of at most 4 bytes: 0x01 0x02 with a count of 2 gives 258. With more
// bytes the first ones would be shifted out. The range is the caller's to check.
std::uint32_t be(QByteArrayView b, qsizetype at, int count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | u8(b, at + i);
    return v;
}

std::uint64_t be64(QByteArrayView b, qsizetype at)
{
    return (std::uint64_t{be(b, at, 4)} << 32) | be(b, at + 4, 4);
}

// ---- packed audio ----

bool looks_like_ts(QByteArrayView d)
{
    // A packet starts with 0x47. One such byte is weak evidence, so the start of the second packet
    // is checked too whenever the data reaches that far.
    if (d.size() < k_ts_packet || u8(d, 0) != 0x47)
        return false;
    return d.size() < 2 * k_ts_packet || u8(d, k_ts_packet) == 0x47;
}

bool looks_like_mp4(QByteArrayView d)
{
    if (d.size() < 8)
        return false;
    // A box starts with a 4-byte size, so its type is in bytes 4 to 7.
    const QByteArrayView type = d.sliced(4, 4);
    static const char* const types[] = {"ftyp", "styp", "moof", "moov", "emsg", "sidx", "prft", "mdat", "free"};
    return std::any_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; });
}

// Tells the codec from the sync pattern at the very start of `d`. AAC must be tested before MP3,
// since both begin with 0xFF and differ in the layer bits: 0xF1 & 0xF6 is 0xF0, so AAC, while 0xFB
// & 0xF6 is 0xF2, which falls through to MP3 with non-zero layer bits.
Codec codec_of_frames(QByteArrayView d)
{
    if (d.size() < 2)
        return Codec::unknown;
    const std::uint8_t a = u8(d, 0), b = u8(d, 1);
    // The bitstream id is the top five bits of byte 5: 0x40 >> 3 is 8, so AC-3, and 0x80 >> 3 is
    // 16, so E-AC-3. With fewer than six bytes the answer is AC-3.
    if (a == 0x0B && b == 0x77) {
        // E-AC-3 carries a bitstream id above 10.
        if (d.size() >= 6 && (u8(d, 5) >> 3) > 10)
            return Codec::eac3;
        return Codec::ac3;
    }
    if (a == 0xFF && (b & 0xF6) == 0xF0)
        return Codec::aac;
    if (a == 0xFF && (b & 0xE0) == 0xE0 && (b & 0x06) != 0)
        return Codec::mp3;
    return Codec::unknown;
}

// ---- boxes ----

struct Box {
    // A view into the buffer, not a copy: the buffer must outlive the box.
    QByteArrayView type;
    // This and the two positions below count from the start of the buffer given to box_at, not
    // from the parent box, so a child found in a buffer is read through that same buffer.
    qsizetype start = 0;
    qsizetype body = 0; // where its content begins
    // One past the last byte, which is where the next sibling starts.
    qsizetype end = 0;
};

// The box at `at` within `d`, or nullopt when its header is broken or its size runs
// past `d` (an mdat of size 0 runs to the end, as allowed).
std::optional<Box> box_at(QByteArrayView d, qsizetype at)
{
    if (at + 8 > d.size())
        return std::nullopt;
    Box box;
    box.start = at;
    box.type = d.sliced(at + 4, 4);
    const std::uint32_t size = be(d, at, 4);
    std::uint64_t length = size;
    box.body = at + 8;
    // A size of 1 means that the real size is a 64-bit number after the type, which makes the
    // header 16 bytes long.
    if (size == 1) {
        if (at + 16 > d.size())
            return std::nullopt;
        length = be64(d, at + 8);
        box.body = at + 16;
    } else if (size == 0) {
        if (box.type != "mdat")
            return std::nullopt;
        length = static_cast<std::uint64_t>(d.size() - at);
    }
    // The comparison is made unsigned, before the cast, so a huge 64-bit size cannot turn
    // negative. Demanding at least the header's own length also means that `end` lies past `at`,
    // and the loops that walk from box to box rely on this to finish: a size of 4, for example, is
    // refused.
    if (length < static_cast<std::uint64_t>(box.body - at) || length > static_cast<std::uint64_t>(d.size() - at))
        return std::nullopt;
    box.end = at + static_cast<qsizetype>(length);
    return box;
}

// After a broken box: the next place where a box we know begins with a size that fits.
qsizetype resync_box(QByteArrayView d, qsizetype from)
{
    static const char* const types[] = {"moof", "mdat", "emsg", "styp", "sidx", "prft", "moov"};
    // Goes byte by byte, as nothing after a broken box can be taken as aligned. When nothing is
    // found the result is the size of `d`, which ends the caller's loop.
    for (qsizetype at = from; at + 8 <= d.size(); ++at) {
        const QByteArrayView type = d.sliced(at + 4, 4);
        if (std::none_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; }))
            continue;
        // The four letters may turn up by chance within audio bytes, so the size before them must
        // make sense as well.
        if (box_at(d, at))
            return at;
    }
    return d.size();
}

// Calls `each` with every child box of [from, to); stops at the first broken one.
template <typename Each>
void for_children(QByteArrayView d, qsizetype from, qsizetype to, Each each)
{
    // The view is cut at the end only. A child that claims to run past its parent is thus seen as
    // broken, while positions still count from the start of `d`.
    const QByteArrayView scope = d.first(to);
    qsizetype at = from;
    while (const std::optional<Box> b = box_at(scope, at)) {
        each(*b);
        at = b->end;
    }
}

// Finds direct children only, not deeper ones; of several with the same type the first is taken.
// `skip` passes over fields that stand between the parent's header and its children.
std::optional<Box> child(QByteArrayView d, const Box& parent, const char* type, qsizetype skip = 0)
{
    std::optional<Box> found;
    for_children(d, parent.body + skip, parent.end, [&](const Box& b) {
        if (!found && b.type == type)
            found = b;
    });
    return found;
}

// An MPEG-4 descriptor's length (1 to 4 bytes of 7 bits).
std::optional<std::uint32_t> descriptor_length(QByteArrayView d, qsizetype& at, qsizetype end)
{
    // The top bit of a byte says that another follows. 0x81 0x00 gives (1 << 7) | 0 = 128, and the
    // padded form 0x80 0x80 0x80 0x22 gives 34. `at` is left after the last byte read.
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return std::nullopt;
        const std::uint8_t c = u8(d, at++);
        length = (length << 7) | (c & 0x7F);
        if (!(c & 0x80))
            return length;
    }
    return length;
}

// The position in this table is the rate index that AudioSpecificConfig and ADTS both use, 44100
// being index 4, so the order must not change.
constexpr std::array<int, 13> k_aac_rates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000, 7350};

// The ADTS header fields for an AudioSpecificConfig; false when ADTS cannot carry it.
bool adts_from_config(QByteArrayView asc, std::uint8_t adts[2], int& channels)
{
    if (asc.size() < 2)
        return false;
    // The leading bytes are packed against the top of a 64-bit word so that `take` can cut fields
    // off the left. For 0x12 0x10 the fields are 00010, 0100 and 0010: object type 2, rate index
    // 4, 2 channels, which gives adts = {1, 4}.
    std::uint64_t bits = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(asc.size(), 8); ++i)
        bits |= std::uint64_t{u8(asc, i)} << (56 - 8 * i);
    int used = 0;
    auto take = [&](int n) {
        const auto v = static_cast<int>((bits << used) >> (64 - n));
        used += n;
        return v;
    };
    auto object_type = [&] {
        // The value 31 is an escape: the real type is 32 plus the next six bits.
        const int t = take(5);
        return t == 31 ? 32 + take(6) : t;
    };
    auto rate_index = [&] {
        int index = take(4);
        // Index 15 means that the rate is written out in 24 bits. ADTS has room for an index only,
        // so the rate must be in the table: 44100 becomes 4, while 44000 becomes -1 and is refused
        // below.
        if (index == 15) {
            const int rate = take(24);
            const auto it = std::find(k_aac_rates.begin(), k_aac_rates.end(), rate);
            index = it == k_aac_rates.end() ? -1 : static_cast<int>(it - k_aac_rates.begin());
        }
        return index;
    };
    int type = object_type();
    const int index = rate_index();
    channels = take(4);
    // HE-AAC written explicitly: ADTS names the core, the decoder finds the rest.
    if (type == 5 || type == 29) {
        // The extension's rate is read just to step past it. The object type after it is the
        // core's and replaces the 5 or 29.
        rate_index();
        type = object_type();
    }
    // ADTS stores the object type less one in two bits, hence 1 to 4. Its channel field has three
    // bits, and a zero there would give no channel count, so 0 is refused too.
    if (type < 1 || type > 4 || index < 0 || channels < 1 || channels > 7)
        return false;
    adts[0] = static_cast<std::uint8_t>(type - 1);
    adts[1] = static_cast<std::uint8_t>(index);
    return true;
}

// Puts a 7-byte ADTS header before one bare AAC frame, so that the output can be read as a plain
// AAC stream. The caller must keep the frame plus header within 8191 bytes, the most that the
// 13-bit length field holds.
void append_adts(QByteArray& out, const std::uint8_t adts[2], int channels, QByteArrayView frame)
{
    // The length counts the header too and is spread over three bytes. For a stereo frame of 371
    // bytes with adts = {1, 4} it is 378, and the header becomes FF F1 50 80 2F 5F FC.
    const std::size_t length = 7 + static_cast<std::size_t>(frame.size());
    const char header[7] = {
        static_cast<char>(0xFF),
        static_cast<char>(0xF1), // MPEG-4, no CRC
        static_cast<char>((adts[0] << 6) | (adts[1] << 2) | ((channels >> 2) & 1)),
        static_cast<char>(((channels & 3) << 6) | ((length >> 11) & 3)),
        static_cast<char>((length >> 3) & 0xFF),
        static_cast<char>(((length & 7) << 5) | 0x1F),
        static_cast<char>(0xFC),
    };
    out.append(header, 7);
    out.append(frame.data(), frame.size());
}

// Event messages carry many kinds of data; those with one of these schemes hold an ID3 tag, and
// unpack_fmp4 passes over the rest.
const char* const k_id3_schemes[] = {"https://aomedia.org/emsg/ID3", "https://developer.apple.com/streaming/emsg-id3"};

} // namespace

// To be called before the first segment of the new timeline is unpacked. Old times cannot be
// compared with new ones, so waiting titles lose theirs and place_titles puts them at the first
// byte of the next audio. The stream layout and the MP4 track are kept.
void SegmentUnpacker::discontinuity()
{
    pts_reference_.reset();
    last_seconds_.reset();
    next_decode_time_.reset();
    for (Pending& p : pending_)
        p.seconds.reset();
}

// A title without a time is placed at the start of the next audio. Bytes that do not parse as a
// tag, and tags that give no text, are dropped without a sign to the caller.
void SegmentUnpacker::add_title(const QByteArray& tag_bytes, std::optional<double> seconds)
{
    const std::optional<id3::Tag> tag = id3::parse(tag_bytes);
    if (!tag)
        return;
    const QByteArray meta = id3::meta_text(*tag);
    if (meta.isEmpty())
        return;
    pending_.push_back({seconds, meta});
}

// Extends a 33-bit time stamp into a count that does not wrap, by taking the shorter way round
// from the last one. With a reference of 2^33 - 100, a stamp of 50 is 150 ticks ahead and gives
// 2^33 + 50. Audio and ID3 streams share the reference, so their times stay comparable.
std::int64_t SegmentUnpacker::unwrap_pts(std::int64_t pts)
{
    pts &= k_pts_wrap - 1;
    if (!pts_reference_) {
        pts_reference_ = pts;
        return pts;
    }
    std::int64_t delta = (pts - (*pts_reference_ & (k_pts_wrap - 1))) & (k_pts_wrap - 1);
    // A distance of half the range or more is a small step back: after 1000, a stamp of 900 gives
    // 2^33 - 100, which becomes -100.
    if (delta >= k_pts_wrap / 2)
        delta -= k_pts_wrap;
    pts_reference_ = *pts_reference_ + delta;
    return *pts_reference_;
}

Unpacked SegmentUnpacker::unpack(QByteArrayView segment)
{
    Unpacked out;
    std::vector<Unit> units;
    // A segment over the limit is cut, not refused: what fits is still played.
    if (static_cast<std::size_t>(segment.size()) > k_max_segment_bytes)
        segment = segment.first(static_cast<qsizetype>(k_max_segment_bytes));
    // The tag is tested first because packed audio starts with one. Once a track is known, a
    // segment that starts with an unfamiliar box still goes to the MP4 reader, which can find its
    // way to the next box it knows.
    if (segment.startsWith("ID3")) {
        unpack_packed(segment, out);
    } else if (looks_like_ts(segment)) {
        unpack_ts(segment, out, units);
    } else if (looks_like_mp4(segment) || have_track_) {
        unpack_fmp4(segment, out, units);
    } else {
        unpack_packed(segment, out);
    }
    // Must run after the reader, because it needs the full list of units and the final audio.
    place_titles(units, out);
    return out;
}

// Titles go at the first unit that starts at or after their time; those whose time
// is not in this segment's audio yet wait for the next one.
void SegmentUnpacker::place_titles(const std::vector<Unit>& units, Unpacked& out)
{
    // A segment without audio has no byte to put a title on: they wait.
    if (out.audio.isEmpty())
        return;
    // Kept for a later segment whose audio has no time stamp of its own.
    if (!units.empty())
        last_seconds_ = units.back().seconds;
    std::int64_t previous = 0;
    while (!pending_.empty()) {
        const Pending& p = pending_.front();
        std::optional<std::int64_t> offset;
        // Three cases go to the first byte at once: no time, no units to compare with, or a time
        // so far past this audio that waiting for it makes no sense, as when the two clocks do not
        // belong together.
        if (!p.seconds || units.empty() || *p.seconds - units.back().seconds > k_max_title_lead_s) {
            offset = 0;
        } else {
            for (const Unit& u : units) {
                // With units at 10.000, 10.021 and 10.043, a title at 10.024 is compared as 10.019
                // and so lands on the unit at 10.021. A title older than the first unit lands on
                // the first.
                if (u.seconds >= *p.seconds - k_title_slack_s) {
                    offset = u.offset;
                    break;
                }
            }
        }
        // The title at the head is still ahead of the audio, so it waits, and those behind it wait
        // as well; letting them pass would change the order.
        if (!offset)
            break;
        // Titles keep the order they came in.
        previous = std::max(previous, *offset);
        // If one title is given offset 800 and the next would get 400, the second also goes out at
        // 800.
        out.titles.push_back({previous, p.meta});
        pending_.pop_front();
    }
}

void SegmentUnpacker::unpack_packed(QByteArrayView data, Unpacked& out)
{
    qsizetype at = 0;
    // Several tags may follow one another (one per kind of frame, as some encoders do).
    while (at + static_cast<qsizetype>(id3::k_header_bytes) <= data.size()) {
        const std::optional<std::int64_t> length = id3::tag_length(data.sliced(at));
        if (!length)
            break;
        // A tag that claims more than the segment holds is cut to what is there, so its whole
        // frames may still give a title.
        const QByteArrayView tag = data.sliced(at, std::min<qsizetype>(*length, data.size() - at));
        const std::optional<id3::Tag> parsed = id3::parse(tag);
        // The time in the tag is that of the segment's first sample: the title goes
        // with this segment's first byte.
        if (parsed) {
            const QByteArray meta = id3::meta_text(*parsed);
            if (!meta.isEmpty())
                pending_.push_back({std::nullopt, meta});
        }
        if (*length > data.size() - at) {
            // A size that runs past the segment: the audio is after the frames that
            // were there, past any padding.
            qsizetype end = at + static_cast<qsizetype>(id3::k_header_bytes);
            // A frame has a 10-byte header: a 4-character id, a 4-byte size and 2 more bytes.
            // Walking on while the id looks like one finds the end of the frames without the tag's
            // own size; a frame of 20 bytes moves `end` by 30.
            while (end + 10 <= data.size() && std::all_of(data.begin() + end, data.begin() + end + 4, [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                   })) {
                const std::uint32_t size = be(data, end + 4, 4);
                if (size > static_cast<std::uint32_t>(data.size() - end - 10))
                    break;
                end += 10 + static_cast<qsizetype>(size);
            }
            while (end < data.size() && data[end] == '\0')
                ++end;
            at = end;
            break;
        }
        at += static_cast<qsizetype>(*length);
    }
    // Neither way out of the loop leaves `at` past the end of the data, so this slice is valid,
    // though it may be empty.
    const QByteArrayView audio = data.sliced(at);
    out.codec = codec_of_frames(audio);
    if (out.codec == Codec::unknown) {
        // Not at a frame: the first frame start within the first bytes decides.
        for (qsizetype i = 0; i + 1 < std::min<qsizetype>(audio.size(), 4096); ++i) {
            if ((out.codec = codec_of_frames(audio.sliced(i))) != Codec::unknown)
                break;
        }
    }
    // The audio is kept from its first byte, even if the first frame starts later. No units are
    // made here, so place_titles puts all waiting titles at offset 0, provided there is audio.
    out.audio = audio.toByteArray();
}

void SegmentUnpacker::unpack_ts(QByteArrayView data, Unpacked& out, std::vector<Unit>& units)
{
    // The PES packet being gathered per stream; the ID3 one is parsed once whole.
    QByteArray id3_pes;
    bool id3_open = false;
    bool audio_in_pes = false; // the current audio PES's header was read
    // The start of the next ID3 packet, or the end of the segment, is what shows that the gathered
    // one is whole, so this runs at both places. Closing it first makes a second call harmless.
    auto finish_id3 = [&] {
        if (!id3_open)
            return;
        id3_open = false;
        if (id3_pes.size() < 9 || !id3_pes.startsWith(QByteArrayView("\0\0\1", 3)))
            return;
        // Byte 8 counts the optional header bytes after the nine fixed ones: with a time stamp
        // alone it is 5, and the payload starts at 14.
        const int header = 9 + u8(id3_pes, 8);
        std::optional<double> seconds;
        if ((u8(id3_pes, 7) & 0x80) && id3_pes.size() >= 14) {
            // The 33 bits are stored as 3, 15 and 15 with a marker bit after each group, which the
            // masks and shifts remove. The bytes 21 00 05 BF 21 give 0 + (2 << 15) + 24464 =
            // 90000, which is one second.
            const std::int64_t pts = (std::int64_t{u8(id3_pes, 9) & 0x0E} << 29) | (be(id3_pes, 10, 2) >> 1 << 15)
                                     | (be(id3_pes, 12, 2) >> 1);
            seconds = static_cast<double>(unwrap_pts(pts)) / 90000.0;
        }
        if (header > id3_pes.size())
            return;
        QByteArrayView payload = QByteArrayView(id3_pes).sliced(header);
        // A length that is there limits the payload; one that claims more is ignored.
        const std::uint32_t pes_length = be(id3_pes, 4, 2);
        // The packet length counts from the seventh byte. With a length of 108 and a header of 14,
        // the payload is at most 108 + 6 - 14 = 100 bytes.
        if (pes_length > 0 && pes_length + 6 >= static_cast<std::uint32_t>(header))
            payload = payload.first(std::min<qsizetype>(payload.size(), pes_length + 6 - header));
        add_title(payload.toByteArray(), seconds);
    };

    qsizetype at = 0;
    while (at + k_ts_packet <= data.size()) {
        if (u8(data, at) != 0x47) {
            // Lost sync: the next byte that starts two packets in a row.
            ++at;
            // Near the end, where no second packet follows, a single sync byte is enough.
            while (at + k_ts_packet <= data.size()
                   && !(u8(data, at) == 0x47 && (at + 2 * k_ts_packet > data.size() || u8(data, at + k_ts_packet) == 0x47)))
                ++at;
            continue;
        }
        const QByteArrayView p = data.sliced(at, k_ts_packet);
        at += k_ts_packet;
        // Set when a new PES packet or table begins in this packet.
        const bool start = u8(p, 1) & 0x40;
        const int pid = static_cast<int>(be(p, 1, 2) & 0x1FFF);
        const int control = (u8(p, 3) >> 4) & 3;
        qsizetype payload = 4;
        // Bit 1 of the control field means that an adaptation field comes first, and bit 0 that
        // there is a payload. The field's length byte does not count itself: a length of 7 puts
        // the payload at 4 + 1 + 7 = 12.
        if (control & 2)
            payload += 1 + u8(p, 4);
        if (!(control & 1) || payload >= k_ts_packet)
            continue;
        QByteArrayView body = p.sliced(payload);

        // Tables are read from the packet they start in, and a section length that goes beyond
        // that packet is cut to it. The program table's PID is a member, so a later segment can be
        // read by what an earlier one said.
        if (pid == 0 || pid == pmt_pid_) {
            if (!start || body.isEmpty())
                continue;
            // The first byte says how many bytes of an earlier section come before the new one.
            const qsizetype pointer = 1 + u8(body, 0);
            if (pointer + 3 > body.size())
                continue;
            const QByteArrayView section = body.sliced(pointer);
            const qsizetype length = std::min<qsizetype>(3 + (be(section, 1, 2) & 0x0FFF), section.size());
            const qsizetype end = length - 4; // the CRC
            if (pid == 0 && u8(section, 0) == 0x00) {
                // Entries of 4 bytes follow the 8-byte header: program number, then PID. Number 0
                // stands for network information, so the first other entry gives the program that
                // is played.
                for (qsizetype i = 8; i + 4 <= end; i += 4) {
                    if (be(section, i, 2) != 0) {
                        pmt_pid_ = static_cast<int>(be(section, i + 2, 2) & 0x1FFF);
                        break;
                    }
                }
            } else if (pid == pmt_pid_ && u8(section, 0) == 0x02 && end >= 12) {
                // The descriptors of the program as a whole, whose length is in the 12 bits at
                // byte 10, stand before the list of streams.
                qsizetype i = 12 + (be(section, 10, 2) & 0x0FFF);
                int audio = -1, id3 = -1;
                Codec codec = Codec::unknown;
                bool unsupported = false;
                while (i + 5 <= end) {
                    const int type = u8(section, i);
                    const int es_pid = static_cast<int>(be(section, i + 1, 2) & 0x1FFF);
                    const qsizetype info = be(section, i + 3, 2) & 0x0FFF;
                    const qsizetype info_end = std::min(end, i + 5 + info);
                    Codec c = Codec::unknown;
                    switch (type) {
                    case 0x0F: c = Codec::aac; break;
                    case 0x03: case 0x04: c = Codec::mp3; break;
                    case 0x81: c = Codec::ac3; break;
                    case 0x87: c = Codec::eac3; break;
                    case 0x06:
                        // Type 0x06 is private data, so the descriptors must tell what it is: tag
                        // 0x6A marks AC-3 and 0x7A E-AC-3. Each step is the 2-byte descriptor
                        // header plus its length.
                        for (qsizetype d = i + 5; d + 2 <= info_end; d += 2 + u8(section, d + 1)) {
                            if (u8(section, d) == 0x6A)
                                c = Codec::ac3;
                            else if (u8(section, d) == 0x7A)
                                c = Codec::eac3;
                        }
                        break;
                    case 0x11: case 0xCF: case 0xDB: case 0xC1: case 0xC2:
                        // LATM, and audio whose samples are encrypted.
                        if (audio < 0)
                            unsupported = true;
                        break;
                    case 0x15:
                        if (id3 < 0)
                            id3 = es_pid;
                        break;
                    default: break;
                    }
                    // The first stream with a readable codec wins, and it also cancels an
                    // unreadable one listed before it.
                    if (c != Codec::unknown && audio < 0) {
                        audio = es_pid;
                        codec = c;
                        unsupported = false;
                    }
                    i += 5 + info;
                }
                // The rest of a PES packet cannot come from another PID: after a change, bytes are
                // dropped until the new stream starts a packet.
                if (audio != audio_pid_ && audio_pid_ >= 0)
                    audio_in_pes = false;
                audio_pid_ = audio;
                id3_pid_ = id3;
                ts_codec_ = codec;
                ts_unsupported_ = audio < 0 && unsupported;
            }
            continue;
        }
        if (pid == audio_pid_) {
            if (start) {
                audio_in_pes = false;
                // With the flag already cleared, a start without a proper header also drops the
                // packets that continue it, up to the next start.
                if (body.size() < 9 || !body.startsWith(QByteArrayView("\0\0\1", 3)))
                    continue;
                const int header = 9 + u8(body, 8);
                if (header > body.size())
                    continue; // a header that does not fit: the PES is skipped
                if ((u8(body, 7) & 0x80) && header >= 14) {
                    const std::int64_t pts = (std::int64_t{u8(body, 9) & 0x0E} << 29) | (be(body, 10, 2) >> 1 << 15)
                                             | (be(body, 12, 2) >> 1);
                    // The offset is taken before the payload is appended, so it points at the
                    // first byte this packet adds. A packet without a time stamp makes no unit,
                    // and its bytes count towards the unit before.
                    units.push_back({out.audio.size(), static_cast<double>(unwrap_pts(pts)) / 90000.0});
                }
                audio_in_pes = true;
                body = body.sliced(header);
            }
            // The flag starts out false in each call, so the tail of a PES packet begun in the
            // previous segment is not added.
            if (audio_in_pes)
                out.audio.append(body.data(), body.size());
            continue;
        }
        if (pid == id3_pid_) {
            if (start) {
                // The former packet must be parsed before its buffer is cleared for the new one.
                finish_id3();
                id3_pes.clear();
                id3_open = true;
            }
            if (id3_open) {
                if (static_cast<std::size_t>(id3_pes.size() + body.size()) > k_max_id3_bytes)
                    id3_open = false; // too big to be a title: dropped
                else
                    id3_pes.append(body.data(), body.size());
            }
        }
    }
    finish_id3();
    // These come from the last program table read, which may have been in an earlier segment.
    out.codec = ts_codec_;
    out.unsupported = ts_unsupported_;
    // Audio before the first time stamp of the segment is timed by the one after it.
    if (!units.empty() && units.front().offset > 0)
        units.insert(units.begin(), {0, units.front().seconds});
    else if (units.empty() && !out.audio.isEmpty())
        units.push_back({0, last_seconds_.value_or(0)});
}

void SegmentUnpacker::set_init_section(QByteArrayView init)
{
    qsizetype at = 0;
    while (const std::optional<Box> b = box_at(init, at)) {
        // read_moov expects the box at position 0, hence the slice. Should several hold a sound
        // track, the last one read stays.
        if (b->type == "moov")
            read_moov(init.sliced(b->start, b->end - b->start));
        at = b->end;
    }
}

// Fills track_ from the first sound track it can follow down to a sample entry. The result is
// built aside, so a moov without such a track leaves the former one in use.
void SegmentUnpacker::read_moov(QByteArrayView d)
{
    const std::optional<Box> moov = box_at(d, 0);
    if (!moov)
        return;
    Track found;
    bool have = false;
    // Gathered for all tracks and looked up at the end, because mvex may stand before or after the
    // track it belongs to.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> trex; // track: duration, size
    for_children(d, moov->body, moov->end, [&](const Box& b) {
        if (b.type == "mvex") {
            for_children(d, b.body, b.end, [&](const Box& t) {
                if (t.type == "trex" && t.end - t.body >= 24)
                    trex[be(d, t.body + 4, 4)] = {be(d, t.body + 12, 4), be(d, t.body + 16, 4)};
            });
            return;
        }
        if (b.type != "trak" || have)
            return;
        Track track;
        const std::optional<Box> tkhd = child(d, b, "tkhd");
        const std::optional<Box> mdia = child(d, b, "mdia");
        if (!tkhd || !mdia || tkhd->end - tkhd->body < 24)
            return;
        // Version 1 has 64-bit creation and change times, which moves the id from 4 + 4 + 4 = 12
        // to 4 + 8 + 8 = 20. The time scale in mdhd below moves in the same way.
        track.id = be(d, tkhd->body + (u8(d, tkhd->body) == 1 ? 20 : 12), 4);
        const std::optional<Box> hdlr = child(d, *mdia, "hdlr");
        if (!hdlr || hdlr->end - hdlr->body < 12 || d.sliced(hdlr->body + 8, 4) != "soun")
            return;
        const std::optional<Box> mdhd = child(d, *mdia, "mdhd");
        if (!mdhd || mdhd->end - mdhd->body < 24)
            return;
        track.timescale = be(d, mdhd->body + (u8(d, mdhd->body) == 1 ? 20 : 12), 4);
        const std::optional<Box> minf = child(d, *mdia, "minf");
        const std::optional<Box> stbl = minf ? child(d, *minf, "stbl") : std::nullopt;
        const std::optional<Box> stsd = stbl ? child(d, *stbl, "stsd") : std::nullopt;
        if (!stsd || stsd->end - stsd->body < 8)
            return;
        // The first sample entry follows 8 bytes of version, flags and entry count. Others are not
        // looked at.
        const std::optional<Box> entry = box_at(d.first(stsd->end), stsd->body + 8);
        if (!entry)
            return;
        have = true;
        track.unsupported = true;
        // The sound sample entry: 28 bytes, more in QuickTime's versions 1 and 2.
        qsizetype children = entry->body + 28;
        if (entry->end - entry->body >= 10) {
            // The version stands after 8 bytes of reserved space and reference index. Version 1
            // puts the child boxes at 28 + 16 = 44 bytes into the entry.
            const std::uint32_t version = be(d, entry->body + 8, 2);
            children += version == 1 ? 16 : version == 2 ? 36 : 0;
        }
        if (entry->type == "ac-3") {
            track.codec = Codec::ac3;
            track.unsupported = false;
        } else if (entry->type == "ec-3") {
            track.codec = Codec::eac3;
            track.unsupported = false;
        } else if (entry->type == ".mp3") {
            track.codec = Codec::mp3;
            track.unsupported = false;
        } else if (entry->type == "mp4a" && children <= entry->end) {
            std::optional<Box> esds;
            for_children(d, children, entry->end, [&](const Box& c) {
                if (c.type == "esds" && !esds)
                    esds = c;
            });
            if (!esds)
                return;
            // ES_Descriptor > DecoderConfigDescriptor > DecoderSpecificInfo.
            qsizetype at = esds->body + 4;
            const qsizetype end = esds->end;
            // The descriptors are nested, and each starts with a tag byte and a length.
            // descriptor_length moves `at`, so the order of the tests in this condition matters.
            if (at >= end || u8(d, at++) != 0x03 || !descriptor_length(d, at, end) || at + 3 > end)
                return;
            const std::uint8_t flags = u8(d, at + 2);
            at += 3;
            // The flags tell which optional fields stand before the next descriptor: a 2-byte
            // stream id, a text with a length byte, and another 2-byte stream id. Missing one
            // would put the next tag check on the wrong byte.
            if (flags & 0x80)
                at += 2;
            if ((flags & 0x40) && at < end)
                at += 1 + u8(d, at);
            if (flags & 0x20)
                at += 2;
            if (at >= end || u8(d, at++) != 0x04 || !descriptor_length(d, at, end) || at + 13 > end)
                return;
            const std::uint8_t object = u8(d, at);
            // The fixed part is 13 bytes: object type, stream type, a 3-byte buffer size and two
            // 4-byte bit rates.
            at += 13;
            if (object == 0x69 || object == 0x6B) {
                track.codec = Codec::mp3;
                track.unsupported = false;
                return;
            }
            if (object != 0x40 && (object < 0x66 || object > 0x68))
                return;
            if (at >= end || u8(d, at++) != 0x05)
                return;
            const std::optional<std::uint32_t> length = descriptor_length(d, at, end);
            if (!length || *length > static_cast<std::uint32_t>(end - at))
                return;
            // A config that ADTS cannot express leaves the track marked as unsupported.
            if (adts_from_config(d.sliced(at, *length), track.adts, track.adts_channels)) {
                track.codec = Codec::aac;
                track.unsupported = false;
            }
        }
        found = track;
    });
    if (!have)
        return;
    // Defaults for samples whose duration or size is given neither in the fragment's header nor in
    // the run.
    if (const auto it = trex.find(found.id); it != trex.end()) {
        found.default_duration = it->second.first;
        found.default_size = it->second.second;
    }
    track_ = found;
    have_track_ = true;
}

// Walks the top-level boxes once: a moov replaces the track, an emsg is set aside as an event, and
// a moof has its samples copied out. Events become titles only after the walk, as their times may
// depend on fragments that come later in the segment.
void SegmentUnpacker::unpack_fmp4(QByteArrayView data, Unpacked& out, std::vector<Unit>& units)
{
    struct Event {
        QByteArray message;
        std::optional<double> seconds;  // version 1: absolute
        std::optional<double> delta;    // version 0: after the segment's earliest time
    };
    std::vector<Event> events;
    std::optional<double> earliest;
    // For a segment of 100000 bytes this allows 204096 bytes of output.
    const qsizetype max_output = 2 * data.size() + 4096;
    qsizetype at = 0;
    while (at < data.size()) {
        const std::optional<Box> box = box_at(data, at);
        if (!box) {
            // Starting one byte on makes sure that the loop moves forward.
            at = resync_box(data, at + 1);
            continue;
        }
        at = box->end;
        if (box->type == "moov") {
            read_moov(data.sliced(box->start, box->end - box->start));
        } else if (box->type == "emsg" && box->end - box->body >= 4) {
            // One version byte and three of flags come first, so the fields start at 4.
            const QByteArrayView e = data.sliced(box->body, box->end - box->body);
            const int version = u8(e, 0);
            qsizetype p = 4;
            // Reads a text that ends in a zero byte and moves `p` past it. Without that byte it
            // fails, and the event is dropped.
            auto cstring = [&](QByteArray& into) {
                const qsizetype nul = e.sliced(std::min(p, e.size())).indexOf('\0');
                if (nul < 0)
                    return false;
                into = e.sliced(p, nul).toByteArray();
                p += nul + 1;
                return true;
            };
            QByteArray scheme, value;
            Event event;
            if (version == 0) {
                // Version 0 has the two texts first, then four 4-byte numbers: time scale, delta,
                // duration and id. Version 1 has the numbers first, with an 8-byte time, hence 20
                // bytes there and 16 here.
                if (!cstring(scheme) || !cstring(value) || p + 16 > e.size())
                    continue;
                const std::uint32_t timescale = be(e, p, 4);
                // A delta of 45000 at a scale of 90000 is 0.5 seconds. With a scale of zero the
                // event has no time, and its title goes to the first byte of the audio.
                if (timescale > 0)
                    event.delta = static_cast<double>(be(e, p + 4, 4)) / timescale;
                p += 16;
            } else if (version == 1) {
                if (p + 20 > e.size())
                    continue;
                const std::uint32_t timescale = be(e, p, 4);
                if (timescale > 0)
                    event.seconds = static_cast<double>(be64(e, p + 4)) / timescale;
                p += 20;
                if (!cstring(scheme) || !cstring(value))
                    continue;
            } else {
                continue;
            }
            if (std::none_of(std::begin(k_id3_schemes), std::end(k_id3_schemes), [&](const char* s) { return scheme == s; }))
                continue;
            event.message = e.sliced(std::min(p, e.size())).first(
                std::min<qsizetype>(e.size() - std::min(p, e.size()), static_cast<qsizetype>(k_max_id3_bytes))).toByteArray();
            events.push_back(std::move(event));
        } else if (box->type == "moof" && have_track_) {
            // The audio is passed over, but the walk goes on, so events are still gathered.
            if (track_.unsupported) {
                out.unsupported = true;
                continue;
            }
            for_children(data, box->body, box->end, [&](const Box& traf) {
                if (traf.type != "traf")
                    return;
                const std::optional<Box> tfhd = child(data, traf, "tfhd");
                if (!tfhd || tfhd->end - tfhd->body < 8 || be(data, tfhd->body + 4, 4) != track_.id)
                    return;
                const std::uint32_t tf_flags = be(data, tfhd->body, 4) & 0xFFFFFF;
                qsizetype f = tfhd->body + 8;
                // Sample offsets count from the first byte of the moof unless the header gives
                // another base.
                std::int64_t base = box->start;
                std::uint32_t duration = track_.default_duration, size = track_.default_size;
                // Optional fields stand in the order of their flags and take no room when absent,
                // so the calls below must keep that order. With flags 0x18 the duration is at body
                // + 8 and the size at body + 12. A field that does not fit leaves the default as
                // it was.
                auto field = [&](std::uint32_t flag, int bytes, auto& into) {
                    if (!(tf_flags & flag))
                        return;
                    if (f + bytes <= tfhd->end)
                        into = bytes == 8 ? static_cast<std::int64_t>(be64(data, f)) : be(data, f, 4);
                    f += bytes;
                };
                field(0x01, 8, base);
                std::uint32_t ignored = 0;
                field(0x02, 4, ignored);
                field(0x08, 4, duration);
                field(0x10, 4, size);
                // A fragment without a tfdt box carries on where the last one ended, even across
                // segments.
                std::uint64_t time = next_decode_time_.value_or(0);
                if (const std::optional<Box> tfdt = child(data, traf, "tfdt"); tfdt && tfdt->end - tfdt->body >= 8) {
                    time = u8(data, tfdt->body) == 1 && tfdt->end - tfdt->body >= 12 ? be64(data, tfdt->body + 4)
                                                                                     : be(data, tfdt->body + 4, 4);
                }
                // The first matching fragment sets the time from which version 0 events count.
                if (track_.timescale > 0 && !earliest)
                    earliest = static_cast<double>(time) / track_.timescale;
                for_children(data, traf.body, traf.end, [&](const Box& trun) {
                    if (trun.type != "trun" || trun.end - trun.body < 8)
                        return;
                    const std::uint32_t flags = be(data, trun.body, 4) & 0xFFFFFF;
                    const std::uint32_t count = std::min(be(data, trun.body + 4, 4), k_max_samples);
                    qsizetype r = trun.body + 8;
                    std::int64_t offset = base;
                    if (flags & 0x01) {
                        if (r + 4 > trun.end)
                            return;
                        // The offset is signed, so a run may point before the base. The range is
                        // checked for each sample below.
                        offset = base + static_cast<std::int32_t>(be(data, r, 4));
                        r += 4;
                    }
                    if (flags & 0x04)
                        r += 4;
                    // Flags 0x100 to 0x800 each add a 4-byte field to every sample: 0x301 has
                    // duration and size, so 8 bytes. With none of them this is 0, and the count
                    // alone ends the loop, which is why it is capped.
                    const int per_sample = 4 * (((flags >> 8) & 1) + ((flags >> 9) & 1) + ((flags >> 10) & 1)
                                                + ((flags >> 11) & 1));
                    for (std::uint32_t i = 0; i < count && r + per_sample <= trun.end; ++i) {
                        std::uint32_t d = duration, s = size;
                        if (flags & 0x100) { d = be(data, r, 4); r += 4; }
                        if (flags & 0x200) { s = be(data, r, 4); r += 4; }
                        if (flags & 0x400) r += 4;
                        if (flags & 0x800) r += 4;
                        if (offset < 0 || offset > data.size() || s > static_cast<std::uint64_t>(data.size() - offset))
                            break; // a sample outside the segment: the rest of the run cannot be trusted
                        // Runs may point at the same bytes again: what comes out stays
                        // within what real frames of this segment could make.
                        if (out.audio.size() + 7 + static_cast<qsizetype>(s) > max_output)
                            break;
                        const QByteArrayView sample = data.sliced(static_cast<qsizetype>(offset), s);
                        // Pushed before the bytes are added, so the unit points at the sample's
                        // own start, in front of the ADTS header if there is one.
                        if (track_.timescale > 0)
                            units.push_back({out.audio.size(), static_cast<double>(time) / track_.timescale});
                        // An empty sample adds no bytes, but its duration still counts, or all
                        // later times would be early.
                        if (s == 0) {
                            time += d;
                            continue;
                        }
                        if (track_.codec == Codec::aac) {
                            // A frame over 8184 bytes does not fit the ADTS length and is left
                            // out; offset and time still move on, so the next sample is read from
                            // the right place.
                            if (sample.size() + 7 <= 8191)
                                append_adts(out.audio, track_.adts, track_.adts_channels, sample);
                        } else {
                            out.audio.append(sample.data(), sample.size());
                        }
                        offset += s;
                        time += d;
                    }
                });
                // Stored once per fragment, after all its runs, in ticks of the track's time
                // scale.
                next_decode_time_ = time;
            });
        }
    }
    out.codec = have_track_ ? track_.codec : Codec::unknown;
    if (have_track_ && track_.unsupported)
        out.unsupported = true;
    // Version 0 times can be settled only now: with the earliest audio at 120.0, a delta of 0.5
    // becomes 120.5. Without a fragment time the last known time stands in.
    for (Event& e : events) {
        if (!e.seconds && e.delta)
            e.seconds = earliest.value_or(last_seconds_.value_or(0)) + *e.delta;
    }
    // Boxes of one segment need not come in the order of their times.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        // Events without a time sort as -1 and so come first; being stable, the sort keeps equal
        // times in the order of their boxes.
        return a.seconds.value_or(-1) < b.seconds.value_or(-1);
    });
    for (const Event& e : events)
        add_title(e.message, e.seconds);
    // Audio without any usable time gets one unit at the last known time, so that titles have
    // something to be compared with.
    if (units.empty() && !out.audio.isEmpty())
        units.push_back({0, last_seconds_.value_or(0)});
}

} // namespace hls
