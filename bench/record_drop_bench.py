#!/usr/bin/env python3
"""Recording through dropped connections: Ondari's recorder beside streamripper.

    python3 bench/record_drop_bench.py [build folder] [--runs N] [--recorder PATH] [--keep FOLDER] [--no-hls]

A real icecast2 on 127.0.0.1 carries MP3, AAC (ADTS) and Ogg Vorbis mounts at
128 kbit/s with its usual 64 KB burst. On every mount, a plain listener captures
the audio alongside; Ondari (bench_recorder: the recorder's connection alone, or
the program given with --recorder) and streamripper record it. Each recorder's
connection is cut with Icecast's admin/killclient 4 s in, the title changes 3 s
later, and the connection is cut again 3 s after that, as a network would drop it.

For each recorder and mount, reported are: the files and how many carry a time
stamp (a second file for one title), the audio written twice and the audio
missing (seconds, by placing every stretch of every file in the capture; Ogg by
its pages' serial and sequence numbers), and the files that ffmpeg finds errors
in (`ffmpeg -v error -i FILE -f null -`, a partial last frame among them).
"One stretch" says whether the files laid end to end are exactly one contiguous
stretch of the capture (MP3 and AAC: byte for byte, tags left out; Ogg: page for
page, a file's first header pages aside), the strict form of the two columns
before it.

The HLS case: ffmpeg writes a live playlist of 2 s AAC segments in MPEG-TS (the
last 6 listed, none deleted) served over loopback HTTP; 6 s into the recording the
server is stopped (SIGSTOP) for 11 s, while the playlist still lists what it has
not sent. Missing and twice are counted in AAC frames against the segments' own
frames (ffmpeg copies them to ADTS); streamripper cannot read a playlist of
segments, so it has no row there.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import HTTP_SERVER, SINE, Icecast, KINDS, free_port, wait_port  # noqa: E402

BYTES_PER_S = 128000 / 8
MOUNTS = ("mp3", "aac", "ogg")
AGENTS = {"ondari": "MSIE", "streamripper": "Streamripper"}
EXTENSIONS = {"mp3": ".mp3", "aac": ".aac", "ogg": ".ogg"}
STAMP = re.compile(r"\(\d\d\.\d\d\.\d{4}\.\d\d\.\d\d\.\d\d\)")


def admin(port, path, **query):
    request = urllib.request.Request("http://127.0.0.1:%d/admin/%s?%s" % (port, path, urllib.parse.urlencode(query)))
    request.add_header("Authorization", "Basic YWRtaW46YWRtcGFzcw==")
    return urllib.request.urlopen(request, timeout=3).read().decode("utf-8", "replace")


def cut(port, mount, agent):
    listing = admin(port, "listclients", mount=mount)
    cut_ids = []
    for entry in re.findall(r"<listener>(.*?)</listener>", listing):
        if agent in entry:
            ident = re.search(r"<ID>(\d+)</ID>", entry).group(1)
            admin(port, "killclient", mount=mount, id=ident)
            cut_ids.append(ident)
    return len(cut_ids)


class Capture(threading.Thread):
    def __init__(self, url, seconds):
        super().__init__(daemon=True)
        self.url, self.seconds = url, seconds
        self.audio = bytearray()

    def run(self):
        response = urllib.request.urlopen(self.url, timeout=5)
        end = time.time() + self.seconds
        while time.time() < end:
            block = response.read(4096)
            if not block:
                break
            self.audio += block


def strip_tag(data):
    if data[:3] == b"ID3" and len(data) >= 10:
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        data = data[10 + size:]
    return data


def stretches(data, capture):
    """The stretches of the capture the file's bytes are, in the file's order."""
    found = []
    at = 0
    hint = 0
    while at + 1024 <= len(data):
        key = bytes(data[at:at + 1024])
        start = capture.find(key, max(0, hint - 300000))
        if start < 0:
            start = capture.find(key)
        if start < 0:
            at += 1024
            continue
        length = 1024
        while at + length < len(data) and start + length < len(capture) and data[at + length] == capture[start + length]:
            length += 1
        found.append((start, start + length))
        hint = start + length
        at += length
    return found


def ogg_pages(data):
    pages = []
    at = data.find(b"OggS")
    while 0 <= at and at + 27 <= len(data):
        segments = data[at + 26]
        if at + 27 + segments > len(data):
            break
        length = 27 + segments + sum(data[at + 27:at + 27 + segments])
        serial = int.from_bytes(data[at + 14:at + 18], "little")
        sequence = int.from_bytes(data[at + 18:at + 22], "little")
        pages.append((serial, sequence, length))
        at = data.find(b"OggS", at + length)
    return pages


def decode_errors(path):
    result = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"],
                            capture_output=True, text=True, timeout=60)
    return (result.stdout + result.stderr).strip()


def files_in(folder, extension):
    found = []
    for root, _, names in os.walk(folder):
        found += [os.path.join(root, n) for n in names if n.endswith(extension)]
    return sorted(found, key=os.path.getmtime)


def analyse(kind, files, capture):
    twice = missing = 0.0
    if kind == "ogg":
        seen = {}
        for path in files:
            for serial, sequence, length in ogg_pages(open(path, "rb").read()):
                if (serial, sequence) in seen:
                    twice += length
                seen[(serial, sequence)] = length
        by_serial = {}
        for serial, sequence in seen:
            by_serial.setdefault(serial, []).append(sequence)
        for serial, numbers in by_serial.items():
            numbers.sort()
            for a, b in zip(numbers, numbers[1:]):
                # A page's worth of audio for every page number skipped.
                missing += (b - a - 1) * (sum(seen[(serial, n)] for n in numbers) / len(numbers))
    else:
        placed = []
        for path in files:
            placed += stretches(strip_tag(open(path, "rb").read()), capture)
        for (a_start, a_end), (b_start, b_end) in zip(placed, placed[1:]):
            if b_start < a_end:
                twice += min(a_end, b_end) - b_start
            else:
                missing += b_start - a_end
    return twice / BYTES_PER_S, missing / BYTES_PER_S


def ogg_page_bytes(data):
    """Every page of an Ogg stream: ((serial, sequence), its bytes)."""
    found = []
    at = data.find(b"OggS")
    for serial, sequence, length in ogg_pages(data):
        found.append(((serial, sequence), bytes(data[at:at + length])))
        at = data.find(b"OggS", at + length)
    return found


def one_stretch(kind, files, capture):
    """Whether the files laid end to end are one contiguous stretch of the capture."""
    if not files:
        return False
    if kind != "ogg":
        joined = b"".join(strip_tag(open(path, "rb").read()) for path in files)
        return len(joined) > 0 and capture.find(joined) >= 0
    order = {}
    for index, (key, page) in enumerate(ogg_page_bytes(capture)):
        order[key] = (index, page)
    expected = None
    for path in files:
        leading = True
        for key, page in ogg_page_bytes(open(path, "rb").read()):
            if key not in order or order[key][1] != page:
                return False
            index = order[key][0]
            # A file may open with its stream's header pages, sent again by the server.
            if leading and key[1] < 3 and expected is not None and index != expected:
                continue
            leading = False
            if expected is not None and index != expected:
                return False
            expected = index + 1
    return expected is not None


def adts_payloads(data):
    """The AAC frames of an ADTS stream without their headers, which a muxer may write anew."""
    frames = []
    at = 0
    while at + 7 <= len(data):
        if data[at] != 0xFF or (data[at + 1] & 0xF6) != 0xF0:
            at += 1
            continue
        length = ((data[at + 3] & 3) << 11) | (data[at + 4] << 3) | (data[at + 5] >> 5)
        header = 7 if data[at + 1] & 1 else 9
        if length < header or at + length > len(data):
            break
        frames.append(bytes(data[at + header:at + length]))
        at += length
    return frames


class Segments:
    """A live HLS station on loopback: ffmpeg's playlist of 2 s AAC segments in MPEG-TS,
    the last 6 listed and every segment kept on disk, served by a process of its own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp()
        os.chmod(self.dir, 0o755)
        self.port = free_port()
        self.playlist = os.path.join(self.dir, "live.m3u8")
        self.source = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-loglevel", "error"] + SINE
            + ["-c:a", "aac", "-b:a", "128k", "-f", "hls", "-hls_time", "2", "-hls_list_size", "6",
               "-hls_flags", "temp_file", "-hls_segment_filename", os.path.join(self.dir, "seg%05d.ts"),
               self.playlist], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.server = subprocess.Popen([sys.executable, "-c", HTTP_SERVER, str(self.port), self.dir],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = "http://127.0.0.1:%d/live.m3u8" % self.port
        if not wait_port(self.port):
            self.close()
            raise SystemExit("the HLS server did not start")
        end = time.time() + 30
        while time.time() < end:
            if os.path.exists(self.playlist) and open(self.playlist).read().count("#EXTINF") >= 4:
                return
            time.sleep(0.1)
        self.close()
        raise SystemExit("ffmpeg wrote no HLS playlist")

    def frames(self):
        """Every segment's AAC frames, in order."""
        found = []
        for name in sorted(n for n in os.listdir(self.dir) if n.endswith(".ts")):
            adts = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", os.path.join(self.dir, name),
                                   "-map", "0:a", "-c", "copy", "-f", "adts", "-"], capture_output=True).stdout
            found += adts_payloads(adts)
        return found

    def close(self):
        for p in (self.source, self.server):
            if p.poll() is None:
                p.send_signal(signal.SIGCONT)
                p.kill()
            p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def run_hls(recorder, seconds=26, keep=None):
    segments = Segments()
    work = keep or tempfile.mkdtemp()
    ours = os.path.join(work, "ondari", "hls")
    os.makedirs(ours)
    process = None
    try:
        process = subprocess.Popen([recorder, segments.url, ours, str(seconds)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(6)
        segments.server.send_signal(signal.SIGSTOP)
        time.sleep(11)
        segments.server.send_signal(signal.SIGCONT)
        process.wait(timeout=seconds + 30)
        files = files_in(ours, ".aac")
        written = []
        for path in files:
            written += adts_payloads(strip_tag(open(path, "rb").read()))
        sent = segments.frames()
        index = {frame: i for i, frame in enumerate(sent)}
        places = [index.get(frame, -1) for frame in written]
        twice = sum(1 for a, b in zip(places, places[1:]) if 0 <= b <= a)
        missing = sum(b - a - 1 for a, b in zip(places, places[1:]) if b > a + 1)
        stray = places.count(-1)
        contiguous = bool(places) and stray == 0 and all(b == a + 1 for a, b in zip(places, places[1:]))
        stamped = sum(1 for f in files if STAMP.search(os.path.basename(f)))
        broken = sum(1 for f in files if decode_errors(f))
        frame_s = 1024 / 44100
        return ("ondari", "hls", len(files), stamped, twice * frame_s, (missing + stray) * frame_s, broken,
                contiguous)
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        segments.close()
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def run_once(recorder, seconds=16, keep=None):
    icecast = Icecast(kinds=MOUNTS, warm=2)
    work = keep or tempfile.mkdtemp()
    processes = []
    try:
        for kind in MOUNTS:
            admin(icecast.port, "metadata", mount=KINDS[kind][1], mode="updinfo", song="Drop - One")
        time.sleep(5)
        captures = {kind: Capture(icecast.urls[kind], seconds + 6) for kind in MOUNTS}
        for c in captures.values():
            c.start()
        time.sleep(0.5)
        for kind in MOUNTS:
            ours = os.path.join(work, "ondari", kind)
            os.makedirs(ours)
            processes.append(subprocess.Popen([recorder, icecast.urls[kind], ours, str(seconds)],
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            processes.append(subprocess.Popen(["streamripper", icecast.urls[kind], "--xs-none", "-l", str(seconds),
                                               "-d", os.path.join(work, "streamripper", kind)],
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(4)
        cuts = {name: 0 for name in AGENTS}
        for kind in MOUNTS:
            for name, agent in AGENTS.items():
                cuts[name] += cut(icecast.port, KINDS[kind][1], agent)
        time.sleep(3)
        for kind in MOUNTS:
            admin(icecast.port, "metadata", mount=KINDS[kind][1], mode="updinfo", song="Drop - Two")
        time.sleep(3)
        for kind in MOUNTS:
            for name, agent in AGENTS.items():
                cuts[name] += cut(icecast.port, KINDS[kind][1], agent)
        for p in processes:
            p.wait(timeout=seconds + 30)
        for c in captures.values():
            c.join(timeout=seconds + 30)
        rows = []
        for name in AGENTS:
            for kind in MOUNTS:
                files = files_in(os.path.join(work, name, kind), EXTENSIONS[kind])
                twice, missing = analyse(kind, files, bytes(captures[kind].audio))
                stamped = sum(1 for f in files if STAMP.search(os.path.basename(f)))
                broken = sum(1 for f in files if decode_errors(f))
                rows.append((name, kind, len(files), stamped, twice, missing, broken,
                             one_stretch(kind, files, bytes(captures[kind].audio))))
        return rows, cuts
    finally:
        for p in processes:
            if p.poll() is None:
                p.kill()
                p.wait()
        icecast.close()
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if "--help" in args or "-h" in args:
        print(__doc__)
        return
    build = args[0] if args and not args[0].startswith("--") else "build"
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 1
    recorder = args[args.index("--recorder") + 1] if "--recorder" in args else os.path.join(build, "bench_recorder")
    keep = args[args.index("--keep") + 1] if "--keep" in args else None
    if not shutil.which("streamripper"):
        raise SystemExit("streamripper is needed (apt-get install streamripper)")
    print("recorder     mount files stamped  twice (s)  missing (s)  decoding errors  one stretch")
    for run in range(runs):
        # Each run keeps its files apart.
        folder = os.path.join(keep, "run%d" % (run + 1)) if keep else None
        rows, cuts = run_once(recorder, keep=folder)
        if "--no-hls" not in args:
            rows.append(run_hls(recorder, keep=folder))
        for name, kind, files, stamped, twice, missing, broken, contiguous in rows:
            print("%-12s %-4s %5d %7d %10.2f %12.2f %16d  %s" % (name, kind, files, stamped, twice, missing, broken,
                                                                "yes" if contiguous else "no"))
        print("run %d: connections cut: %s" % (run + 1, cuts))


if __name__ == "__main__":
    main()
