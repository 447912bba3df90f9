#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs (corpus/<target>/) and the inputs of
faults found before (regressions/<target>/); running it again gives the same
files. The HEIC seeds are encoded with heif-enc (libheif-examples) and
ImageMagick only when they are missing or with --heic, since the encoder's
output differs from run to run; the scrambled HEIC is made from the stored
gradient.heic."""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(kind, target, name, data):
    folder = os.path.join(HERE, kind, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- TIFF, little-endian, one image -------------------------------------------

SHORT, LONG = 3, 4


def tiff(width, height, samples, bits=8, photometric=None, compression=1, planar=1,
         rows_per_strip=None, tile=None, sample_format=1, extra=None, data=None, strips=None):
    """A TIFF whose pixel data is `data` (raw, before compression), cut into
    strips (or tiles of `tile` pixels square) and compressed; `strips` gives
    the stored strips as they are instead."""
    if photometric is None:
        photometric = 1 if samples <= 2 else 2
    bps = bits // 8
    planes = samples if planar == 2 else 1
    chunk_samples = 1 if planar == 2 else samples
    if data is None:
        rnd = random.Random(width * 131 + height * 7 + samples)
        data = bytes(rnd.randrange(256) for _ in range(width * height * samples * bps))
    if strips is None:
        strips = []
        if tile:
            across, down = -(-width // tile), -(-height // tile)
            for p in range(planes):
                for ty in range(down):
                    for tx in range(across):
                        rows = []
                        for y in range(ty * tile, ty * tile + tile):
                            row = b""
                            for x in range(tx * tile, tx * tile + tile):
                                if y < height and x < width:
                                    at = ((y * width + x) * samples + (p if planar == 2 else 0)) * bps
                                    row += data[at:at + chunk_samples * bps] if planar == 1 else data[at:at + bps]
                                else:
                                    row += bytes(chunk_samples * bps)
                            rows.append(row)
                        strips.append(b"".join(rows))
        else:
            rps = rows_per_strip or height
            for p in range(planes):
                for y0 in range(0, height, rps):
                    part = b""
                    for y in range(y0, min(height, y0 + rps)):
                        for x in range(width):
                            at = ((y * width + x) * samples) * bps
                            part += data[at:at + samples * bps] if planar == 1 else data[at + p * bps:at + p * bps + bps]
                    strips.append(part)
        if compression == 8:
            strips = [zlib.compress(s, 9) for s in strips]
    entries = [(256, LONG, [width]), (257, LONG, [height]), (258, SHORT, [bits] * samples),
               (259, SHORT, [compression]), (262, SHORT, [photometric]), (277, SHORT, [samples]),
               (284, SHORT, [planar]), (339, SHORT, [sample_format] * samples)]
    if extra is not None:
        entries.append((338, SHORT, [extra]))
    if tile:
        entries += [(322, LONG, [tile]), (323, LONG, [tile]), (324, LONG, None), (325, LONG, [len(s) for s in strips])]
    else:
        entries += [(273, LONG, None), (278, LONG, [rows_per_strip or height]), (279, LONG, [len(s) for s in strips])]
    entries.sort()
    ifd_size = 2 + 12 * len(entries) + 4
    out_of_line = 8 + ifd_size
    blobs = b""
    pieces = []

    def values_bytes(typ, values):
        return b"".join(struct.pack("<H" if typ == SHORT else "<I", v) for v in values)

    # Offsets of the pixel data come after every out-of-line value.
    sizes = sum(len(values_bytes(t, v)) for _, t, v in entries if v is not None and len(values_bytes(t, v)) > 4)
    offsets_size = 4 * len(strips) if len(strips) > 1 else 0
    data_at = out_of_line + sizes + offsets_size
    offsets, at = [], data_at
    for s in strips:
        offsets.append(at)
        at += len(s)
    for tag, typ, values in entries:
        if values is None:
            values = offsets
        raw = values_bytes(typ, values)
        if len(raw) <= 4:
            pieces.append(struct.pack("<HHI", tag, typ, len(values)) + raw.ljust(4, b"\0"))
        else:
            pieces.append(struct.pack("<HHII", tag, typ, len(values), out_of_line + len(blobs)))
            blobs += raw
    head = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)) + b"".join(pieces) + b"\0\0\0\0"
    return head + blobs + b"".join(strips)


# --- PNG -----------------------------------------------------------------------

def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def png(width, height, colour_type, idat):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")


# --- HEIC ------------------------------------------------------------------------

def heic(size, colours, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.png"), os.path.join(tmp, "out.heic")
        subprocess.run(["convert", "-size", size, colours, "-strip", src], check=True)
        subprocess.run(["heif-enc", "-q", "30", *extra, src, "-o", out], check=True, capture_output=True)
        return open(out, "rb").read()


def boxes(data, start, end):
    at = start
    while at + 8 <= end:
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, at, at + size
        at += size


def scramble_nal_payloads(data, seed):
    """Every length-prefixed NAL unit in mdat keeps its length and its
    two-byte header; the rest of it becomes noise."""
    out = bytearray(data)
    rnd = random.Random(seed)
    for kind, start, end in boxes(data, 0, len(data)):
        if kind != b"mdat":
            continue
        at = start + 8
        while at + 4 <= end:
            n = struct.unpack(">I", data[at:at + 4])[0]
            for i in range(at + 6, min(end, at + 4 + n)):
                out[i] = rnd.randrange(256)
            at += 4 + n
    return bytes(out)


def main():

    heads = {
        "get-range": "GET /stream?v=1 HTTP/1.1\r\nHost: 127.0.0.1:47821\r\nRange: bytes=0-99\r\n\r\n",
        "get-suffix": "GET /stream?v=2 HTTP/1.1\r\nhost: localhost:47821\r\nrange: bytes=-500\r\n\r\n",
        "get-open-end": "GET / HTTP/1.1\r\nHost: 127.0.0.1:47821\r\nRange: BYTES=2000-\r\n\r\n",
        "get-many-ranges": "GET / HTTP/1.1\r\nRange: bytes=0-1,5-9\r\n\r\n",
        "get-offset": "GET /stream?v=3&t=12.5 HTTP/1.1\r\nHost: 127.0.0.1:47821\r\n\r\n",
        "get-offset-escaped": "GET /stream?t=1%2E5e1&v=3 HTTP/1.1\r\n\r\n",
        "head": "HEAD /stream?v=1 HTTP/1.1\r\nHost: 127.0.0.1:47821\r\nRange: bytes=10-20\r\n\r\n",
        "options": "OPTIONS /stream HTTP/1.1\r\nOrigin: tolvia://localhost\r\nAccess-Control-Request-Headers: range\r\n\r\n",
        "other-host": "GET / HTTP/1.1\r\nHost: evil.example:47821\r\n\r\n",
        "post": "POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc",
        "bare-lf": "GET /?t=7 HTTP/1.0\nRange: bytes=3-2\n\n",
        "no-blank-line": "GET / HTTP/1.1\r\nHost: 127.0.0.1:47821\r\n",
        "browser": "GET /stream?v=1 HTTP/1.1\r\nHost: 127.0.0.1:47821\r\nConnection: keep-alive\r\n"
                   "Accept-Encoding: identity;q=1, *;q=0\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64) "
                   "AppleWebKit/605.1.15\r\nAccept: */*\r\nOrigin: tolvia://localhost\r\nRange: bytes=0-\r\n\r\n",
    }
    for name, text in heads.items():
        put("corpus", "http_request", name, text)
        put("corpus", "video_server", name, text)

    utf8 = {
        "ascii": "plain text 123",
        "chinese": "网址：www.例子.com 视频",
        "four-bytes": "emoji \U0001F600 and \U00010348",
        "truncated": b"abc\xe4\xbd",
        "overlong": b"\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf",
        "surrogate": b"\xed\xa0\x80\xed\xbf\xbf",
        "beyond-unicode": b"\xf4\x90\x80\x80\xf8\x88\x80\x80\x80",
        "stray-continuations": b"\x80\xbf\x80x\xfe\xff",
    }
    for name, data in utf8.items():
        put("corpus", "lossy_utf8", name, data)

    texts = {
        "prefixes": "see https://Example.COM/path and http://a.b.cn?x=1 or www.site.top.",
        "mirrored": "moc.elpmaxe.www//:sptth",
        "chinese-around": "访问www.影片.vip观看，或 bit.ly.xyz 。",
        "ignored": "http://www.w3.org/1999/xhtml x264 - core 164 - H.264/MPEG-4 AVC codec - Copyleft "
                   "2003-2023 - http://www.videolan.org/x264.html ns.adobe.com/xap/1.0/",
        "tokens": "<a href=\"frame-one.com\">[mirror-two.net]</a> {x.me} (y.icu) 'z.club'",
        "spaced": "w w w . s p a c e d . c o m\u3000next.info",
        "cn-runs": "#.cn" * 1024 + "#abcdefgh.com#",
        "binary-head": b"\x00\x00\x00\x20ftypisom\x00\x00\x02\x00isomiso2avc1mp41\xff\xfe"
                       b"title\x00www.head-first.com\x00\x80\x81",
    }
    for name, data in texts.items():
        put("corpus", "url_extract", name, data)

    commands = {
        "startup": (0, 0, "{}"),
        "list": (1, 0, '{"path":"small.tif"}'),
        "list-missing": (1, 0, '{"path":"gone.jpg"}'),
        "list-number": (1, 0, '{"path":5}'),
        "scan": (2, 0, '{"path":"clip.mp4"}'),
        "decode": (3, 0, '{"path":"small.tif"}'),
        "decode-folder": (3, 0, '{"path":"folder.tif"}'),
        "decode-text-path": (3, 0, "photo.jpg"),
        "prepare": (4, 0, '{"path":"clip.mp4","forceTranscode":true}'),
        "prepare-bad-flag": (4, 0, '{"path":"clip.mp4","forceTranscode":"yes"}'),
        "prepare-null-flag": (4, 0, '{"path":"clip.mp4","forceTranscode":null}'),
        "bytes-payload": (3, 1, "\x00\x01\x02"),
        "array-args": (1, 0, '["small.tif"]'),
        "unknown": (5, 0, '{"url":"https://example.com"}'),
        "escapes": (1, 0, '{"path":"a\\u0000b\\n\\"\\t\\u007f.tif"}'),
    }
    for name, (command, raw, text) in commands.items():
        put("corpus", "command_bridge", name, bytes([command, raw]) + text.encode())

    rnd = random.Random(7)
    grey = bytes(rnd.randrange(256) for _ in range(12 * 10))
    tiffs = {
        "grey8.tif": tiff(12, 10, 1, data=grey),
        "grey8-deflate-strips.tif": tiff(12, 10, 1, compression=8, rows_per_strip=3, data=grey),
        "grey16.tif": tiff(7, 5, 1, bits=16),
        "grey-alpha.tif": tiff(6, 4, 2, extra=2),
        "rgb8.tif": tiff(9, 7, 3),
        "rgb8-deflate.tif": tiff(9, 7, 3, compression=8),
        "rgba8-associated.tif": tiff(5, 5, 4, extra=1),
        "rgba16-planar.tif": tiff(6, 3, 4, bits=16, planar=2, extra=2, rows_per_strip=2),
        "rgb8-tiled.tif": tiff(20, 18, 3, tile=16),
        "rgbf32.tif": tiff(4, 3, 3, bits=32, sample_format=3,
                           data=b"".join(struct.pack("<f", v / 10) for v in range(36))),
        "palette.tif": tiff(4, 4, 1, photometric=3),
        "png-named-tif.tif": png(3, 2, 0, zlib.compress(b"\0abc\0def")),
    }
    for name, data in tiffs.items():
        put("corpus", "tiff_preview", name, data)

    heics = {
        "gradient.heic": lambda: heic("16x16", "gradient:red-blue"),
        "odd-size.heic": lambda: heic("13x9", "plasma:fractal"),
        "alpha.heic": lambda: heic("8x8", "xc:#ff000080", ["--matrix_coefficients=1"]),
    }
    for name, make in heics.items():
        path = os.path.join(HERE, "corpus", "heic_preview", name)
        if "--heic" in sys.argv or not os.path.exists(path):
            put("corpus", "heic_preview", name, make())
    gradient = open(os.path.join(HERE, "corpus", "heic_preview", "gradient.heic"), "rb").read()

    # Faults found before. An error text of our HEVC decoder read after
    # libheif freed the decoder.
    put("regressions", "heic_preview", "scrambled-nal-payloads.heic",
        scramble_nal_payloads(gradient, 11))
    # A 13 x 9 grey Deflate strip whose stream runs past the strip's end in
    # one long copy: the decompressor stops before that copy, libtiff counts
    # the strip as read, and its last samples are whatever memory held.
    put("regressions", "tiff_preview", "short-deflate-strip.tif",
        tiff(13, 9, 1, compression=8, strips=[zlib.compress(bytes(range(1, 81)) + bytes(200), 9)]))
    # A PNG named .tif declaring 40000 x 40000, over the system decoder's
    # bound: it must be refused before the picture is allocated (the first
    # rows of zeros follow).
    put("regressions", "tiff_preview", "huge-declared-png.tif",
        png(40000, 40000, 2, zlib.compress(bytes(40000 * 3 + 1) * 4, 9)))
    # A PNG named .tif of 3000 x 3000 zeros, RGB: the system decoder's
    # picture (27 MB) must be handed on, not copied into a second, RGBA one
    # (36 MB); scripts/fuzz.sh runs it with a malloc limit between the two.
    put("regressions", "tiff_preview", "rgb-png-one-copy.tif",
        png(3000, 3000, 2, zlib.compress(bytes(3000 * 3 + 1) * 3000, 9)))
    # Quadratic time in the run scan: 256 KiB of ".cn" runs round one address.
    put("regressions", "url_extract", "cn-runs-256k.txt",
        "#.cn" * 32768 + "#abcdefgh.com#" + "#.cn" * 32768)


if __name__ == "__main__":
    sys.exit(main())
