#!/usr/bin/env python3
"""Paced comparison: Ondari, mpv and VLC as a listener hears them, through one sound server.

    python3 bench/paced_bench.py [build folder] [--runs N] [--seconds S]
                                 [--kinds mp3,mp3-noburst,aac,ogg,hls] [--compare OTHER_BUILD]
                                 [--display :N] [--peer-eq] [--soak MINUTES [--busy] [--soak-player mpv|vlc]]
                                 [--timeline FOLDER]

Every player plays into the same private PulseAudio server (`pulseaudio -n`, one
`module-null-sink`, a unix socket in PULSE_SERVER), which paces it as a sound card
would; the bench records the sink's monitor with `parec` and takes "first sound" as
the moment the first non-silent sample leaves the sink, from the player's process start:
  - Ondari is the whole program, build/ondari, as a user starts it: its windows on
    an Xvfb display, its last station restored at start, the spectrum drawn, and an
    equalizer file whose bands are off the middle (so the nine filters run).
    SDL_AUDIODRIVER=pulseaudio.
  - mpv --ao=pulse, VLC --aout=pulse (both their default buffering; plain, as a
    listener starts them, or with similar equalizer gains when --peer-eq is given).
Streams: the loopback set of bench/engine_bench.py (icecast2 mounts for MP3 with and
without Icecast's burst, AAC and Ogg Vorbis; ffmpeg's live HLS on a plain HTTP server).

Runs are interleaved: run 1 of every player on every kind, then run 2, ...; the order
of the players turns with each run. Per run and player, from 4 s after its first sound
(start-up work left out: Ondari gives back the pages only its start-up read 3 s after
a stream starts), S seconds of playback give:
  CPU     the player's share of one core (user + system time)
  server  the sound server's share of one core meanwhile (a player that asks for
          a tiny buffer makes the server work for it)
  wakeups voluntary context switches per second, summed over the player's threads
  RSS     peak resident memory of the player over the window (VmRSS read twice a
          second)
  HWM     the peak resident memory since the process started (VmHWM)
Each figure is the median over the runs; the ratios are Ondari's over each peer's.

With --soak MINUTES the bench instead plays the MP3 mount in Ondari alone for that
long (with --busy, one process spinning on every core the bench may use but one, at the
player's priority) and counts the sound server's underruns of our stream (from its
debug log), the gaps in the recorded monitor (every silence of 5 ms or more after the
first sound), and the times the program's log says its own output was short of audio
(and of those, how many waited for the network). --soak-player mpv (or vlc) soaks
that peer instead, to tell the bench's own silences from the program's.

With --timeline FOLDER the program's runs write its developer log of the first
second (category ondari.timeline) into FOLDER, one file a run, with their first
sound as the bench heard it at the end.

Everything listens on 127.0.0.1 or a private socket. When run as root, the players,
the sound server and icecast2 run as nobody (VLC refuses root).
"""
import array
import os
import pwd
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import (BANDS, EQ, KINDS, VLC_BANDS, Hls, Icecast, as_user, option,  # noqa: E402
                          stop)

RATE = 44100
FIRST_SOUND_TIMEOUT = 20
SETTLE = 4.0         # seconds of playing before CPU and memory are read
LOUD = 64            # s16 level above dither and rounding noise
started = []


def chown_nobody(path):
    if os.geteuid() == 0:
        nobody = pwd.getpwnam("nobody")
        os.chown(path, nobody.pw_uid, nobody.pw_gid)


class SoundServer:
    """A private pulseaudio with one null sink, the default for every client."""

    def __init__(self, scratch, debug_log=False):
        self.dir = os.path.join(scratch, "pulse")
        self.runtime = os.path.join(self.dir, "run")
        os.makedirs(self.runtime)
        for path, mode in ((self.dir, 0o755), (self.runtime, 0o700)):
            chown_nobody(path)
            os.chmod(path, mode)
        self.socket = os.path.join(self.runtime, "native")
        self.log = os.path.join(self.dir, "server.log")
        env = dict(os.environ, HOME=self.dir, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.dir)
        env.pop("PULSE_SERVER", None)
        cmd = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=no",
               "--log-target=file:" + self.log, "--log-level=" + ("debug" if debug_log else "error"), "--log-time=1",
               "-L", "module-null-sink sink_name=bench rate=%d channels=2" % RATE,
               "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket,
               "-L", "module-always-sink"]
        self.proc = subprocess.Popen(as_user(cmd), env=env, cwd=self.dir,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.address = "unix:" + self.socket
        self.started = time.monotonic()
        end = time.time() + 10
        while time.time() < end:
            if os.path.exists(self.socket) and self.ctl("info").returncode == 0:
                return
            time.sleep(0.1)
        self.close()
        raise SystemExit("pulseaudio did not start (apt-get install pulseaudio pulseaudio-utils)")

    def client_env(self, env):
        env = dict(env, PULSE_SERVER=self.address)
        return env

    def ctl(self, *args):
        env = self.client_env(dict(os.environ, HOME=self.dir))
        return subprocess.run(as_user(["pactl"] + list(args)), env=env, capture_output=True, text=True)

    def stream_name(self, pid):
        """The media name of the playback stream of process `pid` (what the server's log names it by)."""
        name = None
        for line in self.ctl("list", "sink-inputs").stdout.splitlines():
            line = line.strip()
            if line.startswith("Sink Input #"):
                name = None
            elif line.startswith("media.name = "):
                name = line.split("=", 1)[1].strip().strip('"')
            elif line == 'application.process.id = "%d"' % pid and name is not None:
                return name
        return None

    def underruns(self, stream):
        # "Implicit underrun of 'name'" or "Actual underrun of 'name'" (PulseAudio 16).
        try:
            with open(self.log, errors="replace") as f:
                return sum(1 for line in f if "underrun of '%s'" % stream in line)
        except FileNotFoundError:
            return 0

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Monitor:
    """parec on the sink's monitor: when sound first leaves the sink, and its gaps."""

    def __init__(self, server, env):
        cmd = ["parec", "-d", "bench.monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=2",
               "--latency-msec=10", "--raw"]
        self.proc = subprocess.Popen(as_user(cmd), env=server.client_env(env), stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        self.lock = threading.Lock()
        self.armed = None
        self.first = None
        self.last_loud = 0.0
        self.gaps = 0
        self.silent_run = 1
        self.playing = False
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        piece = RATE * 2 * 25 // 10000 * 2  # samples in 2.5 ms, both channels
        pending = b""
        while True:
            data = self.proc.stdout.read(4096)
            if not data:
                return
            now = time.monotonic()
            data = pending + data
            usable = len(data) // 4 * 4
            pending = data[usable:]
            samples = array.array("h")
            samples.frombytes(data[:usable])
            frames = len(samples) // 2
            # Pieces of 2.5 ms: a gap of 5 ms or more holds at least one whole silent
            # piece, a shorter click none (max and min run at C speed).
            with self.lock:
                for at in range(0, len(samples), piece):
                    part = samples[at:at + piece]
                    if max(part) <= LOUD and min(part) >= -LOUD:
                        if self.playing and self.silent_run == 0:
                            self.gaps += 1
                        self.silent_run += len(part) // 2
                        continue
                    self.silent_run = 0
                    # The block arrives as its last frame is rendered.
                    last = next(i for i in range(len(part) - 1, -1, -1) if abs(part[i]) > LOUD)
                    self.last_loud = now - (frames - 1 - (at + last) // 2) / RATE
                    if self.armed is not None and self.first is None:
                        i = next(i for i in range(len(part)) if abs(part[i]) > LOUD)
                        t = now - (frames - 1 - (at + i) // 2) / RATE
                        if t >= self.armed:
                            self.first = t

    def arm(self, start):
        with self.lock:
            self.armed, self.first = start, None

    def first_sound(self):
        with self.lock:
            return self.first

    def count_gaps(self, on):
        with self.lock:
            # A gap is counted as it starts; a silence under way when counting starts is none.
            self.playing = on

    def wait_silence(self, seconds=0.3, timeout=5):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self.lock:
                quiet = time.monotonic() - self.last_loud
            if quiet >= seconds:
                return
            time.sleep(0.05)

    def close(self):
        stop(self.proc)


class Xvfb:
    def __init__(self, display):
        if display is None:
            display = next(":%d" % n for n in range(99, 200) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        self.display = display
        # Local clients only (no TCP), without a cookie, so the players run as nobody can reach it.
        self.proc = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket_path = "/tmp/.X11-unix/X" + display.lstrip(":")
        end = time.time() + 10
        while time.time() < end and not os.path.exists(socket_path):
            time.sleep(0.05)

    def close(self):
        stop(self.proc)


def program_home(url, parent):
    """A data folder whose last station is the stream, with the equalizer's bands set."""
    home = tempfile.mkdtemp(dir=parent)
    with open(os.path.join(home, "setting.ini"), "wb") as f:
        f.write(("[start]\r\nlogo_show=0\r\n[setting]\r\nfrez=%d\r\n[Player]\r\n"
                 "Last_station=|Bench|<128&%s>|Bench\r\n" % (RATE, url)).encode("cp1251"))
    open(os.path.join(home, "default.pls"), "wb").close()
    eq = os.path.join(home, "data", "equalizer")
    os.makedirs(eq)
    with open(os.path.join(eq, "Default.ini"), "wb") as f:
        # Positions 0..30, 15 the middle: the bench's gains, one per band.
        f.write(("[Equalizer]\r\n" + "".join("%d=%d\r\n" % (i + 1, 15 + gain)
                                              for i, (_, gain) in enumerate(BANDS))).encode("cp1251"))
    for root, dirs, files in os.walk(home):
        for name in dirs:
            os.chmod(os.path.join(root, name), 0o777)
        for name in files:
            os.chmod(os.path.join(root, name), 0o666)
    os.chmod(home, 0o777)
    return home


class Player:
    def __init__(self, name, cmd, program=False, client=None):
        self.name, self.cmd, self.program, self.client = name, cmd, program, client


def line_up(build, before, url, peer_eq):
    found = [Player("ondari", [os.path.join(build, "ondari")], program=True, client="Ondari")]
    if before:
        found.append(Player("ondari-before", [os.path.join(before, "ondari")], program=True, client="Ondari"))
    mpv = ["mpv", "--no-config", "--no-video", "--really-quiet", "--ao=pulse"]
    vlc = ["vlc", "-I", "dummy", "--quiet", "--no-video", "--aout=pulse"]
    if peer_eq:
        mpv.append("--af=lavfi=[%s]" % EQ)
        vlc += ["--audio-filter=equalizer", "--equalizer-bands=" + VLC_BANDS, "--equalizer-preamp=0"]
    found.append(Player("mpv", mpv + [url]))
    found.append(Player("vlc", vlc + [url]))
    return found


def task_stats(pid):
    """(CPU ticks, voluntary context switches over every thread, VmHWM kB, VmRSS kB)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    switches = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    hwm = rss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                hwm = int(line.split()[1])
            elif line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    return ticks, switches, hwm, rss


def usage(proc, server, seconds):
    """CPU share, the server's CPU share, wakeups per second and peak RSS (MB) over `seconds`."""
    hz = os.sysconf("SC_CLK_TCK")
    try:
        t0 = time.monotonic()
        c0, w0, _, peak = task_stats(proc.pid)
        s0 = task_stats(server.proc.pid)[0]
        while time.monotonic() - t0 < seconds:
            time.sleep(min(0.5, max(0.0, seconds - (time.monotonic() - t0))))
            peak = max(peak, task_stats(proc.pid)[3])
        t1 = time.monotonic()
        c1, w1, hwm, _ = task_stats(proc.pid)
        s1 = task_stats(server.proc.pid)[0]
    except (FileNotFoundError, ProcessLookupError):
        return None
    span = t1 - t0
    return {"cpu": (c1 - c0) / hz / span * 100, "server": (s1 - s0) / hz / span * 100,
            "wakeups": (w1 - w0) / span, "rss": peak / 1024, "hwm": hwm / 1024}


def run_one(player, monitor, server, env, scratch, url, seconds, log_path=None):
    env = server.client_env(env)
    log = subprocess.DEVNULL
    if player.program:
        env.update(ONDARI_HOME=program_home(url, scratch), SDL_AUDIODRIVER="pulseaudio")
        if log_path:
            env["QT_LOGGING_RULES"] = "ondari.timeline=true"
            log = open(log_path, "wb")
    monitor.wait_silence()
    start = time.monotonic()
    monitor.arm(start)
    proc = subprocess.Popen(as_user(player.cmd), env=env, stdout=subprocess.DEVNULL, stderr=log)
    if log is not subprocess.DEVNULL:
        log.close()
    started.append(proc)
    first, why, use = None, None, None
    while time.monotonic() - start < FIRST_SOUND_TIMEOUT:
        t = monitor.first_sound()
        if t is not None:
            first = t - start
            break
        if proc.poll() is not None:
            why = "exited with code %d" % proc.returncode
            break
        time.sleep(0.005)
    else:
        why = "no sound in %d s" % FIRST_SOUND_TIMEOUT
    if first is not None and seconds > 0:
        time.sleep(SETTLE)
        use = usage(proc, server, seconds)
    stop(proc)
    return first, why, use


def player_env(scratch):
    """The environment every player starts with; as nobody it gets a home of its own."""
    env = dict(os.environ)
    env.pop("XAUTHORITY", None)
    home = os.path.join(scratch, "home")
    runtime = os.path.join(scratch, "runtime")
    for path, mode in ((home, 0o755), (runtime, 0o700)):
        os.mkdir(path)
        chown_nobody(path)
        os.chmod(path, mode)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    if os.geteuid() == 0:
        env.update(USER="nobody", LOGNAME="nobody")
    return env


def median(values):
    ok = [v for v in values if v is not None]
    return statistics.median(ok) if ok else None


def cell(value, fmt):
    return fmt % value if value is not None else "-"


def ratio(a, b):
    return "%.2f" % (a / b) if a is not None and b else "-"


def busy_cores():
    """One spinning process on every core the bench may use but one, at the player's own priority.

    Under `taskset -c 2-4` that is two spinners on those cores, not one for every core of the
    machine crowded onto three."""
    count = max(1, len(os.sched_getaffinity(0)) - 1)
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]


def soak(build, server, monitor, urls, env, scratch, minutes, busy, peer=None):
    spinners = busy_cores() if busy else []
    try:
        env = server.client_env(env)
        env.update(ONDARI_HOME=program_home(urls["mp3"], scratch), SDL_AUDIODRIVER="pulseaudio",
                   QT_LOGGING_RULES="ondari.engine=true")
        log_path = os.path.join(scratch, "program.log")
        if peer:
            player = next(p for p in line_up(build, None, urls["mp3"], False) if p.name == peer)
        else:
            player = Player("ondari", [os.path.join(build, "ondari")], program=True)
        start = time.monotonic()
        monitor.arm(start)
        with open(log_path, "wb") as log:
            proc = subprocess.Popen(as_user(player.cmd), env=env, stdout=subprocess.DEVNULL, stderr=log)
        started.append(proc)
        while monitor.first_sound() is None and time.monotonic() - start < FIRST_SOUND_TIMEOUT:
            time.sleep(0.01)
        if monitor.first_sound() is None:
            raise SystemExit("no sound from %s" % player.name)
        time.sleep(SETTLE)
        stream = server.stream_name(proc.pid)
        if stream is None:
            raise SystemExit("the sound server lists no stream of %s" % player.name)
        before = server.underruns(stream)
        monitor.count_gaps(True)
        t0 = time.monotonic()
        use = usage(proc, server, minutes * 60)
        monitor.count_gaps(False)
        after = server.underruns(stream)
        stop(proc)
        print("soak: %.1f min of MP3 in %s%s" % ((time.monotonic() - t0) / 60, player.name,
                                                ", the other core busy" if busy else ""))
        print("  sound server's underruns of the player's stream ('%s'): %d" % (stream, after - before))
        print("  silences in the recorded sound (every one of 5 ms or more): %d" % monitor.gaps)
        if player.program:
            with open(log_path, errors="replace") as f:
                lines = f.readlines()
            late = sum(1 for line in lines if "ms of silence: the audio came late" in line)
            dry = sum(1 for line in lines if "the output ran dry" in line)
            print("  the program's own output short of audio (its log): %d times, of them waiting for the network: %d"
                  % (late, dry))
        if use:
            print("  CPU %.1f %%, server %.1f %%, wakeups %.0f/s, peak RSS %.1f MB (since start %.1f MB)"
                  % (use["cpu"], use["server"], use["wakeups"], use["rss"], use["hwm"]))
        latency = server.ctl("list", "sink-inputs").stdout
        print("  " + "\n  ".join(line.strip() for line in latency.splitlines() if "Latency" in line) or "")
    finally:
        for p in spinners:
            p.kill()
            p.wait()


def main():
    args = sys.argv[1:]
    build = args[0] if args and not args[0].startswith("--") else "build"
    runs = int(option(args, "--runs", 5))
    seconds = float(option(args, "--seconds", 10))
    before = option(args, "--compare", None)
    display = option(args, "--display", None)
    kinds = option(args, "--kinds", ",".join(KINDS)).split(",")
    soak_minutes = float(option(args, "--soak", 0))
    timelines = option(args, "--timeline", None)
    if timelines:
        os.makedirs(timelines, exist_ok=True)
    unknown = [k for k in kinds if k not in KINDS]
    if unknown:
        raise SystemExit("unknown stream kinds: %s (known: %s)" % (", ".join(unknown), ", ".join(KINDS)))
    if soak_minutes:
        kinds = ["mp3"]
    for folder in [build] + ([before] if before else []):
        if not os.access(os.path.join(folder, "ondari"), os.X_OK):
            raise SystemExit("build the program first (in %s)" % folder)
    for tool in ("pulseaudio", "parec", "pactl", "Xvfb") + (() if soak_minutes else ("mpv", "vlc")):
        if not shutil.which(tool):
            raise SystemExit("%s is missing: apt-get install pulseaudio pulseaudio-utils xvfb mpv vlc" % tool)

    scratch = tempfile.mkdtemp(prefix="paced-bench-")
    os.chmod(scratch, 0o777)
    icecast = hls = server = monitor = xvfb = None
    try:
        xvfb = Xvfb(display)
        env = player_env(scratch)
        env["DISPLAY"] = xvfb.display
        # A sound server fresh from its start holds its first client's stream back for
        # about two seconds: it starts first and warms while the streams come up.
        server = SoundServer(scratch, debug_log=bool(soak_minutes))
        monitor = Monitor(server, env)
        if "hls" in kinds:
            hls = Hls()
        if any(KINDS[k][1] for k in kinds):
            icecast = Icecast(kinds)
        if hls:
            hls.wait_segments()
        urls = dict(icecast.urls if icecast else {}, **({"hls": hls.url} if hls else {}))
        while time.monotonic() - server.started < 3:
            time.sleep(0.1)
        if soak_minutes:
            soak(build, server, monitor, urls, env, scratch, soak_minutes, "--busy" in args,
                 option(args, "--soak-player", None))
            return

        first, use, why, names = {}, {}, {}, []
        for run in range(runs):
            for kind in kinds:
                players = line_up(build, before, urls[kind], "--peer-eq" in args)
                names = [p.name for p in players]
                turn = run % len(players)
                for p in players[turn:] + players[:turn]:
                    if (kind, p.name) in why:
                        continue
                    log_path = (os.path.join(timelines, "%s-%s-%d.log" % (kind, p.name, run + 1))
                                if timelines and p.program else None)
                    t, reason, u = run_one(p, monitor, server, env, scratch, urls[kind], seconds, log_path)
                    if log_path:
                        with open(log_path, "a") as f:
                            f.write("bench: first sound %s\n" % ("%.3f s" % t if t is not None else reason))
                    first.setdefault((kind, p.name), []).append(t)
                    use.setdefault((kind, p.name), []).append(u)
                    if t is None:
                        why[kind, p.name] = reason
                    print("run %d %-11s %-14s first sound %s%s" % (
                        run + 1, kind, p.name, "%.3f s" % t if t is not None else "none (%s)" % reason,
                        "  CPU %.1f %% server %.1f %% wakeups %.0f/s RSS %.1f MB HWM %.1f MB"
                        % (u["cpu"], u["server"], u["wakeups"], u["rss"], u["hwm"]) if u else ""), flush=True)

        with open("/proc/loadavg") as f:
            load = " ".join(f.read().split()[:3])
        width = max(len(n) for n in names) + 2
        print()
        print("First sound through the sound server, median of %d interleaved runs (%s, load %s)"
              % (runs, time.strftime("%Y-%m-%d %H:%M"), load))
        print("  %-*s%s" % (width, "seconds", "".join(" %11s" % k for k in kinds)))
        for n in names:
            print("  %-*s%s" % (width, n, "".join(" %11s" % cell(median(first.get((k, n), [])), "%.3f")
                                                  for k in kinds)))
        for (k, n), reason in sorted(why.items()):
            print("  - %s on %s: %s" % (n, k, reason))

        if seconds > 0:
            print()
            print("While playing (%g s a run, medians): CPU %% of one core / sound server's CPU %% / "
                  "wakeups per s / peak RSS MB / HWM MB" % seconds)
            for n in names:
                cells = []
                for k in kinds:
                    got = [u for u in use.get((k, n), []) if u]
                    cells.append(" %30s" % ("%.1f / %.1f / %.0f / %.1f / %.1f" % tuple(
                        median([u[f] for u in got]) for f in ("cpu", "server", "wakeups", "rss", "hwm"))
                        if got else "-"))
                print("  %-*s%s" % (width, n, "".join(cells)))

        print()
        print("Ratios, ours / other (below 1: ours is quicker or lighter)")
        ours = [n for n in names if n.startswith("ondari")]
        pairs = [(a, b) for a in ours if a == "ondari" for b in names if b not in ours]
        pairs += [("ondari", "ondari-before")] if "ondari-before" in names else []
        label = max(len("%s/%s" % p) for p in pairs) + 2
        print("  %-*s %-12s%s" % (label, "", "", "".join(" %11s" % k for k in kinds)))
        for a, b in pairs:
            rows = [("first sound", lambda k, n: median(first.get((k, n), [])))]
            if seconds > 0:
                for what in ("cpu", "wakeups", "rss", "hwm"):
                    rows.append((what, lambda k, n, w=what: median([u[w] for u in use.get((k, n), []) if u])))
            for what, pick in rows:
                print("  %-*s %-12s%s" % (label, "%s/%s" % (a, b), what,
                                          "".join(" %11s" % ratio(pick(k, a), pick(k, b)) for k in kinds)))
    finally:
        for proc in started:
            stop(proc)
        for thing in (monitor, server, icecast, hls, xvfb):
            if thing:
                thing.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
