"""The glyph sweep: the preview's faces at every pixel height from 1 to 100, measured and drawn
glyph by glyph through this layer and through Wine's GDI by the same program (glyph_sweep.cpp),
and compared record by record.

Each run is a font world, a face and a system smoothing:
  world      pinned: the tests' pinned fonts (build/tests/fonts/fonts.conf) on both sides, copied
             into the Wine prefix as the differential does; machine: the machine's own fonts,
             which Wine finds through fontconfig as the layer does (two releases of Liberation
             Sans on Debian 12: both sides realize the same file)
  face       arial: "Arial", which both sides realize as Liberation Sans; japanese: "ＭＳ Ｐゴシック",
             realized as IPAPGothic (Wine through face replacements, the layer through its mapping)
  smoothing  off, standard, cleartype: PVW_FONT_SMOOTHING on the layer, HKCU\\Control Panel\\Desktop
             FontSmoothing and FontSmoothingType under Wine
and compares, per size: the realized font (character set, cell metrics, face name), each
character's glyph and advance, each number text's extent, and the pixels each glyph and each
number text inks.

It prints one table, the sizes of each run in ranges of the same findings: "equal", or each kind
of difference named and counted (advance 3: three characters advance differently; ink 12/340 px:
twelve glyphs ink differently, in 340 pixels). A difference that a named skip explains (where Wine
departs from what Windows documents) is shown with the skip's name and does not fail. --detail lists every difference, --show 9:U+0062 prints
both sides' pixels of one glyph.

Exit status: 0 no difference left, 1 differences, 2 bad use, 77 a build is missing (ctest skips).
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "differential"))
import differential  # noqa: E402
import wine  # noqa: E402

SKIP = 77

FACES = {"arial": "western", "japanese": "japanese"}
# The preview asks for the Japanese face under a Japanese user interface only, and the user's
# locale chooses its character set.
LOCALES = {"arial": "en_US.UTF-8", "japanese": "ja_JP.UTF-8"}
SMOOTHINGS = {
    # layer setting, Wine's FontSmoothing and FontSmoothingType
    "off": ("off", "0", 1),
    "standard": ("standard", "2", 1),
    "cleartype": ("cleartype", "2", 2),
}
MACHINE_FONTCONFIG = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <edit name="antialias" mode="delete_all"/>
    <edit name="rgba" mode="delete_all"/>
  </match>
  <match target="font">
    <edit name="antialias" mode="delete_all"/>
    <edit name="rgba" mode="delete_all"/>
  </match>
</fontconfig>
"""
METRICS = ("height", "ascent", "descent", "internal", "external", "average", "maximum")


class Skip:
    """Differences of some kinds that a reason explains, in the smoothings it names (all, for
    None); not at a size that also differs in a kind of `unless`."""

    def __init__(self, name, reason, kinds, smoothings=None, unless=()):
        self.name, self.reason, self.kinds = name, reason, kinds
        self.smoothings, self.unless = smoothings, set(unless)

    def covers(self, run, kind, kinds_found):
        smoothing = run[2]
        return (kind in self.kinds
                and (self.smoothings is None or smoothing in self.smoothings)
                and not self.unless & set(kinds_found))


SKIPS = [
    Skip("replaced-name",
         "Wine's face replacements stand in for a font installed under the name asked for, and "
         "GetTextFaceW gives that name; the layer gives the name of the family it realized",
         {"face name"}),
    Skip("widest-character",
         "Wine gives tmMaxCharWidth the width of the font's bounding box, the union of all its "
         "glyphs' boxes; Windows documents it as the width of the widest character, which the "
         "layer takes from the font's widest advance",
         {"maximum"}),
    Skip("internal-leading",
         "Wine scales tmInternalLeading on its own, so that tmHeight - tmInternalLeading is at "
         "some sizes a pixel off the em height a negative lfHeight asks for; Windows documents "
         "that difference as the character height the font mapper matches, as the layer gives it",
         {"internal"}),
    Skip("bi-level-widths",
         "Wine measures bi-level glyphs (GetTextExtentPointI, GetCharWidth32W) by the advances of "
         "its grey hinting but draws them at the advances of the bi-level hinting, where the "
         "layer measures and draws them: Windows documents a character's width as the distance "
         "the pen moves when drawing it (counted only at sizes where both sides draw every "
         "number text alike)",
         {"advance", "extent"}, smoothings={"off", "standard"}, unless={"run ink", "glyph"}),
]


def parse(prefix):
    """What one side wrote: {(kind, size, key): fields}, the number texts, and the ink bytes."""
    records = {}
    labels = {}
    with open(prefix + ".txt", encoding="utf-8") as file:
        for line in file:
            line = line.rstrip("\n")
            kind, rest = line.split(" ", 1)
            if kind == "label":
                label, text = rest.split(" ", 1)
                labels[label] = text
                continue
            if kind == "font":
                size, rest = rest.split(" ", 1)
                fields, face = rest.split(" face=", 1)
                values = dict(item.split("=", 1) for item in fields.split())
                values["face"] = face
                records[("font", int(size), "")] = values
                continue
            size, key, *fields = rest.split()
            records[(kind, int(size), key)] = dict(item.split("=", 1) for item in fields)
    with open(prefix + ".ink", "rb") as file:
        ink = file.read()
    return records, labels, ink


def ink_pixels(fields, ink):
    """The box of an ink record and its pixels, one 32-bit value each, rows top first."""
    left, top, right, bottom = (int(v) for v in fields["box"].split(","))
    offset = int(fields["offset"])
    count = max(0, right - left) * max(0, bottom - top)
    return (left, top, right, bottom), memoryview(ink)[offset:offset + 4 * count].cast("I")


def differing_pixels(ours, theirs):
    """How many pixels of two ink records differ, the white canvas around each box included."""
    (box_a, a), (box_b, b) = ours, theirs
    if box_a == box_b:
        if a == b:
            return 0
        return sum(x != y for x, y in zip(a, b))
    boxes = [box for box in (box_a, box_b) if box[2] > box[0]]
    left = min(box[0] for box in boxes)
    top = min(box[1] for box in boxes)
    right = max(box[2] for box in boxes)
    bottom = max(box[3] for box in boxes)
    white = 0x00FFFFFF

    def padded(box, pixels):
        width = box[2] - box[0]
        rows = []
        for y in range(top, bottom):
            if box[1] <= y < box[3] and width > 0:
                start = (y - box[1]) * width
                row = [white] * (box[0] - left) + list(pixels[start:start + width])
                rows.extend(row + [white] * (right - box[2]))
            else:
                rows.extend([white] * (right - left))
        return rows

    return sum(x != y for x, y in zip(padded(box_a, a), padded(box_b, b)))


def compare(ours, theirs):
    """Per size, {kind: [count, pixels, [what]]} of what differs between the two sides."""
    records_a, labels, ink_a = ours
    records_b, _, ink_b = theirs
    found = {}

    def note(size, kind, what, pixels=0):
        entry = found.setdefault(size, {}).setdefault(kind, [0, 0, []])
        entry[0] += 1
        entry[1] += pixels
        entry[2].append(what)

    for key in sorted(set(records_a) | set(records_b), key=lambda k: (k[1], k[0], k[2])):
        kind, size, name = key
        a, b = records_a.get(key), records_b.get(key)
        if a is None or b is None:
            note(size, "missing", "%s %s on %s" % (kind, name, "the layer" if a is None else "Wine"))
            continue
        if kind == "font":
            for field in METRICS:
                if a[field] != b[field]:
                    note(size, field, "%s against %s" % (a[field], b[field]))
            for field in ("asked", "charset"):
                if a[field] != b[field]:
                    note(size, "charset", "%s %s against %s" % (field, a[field], b[field]))
            if a["face"] != b["face"]:
                note(size, "face name", "%s against %s" % (a["face"], b["face"]))
        elif kind == "char":
            if a["glyph"] != b["glyph"]:
                note(size, "glyph", "%s %s against %s" % (name, a["glyph"], b["glyph"]))
            elif a["advance"] != b["advance"]:
                note(size, "advance", "%s %s against %s" % (name, a["advance"], b["advance"]))
        elif kind == "text":
            if a["extent"] != b["extent"]:
                note(size, "extent", "%s %s against %s" % (labels.get(name, name), a["extent"],
                                                          b["extent"]))
        elif kind == "ink":
            pixels = differing_pixels(ink_pixels(a, ink_a), ink_pixels(b, ink_b))
            if pixels:
                text = name.startswith("T")
                note(size, "run ink" if text else "ink",
                     "%s (%d px)" % (labels.get(name, name) if text else name, pixels), pixels)
    return found


class Sides:
    """How each side's program runs, in each font world."""

    def __init__(self, arguments, scratch):
        self.linux_sweep = os.path.join(arguments.linux_build, "bin", "glyph_sweep")
        self.fontconfig = os.path.join(arguments.linux_build, "tests", "fonts", "fonts.conf")
        self.windows_sweep = arguments.windows_sweep
        self.prefix_root = arguments.prefix
        self.scratch = scratch
        self.sizes = arguments.sizes
        self.scope = "sample" if arguments.sample else "full"
        self.prepared = set()

    def prefix(self, world):
        return os.path.join(self.prefix_root, world)

    def world_environment(self, world, side="linux"):
        # The pinned world pins both sides, and every Wine process of its prefix.
        if world == "pinned":
            return {"FONTCONFIG_FILE": os.path.abspath(self.fontconfig)}
        if side == "wine":
            return {"FONTCONFIG_FILE": self.machine_fontconfig()}
        return {}

    def machine_fontconfig(self):
        """The machine's own font configuration for Wine, less the smoothing it gives each font:
        Wine takes a font's antialiasing and sub-pixel order from fontconfig where it finds them
        there, in place of the desktop's font-smoothing setting that Windows (and the layer)
        draw every font with."""
        path = os.path.join(self.scratch, "wine-machine-fonts.conf")
        if not os.path.exists(path):
            with open(path, "w", encoding="utf-8") as file:
                file.write(MACHINE_FONTCONFIG)
        return path

    def prepare(self, world):
        if world in self.prepared:
            return
        # The differential's prefix: the pinned fonts copied in, or none; the faces the preview
        # asks for mapped as the layer maps them.
        differential.prepare_prefix(self.prefix(world),
                                    self.fontconfig if world == "pinned" else None)
        self.prepared.add(world)

    def registry(self, world, key, name, kind, value):
        result = wine.reg_add(self.prefix(world), key, name, kind, value,
                              extra=self.world_environment(world, "wine"))
        if result.returncode != 0:
            raise RuntimeError("cannot set %s\\%s in the Wine prefix: %s"
                               % (key, name, result.stderr.strip()))

    def smooth(self, world, smoothing):
        """Sets Wine's font smoothing for the runs that follow in the world's prefix."""
        _, switch, kind = SMOOTHINGS[smoothing]
        desktop = "HKCU\\Control Panel\\Desktop"
        self.registry(world, desktop, "FontSmoothing", "REG_SZ", switch)
        self.registry(world, desktop, "FontSmoothingType", "REG_DWORD", kind)
        self.registry(world, desktop, "FontSmoothingOrientation", "REG_DWORD", 1)
        self.registry(world, desktop, "FontSmoothingGamma", "REG_DWORD", 1400)

    def run_linux(self, run):
        world, face, smoothing = run
        out = os.path.join(self.scratch, "-".join(run) + "-linux")
        env = dict(os.environ)
        for name in [n for n in env if n.startswith("LC_")] + ["LANGUAGE"]:
            env.pop(name, None)
        env.update(self.world_environment(world), LANG=LOCALES[face])
        env["PVW_FONT_SMOOTHING"] = SMOOTHINGS[smoothing][0]
        result = subprocess.run([self.linux_sweep, out, FACES[face], str(self.sizes[0]),
                                 str(self.sizes[1]), self.scope], env=env, capture_output=True,
                                text=True, timeout=1200)
        if result.returncode != 0:
            raise RuntimeError("layer, %s: exit status %d: %s" % ("/".join(run), result.returncode,
                                                                 result.stderr.strip()))
        return out

    def run_wine(self, run):
        world, face, _ = run
        out = os.path.join(self.scratch, "-".join(run) + "-wine")
        windows_out = "Z:" + out.replace("/", "\\")
        result = wine.run([self.windows_sweep, windows_out, FACES[face], str(self.sizes[0]),
                           str(self.sizes[1]), self.scope], prefix=self.prefix(world),
                          locale=LOCALES[face], extra=self.world_environment(world, "wine"),
                          timeout=1200)
        if result.returncode != 0:
            raise RuntimeError("Wine, %s: exit status %d: %s" % ("/".join(run), result.returncode,
                                                                result.stderr.strip()))
        return out


def show(ours, theirs, size, key):
    """Both sides' pixels of one ink record (KEY: U+XXXX, or T and a number text's place), in the
    box of both, one 0xRRGGBB value a pixel: the layer's rows, then Wine's."""
    for side, (records, _, ink) in (("layer", ours), ("Wine", theirs)):
        fields = records.get(("ink", size, key))
        if fields is None:
            print("    %s: no ink record %d %s" % (side, size, key))
            continue
        box, pixels = ink_pixels(fields, ink)
        width = box[2] - box[0]
        print("    %s, box %d,%d to %d,%d:" % ((side,) + box))
        for row in range(box[3] - box[1]):
            print("      " + " ".join("%06x" % v for v in pixels[row * width:(row + 1) * width]))


def tally(kinds, kind, count, pixels):
    entry = kinds.setdefault(kind, [0, 0])
    entry[0] += count
    entry[1] += pixels


def size_ranges(sizes, found, run):
    """Consecutive sizes with the same kinds of difference that no skip covers:
    [(first, last, {kind: [count, pixels]}, {skip: {kind: [count, pixels]}})]."""
    ranges = []
    for size in range(sizes[0], sizes[1] + 1):
        at_size = found.get(size, {})
        failing = {kind for kind in at_size
                   if not any(s.covers(run, kind, at_size) for s in SKIPS)}
        if not ranges or sorted(ranges[-1][2]) != sorted(failing):
            ranges.append([size, size, {}, {}])
        entry = ranges[-1]
        entry[1] = size
        for kind, (count, pixels, _) in at_size.items():
            skip = next((s.name for s in SKIPS if s.covers(run, kind, at_size)), None)
            tally(entry[3].setdefault(skip, {}) if skip else entry[2], kind, count, pixels)
    return ranges


ORDER = ["missing", "charset", "face name", *METRICS, "glyph", "advance", "extent", "ink",
         "run ink"]


def describe(totals, skipped):
    """The findings of a range of sizes, each kind named and counted (with the pixels it
    differs in), then what the skips account for."""
    def counted(kinds):
        return ", ".join("%s %d" % (kind, count) + ("/%d px" % pixels if pixels else "")
                         for kind, (count, pixels) in sorted(kinds.items(),
                                                             key=lambda k: ORDER.index(k[0])))

    text = counted(totals) or "equal"
    if skipped:
        text += "; skipped " + ", ".join("%s (%s)" % (skip, counted(kinds))
                                         for skip, kinds in sorted(skipped.items()))
    return text


def parse_sizes(text):
    first, _, last = text.partition("-")
    sizes = (int(first), int(last or first))
    if not 1 <= sizes[0] <= sizes[1] <= 1000:
        raise argparse.ArgumentTypeError("sizes run from 1 to at most 1000")
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--linux-build", required=True, help="the Linux build folder (build/)")
    parser.add_argument("--windows-sweep", required=True, help="the Windows build's glyph_sweep.exe")
    parser.add_argument("--prefix", required=True, help="a folder for the sweep's Wine prefixes")
    parser.add_argument("--worlds", default="pinned,machine")
    parser.add_argument("--faces", default="arial,japanese")
    parser.add_argument("--smoothings", default="off,standard,cleartype")
    parser.add_argument("--sizes", type=parse_sizes, default=(1, 100), help="FIRST-LAST")
    parser.add_argument("--sample", action="store_true",
                        help="a few characters at each size in place of all of them")
    parser.add_argument("--detail", action="store_true", help="list every difference")
    parser.add_argument("--show", action="append", default=[], metavar="SIZE:KEY",
                        help="print both sides' pixels of a glyph (U+0062) or number text (T0)")
    parser.add_argument("--keep", help="keep what both sides wrote in this folder")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("PVW_JOBS", "2")))
    arguments = parser.parse_args()

    sides_needed = (os.path.join(arguments.linux_build, "bin", "glyph_sweep"),
                    os.path.join(arguments.linux_build, "tests", "fonts", "fonts.conf"),
                    arguments.windows_sweep)
    for path in sides_needed:
        if not os.path.exists(path):
            print("sweep: %s is missing; build both the default and the windows preset" % path,
                  file=sys.stderr)
            return SKIP
    if wine.WINE is None:
        print("sweep: wine64 is missing", file=sys.stderr)
        return SKIP
    # Each run says which fonts its programs see.
    os.environ.pop("FONTCONFIG_FILE", None)
    runs = []
    try:
        for world in arguments.worlds.split(","):
            if world not in ("pinned", "machine"):
                raise ValueError("no such world: " + world)
            for smoothing in arguments.smoothings.split(","):
                if smoothing not in SMOOTHINGS:
                    raise ValueError("no such smoothing: " + smoothing)
                for face in arguments.faces.split(","):
                    if face not in FACES:
                        raise ValueError("no such face: " + face)
                    runs.append((world, face, smoothing))
    except ValueError as error:
        print("sweep: %s" % error, file=sys.stderr)
        return 2

    scratch = arguments.keep or tempfile.mkdtemp(prefix="pvw-sweep-")
    os.makedirs(scratch, exist_ok=True)
    sides = Sides(arguments, scratch)
    failing = False
    used = set()
    print("%-8s %-9s %-10s %-8s %s" % ("world", "face", "smoothing", "sizes", "findings"))
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, arguments.jobs)) as pool:
            # Wine's smoothing is a setting of the prefix: the runs of one world and smoothing
            # go together, the layer's beside them.
            groups = {}
            for run in runs:
                groups.setdefault(run[::2], []).append(run)
            for (world, smoothing), group in groups.items():
                sides.prepare(world)
                sides.smooth(world, smoothing)
                outputs = {run: (pool.submit(sides.run_linux, run), pool.submit(sides.run_wine, run))
                           for run in group}
                for run in group:
                    ours, theirs = (parse(future.result()) for future in outputs[run])
                    found = compare(ours, theirs)
                    for first, last, totals, skipped in size_ranges(arguments.sizes, found, run):
                        used.update(skipped)
                        failing |= bool(totals)
                        text = describe(totals, skipped)
                        sizes = "%d-%d" % (first, last) if last > first else str(first)
                        print("%-8s %-9s %-10s %-8s %s" % (run[0], run[1], run[2], sizes, text),
                              flush=True)
                    if arguments.detail:
                        for size in sorted(found):
                            for kind, (_, _, what) in found[size].items():
                                print("    %3d %-10s %s" % (size, kind, "; ".join(what)))
                    for record in arguments.show:
                        size, _, key = record.partition(":")
                        show(ours, theirs, int(size), key)
    except RuntimeError as error:
        print("sweep: %s" % error, file=sys.stderr)
        return 1
    finally:
        for world in sides.prepared:
            wine.stop(sides.prefix(world))
        if not arguments.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    for skip in SKIPS:
        if skip.name in used:
            print("skip %s: %s" % (skip.name, skip.reason))
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main())
