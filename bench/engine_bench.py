#!/usr/bin/env python3
"""Engine benchmark: Ondari's player beside mpv, VLC and ffplay on the same loopback streams.

    python3 bench/engine_bench.py [build folder] [--runs N] [--seconds S] [--program]
                                  [--kinds mp3,mp3-noburst,aac,ogg,hls] [--compare OTHER_BUILD]

Streams, one table each (all from one 440 Hz sine, 128 kbit/s, fed live by ffmpeg -re):
  mp3          icecast2 mount, MP3, Icecast's 64 KB burst on connect (a station on air)
  mp3-noburst  icecast2 mount, MP3, <burst-size>0</burst-size>: audio only at the live pace
  aac          icecast2 mount, AAC in ADTS, audio/aac
  ogg          icecast2 mount, Ogg Vorbis, application/ogg
  hls          ffmpeg's live HLS (AAC in 2 s MPEG-TS segments, six in the playlist) served
               by a plain Python HTTP server; every player is given the .m3u8 link
Everything listens on 127.0.0.1 only. When run as root, icecast2 and every player run
as nobody (VLC refuses root, and no player should need it).

"First audio" is the time from starting the process to the moment the first non-silent
sample shows up in the player's output file, the median of N runs:
  - ondari, mpv, ffplay (and the program) write through SDL's disk driver
    (SDL_AUDIODRIVER=disk), which is paced in real time. Ondari and mpv write float
    samples, ffplay always opens SDL with 16-bit ones, so each file is read in its format.
  - VLC has no SDL output; it writes float samples through its own file output
    (--aout=afile --audiofile-format=float32 --no-audiofile-wav). That output has no
    device clock, so a block is written as soon as VLC hands it over, while a device
    would hold it until its date: VLC's figure is early by that wait. Its network cache
    is waited out before the hand-over, so the wait is short; bench/vlc_first_audio.py
    shows it (35-110 ms when this was written, on the MP3 and AAC mounts).
Each player keeps its default network buffering.

Ondari runs as bench_engine_player: the real engine under the PlayerController, the
200 ms connection wait included, the nine band filters on and the spectrum read every
100 ms. mpv and ffplay run the same nine peaking filters (FFmpeg's equalizer filter,
5 semitones wide); VLC has no such filter, so its own 10-band equalizer, set to similar
gains, stands in for them: the same kind of work, not the same curve.

With --program the whole program (build/ondari, windows shown on an Xvfb display, logo
off, its last station set to the stream) runs beside them too. With --compare OTHER the
bench_engine_player (and the program) of another build run as "ondari-before" (and
"program-before"), so before and after come from the same run on the same streams.

CPU use (share of one core) and resident memory (peak VmRSS) are taken over S seconds
of playback in the last run of every player and stream, a second after its first audio,
so the start-up burst is left out. The ratios are Ondari's figures over each peer's.
A player that gives no audio on a stream within 20 s is shown as "-", with the reason
below its table, and is not tried again on that stream.
"""
import array
import os
import pwd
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
VLC_BANDS = "3 -2 4 1 -3 2 5 -1 6 0"

SINE = ["-re", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-ac", "2"]

# kind: (title, mount or None for HLS, ffmpeg output options before the URL)
KINDS = {
    "mp3": ("MP3 128k, 64 KB burst", "/bench.mp3",
            ["-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"]),
    "mp3-noburst": ("MP3 128k, no burst", "/bench-noburst.mp3",
                    ["-c:a", "libmp3lame", "-b:a", "128k", "-content_type", "audio/mpeg", "-f", "mp3"]),
    "aac": ("AAC (ADTS) 128k", "/bench.aac",
            ["-c:a", "aac", "-b:a", "128k", "-content_type", "audio/aac", "-f", "adts"]),
    "ogg": ("Ogg Vorbis 128k", "/bench.ogg",
            ["-c:a", "libvorbis", "-b:a", "128k", "-content_type", "application/ogg", "-f", "ogg"]),
    "hls": ("HLS, AAC 128k in 2 s segments", None, None),
}

FIRST_AUDIO_TIMEOUT = 20
SETTLE = 1.0
started = []  # players, so that an interrupted run leaves none behind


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


def as_user(cmd):
    if os.geteuid() == 0:
        return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + cmd
    return cmd


class Icecast:
    """icecast2 on loopback with one live mount per kind; by default the MP3 one alone."""

    def __init__(self, kinds=("mp3",), warm=5):
        kinds = [k for k in kinds if KINDS[k][1]]
        self.dir = tempfile.mkdtemp()
        os.chmod(self.dir, 0o777)
        self.port = free_port()
        # Icecast's default burst for every mount; the no-burst mount overrides it.
        mounts = "".join("<mount type=\"normal\"><mount-name>%s</mount-name><burst-size>0</burst-size></mount>"
                         % KINDS[k][1] for k in kinds if k == "mp3-noburst")
        config = os.path.join(self.dir, "icecast.xml")
        with open(config, "w") as f:
            f.write("""<icecast><limits><clients>100</clients><sources>8</sources>
<burst-on-connect>1</burst-on-connect><burst-size>65536</burst-size></limits>
<authentication><source-password>srcpass</source-password><admin-user>admin</admin-user>
<admin-password>admpass</admin-password></authentication><hostname>127.0.0.1</hostname>
<listen-socket><port>%d</port><bind-address>127.0.0.1</bind-address></listen-socket>%s
<paths><basedir>/usr/share/icecast2</basedir><logdir>%s</logdir><webroot>/usr/share/icecast2/web</webroot>
<adminroot>/usr/share/icecast2/admin</adminroot></paths><logging><accesslog>access.log</accesslog>
<errorlog>error.log</errorlog><loglevel>1</loglevel></logging><security><chroot>0</chroot></security></icecast>"""
                    % (self.port, mounts, self.dir))
        os.chmod(config, 0o644)
        self.server = subprocess.Popen(as_user(["icecast2", "-c", config]),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.source = None
        if not wait_port(self.port):
            self.close()
            raise SystemExit("icecast2 did not start")
        # One ffmpeg encodes every mount, so the sources cost the same whichever kinds run.
        cmd = ["ffmpeg", "-nostdin", "-loglevel", "error"] + SINE
        for k in kinds:
            cmd += KINDS[k][2] + ["icecast://source:srcpass@127.0.0.1:%d%s" % (self.port, KINDS[k][1])]
        self.source = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.urls = {k: "http://127.0.0.1:%d%s" % (self.port, KINDS[k][1]) for k in kinds}
        self.url = self.urls.get("mp3")
        end = time.time() + 10
        while time.time() < end:
            request = urllib.request.Request("http://127.0.0.1:%d/admin/listmounts" % self.port)
            request.add_header("Authorization", "Basic YWRtaW46YWRtcGFzcw==")
            try:
                listed = urllib.request.urlopen(request, timeout=2).read()
                if all(KINDS[k][1].encode() in listed for k in kinds):
                    break
            except OSError:
                pass
            time.sleep(0.1)
        else:
            self.close()
            raise SystemExit("ffmpeg did not bring up the icecast mounts")
        time.sleep(warm)  # a full burst buffer, as a station that has been on air

    def close(self):
        for p in (self.source, self.server):
            if p:
                p.kill()
                p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


HTTP_SERVER = r"""
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".m3u8": "application/vnd.apple.mpegurl", ".ts": "video/mp2t"})
    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[2])
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), handler).serve_forever()
"""


class Hls:
    """A live HLS playlist written by ffmpeg, served over loopback HTTP.

    The server is a process of its own, so serving segments never waits on this
    script's polling of the output files."""

    def __init__(self):
        self.dir = tempfile.mkdtemp()
        os.chmod(self.dir, 0o755)
        self.port = free_port()
        self.playlist = os.path.join(self.dir, "bench.m3u8")
        self.source = subprocess.Popen(
            ["ffmpeg", "-nostdin", "-loglevel", "error"] + SINE
            + ["-c:a", "aac", "-b:a", "128k", "-f", "hls", "-hls_time", "2", "-hls_list_size", "6",
               "-hls_flags", "delete_segments+temp_file",
               "-hls_segment_filename", os.path.join(self.dir, "seg%05d.ts"), self.playlist],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.server = subprocess.Popen([sys.executable, "-c", HTTP_SERVER, str(self.port), self.dir],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = "http://127.0.0.1:%d/bench.m3u8" % self.port
        if not wait_port(self.port):
            self.close()
            raise SystemExit("the HLS server did not start")

    def wait_segments(self, count=3, timeout=20):
        """A playlist with a few segments, as a live HLS stream that has been on air."""
        end = time.time() + timeout
        while time.time() < end:
            try:
                with open(self.playlist) as f:
                    if f.read().count("#EXTINF") >= count:
                        return
            except FileNotFoundError:
                pass
            time.sleep(0.1)
        self.close()
        raise SystemExit("ffmpeg wrote no HLS playlist")

    def close(self):
        for p in (self.source, self.server):
            p.kill()
            p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Player:
    def __init__(self, name, cmd, fmt="f32", sdl=True, home=None):
        self.name, self.cmd, self.fmt, self.sdl, self.home = name, cmd, fmt, sdl, home


def players(build, url, out, program=False, before=None):
    found = []
    ours = [("ondari", build)] + ([("ondari-before", before)] if before else [])
    for name, folder in ours:
        found.append(Player(name, [os.path.join(folder, "bench_engine_player"), url, "600", "--eq", "--spectrum"]))
    if program:
        for name, folder in ours:
            found.append(Player(name.replace("ondari", "program"), [os.path.join(folder, "ondari")], home=url))
    found.append(Player("mpv", ["mpv", "--no-config", "--no-video", "--really-quiet", "--ao=sdl",
                                "--audio-format=float", "--af=lavfi=[%s]" % EQ, url]))
    found.append(Player("vlc", ["vlc", "-I", "dummy", "--quiet", "--no-video", "--aout=afile",
                                "--audiofile-file=" + out, "--audiofile-format=float32", "--no-audiofile-wav",
                                "--audio-filter=equalizer", "--equalizer-bands=" + VLC_BANDS,
                                "--equalizer-preamp=0", url], sdl=False))
    found.append(Player("ffplay", ["ffplay", "-nodisp", "-autoexit", "-loglevel", "quiet", "-af", EQ, url],
                        fmt="s16"))
    return found


def program_home(url, parent):
    """A data folder whose last station is the stream (Windows-1251, CR LF)."""
    home = tempfile.mkdtemp(dir=parent)
    with open(os.path.join(home, "setting.ini"), "wb") as f:
        f.write(("[start]\r\nlogo_show=0\r\n[setting]\r\nfrez=44100\r\n[Player]\r\n"
                 "Last_station=|Bench|<128&%s>|Bench\r\n" % url).encode("cp1251"))
    open(os.path.join(home, "default.pls"), "wb").close()
    for path in [home] + [os.path.join(home, n) for n in os.listdir(home)]:
        os.chmod(path, 0o777 if os.path.isdir(path) else 0o666)
    return home


def loud(data, fmt):
    """Whether a block of samples holds anything above dither-level noise."""
    if fmt == "s16":
        samples, limit = array.array("h"), 3
    else:
        samples, limit = array.array("f"), 1e-4
    samples.frombytes(data)
    return bool(samples) and (max(samples) > limit or min(samples) < -limit)


def first_audio(player, out, env, scratch, timeout=FIRST_AUDIO_TIMEOUT):
    """(process, seconds from its start to the first non-silent sample or None, why not)."""
    env = dict(env)
    if player.sdl:
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=out)
    if player.home:
        env["ONDARI_HOME"] = program_home(player.home, scratch)
    if os.path.exists(out):
        os.remove(out)
    start = time.monotonic()
    proc = subprocess.Popen(as_user(player.cmd), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started.append(proc)
    offset = 0
    while time.monotonic() - start < timeout:
        exited = proc.poll() is not None
        try:
            with open(out, "rb") as f:
                f.seek(offset)
                data = f.read()
        except FileNotFoundError:
            data = b""
        usable = len(data) // 4 * 4
        if usable:
            if loud(data[:usable], player.fmt):
                return proc, time.monotonic() - start, None
            offset += usable
        if exited:
            return proc, None, "exited with code %d" % proc.returncode
        time.sleep(0.002)
    return proc, None, "no audio in %d s" % timeout


def usage(proc, seconds):
    """CPU share of one core and peak resident memory (kB) over `seconds` of playback."""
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

    try:
        ticks = os.sysconf("SC_CLK_TCK")
        t0, c0 = time.monotonic(), cpu_ticks()
        peak = rss_kb()
        while time.monotonic() - t0 < seconds:
            time.sleep(min(1.0, max(0.0, seconds - (time.monotonic() - t0))))
            peak = max(peak, rss_kb())
        t1, c1 = time.monotonic(), cpu_ticks()
    except (FileNotFoundError, ProcessLookupError):
        return None, None
    return (c1 - c0) / ticks / (t1 - t0), peak


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def player_env(scratch):
    """The environment every player starts with; as nobody it gets a home of its own."""
    env = dict(os.environ)
    if os.geteuid() != 0:
        return env
    nobody = pwd.getpwnam("nobody")
    home = os.path.join(scratch, "home")
    runtime = os.path.join(scratch, "runtime")
    for path, mode in ((home, 0o755), (runtime, 0o700)):
        os.mkdir(path)
        os.chown(path, nobody.pw_uid, nobody.pw_gid)
        os.chmod(path, mode)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), USER="nobody", LOGNAME="nobody")
    # xvfb-run's cookie is readable by root alone.
    if env.get("XAUTHORITY") and os.path.exists(env["XAUTHORITY"]):
        cookie = os.path.join(scratch, "Xauthority")
        shutil.copy(env["XAUTHORITY"], cookie)
        os.chmod(cookie, 0o644)
        env["XAUTHORITY"] = cookie
    return env


def option(args, name, default):
    return args[args.index(name) + 1] if name in args else default


def fmt_time(t):
    return "%.3f s" % t if t is not None else "-"


def ratio(a, b):
    return "%.2f" % (a / b) if a is not None and b else "-"


def main():
    args = sys.argv[1:]
    build = args[0] if args and not args[0].startswith("--") else "build"
    runs = int(option(args, "--runs", 3))
    seconds = float(option(args, "--seconds", 10))
    program = "--program" in args
    before = option(args, "--compare", None)
    kinds = option(args, "--kinds", ",".join(KINDS)).split(",")
    unknown = [k for k in kinds if k not in KINDS]
    if unknown:
        raise SystemExit("unknown stream kinds: %s (known: %s)" % (", ".join(unknown), ", ".join(KINDS)))
    for folder in [build] + ([before] if before else []):
        if not os.access(os.path.join(folder, "bench_engine_player"), os.X_OK):
            raise SystemExit("build bench_engine_player first (in %s)" % folder)
    if program and not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable] + sys.argv)

    icecast = hls = None
    scratch = tempfile.mkdtemp()
    os.chmod(scratch, 0o777)
    try:
        if "hls" in kinds:
            hls = Hls()
        if any(KINDS[k][1] for k in kinds):
            icecast = Icecast(kinds)
        if hls:
            hls.wait_segments()
        urls = dict(icecast.urls if icecast else {}, **({"hls": hls.url} if hls else {}))
        env = player_env(scratch)
        out = os.path.join(scratch, "out.raw")

        starts, why, use, names = {}, {}, {}, []
        for kind in kinds:
            line_up = players(build, urls[kind], out, program, before)
            names = [p.name for p in line_up]
            for p in line_up:
                starts[kind, p.name] = []
            for run in range(runs):
                last = run == runs - 1
                for p in line_up:
                    if (kind, p.name) in why:
                        continue
                    proc, t, reason = first_audio(p, out, env, scratch)
                    if t is not None and last:
                        time.sleep(SETTLE)
                        use[kind, p.name] = usage(proc, seconds)
                    stop(proc)
                    starts[kind, p.name].append(t)
                    if t is None:
                        why[kind, p.name] = reason
                    print("%-11s run %d %-14s first audio %s" % (kind, run + 1, p.name, fmt_time(t)
                                                                 if t is not None else "none (%s)" % reason),
                          flush=True)
                    time.sleep(0.2)

        median = {}
        for key, times in starts.items():
            ok = [t for t in times if t is not None]
            median[key] = statistics.median(ok) if ok else None
        width = max(len(n) for n in names) + 2

        print()
        print("First audio, median of %d run%s, from process start (%s)" % (runs, "s" if runs > 1 else "",
                                                                           time.strftime("%Y-%m-%d %H:%M")))
        for kind in kinds:
            print()
            print("%s  [%s]  %s" % (kind, KINDS[kind][0], urls[kind]))
            print("  %-*s %12s %6s" % (width, "player", "first audio", "runs"))
            for n in names:
                ok = sum(t is not None for t in starts[kind, n])
                print("  %-*s %12s %6s" % (width, n, fmt_time(median[kind, n]), "%d/%d" % (ok, len(starts[kind, n]))))
            for n in names:
                if (kind, n) in why:
                    print("  - %s: %s" % (n, why[kind, n]))

        print()
        print("CPU (share of one core) and peak RSS over %g s of playback, one run each" % seconds)
        head = "".join(" %16s" % k for k in kinds)
        print("  %-*s%s" % (width, "player", head))
        for n in names:
            cells = []
            for k in kinds:
                cpu, rss = use.get((k, n), (None, None))
                cells.append(" %16s" % ("%5.1f %% %5.1f MB" % (cpu * 100, rss / 1024) if cpu is not None else "-"))
            print("  %-*s%s" % (width, n, "".join(cells)))

        print()
        print("Ratios, ours / other (below 1: ours is quicker or lighter)")
        ours = [n for n in names if n.startswith(("ondari", "program"))]
        others = [n for n in names if n not in ours]
        pairs = [(a, b) for a in ours if not a.endswith("-before") for b in others]
        pairs += [(a, a + "-before") for a in ours if a + "-before" in names]
        label = max(len("%s/%s" % p) for p in pairs) + 2 if pairs else 10
        print("  %-*s %-12s%s" % (label, "", "", "".join(" %11s" % k for k in kinds)))
        for a, b in pairs:
            for what, pick in (("first audio", lambda k, n: median[k, n]),
                               ("CPU", lambda k, n: use.get((k, n), (None, None))[0]),
                               ("RSS", lambda k, n: use.get((k, n), (None, None))[1])):
                print("  %-*s %-12s%s" % (label, "%s/%s" % (a, b), what,
                                          "".join(" %11s" % ratio(pick(k, a), pick(k, b)) for k in kinds)))
    finally:
        for proc in started:
            stop(proc)
        for server in (icecast, hls):
            if server:
                server.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
