#!/usr/bin/env python3
"""A loopback HTTP server for the update check and the usage counter tests.

Started by the tests: shell_server.py DATA_DIR LOG_FILE
It binds a free port on 127.0.0.1 and prints "PORT <n>" once it listens. Every
request target is appended to LOG_FILE before it is answered.

  /files/<path>          DATA_DIR/<path> as text; a 404 whose page would parse as a
                         version file when the file is missing
  /endless/<anything>    200 and a body that does not end (stops after 100 MB)
  /silent/<anything>     reads the request and never answers
  /gif/<kind>/counter?…  a counter picture: still, animated, malformed, text,
                         bigscreen, bigframe, manyframes, huge, slow,
                         notfound
"""
import http.server
import socketserver
import struct
import sys
import threading
import time

DATA = sys.argv[1]
LOG = sys.argv[2]
log_lock = threading.Lock()

# A palette of 128 colours: index i is (2i, 255 - 2i, 100).
PALETTE = b"".join(bytes([2 * i, 255 - 2 * i, 100]) for i in range(128))


def sub_blocks(data):
    out = b""
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\x00"


def lzw_literals(pixels):
    """Uncompressed LZW: 8-bit codes with a clear code before the table grows a bit."""
    clear, end = 128, 129
    out = bytearray([clear])
    for n, p in enumerate(pixels):
        if n and n % 126 == 0:
            out.append(clear)
        out.append(p)
    out.append(end)
    return bytes(out)


def gif(frames, width=88, height=31, screen=None, delay_cs=5):
    """frames: one palette index per frame (a plain colour)."""
    sw, sh = screen or (width, height)
    out = b"GIF89a" + struct.pack("<HHBBB", sw, sh, 0xF6, 0, 0) + PALETTE
    if len(frames) > 1:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for colour in frames:
        out += b"\x21\xF9\x04\x00" + struct.pack("<H", delay_cs) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        pixels = bytes([colour]) * min(width * height, 88 * 31)
        out += b"\x07" + sub_blocks(lzw_literals(pixels))
    return out + b"\x3B"


PICTURES = {
    "still": gif([5]),
    "animated": gif([10, 60, 110]),
    "malformed": b"GIF89a" + struct.pack("<HHBBB", 88, 31, 0xF6, 0, 0) + bytes(range(256)) * 8,
    "text": b"<html><body>counter</body></html>",
    # Tiny files that declare a picture of gigabytes.
    "bigscreen": gif([5], screen=(65535, 65535)),
    "bigframe": gif([5], width=30000, height=30000, screen=(88, 31)),
    # Every frame alone within the caps, all of them together far beyond.
    "manyframes": gif([5] * 199, width=1000, height=1000),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def stream_forever(self, content_type, head):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        self.wfile.write(head)
        block = b"x" * 65536
        try:
            for _ in range(100 * 16):
                self.wfile.write(block)
        except OSError:
            pass

    def do_GET(self):
        with log_lock, open(LOG, "a") as log:
            log.write(self.path + "\n")
        parts = self.path.split("/")
        kind = parts[1] if len(parts) > 1 else ""
        if kind == "files":
            path = self.path.split("?")[0][len("/files/"):]
            try:
                with open(DATA + "/" + path, "rb") as f:
                    body = f.read()
            except OSError:
                self.send_body(404, b"1500>3.0.2>http://127.0.0.1/x>Not found", "text/plain")
                return
            self.send_body(200, body, "text/plain")
        elif kind == "endless":
            self.stream_forever("text/plain", b"1500>3.0.2>http://127.0.0.1/x>")
        elif kind == "silent":
            time.sleep(30)
            self.close_connection = True
        elif kind == "gif" and len(parts) > 2:
            name = parts[2]
            if name == "huge":
                self.stream_forever("image/gif", gif([5])[:-1])
            elif name == "slow":
                time.sleep(1.5)
                self.send_body(200, PICTURES["still"], "image/gif")
            elif name == "notfound":
                self.send_body(404, PICTURES["still"], "image/gif")
            elif name in PICTURES:
                self.send_body(200, PICTURES[name], "image/gif")
            else:
                self.send_body(404, b"no such picture", "text/plain")
        else:
            self.send_body(404, b"not found", "text/plain")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
