#!/usr/bin/env python3
"""A loopback segmented (HLS) station whose titles travel in timed ID3 tags.

Started by the engine and recording tests: hls_server.py PORT DATA_DIR LOG_FILE
DATA_DIR holds tone-<Hz>.aac (ADTS, 44.1 kHz stereo) made with ffmpeg. Each request
is logged as one JSON line before it is answered.

The station is live: a segment of SEGMENT_FRAMES AAC frames (about 2 s) is done
every 2 s since a clock that started a few segments before the server, and the
playlist lists the newest WINDOW of them. Title k plays tone FREQUENCIES[k % 3], so
a listener can tell from the sound which title is heard. Routes, for each carrier
(packed: ADTS behind an ID3 tag; ts: MPEG-TS with a timed-ID3 stream; fmp4: CMAF
fragments with ID3 event boxes):
  /<carrier>/live.m3u8, /<carrier>/<n>.<ext>, /fmp4/init.mp4, /<carrier>/master.m3u8
  /hostile/<spoil>/...  every other segment spoiled (see SPOILS)
  /<carrier>/recent     the byte offsets where titles begin (JSON, one line), then the
                        audio of the last RECENT segments as a recording holds it
  /pause/<ms>           every request waits until that many ms from now have passed
Packed audio can only name a title at a segment's start, so its titles change
every TITLE_SEGMENTS segments; the others change every TITLE_FRAMES frames, mid-segment.
"""
import http.server
import json
import os
import socketserver
import struct
import sys
import threading
import time

DATA = LOG = None  # set when run as the server
log_lock = threading.Lock()

FREQUENCIES = (600, 1000, 1500)
SEGMENT_FRAMES = 86          # 1.997 s at 44.1 kHz
FRAME_TICKS = 1024 * 90000 / 44100
WINDOW = 8
TITLE_SEGMENTS = 2           # packed
TITLE_FRAMES = 129           # ts and fmp4: 2.995 s, so changes fall inside segments
SEGMENT_S = SEGMENT_FRAMES * 1024 / 44100
PTS_BASE = 2 ** 33 - 20 * 90000  # the 33-bit clock wraps during a test
CLOCK_START = time.time() - 6 * SEGMENT_S
pause_until = 0.0


def title(k):
    artist = "Исполнитель %d" % k
    song = "Песня «%d»" % k
    return artist, song


def read_frames(freq):
    with open(os.path.join(DATA, "tone-%d.aac" % freq), "rb") as f:
        data = f.read()
    frames, at = [], 0
    while at + 7 <= len(data):
        length = ((data[at + 3] & 3) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5)
        if data[at] != 0xFF or length < 7:
            break
        frames.append(data[at:at + length])
        at += length
    # The first frame holds the encoder's priming, all but silent: a station on the
    # air has no such gap each time the tone comes round again.
    return frames[1:]


FRAMES = {}  # per frequency, read on first use


def title_at(carrier, frame):
    if carrier == "packed":
        return frame // (SEGMENT_FRAMES * TITLE_SEGMENTS)
    return frame // TITLE_FRAMES


def frame_bytes(carrier, frame):
    freq = FREQUENCIES[title_at(carrier, frame) % len(FREQUENCIES)]
    if freq not in FRAMES:
        FRAMES[freq] = read_frames(freq)
    tones = FRAMES[freq]
    return tones[frame % len(tones)]


def pts_of(frame):
    return int(PTS_BASE + frame * FRAME_TICKS) % (2 ** 33)

# ---- ID3 ----


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3_frame(fid, data, size=None):
    return fid + synchsafe(len(data) if size is None else size) + b"\0\0" + data


def id3_text(fid, text, utf16):
    if utf16:
        return id3_frame(fid, b"\x01" + b"\xff\xfe" + text.encode("utf-16-le"))
    return id3_frame(fid, b"\x03" + text.encode("utf-8"))


def id3_tag(k, pts=None, padding=0, size=None, lying_frame=False):
    artist, song = title(k)
    frames = id3_text(b"TPE1", artist, k % 2 == 1) + id3_text(b"TIT2", song, k % 2 == 0)
    if lying_frame:
        frames = id3_frame(b"TALB", b"\x03x", size=0x0FFFFFFF) + frames
    if pts is not None:
        frames += id3_frame(b"PRIV", b"com.apple.streaming.transportStreamTimestamp\0" + struct.pack(">Q", pts))
    body = frames + b"\0" * padding
    return b"ID3\x04\x00\x00" + synchsafe(len(body) if size is None else size) + body

# ---- MPEG-TS ----


AUDIO_PID, ID3_PID, PMT_PID = 0x101, 0x102, 0x1000


def ts_packets(pid, payload, counters, section=False):
    out = bytearray()
    rest = (b"\0" + payload) if section else payload
    first = True
    while rest or first:
        take, rest = rest[:184], rest[184:]
        cc = counters.get(pid, 0)
        counters[pid] = (cc + 1) & 0x0F
        head = bytes([0x47, (0x40 if first else 0) | (pid >> 8), pid & 0xFF])
        if len(take) < 184:
            stuffing = 184 - len(take)
            adaptation = bytes([stuffing - 1]) + ((b"\0" + b"\xff" * (stuffing - 2)) if stuffing > 1 else b"")
            out += head + bytes([0x30 | cc]) + adaptation + take
        else:
            out += head + bytes([0x10 | cc]) + take
        first = False
    return bytes(out)


def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def section(body):
    return body + struct.pack(">I", crc32_mpeg(body))


def pts_bytes(pts):
    return bytes([0x21 | ((pts >> 29) & 0x0E)]) + struct.pack(">H", ((pts >> 14) & 0xFFFE) | 1) + \
        struct.pack(">H", ((pts << 1) & 0xFFFE) | 1)


def pes(stream_id, pts, payload, length=None):
    n = len(payload) + 8 if length is None else length
    return b"\0\0\1" + bytes([stream_id]) + struct.pack(">H", n if n < 65536 else 0) + b"\x80\x80\x05" + \
        pts_bytes(pts) + payload


def ts_segment(n, spoil=None):
    counters = {}
    pat = section(b"\x00\xb0\x0d\x00\x01\xc1\x00\x00" + struct.pack(">HH", 1, 0xE000 | PMT_PID))
    streams = bytes([0x0F]) + struct.pack(">HH", 0xE000 | AUDIO_PID, 0xF000)
    # The metadata stream as Apple's muxers describe it (ID3 in PES, registration "ID3 ").
    desc = b"\x26\x0d" + b"\xff\xffID3 \xff" + b"ID3 " + b"\x00\x0f"
    streams += bytes([0x15]) + struct.pack(">HH", 0xE000 | ID3_PID, 0xF000 | len(desc)) + desc
    pmt = section(b"\x02" + struct.pack(">H", 0xB000 | (13 + len(streams))) + b"\x00\x01\xc1\x00\x00" +
                  struct.pack(">HH", 0xE000 | AUDIO_PID, 0xF000) + streams)
    out = ts_packets(0, pat, counters, True) + ts_packets(PMT_PID, pmt, counters, True)
    first = n * SEGMENT_FRAMES
    frames = range(first, first + SEGMENT_FRAMES)
    # A tag at the start of each segment (the title as it stands), and one at each change.
    tags = [first] + [f for f in frames if f % TITLE_FRAMES == 0 and f != first]
    group = []

    def flush():
        nonlocal out
        if group:
            length = 3 if spoil == "pes-length" else None
            out += ts_packets(AUDIO_PID, pes(0xC0, pts_of(group[0]), b"".join(frame_bytes("ts", f) for f in group),
                                            length), counters)
            group.clear()
    for f in frames:
        if f in tags:
            flush()
            length = {"pes-length": 0xFFFF}.get(spoil)
            out += ts_packets(ID3_PID, pes(0xBD, pts_of(f), id3_tag(title_at("ts", f)), length), counters)
        group.append(f)
        if len(group) == 3:
            flush()
    flush()
    return out

# ---- fMP4 ----


def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body


def full_box(kind, version, flags, body):
    return box(kind, bytes([version]) + flags.to_bytes(3, "big") + body)


def mp4_init():
    asc = b"\x12\x10"
    dsi = b"\x05" + bytes([len(asc)]) + asc
    dcd = b"\x04" + bytes([13 + len(dsi)]) + b"\x40\x15" + b"\0" * 11 + dsi
    esd = b"\x03" + bytes([3 + len(dcd) + 3]) + b"\x00\x01\x00" + dcd + b"\x06\x01\x02"
    mp4a = box(b"mp4a", b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 8 + struct.pack(">HHHHI", 2, 16, 0, 0, 44100 << 16) +
               full_box(b"esds", 0, 0, esd))
    stbl = box(b"stbl", full_box(b"stsd", 0, 0, struct.pack(">I", 1) + mp4a) +
               full_box(b"stts", 0, 0, b"\0" * 4) + full_box(b"stsc", 0, 0, b"\0" * 4) +
               full_box(b"stsz", 0, 0, b"\0" * 8) + full_box(b"stco", 0, 0, b"\0" * 4))
    minf = box(b"minf", full_box(b"smhd", 0, 0, b"\0" * 4) + stbl)
    mdia = box(b"mdia", full_box(b"mdhd", 0, 0, b"\0" * 8 + struct.pack(">II", 44100, 0) + b"\x55\xc4\0\0") +
               full_box(b"hdlr", 0, 0, b"\0" * 4 + b"soun" + b"\0" * 12 + b"Sound\0") + minf)
    trak = box(b"trak", full_box(b"tkhd", 0, 3, b"\0" * 8 + struct.pack(">I", 1) + b"\0" * 68) + mdia)
    mvex = box(b"mvex", full_box(b"trex", 0, 0, struct.pack(">IIIII", 1, 1, 1024, 0, 0)))
    mvhd = full_box(b"mvhd", 0, 0, b"\0" * 8 + struct.pack(">II", 44100, 0) + b"\0\x01\0\0\x01\0" + b"\0" * 70 +
                    struct.pack(">I", 2))
    return box(b"ftyp", b"iso6\0\0\0\0iso6cmfc") + box(b"moov", mvhd + trak + mvex)


def emsg(seconds_ticks, message, spoil=None):
    body = bytes([1, 0, 0, 0]) + struct.pack(">IQII", 90000, seconds_ticks, 0, 1) + \
        b"https://aomedia.org/emsg/ID3\0\0" + message
    size = {"emsg-0": 0, "emsg-max": 0xFFFFFFFF}.get(spoil, 8 + len(body))
    return struct.pack(">I", size) + b"emsg" + body


def fmp4_segment(n, spoil=None):
    first = n * SEGMENT_FRAMES
    frames = range(first, first + SEGMENT_FRAMES)
    out = bytearray(box(b"styp", b"msdh\0\0\0\0msdhmsix"))
    for f in [first] + [f for f in frames if f % TITLE_FRAMES == 0 and f != first]:
        out += emsg(int(f * FRAME_TICKS), id3_tag(title_at("fmp4", f)), spoil)
    raw = [frame_bytes("fmp4", f)[7:] for f in frames]
    sizes = b"".join(struct.pack(">I", len(r)) for r in raw)

    def moof(offset):
        tfhd = full_box(b"tfhd", 0, 0x020000, struct.pack(">I", 1))
        tfdt = full_box(b"tfdt", 1, 0, struct.pack(">Q", first * 1024))
        trun = full_box(b"trun", 0, 0x000201, struct.pack(">Ii", len(raw), offset) + sizes)
        return box(b"moof", full_box(b"mfhd", 0, 0, struct.pack(">I", n + 1)) + box(b"traf", tfhd + tfdt + trun))
    probe = moof(0)
    out += moof(len(probe) + 8) + box(b"mdat", b"".join(raw))
    return bytes(out)

# ---- packed audio ----


SPOILS = {
    "big-tag": "packed", "tag-past": "packed", "lying-frames": "packed",
    "pes-length": "ts", "emsg-0": "fmp4", "emsg-max": "fmp4",
}


def packed_segment(n, spoil=None):
    first = n * SEGMENT_FRAMES
    k = title_at("packed", first)
    if spoil == "big-tag":
        head = id3_tag(k, pts_of(first), padding=10 * 1024 * 1024)
    elif spoil == "tag-past":
        head = id3_tag(k, pts_of(first), size=1 << 27)
    elif spoil == "lying-frames":
        head = id3_tag(k, pts_of(first), lying_frame=True)
    else:
        head = id3_tag(k, pts_of(first))
    return head + b"".join(frame_bytes("packed", f) for f in range(first, first + SEGMENT_FRAMES))


EXTENSIONS = {"packed": "aac", "ts": "ts", "fmp4": "m4s"}
RECENT = 24


def adts_header(length):
    """The header a reader of fMP4 puts on a raw AAC-LC 44.1 kHz stereo frame."""
    return bytes([0xFF, 0xF1, 0x50, 0x80 | ((length >> 11) & 3), (length >> 3) & 0xFF, ((length & 7) << 5) | 0x1F, 0xFC])


def recent(carrier):
    newest = newest_done()
    audio = bytearray()
    starts = []
    for f in range(max(0, newest - RECENT + 1) * SEGMENT_FRAMES, (newest + 1) * SEGMENT_FRAMES):
        if f == 0 or title_at(carrier, f) != title_at(carrier, f - 1):
            starts.append(len(audio))
        frame = frame_bytes(carrier, f)
        audio += adts_header(len(frame)) + frame[7:] if carrier == "fmp4" else frame
    return json.dumps(starts).encode() + b"\n" + bytes(audio)


def newest_done():
    return int((time.time() - CLOCK_START) / SEGMENT_S) - 1


def playlist(carrier):
    newest = newest_done()
    first = max(0, newest - WINDOW + 1)
    lines = ["#EXTM3U", "#EXT-X-VERSION:7", "#EXT-X-TARGETDURATION:2", "#EXT-X-MEDIA-SEQUENCE:%d" % first]
    if carrier == "fmp4":
        lines.append('#EXT-X-MAP:URI="init.mp4"')
    for n in range(first, newest + 1):
        lines += ["#EXTINF:%.5f," % SEGMENT_S, "%d.%s" % (n, EXTENSIONS[carrier])]
    return ("\n".join(lines) + "\n").encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, ctype, body, status=200):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        global pause_until
        path = self.path.split("?")[0]
        with log_lock, open(LOG, "a") as log:
            log.write(json.dumps({"path": path, "time": time.time()}) + "\n")
        parts = path.strip("/").split("/")
        if parts[0] == "pause":
            pause_until = time.time() + int(parts[1]) / 1000.0
            return self.send("text/plain", b"paused")
        while time.time() < pause_until:
            time.sleep(0.05)
        spoil = None
        if parts[0] == "hostile" and len(parts) == 3 and parts[1] in SPOILS:
            spoil = parts[1]
            parts = [SPOILS[spoil], parts[2]]
        if len(parts) != 2 or parts[0] not in EXTENSIONS:
            return self.send("text/plain", b"no such thing", 404)
        carrier, name = parts
        if name == "recent":
            return self.send("application/octet-stream", recent(carrier))
        if name == "live.m3u8":
            return self.send("application/vnd.apple.mpegurl", playlist(carrier))
        if name == "master.m3u8":
            body = ('#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=900000,CODECS="avc1.4d401f,mp4a.40.2"\nvideo.m3u8\n'
                    '#EXT-X-STREAM-INF:BANDWIDTH=130000,CODECS="mp4a.40.2"\nlive.m3u8\n')
            return self.send("application/vnd.apple.mpegurl", body.encode())
        if name == "init.mp4" and carrier == "fmp4":
            return self.send("video/mp4", mp4_init())
        stem, _, ext = name.partition(".")
        if not stem.isdigit() or ext != EXTENSIONS[carrier] or int(stem) > newest_done():
            return self.send("text/plain", b"no such segment", 404)
        n = int(stem)
        spoilt = spoil if n % 2 == 1 else None
        if carrier == "packed":
            return self.send("audio/aac", packed_segment(n, spoilt))
        if carrier == "ts":
            return self.send("video/mp2t", ts_segment(n, spoilt))
        return self.send("video/iso.segment", fmp4_segment(n, spoilt))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    PORT, DATA, LOG = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    server = Server(("127.0.0.1", PORT), Handler)
    print("ready", flush=True)
    server.serve_forever()
