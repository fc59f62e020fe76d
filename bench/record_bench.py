#!/usr/bin/env python3
"""Recording benchmark: Ondari's recorder beside streamripper on the same loopback mount.

    python3 bench/record_bench.py [build folder] [--seconds S] [--every T]

A real icecast2 on 127.0.0.1 carries a 128 kbit/s MP3 mount whose title changes every
T seconds (Icecast's admin interface). A plain listener asking for ICY metadata
captures the mount's audio alongside and notes at which audio byte each new title
begins. Ondari (bench_recorder: the recorder's connection alone) and streamripper
(`streamripper URL --xs-none -l S -d DIR`) record the same S seconds.

For each recorder, every file is found in the capture (ID3 tags left out), the files
are put in stream order, and reported are:
  - bytes missing or doubled between neighbouring files (0 is exact),
  - each split's distance from the title's position in the stream, in ms.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import Icecast  # noqa: E402

BYTES_PER_MS = 128000 / 8 / 1000


def set_title(port, title):
    query = urllib.parse.urlencode({"mount": "/bench.mp3", "mode": "updinfo", "song": title})
    request = urllib.request.Request("http://127.0.0.1:%d/admin/metadata?%s" % (port, query))
    request.add_header("Authorization", "Basic YWRtaW46YWRtcGFzcw==")
    urllib.request.urlopen(request, timeout=2).read()


class Capture(threading.Thread):
    """The mount's audio with the audio position of every title change."""

    def __init__(self, url, seconds):
        super().__init__(daemon=True)
        self.url, self.seconds = url, seconds
        self.audio = bytearray()
        self.changes = []  # (audio position, title)

    def run(self):
        request = urllib.request.Request(self.url, headers={"Icy-MetaData": "1"})
        response = urllib.request.urlopen(request, timeout=5)
        metaint = int(response.headers["icy-metaint"])
        last = None
        end = time.time() + self.seconds
        while time.time() < end:
            self.audio += response.read(metaint)
            length = response.read(1)[0] * 16
            if length:
                text = response.read(length).rstrip(b"\0").decode("utf-8", "replace")
                title = text.split("StreamTitle='", 1)[-1].split("';", 1)[0]
                if last is not None and title != last:
                    self.changes.append((len(self.audio), title))
                last = title


def strip_tags(data):
    if data[:3] == b"ID3" and len(data) >= 10:
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        data = data[10 + size:]
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        data = data[:-128]
    return data


def analyse(name, files, capture):
    placed = []
    lost = []
    for path in files:
        data = strip_tags(open(path, "rb").read())
        if len(data) < 4096:
            continue
        start = capture.audio.find(data[:4096])
        if start < 0:
            lost.append(os.path.basename(path))
            continue
        # The longest stretch of the file that matches the capture from there.
        common = 0
        while common < len(data) and start + common < len(capture.audio) and \
                capture.audio[start + common] == data[common]:
            common += 1
        placed.append((start, start + len(data), common == len(data) or start + common == len(capture.audio), path))
    placed.sort()
    gaps = [b[0] - a[1] for a, b in zip(placed, placed[1:])]
    distances = []
    for start, _, _, _ in placed[1:]:
        if capture.changes:
            nearest = min(capture.changes, key=lambda c: abs(c[0] - start))
            distances.append((start - nearest[0]) / BYTES_PER_MS)
    print("%s: %d files placed in the stream, %d not found in it, %d not contiguous with it"
          % (name, len(placed), len(lost), sum(1 for p in placed if not p[2])))
    print("  bytes missing (+) or doubled (-) between neighbours: %s" % (gaps or "no split"))
    if distances:
        print("  split distance from the title's position, ms: %s (median of |d| %.0f)"
              % ([round(d) for d in distances], statistics.median(abs(d) for d in distances)))
    return gaps, distances


def main():
    args = sys.argv[1:]
    build = args[0] if args and not args[0].startswith("--") else "build"
    seconds = float(args[args.index("--seconds") + 1]) if "--seconds" in args else 30
    every = float(args[args.index("--every") + 1]) if "--every" in args else 5
    if not shutil.which("streamripper"):
        raise SystemExit("streamripper is needed (apt-get install streamripper)")
    icecast = Icecast()
    work = tempfile.mkdtemp()
    try:
        set_title(icecast.port, "Bench - Track 0")
        time.sleep(1)
        capture = Capture(icecast.url, seconds + 8)
        capture.start()
        time.sleep(1)
        ours_dir, ripper_dir = os.path.join(work, "ondari"), os.path.join(work, "streamripper")
        ours = subprocess.Popen([os.path.join(build, "bench_recorder"), icecast.url, ours_dir, str(seconds)],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ripper = subprocess.Popen(["streamripper", icecast.url, "--xs-none", "-l", str(int(seconds)), "-d", ripper_dir],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for n in range(1, int(seconds / every) + 1):
            time.sleep(every)
            set_title(icecast.port, "Bench - Track %d" % n)
        ours.wait(timeout=seconds + 30)
        ripper.wait(timeout=seconds + 30)
        capture.join(timeout=seconds + 30)

        def files(folder):
            found = []
            for root, _, names in os.walk(folder):
                found += [os.path.join(root, n) for n in names if n.endswith(".mp3")]
            return found

        print("%.0f s, a new title every %.0f s; %d title changes seen by the plain listener"
              % (seconds, every, len(capture.changes)))
        our_gaps, our_distances = analyse("ondari", files(ours_dir), capture)
        their_gaps, their_distances = analyse("streamripper", files(ripper_dir), capture)
        print("bytes missing or doubled in all: ondari %d, streamripper %d"
              % (sum(abs(g) for g in our_gaps), sum(abs(g) for g in their_gaps)))
    finally:
        icecast.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
