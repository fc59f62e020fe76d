#!/usr/bin/env python3
"""How early VLC hands out its first samples, by its own clock.

    python3 bench/vlc_first_audio.py URL [VLC option...]

engine_bench.py times VLC by its file output, which writes a block as soon as VLC hands
it over, while a sound device would hold it until its date. Here libvlc's memory output
hands every block to a callback together with that date; for the first non-silent
block, the time since start when it was handed over and the time when VLC means it to
be heard are printed, and the program waits to be stopped. The difference is what the
file output's figure leaves out.
"""
import array
import ctypes
import sys
import time

PLAY = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int64)
ANY = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int64)
DRAIN = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
START = time.monotonic()


def main():
    vlc = ctypes.CDLL("libvlc.so.5")
    vlc.libvlc_new.restype = ctypes.c_void_p
    vlc.libvlc_new.argtypes = [ctypes.c_int, ctypes.POINTER(ctypes.c_char_p)]
    vlc.libvlc_media_new_location.restype = ctypes.c_void_p
    vlc.libvlc_media_new_location.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    vlc.libvlc_media_player_new_from_media.restype = ctypes.c_void_p
    vlc.libvlc_media_player_new_from_media.argtypes = [ctypes.c_void_p]
    vlc.libvlc_audio_set_callbacks.argtypes = [ctypes.c_void_p, PLAY, ANY, ANY, ANY, DRAIN, ctypes.c_void_p]
    vlc.libvlc_audio_set_format.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint, ctypes.c_uint]
    vlc.libvlc_media_player_play.argtypes = [ctypes.c_void_p]

    options = [a.encode() for a in sys.argv[2:]]
    instance = vlc.libvlc_new(len(options), (ctypes.c_char_p * len(options))(*options))
    if not instance:
        sys.exit("libvlc did not start")
    media = vlc.libvlc_media_new_location(instance, sys.argv[1].encode())
    player = vlc.libvlc_media_player_new_from_media(media)
    told = []

    def play(_, samples, count, pts):
        if told or not count:
            return
        block = array.array("f")
        block.frombytes(ctypes.string_at(samples, count * 2 * 4))
        if max(block) > 1e-4 or min(block) < -1e-4:
            told.append(pts)
            # libvlc's clock is CLOCK_MONOTONIC in microseconds, as time.monotonic().
            print("handed over %.3f s, to be heard %.3f s" % (time.monotonic() - START, pts / 1e6 - START),
                  flush=True)

    callbacks = [PLAY(play), ANY(lambda *_: None), ANY(lambda *_: None), ANY(lambda *_: None),
                 DRAIN(lambda *_: None)]
    vlc.libvlc_audio_set_callbacks(player, *callbacks, None)
    vlc.libvlc_audio_set_format(player, b"FL32", 44100, 2)
    vlc.libvlc_media_player_play(player)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
