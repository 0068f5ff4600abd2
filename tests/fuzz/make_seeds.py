#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into tests/fuzz/seeds/: a few ordinary and a few awkward
requests of a host, spelled in each target's input format (read from the front, little-endian).
The targets' tables of keys and values are mirrored here by name; run again after changing them."""
import pathlib
import struct
import sys

PAINT_KEYS = ["secretnumbering_number", "secretnumbering_color", "secretnumbering_density",
              "secretnumbering_size", "documentsize_x", "documentsize_y", "orientation",
              "documentsize", "printsize", "Orientation", ""]
PAINT_VALUES = ["black", "red", "green", "blue", "cyan", "magenta", "yellow", "Blue", "light",
                "middle", "littledark", "dark", "small", "large", "landscape", "portrait", "on",
                "off", "", "21000", "29700", "8500", "5500", "42000,5", "42000.5", "1,5", "0", "-0",
                "-21000", "1", "2147483647", "2147483648", "-2147483649", "9999999999999999999999",
                "1e308", "-1e308", "1e309", "4.9e-324", "1e-320", "nan", "NaN", "-nan", "inf",
                "-inf", "infinity", "0x1F4", "0X7fffffff", "0x1p+1023", " 21000", "21000 ",
                "+21000", "\t7", "0012345"]
BIT_DEPTHS = [32, 24, 16, 8, 4, 1]


def u8(value):
    return struct.pack("<B", value)


def u16(value):
    return struct.pack("<H", value)


def units(text):
    return text.encode("utf-16-le")


def node(key, value):
    """A node of the paint target: key and value from its tables by name, None for a null one."""
    kind = 0 if key is None else 2
    out = bytearray()
    out += u8(kind | (4 if value is None else 0))
    if key is not None:
        out += u8(PAINT_KEYS.index(key))
    if value is not None:
        out += u8(2) + u8(PAINT_VALUES.index(value))
    return bytes(out)


def repeated_node(key, piece, times):
    out = bytearray(u8(2) + u8(PAINT_KEYS.index(key)) + u8(1))
    out += u8(len(piece) // 2 - 1) + piece + u16(times)
    return bytes(out)


def paint(width, height, nodes, bits=32, bottom_up=False, host_flags=0, clip=None):
    out = bytearray(u16(width) + u16(height))
    out += u8(BIT_DEPTHS.index(bits) << 1 | (1 if bottom_up else 0))
    out += u8(host_flags | (4 if clip else 0))
    out += struct.pack("<I", 0x00336699) + struct.pack("<I", 0x00FFFFFF)
    if clip:
        out += b"".join(struct.pack("<h", c) for c in clip)
    out += u8(len(nodes)) + b"".join(nodes)
    return bytes(out)


def paint_input(paints, locale=0, language=0, dpi=0):
    return u8(locale | language << 2 | dpi << 4) + u8(len(paints) - 1) + b"".join(paints)


def list_node(key, value):
    """A node of the settings list target: each string fresh (selector 1), or None for null."""
    selector = lambda s: 0 if s is None else 1
    out = bytearray(u8(selector(key) | selector(value) << 2))
    for text in (key, value):
        if text is not None:
            out += u8(len(units(text)) // 2) + units(text)
    return bytes(out)


card = [node("secretnumbering_number", "0012345"), node("secretnumbering_color", "blue"),
        node("secretnumbering_density", "dark"), node("documentsize_x", "8500"),
        node("documentsize_y", "5500")]
SEEDS = {
    "paint/default-a3": paint_input([paint(300, 200, [node("secretnumbering_number", "0012345")])]),
    "paint/business-card": paint_input([paint(300, 200, card)]),
    "paint/landscape-a4-host-state": paint_input(
        [paint(240, 180, [node("orientation", "landscape"), node("documentsize_x", "42000,5"),
                          node("documentsize_y", "29700"), node("secretnumbering_size", "large"),
                          node("secretnumbering_number", "0012345")],
               bottom_up=True, host_flags=1 | 2 | 8, clip=(10, 10, 200, 150))],
        locale=1),
    "paint/resized-three-times": paint_input(
        [paint(300, 200, card), paint(0, 0, card), paint(1, 1, card, bottom_up=True)], locale=3,
        language=2, dpi=1),
    "paint/no-usable-node": paint_input(
        [paint(64, 48, [node(None, "0012345"), node("secretnumbering_number", None)])]),
    "paint/long-number": paint_input(
        [paint(200, 150, [repeated_node("secretnumbering_number", units("01234567"), 400)])]),
    "paint/24-bit-target": paint_input([paint(120, 90, card, bits=24)]),
    "paint/palette-and-16-bit-targets": paint_input(
        [paint(120, 90, card, bits=16, bottom_up=True), paint(97, 61, card, bits=8),
         paint(33, 47, card, bits=4, bottom_up=True)]),
    "paint/1-bit-target": paint_input([paint(75, 50, card, bits=1, host_flags=8)]),
    "paint/extreme-paper": paint_input(
        [paint(160, 120, [node("documentsize_x", "1e308"), node("documentsize_y", "4.9e-324"),
                          node("secretnumbering_number", "0012345")]),
         paint(160, 120, [node("documentsize_x", "nan"), node("documentsize_y", "-2147483649"),
                          node("secretnumbering_number", "0012345")])]),
    "settings_list/vocabulary": b"".join(
        [list_node("secretnumbering_number", "0012345"), list_node("secretnumbering_color", "red"),
         list_node("secretnumbering_color", "blue"), list_node("orientation", None),
         list_node(None, "landscape"), list_node("", ""), list_node("Orientation", "landscape")]),
    "settings_list/high-units": b"".join(
        [list_node("\uffff", "x"), list_node("\u8000", "y"), list_node("ab", "z"),
         list_node("a\x00b", "cut at the NUL")]),
    "settings_list/no-usable-node": b"".join(
        [list_node(None, "a"), list_node("b", None), list_node(None, None)]),
}

folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent / "seeds")
for name, data in SEEDS.items():
    path = folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
