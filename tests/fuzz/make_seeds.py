#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

The audio comes from a folder of small real files made by ffmpeg (a.mp3, a.aac,
a.ogg, a.opus) and the pictures from ImageMagick (one.gif, two.gif); the texts are
written here in the form the program meets them (Windows-1251, CR LF). Run it again
only to change the seeds: the corpus is kept in the repository, regression cases
included.
"""
import json
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
media = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "media")


def put(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def cp(text):
    return text.encode("cp1251")


def block(text):
    """One ICY metadata block: the length byte and the NUL-padded text."""
    n = (len(text) + 15) // 16
    return bytes([n]) + text + b"\0" * (n * 16 - len(text))


def icy_body(audio, metaint, blocks):
    """The audio with a block after every metaint bytes, the blocks taken in turn
    (an empty block, a zero length byte, once they run out)."""
    out = bytearray()
    i = 0
    for at in range(0, len(audio), metaint):
        out += audio[at:at + metaint]
        if at + metaint <= len(audio):
            out += block(blocks[i]) if i < len(blocks) else b"\0"
            i += 1
    return bytes(out)


mp3 = (media / "a.mp3").read_bytes()
aac = (media / "a.aac").read_bytes()
ogg = (media / "a.ogg").read_bytes()
opus = (media / "a.opus").read_bytes()

# The ICY reader: metaint (2 bytes), a read-size seed, the body.
icecast_titles = [b"StreamTitle='';", b"StreamTitle='Artist - Song';StreamUrl='';",
                  b"StreamTitle='Guns N' Roses - Patience';", cp("StreamTitle='Кино - Группа крови';")]
put("icy", "icecast_mp3_256", struct.pack(">HB", 256, 7) + icy_body(mp3[:1200], 256, icecast_titles))
put("icy", "utf8_title_16", struct.pack(">HB", 16, 1)
    + icy_body(mp3[:160], 16, ["StreamTitle='Ночные снайперы';".encode(), b"", b"StreamTitle='x';"]))
put("icy", "longest_block", struct.pack(">HB", 32, 3) + mp3[:32] + bytes([255]) + b"StreamTitle='" + b"A" * 4060 + b"';"
    + b"\0" * 3 + mp3[32:64])
put("icy", "cut_in_block", struct.pack(">HB", 100, 200) + icy_body(mp3[:300], 100, icecast_titles)[:-5])
put("icy", "no_blocks", struct.pack(">HB", 0, 9) + mp3[:600])

# The title parser: a metadata text; artist and title of Vorbis comments at a NUL.
for name, text in [("icecast_first", b"StreamTitle='';"),
                   ("with_url", b"StreamTitle='Artist - Song';StreamUrl='http://127.0.0.1/';"),
                   ("unescaped_quote", b"StreamTitle='Guns N' Roses';"),
                   ("cp1251", cp("StreamTitle='Сплин - Выхода нет';")),
                   ("utf8", "StreamTitle='Сплин - Выхода нет';".encode()),
                   ("comments", "Artist\0Песня".encode()),
                   ("no_quote", b"StreamTitle=Artist - Song;")]:
    put("stream_title", name, text)

# Playlist bodies: length of the Content-Type, the type, the body.
def response(content_type, body):
    return bytes([len(content_type)]) + content_type + body

put("playlist_body", "pls", response(b"audio/x-scpls", b"[playlist]\r\nNumberOfEntries=2\r\nFile1=http://127.0.0.1:8000/live\r\n"
                                     b"Title1=Live\r\nLength1=-1\r\nFile2=http://127.0.0.1:8000/backup\r\nVersion=2\r\n"))
put("playlist_body", "pls_sniffed", response(b"text/plain; charset=utf-8", b"\xef\xbb\xbf[Playlist]\nfile3=relative/stream\nfile1=file:///etc/passwd\n"))
put("playlist_body", "m3u", response(b"audio/x-mpegurl", b"#EXTM3U\r\n#EXTINF:-1,Radio\r\nhttp://127.0.0.1:8000/radio.mp3\r\n"))
put("playlist_body", "m3u_bare", response(b"", b"http://127.0.0.1:8000/a\nmms://127.0.0.1/b\n"))
put("playlist_body", "hls_master", response(b"application/vnd.apple.mpegurl",
    b"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.5\"\nchunks/64k.m3u8\n"))
put("playlist_body", "hls_media", response(b"application/octet-stream",
    b"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:1\n#EXTINF:10,\nseg1.aac\n"))
put("playlist_body", "asx", response(b"video/x-ms-asf", cp('<ASX version="3.0">\r\n<Entry><Title>Радио</Title>'
    '<Ref href="mms://127.0.0.1/live" /><REF HREF=\'http://127.0.0.1:8000/x?a=1&amp;b=2\'/></Entry>\r\n</ASX>\r\n')))
put("playlist_body", "xspf", response(b"application/xspf+xml", b'<?xml version="1.0" encoding="UTF-8"?>\n'
    b'<playlist version="1" xmlns="http://xspf.org/ns/0/"><trackList><track>'
    b'<location>http://127.0.0.1:8000/stream</location></track></trackList></playlist>\n'))
put("playlist_body", "audio", response(b"audio/mpeg", mp3[:256]))

# The link resolver: the link kind (0 m3u, 1 asx), the body, NUL, the nested body.
put("link_resolver", "m3u", b"\0" + b"#EXTM3U\r\n#EXTINF:-1,Radio\r\nhttp://127.0.0.1:8000/a.mp3\r\nmms://127.0.0.1/b\r\n")
put("link_resolver", "m3u_https", b"\0" + b"https://127.0.0.1/x#y\r\nhttp://127.0.0.1/z\r\n")
put("link_resolver", "hls", b"\0" + b"#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg.ts\n")
put("link_resolver", "asx", b"\1" + cp('<ASX version="3.0"><ENTRY><REF HREF="http://127.0.0.1:8000/Радио"/>'
    '<REF HREF="mms://127.0.0.1/b"/></ENTRY><Entry><ref href="http://127.0.0.1/c"/></Entry></ASX>'))
put("link_resolver", "asx_nested", b"\1" + b'<asx><entry><ref href="http://127.0.0.1/list.asp?id=1"/></entry></asx>'
    + b"\0" + b'<asx><entry><ref href="http://127.0.0.1/a"/></entry><entry><ref href="mms://127.0.0.1/b"/></entry></asx>')

# The settings file: section NUL key NUL value NUL, then setting.ini as the
# original platform writes it (Windows-1251, CR LF).
setting_ini = cp("[start]\r\nlogo_show=1\r\n\r\n[list_radio]\r\nprilipanie=1\r\n\r\n[setting]\r\nobnovlenie=1\r\n"
                 "prozrachnost=255\r\nfrez=44100\r\nrec_folder=C:\\Музыка\\Запись\\\r\ndelenie_trekov=1\r\n"
                 "open_folder_rec=0\r\n\r\n[Forms]\r\nprilipanie=1\r\n\r\n[play_form]\r\nleft=412\r\ntop=300\r\n\r\n"
                 "[play_list_form]\r\nleft=412\r\ntop=432\r\n\r\n[play_list]\r\nВысота=320\r\n\r\n[Player]\r\n"
                 "Last_station=<1>Рок<2>Наше Радио<3>Pakvel StuDio<4><128Кбит&http://127.0.0.1:8000/nashe><5>\r\n\r\n"
                 "[musik]\r\nsound_volume=75\r\n")
put("ini", "setting_volume", b"musik\0sound_volume\0" + b"80\0" + setting_ini)
put("ini", "setting_cyrillic_key", b"play_list\0" + cp("высота") + b"\0" + b"99999999999999999999\0" + setting_ini)
put("ini", "setting_new_section", b"Equalizer\0" + b"1\0" + b"-12\0" + setting_ini)
put("ini", "quoted_and_broken", b"setting\0rec_folder\0" + b"'C:\\x'\r\n[evil]\r\nk=v\0"
    + b"; comment\r\n[setting]\r\n rec_folder = \"D:\\\\\" \r\n[SETTING]\r\nrec_folder=shadowed\r\n[unclosed\r\nkey\r\n=\r\n\n\r\r\n")
put("ini", "equalizer", b"Equalizer\0" + b"5\0" + b"3\0" + b"[Equalizer]\r\n1=0\r\n2=1\r\n3=2\r\n4=3\r\n5=4\r\n6=5\r\n7=6\r\n8=7\r\n9=8\r\n")

# The catalogue.
default_pls = (ROOT / "resources" / "catalogue" / "default.pls").read_bytes()
put("catalogue", "default", default_pls)
put("catalogue", "mixed_breaks", (ROOT / "tests" / "data" / "catalogue" / "mixed_breaks.pls").read_bytes())
put("catalogue", "references", cp("<1>Найденные<2>") + b"&#26481;&#20140; &#38;#26481; &#65; &#0123; &" + cp("<3>x<4><64Кбит&http://127.0.0.1/a?x=1&#38;y><5>t<6>\r\n"))
put("catalogue", "repeated_markers", cp("<1>Рок<1>Поп<2>Один<2>Два<3>x<4><1&http://127.0.0.1/a><2 http><5>t<6>\r\n"
                                        "<1><2><3><4><5><6>\r\n<1>a|b<2>c|d<3><4><&><5><6>\r<1>Рок<2>Один<3>\n"))

# The menu template.
put("menu_template", "tray", cp("Проигрывание\r\n(\r\nСтоп\r\nПлей\r\n)\r\nЗвук\r\n(\r\nБольше(+10%)\r\nМеньше(-10%)\r\n"
    "По процентам\r\n(\r\n0%\r\n10%\r\n25%\r\n50%\r\n75%\r\n100%\r\n)\r\n)\r\nРазвернуть\r\nПомощь\r\nНа сайт\r\nВыход"))
put("menu_template", "links", cp("1024Кбит\r\n128Кбит\r\n64Кбит\r\n"))
put("menu_template", "odd", b"(\n)\n)\nitem\n(\n(\n-\n+checked\n-unchecked\n\r\r\n(")

# The lenient numbers.
for i, text in enumerate(["1", "-0", "99999999999999999999", "2.14748e+07", "0.75", "-5000", " 12", "+7",
                          "1e400", "12abc", "--1", "3.5.6", "-2147483648", "2147483647", "1E-5", "."]):
    put("numbers", f"n{i:02}", text)

# The update server's version file.
put("version_file", "current", cp("1520>3.0.2b>http://127.0.0.1:8000/ondari.zip>Что нового:\r\n- запись>эфира\r\n"))
put("version_file", "line_break", b"1520>3.0.1b\r\n>http://127.0.0.1/x>")
put("version_file", "short", b"1520>3.0.1b")

# GIF pictures.
put("gif_outline", "one", (media / "one.gif").read_bytes())
put("gif_outline", "two_frames", (media / "two.gif").read_bytes())

# The recorder: the format (0 mp3, 1 adts, 2 ogg, 3 raw), then operations:
# 0 n bytes: a read; 5 hi lo: a new connection with that metaint; 6 n bytes: a
# title from the player; 7: a read of 1 KB.
def reads(body):
    out = bytearray()
    for at in range(0, len(body), 200):
        part = body[at:at + 200]
        out += bytes([0, len(part)]) + part
    return bytes(out)

def connection(metaint):
    return bytes([5]) + struct.pack(">H", metaint)

def player_title(text):
    return bytes([6, len(text)]) + text

put("recorder", "mp3", b"\0" + reads(mp3))
put("recorder", "mp3_icy", b"\0" + connection(300) + reads(icy_body(mp3, 300, icecast_titles)))
put("recorder", "mp3_reconnect", b"\0" + reads(mp3[:700]) + connection(0) + reads(mp3[517:1500])
    + player_title(cp("Новая")) + reads(mp3[1500:]))
put("recorder", "adts", b"\1" + reads(aac))
put("recorder", "adts_icy", b"\1" + connection(128) + reads(icy_body(aac, 128, icecast_titles)))
put("recorder", "vorbis", b"\2" + reads(ogg))
put("recorder", "vorbis_chained", b"\2" + reads(ogg + ogg[:1500]))
put("recorder", "opus", b"\2" + reads(opus) + bytes([7]) + opus[:1024])
put("recorder", "raw_icy", b"\3" + connection(64) + reads(icy_body(mp3[:800], 64, icecast_titles))
    + player_title(b"x") + connection(0) + reads(mp3[:100]))
put("recorder", "comment_packet", b"\2" + b"\x03vorbis" + struct.pack("<I", 6) + b"vendor" + struct.pack("<I", 2)
    + struct.pack("<I", 12) + b"TITLE=Song 1" + struct.pack("<I", 13) + b"ARTIST=Singer")

# The recorder's file names: station NUL title NUL Content-Type.
put("record_names", "plain", cp("Наше Радио") + b"\0" + "Кино - Группа крови".encode() + b"\0audio/mpeg")
put("record_names", "traversal", b"..\0../../etc/passwd\0audio/aacp; charset=x")
put("record_names", "dots", b". \0...\0application/ogg")
put("record_names", "long_cyrillic", cp("Радио") + b"\0" + ("Очень длинное название " * 12).encode() + b"\0audio/ogg; codecs=opus")
put("record_names", "emoji", b"Radio\0" + ("\U0001F3B5" * 80).encode() + b"\0")
put("record_names", "ogg_link", b"http://127.0.0.1:8000/live.ogg\0\x01\x1f\x7f\0text/plain")

# Segmented stations: segments of each carrier as the test station serves them, its
# hostile ones too (tests/engine/hls_server.py writes them), with a.aac's frames.
sys.path.insert(0, str(ROOT / "tests" / "engine"))
import hls_server  # noqa: E402

adts_frames = []
at = 0
while at + 7 <= len(aac) and aac[at] == 0xFF:
    length = ((aac[at + 3] & 3) << 11) | (aac[at + 4] << 3) | (aac[at + 5] >> 5)
    adts_frames.append(aac[at:at + length])
    at += length
for f in hls_server.FREQUENCIES:
    hls_server.FRAMES[f] = adts_frames
hls_server.SEGMENT_FRAMES = 8  # small seeds
hls_server.TITLE_FRAMES = 5


def chunks(segments, init=None, discontinuity_at=()):
    out = bytearray([1 if init is not None else 0])
    for i, s in enumerate(([init] if init is not None else []) + segments):
        out += struct.pack(">I", len(s) | ((1 << 23) if i in discontinuity_at else 0))[1:] + s
    return bytes(out)


put("hls_segment", "packed", chunks([hls_server.packed_segment(n) for n in range(3)]))
put("hls_segment", "ts", chunks([hls_server.ts_segment(n) for n in range(3)], discontinuity_at=(2,)))
put("hls_segment", "fmp4", chunks([hls_server.fmp4_segment(n) for n in range(3)], init=hls_server.mp4_init()))
put("hls_segment", "ts_pes_length", chunks([hls_server.ts_segment(1, "pes-length")]))
put("hls_segment", "emsg_0", chunks([hls_server.fmp4_segment(1, "emsg-0")], init=hls_server.mp4_init()))
put("hls_segment", "tag_past", chunks([hls_server.packed_segment(1, "tag-past")]))
hls_server.CLOCK_START -= 20 * hls_server.SEGMENT_S
put("hls_segment", "playlist", hls_server.playlist("fmp4"))
put("hls_segment", "master", b'#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",DEFAULT=YES,URI="a.m3u8"\n'
    b'#EXT-X-STREAM-INF:BANDWIDTH=9000,CODECS="avc1.4d401f,mp4a.40.2",AUDIO="a"\nv.m3u8\n')

# ID3 tags: both frames in UTF-8 and UTF-16 with the time, version 2.3, lying sizes.
put("id3", "titles_and_time", hls_server.id3_tag(1, 900000))
put("id3", "lying_frame", hls_server.id3_tag(2, 5, lying_frame=True))
put("id3", "v23_unsynced", b"ID3\x03\x00\x80\x00\x00\x00\x13" + b"TIT2\x00\x00\x00\x04\x00\x00\x00\xff\x00\xfe"
    + b"\0" * 5)
put("id3", "txxx", b"ID3\x04\x00\x00\x00\x00\x00\x27TXXX\x00\x00\x00\x1d\x00\x00\x03StreamTitle\0StreamTitle='A';")
# The station directory's answers: a search page, the countries, the server list.
put("directory", "stations", json.dumps([
    {"stationuuid": "96062a7b-0601-11e8-ae97-52543be04c81", "name": "Радио Ромашка", "url": "http://a.example/live.m3u",
     "url_resolved": "http://a.example/live.mp3", "homepage": "https://a.example/", "favicon": "", "tags": "pop,rock",
     "countrycode": "RU", "language": "russian", "codec": "MP3", "bitrate": 128, "hls": 0, "lastcheckok": 1},
    {"name": "東京 FM 🎧 <2> | x", "url": "https://jp.example/東京", "bitrate": "64", "hls": "1", "codec": None},
    {"name": None, "url": "javascript:x", "url_resolved": "mms://m.example/a", "bitrate": 1e300},
    "x", 1, None, [],
], ensure_ascii=False))
put("directory", "countries", json.dumps([
    {"name": "Germany", "iso_3166_1": "DE", "stationcount": 3000}, {"name": None, "iso_3166_1": "fr"},
    {"name": "Again", "iso_3166_1": "DE"}, 42]))
put("directory", "servers", json.dumps([{"ip": "1.2.3.4", "name": "de1.api.example"},
                                        {"name": "nl1.api.example:8443"}, {"name": "../x"}, {"name": 5}]))
put("directory", "truncated", '[{"name":"a","url":"http://a.example/')
