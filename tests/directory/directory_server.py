#!/usr/bin/env python3
"""A loopback stand-in for the public station directory.

Started by the tests: directory_server.py LOG_FILE [AUDIO_FILE]
It binds a free port on 127.0.0.1 and prints "PORT <n>" once it listens. Every
request is appended to LOG_FILE as one JSON line (host, path, user agent) before
it is answered.

The Host header says which mirror was asked (every *.localhost name reaches this
one server): "dead.*" closes the connection without a word, "broken.*" answers
503, "junk.*" answers 200 with a page that is no JSON; any other host is a working
mirror.

  /json/servers               the mirrors: the three bad ones, one good, and junk
  /json/countries             countries, with junk among them
  /json/stations/search?...   stations filtered by name, tag and countrycode, most
                              clicked first, paged by offset and limit; some names
                              ask for hostile answers instead:
                                __huge 10 MB, __truncated, __wrongtypes,
                                __longname (a 1 MB name), __many (100 000 results),
                                __thousand (1 000 small results), __object, __empty,
                                __slow (answers after 1.5 s), __error (500)
  /json/url/<uuid>            the click report
  /stream/tone.mp3            AUDIO_FILE in a loop at about its own pace
  /stream/tone.m3u, .pls      playlists naming /stream/tone.mp3
"""
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

LOG = sys.argv[1]
AUDIO = sys.argv[2] if len(sys.argv) > 2 else None
log_lock = threading.Lock()
PORT = 0


def here(path):
    return "http://127.0.0.1:%d%s" % (PORT, path)


def station(uuid, name, url, clicks, **fields):
    """A station as the directory writes one, every field it has."""
    s = {
        "changeuuid": "c" + (uuid or "none")[1:], "stationuuid": uuid, "serveruuid": None,
        "name": name, "url": url, "url_resolved": url, "homepage": "https://example.org/",
        "favicon": "https://example.org/favicon.ico", "tags": "", "country": "", "countrycode": "",
        "iso_3166_2": None, "state": "", "language": "", "languagecodes": "", "votes": 7,
        "lastchangetime": "2024-05-01 10:00:00", "lastchangetime_iso8601": "2024-05-01T10:00:00Z",
        "codec": "MP3", "bitrate": 128, "hls": 0, "lastcheckok": 1,
        "lastchecktime": "2024-06-01 10:00:00", "lastcheckoktime": "2024-06-01 10:00:00",
        "clicktimestamp": "2024-06-01 11:00:00", "clickcount": clicks, "clicktrend": 1,
        "ssl_error": 0, "geo_lat": None, "geo_long": None, "has_extended_info": False,
    }
    s.update(fields)
    return s


def stations():
    mp3 = here("/stream/tone.mp3")
    out = [
        station("96062a7b-0601-11e8-ae97-52543be04c81", "Радио Ромашка", mp3, 900,
                tags="pop,russian", country="Russia", countrycode="RU", language="russian"),
        station("a1b2c3d4-0000-4000-8000-000000000002", "東京 FM テスト", here("/stream/tone.m3u"), 800,
                url_resolved=mp3, tags="j-pop,anime", countrycode="JP", language="japanese",
                codec="AAC", bitrate=64),
        station("a1b2c3d4-0000-4000-8000-000000000003", "Emoji Beats 🎧🔥", here("/stream/tone.pls"), 700,
                tags="electronic,dance", countrycode="US", language="english", bitrate=192),
        station("a1b2c3d4-0000-4000-8000-000000000004", "Jazz Null Fields", mp3 + "?null", 650,
                tags=None, homepage=None, codec=None, bitrate=None, countrycode=None, language=None,
                hls=None, lastcheckok=None, favicon=None),
        {"name": "Missing Fields Radio", "url": mp3 + "?missing", "clickcount": 600},
        station("a1b2c3d4-0000-4000-8000-000000000006", "HLS News 24", here("/stream/live/index.m3u8"), 550,
                codec="AAC", bitrate=96, hls=1, tags="news", countrycode="DE", language="german"),
        station("a1b2c3d4-0000-4000-8000-000000000007", "Ελληνικό Ραδιόφωνο", mp3 + "?gr", 500,
                countrycode="GR", language="greek", tags="greek,folk"),
        station("a1b2c3d4-0000-4000-8000-000000000008", "Rock | Classics <2> &#26481;", mp3 + "?rock", 450,
                tags="rock,classic rock", countrycode="GB"),
        station("a1b2c3d4-0000-4000-8000-000000000009", "Not Playable FTP", "ftp://example.org/x", 400,
                url_resolved=""),
        station("a1b2c3d4-0000-4000-8000-00000000000a", "Script Link Radio", "javascript:alert(1)", 350,
                url_resolved=mp3 + "?script"),
        station("a1b2c3d4-0000-4000-8000-00000000000b", "Deutschlandfunk Test", mp3 + "?de", 300,
                tags="news,talk", countrycode="DE", language="german"),
    ]
    # A genre with pages of stations: 250 of them.
    for n in range(1, 251):
        out.append(station("b0000000-0000-4000-8000-%012d" % n, "Jazz Station %d" % n, mp3 + "?jazz=%d" % n,
                           300 - n, tags="jazz,smooth jazz", countrycode="US", language="english"))
    return out


def countries():
    return [
        {"name": "Germany", "iso_3166_1": "DE", "stationcount": 2},
        {"name": "Japan", "iso_3166_1": "JP", "stationcount": 1},
        {"name": "The Russian Federation", "iso_3166_1": "RU", "stationcount": 1},
        {"name": "The United States Of America", "iso_3166_1": "US", "stationcount": 251},
        {"name": "Greece", "iso_3166_1": "GR", "stationcount": 1},
        {"name": "Nowhere", "iso_3166_1": "X1", "stationcount": 3},
        {"name": None, "iso_3166_1": "FR", "stationcount": "12"},
        42,
        {"name": "Germany again", "iso_3166_1": "DE", "stationcount": 9},
    ]


def matches(s, query):
    def text(key):
        v = s.get(key)
        return v if isinstance(v, str) else ""
    name = query.get("name", [""])[0]
    tag = query.get("tag", [""])[0]
    code = query.get("countrycode", [""])[0]
    if name and name.casefold() not in text("name").casefold():
        return False
    if tag and tag.casefold() not in text("tags").casefold():
        return False
    if code and code.upper() != text("countrycode").upper():
        return False
    return True


def repeated(one, count):
    """A JSON array of `count` copies of `one`, as pieces, and its length."""
    one = one.encode()
    def pieces():
        yield b"["
        for n in range(count):
            yield (b"," if n else b"") + one
        yield b"]"
    return pieces, 2 + count * (len(one) + 1) - 1


def endless(name):
    """Answers too long to build at once: written piece by piece."""
    if name == "__huge":
        one = json.dumps(station("c0000000-0000-4000-8000-000000000001", "Huge " + "x" * 900, here("/h"), 1))
        return repeated(one, (10 << 20) // (len(one) + 1) + 1)
    if name == "__many":
        one = json.dumps(station("c0000000-0000-4000-8000-000000000003", "Many", here("/m"), 1))
        return repeated(one, 100000)
    return None


def hostile(name):
    if name == "__truncated":
        return json.dumps(stations()[:20]).encode()[:3000]
    if name == "__wrongtypes":
        return json.dumps([
            {"name": 12345, "url": here("/stream/tone.mp3?t1"), "bitrate": "128", "hls": "1",
             "codec": ["MP3"], "tags": {"a": 1}, "countrycode": 7, "stationuuid": 99},
            {"name": "Types Two", "url": 42},
            {"name": ["Types", "Three"], "url": here("/stream/tone.mp3?t3"), "bitrate": -5, "lastcheckok": "0"},
            {"name": "Types Four", "url": here("/stream/tone.mp3?t4"), "bitrate": 1e300, "codec": "mp3"},
            "a string", None, 3.5, [1, 2],
        ]).encode()
    if name == "__longname":
        return json.dumps([station("c0000000-0000-4000-8000-000000000002", "L" * (1 << 20),
                                   here("/stream/tone.mp3?long"), 1)]).encode()
    if name == "__thousand":
        return json.dumps([{"name": "Small %d" % n, "url": "http://127.0.0.1/s%d" % n,
                            "stationuuid": "d0000000-0000-4000-8000-%012d" % n} for n in range(1000)]).encode()
    if name == "__object":
        return b'{"error": "not a list"}'
    if name == "__empty":
        return b"[]"
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def answer_pieces(self, pieces, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(length))
        self.end_headers()
        try:
            for piece in pieces():
                self.wfile.write(piece)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0].lower()
        with log_lock:
            with open(LOG, "a") as f:
                f.write(json.dumps({"host": host, "path": self.path,
                                    "ua": self.headers.get("User-Agent", "")}) + "\n")
        if host.startswith("dead."):
            self.close_connection = True
            return
        if host.startswith("broken."):
            return self.answer(503, b"Service Unavailable", "text/plain")
        if host.startswith("junk."):
            return self.answer(200, b"<html><body>Parked domain</body></html>", "text/html")
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/json/servers":
            mirrors = [{"ip": "127.0.0.1", "name": "%s.localhost:%d" % (h, PORT)}
                       for h in ("dead", "broken", "junk", "de1")]
            junk = [{"ip": "127.0.0.1", "name": "evil.localhost/../x"}, {"name": 5}, {"ip": "1.2.3.4"}, "x",
                    {"ip": "::1", "name": "de1.localhost:%d" % PORT}]
            return self.answer(200, json.dumps(mirrors + junk).encode())
        if url.path == "/json/countries":
            return self.answer(200, json.dumps(countries()).encode())
        if url.path.startswith("/json/url/"):
            uuid = url.path[len("/json/url/"):]
            return self.answer(200, json.dumps({"ok": True, "message": "retrieved station url",
                                                "stationuuid": uuid, "name": "", "url": ""}).encode())
        if url.path == "/json/stations/search":
            name = query.get("name", [""])[0]
            if name == "__slow":
                time.sleep(1.5)
                return self.answer(200, json.dumps(stations()[:3]).encode())
            if name == "__error":
                return self.answer(500, b"Internal Server Error", "text/plain")
            long_answer = endless(name)
            if long_answer:
                return self.answer_pieces(*long_answer)
            body = hostile(name)
            if body is None:
                found = [s for s in stations() if matches(s, query)]
                found.sort(key=lambda s: -(s.get("clickcount") or 0))
                offset = int(query.get("offset", ["0"])[0])
                limit = int(query.get("limit", ["100000"])[0])
                body = json.dumps(found[offset:offset + limit], ensure_ascii=False).encode()
            return self.answer(200, body)
        if url.path in ("/stream/tone.m3u", "/stream/tone.pls"):
            if url.path.endswith(".m3u"):
                body = "#EXTM3U\n#EXTINF:-1,Tone\n%s\n" % here("/stream/tone.mp3")
                kind = "audio/x-mpegurl"
            else:
                body = "[playlist]\nNumberOfEntries=1\nFile1=%s\nTitle1=Tone\n" % here("/stream/tone.mp3")
                kind = "audio/x-scpls"
            return self.answer(200, body.encode(), kind)
        if url.path == "/stream/tone.mp3" and AUDIO:
            return self.stream()
        return self.answer(404, b"not found", "text/plain")

    def stream(self):
        with open(AUDIO, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "audio/mpeg")
        self.send_header("icy-name", "Tone")
        self.end_headers()
        self.close_connection = True
        # 128 kbit/s: 16 000 bytes a second, a little ahead of the listener.
        sent = 0
        started = time.monotonic()
        try:
            while True:
                for at in range(0, len(data), 4000):
                    self.wfile.write(data[at:at + 4000])
                    sent += 4000
                    ahead = sent / 16000.0 - (time.monotonic() - started) - 2.0
                    if ahead > 0:
                        time.sleep(ahead)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global PORT
    server = Server(("127.0.0.1", 0), Handler)
    PORT = server.server_address[1]
    print("PORT %d" % PORT, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
