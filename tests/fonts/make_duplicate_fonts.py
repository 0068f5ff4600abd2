#!/usr/bin/env python3
"""Makes the fixture fonts of faces installed more than once: small subsets of Liberation Sans in
two folders, the first loaded before the second, where each family has one face twice under the
same family, style and full name. Each file draws its digits as a box of an advance of its own
(in ems, in the table below), so that a test sees which file a font was realized from by measuring
or drawing a digit.

- "Revision Fixture": Regular in both folders, font revision 1.0 in the first and 2.0 in the
  second. Everything else that could be taken for the newer file points at the first one: its
  version string says 3.000 against 2.000, it comes first in every order of loading, and it is
  written after the newer copy, so that its modification time is the later one. Beside it in the
  first folder, a Bold that the second folder lacks: one face of the family is displaced, not the
  family. And in the second folder, loaded before the newer copy, a Regular of another full name,
  "Revision Fixture Alternate": the newer copy takes the place of the one it displaces, before
  it.
- "Reissued Fixture": the same with the folders swapped, revision 2.0 in the first folder and 1.0
  in the second, so that no order of loading alone picks the newer file of both families.
- "Tie Fixture": Regular in both folders, both of revision 1.0; and in the second folder a
  Regular of revision 3.0 whose full name is "Tie Fixture Other": another face of the same style,
  not a copy.
- "Unsigned Revision Fixture": Regular of revision 1.0 in the first folder, and in the second
  one of revision 0xFFFE0000, which is the higher as the unsigned number the head table holds
  and negative (-2.0) as a signed one (as fontconfig reads it, whose matcher then prefers the
  other copy).

Usage: make_duplicate_fonts.py SOURCE_FONT FIRST_FOLDER SECOND_FOLDER
"""
import os
import sys

from fontTools.pens.ttGlyphPen import TTGlyphPen

# The fixture font maker beside this script, imported from the source tree, which stays free of
# its bytecode.
sys.dont_write_bytecode = True
from make_fixture_fonts import LATIN_1, save, set_code_pages, set_names, subset_of  # noqa: E402

# file, folder (0 first, 1 second), family, style, weight, revision, version string, advance (em)
# and, where it is not the family and style, the full name
FONTS = [
    ("revision-fixture-newer.ttf", 1, "Revision Fixture", "Regular", 400, 2.0, "Version 2.000",
     1.0),
    ("revision-fixture-older.ttf", 0, "Revision Fixture", "Regular", 400, 1.0, "Version 3.000",
     0.5),
    ("revision-fixture-alternate.ttf", 1, "Revision Fixture", "Regular", 400, 1.0,
     "Version 1.000", 3.0, "Revision Fixture Alternate"),
    ("revision-fixture-bold.ttf", 0, "Revision Fixture", "Bold", 700, 1.0, "Version 3.000", 1.5),
    ("reissued-fixture-newer.ttf", 0, "Reissued Fixture", "Regular", 400, 2.0, "Version 2.000",
     2.25),
    ("reissued-fixture-older.ttf", 1, "Reissued Fixture", "Regular", 400, 1.0, "Version 3.000",
     2.5),
    ("tie-fixture-first.ttf", 0, "Tie Fixture", "Regular", 400, 1.0, "Version 1.000", 1.25),
    ("tie-fixture-second.ttf", 1, "Tie Fixture", "Regular", 400, 1.0, "Version 1.000", 0.75),
    ("tie-fixture-other.ttf", 1, "Tie Fixture", "Regular", 400, 3.0, "Version 3.000", 2.75,
     "Tie Fixture Other"),
    ("unsigned-revision-fixture-low.ttf", 0, "Unsigned Revision Fixture", "Regular", 400, 1.0,
     "Version 1.000", 1.75),
    # fonttools writes the head table's Fixed revision as a signed 16.16 number.
    ("unsigned-revision-fixture-high.ttf", 1, "Unsigned Revision Fixture", "Regular", 400, -2.0,
     "Version 65534.000", 2.0),
]

DIGITS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]


def box_digits(font, advance):
    """Every digit a solid box a tenth of an em in from both sides of its advance, from the base
    line to seven tenths of an em."""
    em = font["head"].unitsPerEm
    width = round(advance * em)
    inset = em // 10
    pen = TTGlyphPen(None)
    pen.moveTo((inset, 0))
    pen.lineTo((inset, 7 * em // 10))
    pen.lineTo((width - inset, 7 * em // 10))
    pen.lineTo((width - inset, 0))
    pen.closePath()
    glyph = pen.glyph()
    for name in DIGITS:
        font["glyf"][name] = glyph
        font["hmtx"][name] = (width, inset)
    # The average width of the design is that of its digits: the enumeration reports it.
    font["OS/2"].xAvgCharWidth = width


def set_style(font, family, style, weight, full=None):
    full = full or (family if style == "Regular" else family + " " + style)
    set_names(font, family, full, family.replace(" ", "") + "-" + style)
    font["name"].setName(style, 2, 3, 1, 0x0409)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    bold = weight >= 700
    os2.fsSelection = (os2.fsSelection & ~0x61) | (0x20 if bold else 0x40)
    font["head"].macStyle = 1 if bold else 0


def main(arguments):
    if len(arguments) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, folders = arguments[1], arguments[2:4]
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    for file, folder, family, style, weight, revision, version, advance, *full in FONTS:
        font = subset_of(source)
        set_style(font, family, style, weight, *full)
        font["name"].setName(version, 5, 3, 1, 0x0409)
        set_code_pages(font, LATIN_1)
        box_digits(font, advance)
        font["head"].fontRevision = revision
        save(font, folders[folder], file)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
