#!/usr/bin/env python3
"""What keeping a station's recent past costs: memory and CPU of the player with it,
beside the same player keeping nothing (ONDARI_PAST_MINUTES=0), in one run.

    python3 bench/past_bench.py [build folder] [--minutes M] [--bitrate K]

Both players (bench_engine_player: the real engine under the PlayerController, with
the spectrum read every 100 ms and the nine bands on) play one loopback icecast2 mount
side by side, MP3 at K kbit/s (320 by default) fed live by ffmpeg, for M minutes
(15 by default), through SDL's dummy output, which runs at the pace of a sound card.
Every minute the resident memory (VmRSS) of each is read; then both are stopped and
read again a minute later. The past is bounded by ten minutes of the stream and never
more than 64 MB: the difference between the two must stay under that bound plus 5 MB,
and fall back once playback stops. CPU is the share of one core each used while
playing (user + system time over the playing minutes), and their ratio.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import base64
import socket
import time
import urllib.request

PAST_MINUTES = 10
PAST_CAP_MB = 64


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return float("nan")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_mount(port, mount, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            req = urllib.request.Request("http://127.0.0.1:%d/admin/listmounts" % port)
            req.add_header("Authorization", "Basic " + base64.b64encode(b"admin:admpass").decode())
            if ("mount=\"%s\"" % mount).encode() in urllib.request.urlopen(req, timeout=2).read():
                return True
        except Exception:
            pass
        time.sleep(0.2)
    return False


def main():
    args = sys.argv[1:]
    if "--help" in args or "-h" in args:
        print(__doc__)
        return
    build = "build"
    minutes = 15
    bitrate = 320
    i = 0
    while i < len(args):
        if args[i] == "--minutes":
            minutes = float(args[i + 1]); i += 2
        elif args[i] == "--bitrate":
            bitrate = int(args[i + 1]); i += 2
        else:
            build = args[i]; i += 1
    player = os.path.abspath(os.path.join(build, "bench_engine_player"))
    if not os.path.exists(player):
        sys.exit("no %s: build the bench first" % player)

    scratch = tempfile.mkdtemp(prefix="past-bench-")
    os.chmod(scratch, 0o777)
    port = free_port()
    config = os.path.join(scratch, "icecast.xml")
    with open(config, "w") as f:
        f.write("""<icecast><limits><burst-size>65536</burst-size><queue-size>1048576</queue-size></limits>
<authentication><source-password>srcpass</source-password><admin-user>admin</admin-user>
<admin-password>admpass</admin-password></authentication>
<listen-socket><port>%d</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><logdir>%s</logdir><webroot>/usr/share/icecast2/web</webroot>
<adminroot>/usr/share/icecast2/admin</adminroot></paths>
<logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog><loglevel>1</loglevel></logging>
</icecast>""" % (port, scratch))
    os.chmod(config, 0o644)
    as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] if os.getuid() == 0 else []
    procs = []
    try:
        procs.append(subprocess.Popen(as_nobody + ["icecast2", "-c", config], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        time.sleep(1)
        mount = "/past.mp3"
        # Noise keeps every frame full, as music does.
        procs.append(subprocess.Popen(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
             "anoisesrc=color=pink:sample_rate=44100:amplitude=0.3", "-ac", "2", "-c:a", "libmp3lame",
             "-b:a", "%dk" % bitrate, "-content_type", "audio/mpeg", "-f", "mp3",
             "icecast://source:srcpass@127.0.0.1:%d%s" % (port, mount)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for_mount(port, mount):
            sys.exit("the mount did not come up")
        url = "http://127.0.0.1:%d%s" % (port, mount)
        # The last minute's reading is taken while it still plays.
        play_s = minutes * 60 + 20
        total_s = play_s + 70
        players = {}
        for name, past in (("with past", None), ("nothing kept", "0")):
            env = dict(os.environ, SDL_AUDIODRIVER="dummy", QT_QPA_PLATFORM="offscreen")
            if past is not None:
                env["ONDARI_PAST_MINUTES"] = past
            players[name] = subprocess.Popen(
                [player, url, str(total_s), "--eq", "--spectrum", "--stop-at", str(play_s)],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        started = time.time()
        time.sleep(5)
        cpu_start = {n: cpu_seconds(p.pid) for n, p in players.items()}
        cpu_start_t = time.time()
        rows = []
        minute = 1
        while minute <= minutes:
            time.sleep(max(0, started + minute * 60 - time.time()))
            rows.append(("%d min" % minute, {n: rss_mb(p.pid) for n, p in players.items()}))
            minute += 1
        cpu_end = {n: cpu_seconds(p.pid) for n, p in players.items()}
        cpu_span = time.time() - cpu_start_t
        time.sleep(max(0, started + play_s + 60 - time.time()))
        rows.append(("1 min after stop", {n: rss_mb(p.pid) for n, p in players.items()}))
        for p in players.values():
            p.wait(timeout=120)

        bound = min(PAST_CAP_MB, bitrate * 1000 / 8 * PAST_MINUTES * 60 / 2**20)
        print("Past kept of an MP3 station at %d kbit/s: bound %.1f MB (+5 MB allowed)" % (bitrate, bound))
        print("| time | with past (MB) | nothing kept (MB) | difference (MB) |")
        print("|---|---|---|---|")
        worst = 0
        for label, rss in rows:
            diff = rss["with past"] - rss["nothing kept"]
            if "stop" not in label:
                worst = max(worst, diff)
            print("| %s | %.1f | %.1f | %+.1f |" % (label, rss["with past"], rss["nothing kept"], diff))
        share = {n: 100.0 * (cpu_end[n] - cpu_start[n]) / cpu_span for n in players}
        print("\nCPU while playing (share of one core): with past %.2f %%, nothing kept %.2f %%, ratio %.2f"
              % (share["with past"], share["nothing kept"], share["with past"] / max(share["nothing kept"], 1e-9)))
        print("largest difference while playing: %.1f MB (%s)" % (worst, "within" if worst <= bound + 5 else "OVER"))
    finally:
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
