#!/usr/bin/env python3
"""A loopback HTTP server for the faults a real Icecast cannot make.

Started by the engine tests: scripted_server.py PORT DATA_DIR LOG_FILE [CERT KEY]
Every request is logged as one JSON line (path and headers) before it is answered.
DATA_DIR holds the audio the tests made with ffmpeg (tone.mp3, chain.ogg, hls/).
It also stands in for an HTTP proxy: a request for a whole address is answered as
if it had reached that host, and a CONNECT is logged and refused.
"""
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

PORT = int(sys.argv[1])
DATA = sys.argv[2]
LOG = sys.argv[3]
log_lock = threading.Lock()
asked = {}  # path: requests so far, under log_lock


def audio(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def ogg_crc(data):
    crc = 0
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_page(packet, seq, flags, granule=0, serial=0x0DA1):
    segments = [255] * (len(packet) // 255) + [len(packet) % 255]
    head = b"OggS" + bytes([0, flags]) + granule.to_bytes(8, "little") + serial.to_bytes(4, "little")
    head += seq.to_bytes(4, "little") + b"\0\0\0\0" + bytes([len(segments)]) + bytes(segments)
    page = bytearray(head + packet)
    page[22:26] = ogg_crc(page).to_bytes(4, "little")
    return bytes(page)


def celt_ogg():
    """An Ogg stream of a codec FFmpeg knows but has no decoder for (CELT)."""
    header = b"CELT    " + b"0.11.0".ljust(20, b"\0")
    for value in (0x80000009, 60, 48000, 2, 256, 128, 0, 0):
        header += value.to_bytes(4, "little")
    comments = (4).to_bytes(4, "little") + b"test" + (0).to_bytes(4, "little")
    pages = [ogg_page(header, 0, 2), ogg_page(comments, 1, 0)]
    for i in range(200):
        pages.append(ogg_page(bytes((i * 7 + j) & 0xFF for j in range(100)), i + 2, 0, granule=(i + 1) * 256))
    return b"".join(pages)


FILE_TYPES = {".flac": "audio/flac", ".wma": "audio/x-ms-wma", ".oga": "audio/ogg", ".mp3": "audio/mpeg",
              ".bin": "application/octet-stream", ".aac": "audio/aacp"}


def icy_block(text):
    raw = text.encode("utf-8") if isinstance(text, str) else text
    units = (len(raw) + 15) // 16
    return bytes([units]) + raw + b"\0" * (units * 16 - len(raw))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def head(self, status, ctype, extra=()):
        lines = [status] + ["Content-Type: " + ctype] + list(extra)
        self.raw(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

    def stream(self, data, metaint=0, titles=(), piece=16384, burst=65536, rate=16000, limit=None):
        """Sends `data` in a loop: a burst at once, then about `rate` bytes a second.
        With metaint, a metadata block follows every metaint audio bytes; the
        titles take turns, one per block."""
        sent = 0
        block = 0
        out = bytearray()
        start = time.time()
        pos = 0
        while limit is None or sent < limit:
            chunk = data[pos:pos + piece]
            pos = (pos + piece) % len(data)
            if metaint:
                for b in chunk:
                    out.append(b)
                    sent += 1
                    if sent % metaint == 0:
                        out += icy_block(titles[block % len(titles)]) if titles else b"\0"
                        block += 1
            else:
                out += chunk
                sent += len(chunk)
            self.raw(bytes(out))
            out.clear()
            if sent > burst:
                ahead = (sent - burst) / rate - (time.time() - start)
                if ahead > 0:
                    time.sleep(ahead)

    def do_GET(self):
        with log_lock, open(LOG, "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
            self.nth = asked[self.path] = asked.get(self.path, 0) + 1
        base = "http://127.0.0.1:%d" % PORT
        path = self.path.split("?")[0]
        # Asked as a proxy, the request names the whole address: answer for that
        # host, so a playlist's entries go through the proxy as well.
        if path.startswith("http://"):
            address = urllib.parse.urlsplit(path)
            base = "http://" + address.netloc
            path = address.path or "/"
        try:
            self.route(path, base)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def do_CONNECT(self):
        # A tunnel for HTTPS through the proxy: logged, then refused.
        with log_lock, open(LOG, "a") as log:
            log.write(json.dumps({"path": "CONNECT " + self.path, "headers": dict(self.headers.items())}) + "\n")
        self.send_response(403)
        self.end_headers()

    def route(self, path, base):
        if path == "/plain":
            self.head("HTTP/1.0 200 OK", "audio/mpeg")
            self.stream(audio("tone.mp3"))
        elif path == "/joined":
            # A station joined on air: its bytes begin inside a frame whose bits lie
            # partly in frames the listener never got.
            self.head("HTTP/1.0 200 OK", "audio/mpeg")
            self.stream(audio("tone.mp3")[50001:])
        elif path == "/icy":
            # SHOUTcast v1: its own status line, metadata every 8192 bytes.
            self.head("ICY 200 OK", "audio/mpeg", ["icy-name:Shout", "icy-metaint:8192", "icy-br:128"])
            self.stream(audio("tone.mp3"), metaint=8192, titles=["StreamTitle='Shout - Cast';StreamUrl='';"])
        elif path == "/icy-error":
            self.raw(b"ICY 401 Service Unavailable\r\n\r\n")
        elif path == "/meta-split":
            # Blocks of every size up to the largest (255 * 16 bytes), every byte a
            # write of its own at first.
            longest = "StreamTitle='" + "L" * (4080 - 15) + "';"  # no NUL padding left
            exact = "StreamTitle='Exactly 32 bytes!';"             # two units, no padding
            # The last one in Windows-1251, as many stations still send it.
            titles = ["StreamTitle='';", longest, exact, "StreamTitle='Конец - Split';".encode("cp1251")]
            self.head("HTTP/1.0 200 OK", "audio/mpeg", ["icy-metaint:4000"])
            data = audio("tone.mp3")
            body = bytearray()
            for i in range(40):
                body += data[i * 4000:(i + 1) * 4000]
                body += icy_block(titles[min(i, len(titles) - 1)])
            for b in body[:60000]:
                self.raw(bytes([b]))
            self.raw(bytes(body[60000:]))
            self.stream(data, metaint=4000, titles=[titles[-1]], burst=0)
        elif path == "/silent":
            time.sleep(60)
        elif path == "/missing":
            self.head("HTTP/1.0 404 Not Found", "text/html")
            self.raw(b"<html>gone</html>")
        elif path == "/drop":
            self.head("HTTP/1.0 200 OK", "audio/mpeg")
            self.stream(audio("tone.mp3"), limit=96000, burst=96000)
        elif path == "/drop-soon":
            # Two seconds of audio, then the station is gone.
            self.head("HTTP/1.0 200 OK", "audio/mpeg")
            self.stream(audio("tone.mp3"), limit=32000, burst=32000)
        elif path == "/closing":
            # A station that hangs up after two seconds every time, each answer from
            # further on in its audio, as after waits longer than its burst: no
            # answer meets the one before it.
            data = audio("tone.mp3")
            start = (self.nth - 1) * 80000 % (len(data) - 32000)
            self.head("HTTP/1.0 200 OK", "audio/mpeg")
            self.raw(data[start:start + 32000])
        elif path == "/flaky":
            # A station that drops at once, but for its fourth answer, which plays
            # for about 2.5 s first.
            self.head("HTTP/1.0 200 OK", "audio/mpeg")
            if self.nth == 4:
                self.stream(audio("tone.mp3"), limit=56000, burst=16000)
            else:
                self.stream(audio("tone.mp3"), limit=8000, burst=8000)
        elif path == "/whole.mp3":
            # A file, not a station: its length is announced, and it is all sent.
            body = audio("tone.mp3")[:96000]
            self.head("HTTP/1.0 200 OK", "audio/mpeg", ["Content-Length: %d" % len(body)])
            self.raw(body)
        elif path == "/stall":
            self.head("HTTP/1.0 200 OK", "audio/mpeg")
            self.stream(audio("tone.mp3"), limit=96000, burst=96000)
            time.sleep(60)
        elif path.startswith("/redirect/"):
            n = int(path.rsplit("/", 1)[1])
            target = "/plain" if n == 0 else "/redirect/%d" % (n - 1)
            self.head("HTTP/1.0 302 Found", "text/html", ["Location: " + base + target])
        elif path == "/redirect-file":
            self.head("HTTP/1.0 302 Found", "text/html", ["Location: file:///etc/passwd"])
        elif path == "/html":
            self.head("HTTP/1.0 200 OK", "text/html")
            self.raw(b"<html><body>" + b"Not a stream. " * 200 + b"</body></html>")
        elif path == "/chain.ogg":
            self.head("HTTP/1.0 200 OK", "application/ogg")
            self.stream(audio("chain.ogg"), limit=len(audio("chain.ogg")))
        elif path == "/celt.ogg":
            self.head("HTTP/1.0 200 OK", "application/ogg")
            self.raw(celt_ogg())
        elif path.startswith("/file/"):
            name = os.path.basename(path)
            body = audio(name)
            self.head("HTTP/1.0 200 OK", FILE_TYPES[os.path.splitext(name)[1]])
            self.stream(body, limit=len(body))
        elif path.startswith("/list"):
            self.playlist(path, base)
        elif path.startswith("/hls-stuck/") or path.startswith("/hls-short/"):
            # Stuck: a live playlist that stops growing, with no end mark and the
            # same segments on every reload, its newest one a whole one as on a live
            # server. Short: a complete recording of two segments.
            name = os.path.basename(path)
            body = audio(os.path.join("hls", name))
            if name.endswith(".m3u8"):
                parts = body.split(b"#EXTINF")
                if path.startswith("/hls-stuck/"):
                    body = b"#EXTINF".join(parts[:-1])
                else:
                    body = b"#EXTINF".join(parts[:3]) + b"#EXT-X-ENDLIST\n"
                ctype = "application/vnd.apple.mpegurl"
            else:
                ctype = "video/mp2t"
            self.head("HTTP/1.0 200 OK", ctype, ["Content-Length: %d" % len(body)])
            self.raw(body)
        elif path.startswith("/hls/"):
            name = os.path.basename(path)
            if name == "stream":  # a playlist whose name does not say so
                name = "live.m3u8"
            ctype = "application/vnd.apple.mpegurl" if name.endswith(".m3u8") else "video/mp2t"
            body = audio(os.path.join("hls", name))
            self.head("HTTP/1.0 200 OK", ctype, ["Content-Length: %d" % len(body)])
            self.raw(body)
        else:
            self.head("HTTP/1.0 404 Not Found", "text/plain")

    def playlist(self, path, base):
        target = base + "/plain"
        bodies = {
            "/list.pls": ("audio/x-scpls", "[playlist]\r\nNumberOfEntries=1\r\nFile1=%s\r\nTitle1=Tone\r\n" % target),
            "/list.m3u": ("audio/x-mpegurl", "#EXTM3U\r\n#EXTINF:-1,Tone\r\n%s\r\n" % target),
            "/list.asx": ("video/x-ms-asf", '<ASX version="3.0"><Entry><Ref href="%s"/></Entry></ASX>' % target),
            "/list.xspf": ("application/xspf+xml",
                           '<?xml version="1.0"?><playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList>'
                           '<track><location>%s</location></track></trackList></playlist>' % target),
            "/list-text.pls": ("text/plain", "[playlist]\nFile1=%s\n" % target),
            "/list-nested.pls": ("audio/x-scpls", "[playlist]\nFile1=%s/list.m3u\n" % base),
            "/list-loop.pls": ("audio/x-scpls", "[playlist]\nFile1=%s/list-loop.pls\n" % base),
            "/list-empty.pls": ("audio/x-scpls", "[playlist]\nNumberOfEntries=0\n"),
            # Mirrors: one gone, one that is no stream, one that plays.
            "/list-mirrors.pls": ("audio/x-scpls", "[playlist]\nFile1=%s/missing\nFile2=%s/html\nFile3=%s\n"
                                  % (base, base, target)),
            "/list-mirrors.m3u": ("audio/x-mpegurl", "#EXTM3U\n#EXTINF:-1,A\n%s/missing\n#EXTINF:-1,B\n%s/icy\n"
                                  % (base, base)),
            "/list-dead.pls": ("audio/x-scpls", "[playlist]\nFile1=%s/missing\nFile2=%s/html\n" % (base, base)),
        }
        ctype, body = bodies.get(path, ("text/plain", ""))
        self.head("HTTP/1.0 200 OK", ctype)
        self.raw(body.encode())


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", PORT), Handler)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("ready", flush=True)
server.serve_forever()
