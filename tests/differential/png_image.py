"""Reads the PNG files pvw-render writes (8-bit RGB, not interlaced) with the standard library
alone, and writes RGB pictures back, for the tests that look at both builds' output."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(Exception):
    pass


class Image:
    """An RGB picture: width, height and rows of width * 3 bytes."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x : 3 * x + 3])


def _chunks(data):
    offset = len(SIGNATURE)
    while offset + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[offset : offset + 8])
        body = data[offset + 8 : offset + 8 + length]
        (crc,) = struct.unpack(">I", data[offset + 8 + length : offset + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise PngError("bad CRC in chunk %r" % kind)
        yield kind, body
        offset += 12 + length


def header(data):
    """(width, height, bit depth, colour type, interlace) from the IHDR chunk."""
    if not data.startswith(SIGNATURE):
        raise PngError("no PNG signature")
    kind, body = next(_chunks(data))
    if kind != b"IHDR" or len(body) != 13:
        raise PngError("the first chunk is not IHDR")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
    return width, height, depth, colour, interlace


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(data):
    width, height, depth, colour, interlace = header(data)
    if depth != 8 or colour != 2 or interlace != 0:
        raise PngError("not an 8-bit RGB PNG without interlacing")
    compressed = b"".join(body for kind, body in _chunks(data) if kind == b"IDAT")
    raw = zlib.decompress(compressed)
    stride = width * 3
    if len(raw) != height * (stride + 1):
        raise PngError("%d bytes of image data for %dx%d" % (len(raw), width, height))
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1 : start + 1 + stride])
        if kind == 1:
            for i in range(3, stride):
                line[i] = (line[i] + line[i - 3]) & 0xFF
        elif kind == 2:
            line = bytearray((v + u) & 0xFF for v, u in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - 3] if i >= 3 else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - 3] if i >= 3 else 0
                upper_left = previous[i - 3] if i >= 3 else 0
                line[i] = (line[i] + _paeth(left, previous[i], upper_left)) & 0xFF
        elif kind != 0:
            raise PngError("unknown row filter %d" % kind)
        rows.append(bytes(line))
        previous = line
    return Image(width, height, rows)


def read(path):
    with open(path, "rb") as file:
        return decode(file.read())


def encode(image):
    """The bytes of an 8-bit RGB PNG of the picture."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + row for row in image.rows)
    return (SIGNATURE
            + chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def write(path, image):
    with open(path, "wb") as file:
        file.write(encode(image))
