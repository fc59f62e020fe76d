#!/usr/bin/env python3
"""What recording costs in processor time: Ondari playing, then playing and
recording the same station, beside streamripper recording it alone.

    python3 bench/record_cpu_bench.py [build folder] [--seconds S] [--kinds mp3,aac]

Runs on the X display in DISPLAY (start an Xvfb first). A real icecast2 on
127.0.0.1 carries the mounts; SDL's dummy driver stands in for the sound card.
For every mount, Ondari starts with a fresh data folder whose last station is the
mount, plays it for S seconds (measured), then its record button is clicked
(xdotool) and it plays and records for S seconds more (measured, the record
manager on screen). streamripper then records the mount alone for S seconds.
Figures are percent of one core (user + system time over wall time, /proc).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_bench import Icecast  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def busy_percent(pid, seconds):
    before, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100 * (cpu_seconds(pid) - before) / (time.monotonic() - start)


def window(name):
    out = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def click_record():
    control = window("Окно управления")
    if not control:
        raise SystemExit("the control window is not on the screen")
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", control], capture_output=True,
                              text=True).stdout
    values = dict(line.split("=") for line in geometry.split())
    # The record button's middle, inside the control window.
    x, y = int(values["X"]) + 133 + 12, int(values["Y"]) + 44 + 10
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def main():
    args = sys.argv[1:]
    if "--help" in args or "-h" in args:
        print(__doc__)
        return
    build = args[0] if args and not args[0].startswith("--") else "build"
    seconds = float(args[args.index("--seconds") + 1]) if "--seconds" in args else 30
    kinds = (args[args.index("--kinds") + 1] if "--kinds" in args else "mp3,aac").split(",")
    if not os.environ.get("DISPLAY"):
        raise SystemExit("DISPLAY is needed (an Xvfb display)")
    icecast = Icecast(kinds=kinds, warm=5)
    try:
        for kind in kinds:
            home = tempfile.mkdtemp()
            records = os.path.join(home, "records")
            url = icecast.urls[kind]
            with open(os.path.join(home, "setting.ini"), "wb") as f:
                f.write(("[start]\r\nlogo_show=0\r\n[setting]\r\nrec_folder=%s\r\nopen_folder_rec=0\r\n"
                         "[Player]\r\nLast_station=|Bench|<128&%s>|Bench\r\n" % (records, url)).encode("cp1251"))
            env = dict(os.environ, ONDARI_HOME=home, SDL_AUDIODRIVER="dummy")
            program = subprocess.Popen([os.path.join(build, "ondari")], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(8)
                playing = busy_percent(program.pid, seconds)
                click_record()
                time.sleep(3)
                written = sum(len(files) for _, _, files in os.walk(records))
                recording = busy_percent(program.pid, seconds)
            finally:
                program.kill()
                program.wait()
            rip_dir = os.path.join(home, "ripped")
            ripper = subprocess.Popen(["streamripper", url, "--xs-none", "-d", rip_dir],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(3)
                ripping = busy_percent(ripper.pid, seconds)
            finally:
                ripper.kill()
                ripper.wait()
            print("%s: ondari playing %.2f %%, playing and recording %.2f %% (extra %.2f %%, %d file(s)); "
                  "streamripper alone %.2f %%" % (kind, playing, recording, recording - playing, written, ripping))
            shutil.rmtree(home, ignore_errors=True)
    finally:
        icecast.close()


if __name__ == "__main__":
    main()
