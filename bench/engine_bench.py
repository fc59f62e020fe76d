#!/usr/bin/env python3
"""Engine benchmark: Ondari's player beside mpv and ffplay on the same loopback stream.

    python3 bench/engine_bench.py [build folder] [--runs N] [--seconds S] [--program]

A real icecast2 on 127.0.0.1 (as nobody when run as root) carries a 128 kbit/s MP3
mount fed by ffmpeg, with Icecast's usual 64 KB burst on connect. Every player
writes its output through SDL's disk driver (real-time pace), so "first audio" is
the moment the first non-silent sample reaches the output file, counted from the
moment the process was started. Ondari runs as bench_engine_player: the real engine
under the PlayerController, the 200 ms connection wait included, the nine band
filters on and the spectrum read every 100 ms. The peers run the same nine peaking
filters (FFmpeg's equalizer filter, 5 semitones wide).

With --program the whole program (build/ondari, windows shown on an Xvfb display,
logo off, its last station set to the loopback stream) runs beside them too.

Reported: the median time to first audio of each, CPU use (share of one core) and
resident memory over S seconds of playback, and Ondari's ratios to each peer.
"""
import array
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

BANDS = [(125, 3), (1000, -2), (3000, 4), (5000, 1), (7000, -3), (9000, 2), (11000, 5), (13000, -1), (15000, 6)]
EQ = ",".join("equalizer=f=%d:t=o:w=0.4167:g=%d" % band for band in BANDS)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


class Icecast:
    def __init__(self):
        self.dir = tempfile.mkdtemp()
        os.chmod(self.dir, 0o777)
        self.port = free_port()
        config = os.path.join(self.dir, "icecast.xml")
        with open(config, "w") as f:
            f.write("""<icecast><limits><clients>100</clients><sources>4</sources>
<burst-on-connect>1</burst-on-connect><burst-size>65536</burst-size></limits>
<authentication><source-password>srcpass</source-password><admin-user>admin</admin-user>
<admin-password>admpass</admin-password></authentication><hostname>127.0.0.1</hostname>
<listen-socket><port>%d</port><bind-address>127.0.0.1</bind-address></listen-socket>
<paths><basedir>/usr/share/icecast2</basedir><logdir>%s</logdir><webroot>/usr/share/icecast2/web</webroot>
<adminroot>/usr/share/icecast2/admin</adminroot></paths><logging><accesslog>access.log</accesslog>
<errorlog>error.log</errorlog><loglevel>1</loglevel></logging><security><chroot>0</chroot></security></icecast>"""
                    % (self.port, self.dir))
        os.chmod(config, 0o644)
        cmd = ["icecast2", "-c", config]
        if os.geteuid() == 0:
            cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + cmd
        self.server = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_port(self.port):
            raise SystemExit("icecast2 did not start")
        self.source = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
             "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3",
             "icecast://source:srcpass@127.0.0.1:%d/bench.mp3" % self.port],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = "http://127.0.0.1:%d/bench.mp3" % self.port
        end = time.time() + 10
        while time.time() < end:
            request = urllib.request.Request("http://127.0.0.1:%d/admin/listmounts" % self.port)
            request.add_header("Authorization", "Basic YWRtaW46YWRtcGFzcw==")
            try:
                if b"/bench.mp3" in urllib.request.urlopen(request, timeout=2).read():
                    break
            except OSError:
                pass
            time.sleep(0.1)
        time.sleep(5)  # a full burst buffer, as a station that has been on air

    def close(self):
        for p in (self.source, self.server):
            p.kill()
            p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def players(build, url, seconds, program=False):
    found = {
        "ondari": [os.path.join(build, "bench_engine_player"), url, str(seconds), "--eq", "--spectrum"],
        "mpv": ["mpv", "--no-config", "--no-video", "--really-quiet", "--ao=sdl", "--af=lavfi=[%s]" % EQ, url],
        "ffplay": ["ffplay", "-nodisp", "-autoexit", "-loglevel", "quiet", "-af", EQ, url],
    }
    if program:
        found["program"] = [os.path.join(build, "ondari")]
    return found


def program_home(url):
    """A data folder whose last station is the loopback stream (Windows-1251, CR LF)."""
    home = tempfile.mkdtemp()
    with open(os.path.join(home, "setting.ini"), "wb") as f:
        f.write(("[start]\r\nlogo_show=0\r\n[setting]\r\nfrez=44100\r\n[Player]\r\n"
                 "Last_station=|Bench|<128&%s>|Bench\r\n" % url).encode("cp1251"))
    open(os.path.join(home, "default.pls"), "wb").close()
    return home


def first_audio(cmd, out, timeout=30):
    """Seconds from process start to the first non-silent sample at the output."""
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=out)
    if os.path.exists(out):
        os.remove(out)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    offset = 0
    found = None
    while time.monotonic() - start < timeout and found is None:
        try:
            with open(out, "rb") as f:
                f.seek(offset)
                data = f.read()
        except FileNotFoundError:
            data = b""
        usable = len(data) // 4 * 4
        if usable:
            samples = array.array("f")
            samples.frombytes(data[:usable])
            if any(abs(x) > 1e-4 for x in samples):
                found = time.monotonic() - start
            offset += usable
        time.sleep(0.002)
    return proc, found


def usage(proc, out, seconds):
    """CPU share of one core and resident memory over `seconds` of playback."""
    def cpu_ticks():
        with open("/proc/%d/stat" % proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def rss_kb():
        with open("/proc/%d/status" % proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    ticks = os.sysconf("SC_CLK_TCK")
    t0, c0 = time.monotonic(), cpu_ticks()
    peak = 0
    while time.monotonic() - t0 < seconds:
        time.sleep(1)
        peak = max(peak, rss_kb())
    t1, c1 = time.monotonic(), cpu_ticks()
    return (c1 - c0) / ticks / (t1 - t0), peak


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    args = sys.argv[1:]
    build = args[0] if args and not args[0].startswith("--") else "build"
    runs = int(args[args.index("--runs") + 1]) if "--runs" in args else 5
    seconds = float(args[args.index("--seconds") + 1]) if "--seconds" in args else 30.0
    program = "--program" in args
    if not os.access(os.path.join(build, "bench_engine_player"), os.X_OK):
        raise SystemExit("build bench_engine_player first (in %s)" % build)
    if program and not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable] + sys.argv)
    icecast = Icecast()
    if program:
        os.environ["ONDARI_HOME"] = program_home(icecast.url)
    scratch = tempfile.mkdtemp()
    try:
        out = os.path.join(scratch, "out.raw")
        starts = {name: [] for name in players(build, icecast.url, 60, program)}
        for run in range(runs):
            for name, cmd in players(build, icecast.url, 60, program).items():
                proc, t = first_audio(cmd, out)
                stop(proc)
                starts[name].append(t)
                print("run %d %-7s first audio %s" % (run + 1, name, "%.3f s" % t if t else "none"), flush=True)
        use = {}
        for name, cmd in players(build, icecast.url, seconds + 30, program).items():
            proc, t = first_audio(cmd, out)
            use[name] = usage(proc, out, seconds) if t else (None, None)
            stop(proc)
        print()
        print("%-7s %12s %12s %10s" % ("player", "first audio", "CPU (1 core)", "RSS"))
        median = {}
        for name in starts:
            ok = [t for t in starts[name] if t]
            median[name] = statistics.median(ok) if ok else None
            cpu, rss = use[name]
            print("%-7s %10s %11s %9s" % (name, "%.3f s" % median[name] if median[name] else "-",
                                          "%.2f %%" % (cpu * 100) if cpu is not None else "-",
                                          "%.1f MB" % (rss / 1024) if rss else "-"))
        print()
        for ours in [n for n in ("ondari", "program") if n in median]:
            for peer in ("mpv", "ffplay"):
                if median[ours] and median[peer]:
                    print("first audio %s/%s: %.2f" % (ours, peer, median[ours] / median[peer]))
                if use[ours][0] is not None and use[peer][0]:
                    print("CPU         %s/%s: %.2f" % (ours, peer, use[ours][0] / use[peer][0]))
                if use[ours][1] and use[peer][1]:
                    print("RSS         %s/%s: %.2f" % (ours, peer, use[ours][1] / use[peer][1]))
    finally:
        icecast.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
