#!/usr/bin/env python3
"""Makes the tests' fixture fonts: small subsets of Liberation Sans with the names, character sets
and outlines that the standard fonts never give the preview.

- fixture-arial.ttf: family and full name "Arial", offered in the Western, Central European,
  Cyrillic and Japanese character sets. Its Korean full name carries the style word, so under a
  Korean user interface its full name is no longer its face name.
- fixture-ms-pgothic.ttf: "MS PGothic", named "ＭＳ Ｐゴシック" in Japanese (family and full
  name), offered in the Japanese character set only.
- fixture-overhang.ttf: "Overhang Fixture", whose every glyph has ink three cell heights beyond
  its cell on all four sides.
- fixture-every-glyph.ttf: "Every Glyph Fixture", 65535 glyphs, each with an advance, and a digit
  one also mapped from a character outside the Basic Multilingual Plane (two UTF-16 code units,
  one glyph). A run measured or drawn over glyph slots that shaping never wrote is longer,
  whatever those slots hold.

In a folder of its own, so that a test that does not ask for it never sees it:

- fixture-east-asian.ttf: "East Asian Fixture", offered in the Simplified Chinese (GB2312),
  Korean (Hangul) and Traditional Chinese (Big5) character sets, the ones a Korean or Chinese
  user's screen font realizes in. Every Hangul syllable and Han ideograph shows one full-width
  box, so that fontconfig credits the face with Korean and Chinese text as it does a real font
  of those scripts.

Usage: make_fixture_fonts.py SOURCE_FONT OUTPUT_FOLDER EAST_ASIAN_FOLDER
"""
import os
import sys

from fontTools import subset
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import _g_l_y_f
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

ENGLISH = 0x0409
JAPANESE = 0x0411
KOREAN = 0x0412

# ulCodePageRange1 bits, from which GDI derives the character sets a font is enumerated in.
LATIN_1 = 1 << 0
LATIN_2 = 1 << 1
CYRILLIC = 1 << 2
JIS_JAPAN = 1 << 17
GB2312 = 1 << 18
KOREAN_WANSUNG = 1 << 19
BIG5 = 1 << 20

# What the tests draw: digits, the space and a few letters with ascenders and descenders.
CHARACTERS = "0123456789 Agjy"

# MATHEMATICAL BOLD DIGIT ONE: a character that UTF-16 writes as a surrogate pair.
SUPPLEMENTARY_ONE = 0x1D7CF

# What fontconfig asks of a font before it credits it with Korean, Chinese (PRC and Taiwan) and
# Hong Kong Chinese text: the Hangul letters and syllables; the Han ideographs, the unified ones,
# extension A and the compatibility ones of the Basic Multilingual Plane, and extension B beyond it,
# where some of Hong Kong's characters lie; the ideographic zero; and the two spacing accents of
# GB2312, caron and macron.
EAST_ASIAN_RANGES = [
    (0x02C7, 0x02C7),
    (0x02C9, 0x02C9),
    (0x3007, 0x3007),
    (0x3131, 0x318E),
    (0xAC00, 0xD7A3),
    (0x3400, 0x4DBF),
    (0x4E00, 0x9FFF),
    (0xF900, 0xFAFF),
    (0x20000, 0x2A6DF),
]

# A fixed time stamp, so that the same sources make the same files.
FIXED_TIME = 0x7C259D80  # 2000-01-01 in seconds since 1904


def subset_of(source):
    options = subset.Options()
    options.layout_features = []  # neither kerning nor ligatures: one glyph per character
    options.name_IDs = []
    options.name_languages = []
    options.hinting = False
    options.notdef_outline = True
    options.glyph_names = True
    options.drop_tables += ["kern", "GPOS", "GSUB", "GDEF", "FFTM", "gasp", "DSIG"]
    font = TTFont(source)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=CHARACTERS)
    subsetter.subset(font)
    return font


def set_names(font, family, full, postscript, localized=()):
    """Replaces every name record with Windows Unicode ones: English family and full name, plus
    (language, name ID, text) records for other languages."""
    table = newTable("name")
    table.names = []
    english = [
        (1, family),
        (2, "Regular"),
        (3, postscript + "-Fixture"),
        (4, full),
        (5, "Version 1.0"),
        (6, postscript),
    ]
    for name_id, text in english:
        table.setName(text, name_id, 3, 1, ENGLISH)
    for language, name_id, text in localized:
        table.setName(text, name_id, 3, 1, language)
    font["name"] = table


def set_code_pages(font, bits):
    os2 = font["OS/2"]
    os2.ulCodePageRange1 = bits
    os2.ulCodePageRange2 = 0


def cell_of(font):
    os2 = font["OS/2"]
    return os2.usWinAscent, os2.usWinDescent


def overhang_glyphs(font, reach, size):
    """Adds to every glyph that has ink four small squares whose far edges lie `reach` times the
    cell height outside its cell: left of the pen position, right of the advance, above the ascent
    and below the descent. Small and apart, so that the ink of one copy of a text is not hidden
    under that of its neighbours."""
    ascent, descent = cell_of(font)
    overhang = round(reach * (ascent + descent))
    side = round(size * (ascent + descent))
    glyph_set = font.getGlyphSet()
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    for name in font.getGlyphOrder():
        advance, _ = hmtx[name]
        if name == ".notdef" or glyf[name].numberOfContours == 0:
            continue
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(pen)
        middle_x = advance // 2 - side // 2
        middle_y = (ascent - descent) // 2 - side // 2
        squares = [
            (-overhang, middle_y),
            (advance + overhang - side, middle_y),
            (middle_x, ascent + overhang - side),
            (middle_x, -descent - overhang),
        ]
        for left, bottom in squares:
            pen.moveTo((left, bottom))
            pen.lineTo((left, bottom + side))
            pen.lineTo((left + side, bottom + side))
            pen.lineTo((left + side, bottom))
            pen.closePath()
        glyf[name] = pen.glyph()
        hmtx[name] = (advance, -overhang)


def fill_glyph_space(font):
    """Grows the font to 65535 glyphs (the most a glyph index can address, 0xFFFF being none), the
    added ones empty but each with an advance."""
    order = list(font.getGlyphOrder())
    advance = font["hmtx"]["one"][0]
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    for index in range(len(order), 0xFFFF):
        name = "filler%05d" % index
        order.append(name)
        glyph = _g_l_y_f.Glyph()
        glyph.numberOfContours = 0
        glyf.glyphs[name] = glyph
        hmtx.metrics[name] = (advance, 0)
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    font["post"].formatType = 3.0  # no glyph names: 65535 of them would only take room
    font["post"].extraNames = []
    font["post"].mapping = {}


def map_supplementary_one(font):
    cmap = font["cmap"]
    mapping = dict(cmap.getBestCmap())
    mapping[SUPPLEMENTARY_ONE] = mapping[ord("1")]
    table = CmapSubtable.newSubtable(12)
    table.platformID = 3
    table.platEncID = 10
    table.language = 0
    table.cmap = mapping
    cmap.tables.append(table)


def add_east_asian_box(font):
    """Adds one full-width glyph, a box, and maps every character of EAST_ASIAN_RANGES to it with a
    many-to-one table (format 13): a few ranges, not a record for each of tens of thousands of
    characters. The font's Unicode table keeps its own characters."""
    ascent, descent = cell_of(font)
    em = font["head"].unitsPerEm
    inset = em // 10
    pen = TTGlyphPen(None)
    for left, bottom, right, top in [(inset, -descent + inset, em - inset, ascent - inset),
                                     (2 * inset, -descent + 2 * inset, em - 2 * inset,
                                      ascent - 2 * inset)]:
        # The outer contour clockwise and the inner one counterclockwise: a frame.
        points = [(left, bottom), (left, top), (right, top), (right, bottom)]
        if left != inset:
            points.reverse()
        pen.moveTo(points[0])
        for point in points[1:]:
            pen.lineTo(point)
        pen.closePath()
    order = list(font.getGlyphOrder())
    order.append("box")
    font["glyf"].glyphs["box"] = pen.glyph()
    font["hmtx"].metrics["box"] = (em, inset)
    font.setGlyphOrder(order)
    font["glyf"].glyphOrder = order

    mapping = dict(font["cmap"].getBestCmap())
    for first, last in EAST_ASIAN_RANGES:
        for code in range(first, last + 1):
            mapping[code] = "box"
    table = CmapSubtable.newSubtable(13)
    table.platformID = 3
    table.platEncID = 10
    table.language = 0
    table.cmap = mapping
    font["cmap"].tables.append(table)


def save(font, folder, file):
    font["head"].created = FIXED_TIME
    font["head"].modified = FIXED_TIME
    font.recalcTimestamp = False
    font.save(os.path.join(folder, file))


def main(arguments):
    if len(arguments) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, folder, east_asian_folder = arguments[1], arguments[2], arguments[3]
    os.makedirs(folder, exist_ok=True)
    os.makedirs(east_asian_folder, exist_ok=True)

    font = subset_of(source)
    set_names(font, "Arial", "Arial", "PvwFixtureArial",
              [(KOREAN, 4, "Arial \ud45c\uc900")])  # "Arial 표준": Arial Standard
    set_code_pages(font, LATIN_1 | LATIN_2 | CYRILLIC | JIS_JAPAN)
    save(font, folder, "fixture-arial.ttf")

    font = subset_of(source)
    japanese = "\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af"  # ＭＳ Ｐゴシック
    set_names(font, "MS PGothic", "MS PGothic", "PvwFixtureMSPGothic",
              [(JAPANESE, 1, japanese), (JAPANESE, 2, "\u6a19\u6e96"), (JAPANESE, 4, japanese)])
    set_code_pages(font, JIS_JAPAN)
    save(font, folder, "fixture-ms-pgothic.ttf")

    font = subset_of(source)
    set_names(font, "Overhang Fixture", "Overhang Fixture", "PvwFixtureOverhang")
    set_code_pages(font, LATIN_1)
    overhang_glyphs(font, reach=3.0, size=0.25)
    save(font, folder, "fixture-overhang.ttf")

    font = subset_of(source)
    set_names(font, "Every Glyph Fixture", "Every Glyph Fixture", "PvwFixtureEveryGlyph")
    set_code_pages(font, LATIN_1)
    map_supplementary_one(font)
    fill_glyph_space(font)
    save(font, folder, "fixture-every-glyph.ttf")

    font = subset_of(source)
    set_names(font, "East Asian Fixture", "East Asian Fixture", "PvwFixtureEastAsian")
    set_code_pages(font, LATIN_1 | GB2312 | KOREAN_WANSUNG | BIG5)
    add_east_asian_box(font)
    save(font, east_asian_folder, "fixture-east-asian.ttf")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
