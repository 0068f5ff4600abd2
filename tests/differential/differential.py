"""The differential: paints a table of settings through the Linux build (pvw-render on the platform
layer) and the Windows build (pvw-render.exe with pvwpreview.dll under Wine, drawing with Wine's
GDI), with the same font files on both sides, and compares the pictures.

It runs in one of two worlds of fonts (--world):

  pinned   the fonts the tests pin (--fontconfig): the Linux side reads that configuration, and the
           Wine prefix gets those files in its Fonts folder while Wine's own look-up of the system
           fonts reads the same configuration;
  machine  the machine's own fonts, as pvw-render and the studio see them when started by hand: no
           configuration of ours on either side, Wine looking the system fonts up itself. A family
           can be installed twice here (two major versions of Liberation), and both sides must
           realize the same file of it.

In both, the faces the plug-in asks for are mapped in the prefix as the platform layer maps them.

Each case is painted twice on each side: with its number, and with an empty number, which leaves
the frame alone (image area, shadow, page); cases that differ only in their number share the
frame. When the two sides' pictures and frames are the same pixels, every check below holds and
only the ink is counted (the figures say "same" for the blobs); otherwise, per case:

  frame   the two frames must be identical to the pixel;
  ink     the pixels where a side's picture differs from its own frame are its text ink;
  runs    the ink falls into blobs (8-connected over the ink of both sides, joined across the
          gaps between glyphs, so that a blob holds a run or a line of runs); across, each
          blob's column profile must match best where it stands, and down, its base line must
          be on the same row; no blob may be inked by one side only;
  text    the share of inked pixels (either side) whose colour differs between the sides must
          stay within --bound. The figures also show the share that differs by more than one
          level in some channel, which leaves out blends rounded the other way.

Cases run in parallel (--jobs, default PVW_JOBS or the processors this process may use); the
figures are printed in the table's order.

Exit status: 0 all within bounds, 1 a check failed, 2 bad use, 77 a build is missing (ctest skips).
Set --pictures FOLDER (or PVW_DIFFERENTIAL_PICTURES) to have each case written side by side into
FOLDER/pinned or FOLDER/machine: Linux, Windows, and a map of the differences (grey frame, red
text that differs, pink text that matches, black frame that differs, blue ink that one side
lacks)."""

import argparse
import concurrent.futures
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The helper modules are imported from the source tree, which stays free of their bytecode.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_image  # noqa: E402
import wine  # noqa: E402

SKIP = 77

# How far a run may be found off the other side's; a slip of the layout moves runs by a pixel or
# more, and anything beyond a few pixels is a different picture.
MAX_SHIFT = 3
# A blob is one side's alone when the other side's ink weighs less than this share of it; it
# counts as a missing run once it weighs as much as a few solid pixels over more than one row.
ONE_SIDED_SHARE = 0.1
RUN_GAP = 2
ONE_SIDED_WEIGHT = 3.0

CARD = ["documentsize_x=8500", "documentsize_y=5500"]
A4 = ["documentsize_x=21000", "documentsize_y=29700"]
LANDSCAPE = ["orientation=landscape"]
NUMBER = "0012345"

# name, image size, settings, UI language; a case without a number setting paints NUMBER.
CASES = [
    ("a4", "300x200", A4, "en"),
    ("a4-landscape", "300x200", A4 + LANDSCAPE, "en"),
    ("a4-landscape-800x600", "800x600", A4 + LANDSCAPE + ["secretnumbering_size=large"], "en"),
    ("a3", "300x200", [], "en"),
    ("a3-1200x900", "1200x900", [], "en"),
    ("card", "300x200", CARD, "en"),
    ("card-450x300", "450x300", CARD + ["secretnumbering_color=blue"], "en"),
    ("card-1200x900", "1200x900", CARD + ["secretnumbering_density=dark"], "en"),
] + [
    ("card-" + colour, "300x200", CARD + ["secretnumbering_color=" + colour,
                                          "secretnumbering_density=dark"], "en")
    for colour in ("red", "green", "blue", "cyan", "magenta", "yellow")
] + [
    ("card-density-" + density, "300x200", CARD + ["secretnumbering_density=" + density], "en")
    for density in ("light", "middle", "littledark", "dark")
] + [
    ("card-size-" + size, "300x200", CARD + ["secretnumbering_size=" + size], "en")
    for size in ("small", "middle", "large")
] + [
    ("card-japanese", "300x200", CARD + ["secretnumbering_size=large"], "ja"),
    ("a4-japanese-1200x900", "1200x900", A4 + ["secretnumbering_color=red"], "ja"),
] + [
    # Every size word on an upright and a turned page, in both faces, from the dialog's size to
    # four times it: the text from about one pixel high to about nine.
    ("a4-%s-%s-%s-%s" % (size, orientation, language, image), image,
     A4 + ["secretnumbering_size=" + size] + (LANDSCAPE if orientation == "landscape" else []),
     language)
    for size in ("small", "middle", "large")
    for orientation in ("portrait", "landscape")
    for language in ("en", "ja")
    for image in ("300x200", "600x450", "1200x900")
] + [
    # Number texts short and long, and letters with digits and punctuation: other glyphs, other
    # run widths, so other grids.
    ("card-text-%s-%s-%s" % (label, language, image), image,
     CARD + ["secretnumbering_number=" + text, "secretnumbering_size=large"], language)
    for label, text in (("short", "7"), ("long", "0123456789" * 4), ("letters", "AB-12x"),
                        ("mixed", "No. 0012345-B"))
    for language in ("en", "ja")
    for image in ("300x200", "1200x900")
]

LOCALES = {"en": "en_US.UTF-8", "ja": "ja_JP.UTF-8"}


class Sides:
    """How each build is run."""

    def __init__(self, arguments, scratch):
        self.linux_render = arguments.linux_render
        self.windows_render = arguments.windows_render
        self.prefix = arguments.prefix
        self.scratch = scratch

    def linux(self, image, settings_file, output, language):
        env = dict(os.environ)
        for name in [n for n in env if n.startswith("LC_")] + ["LANGUAGE"]:
            env.pop(name, None)
        env.update(LANG=LOCALES[language])
        result = subprocess.run([self.linux_render, "--image", image, "--settings", settings_file,
                                 "--output", output], env=env, capture_output=True, text=True,
                                timeout=120)
        return result.returncode, result.stderr

    def windows(self, image, settings_file, output, language):
        result = wine.run([self.windows_render, "--image", image, "--settings", settings_file,
                           "--output", output], prefix=self.prefix, locale=LOCALES[language])
        return result.returncode, result.stderr

    def paint(self, side, name, image, settings, language):
        """The PNG file's bytes."""
        settings_file = os.path.join(self.scratch, "%s-%s.settings" % (name, side))
        with open(settings_file, "w", encoding="utf-8") as file:
            file.write("\n".join(settings) + "\n")
        output = os.path.join(self.scratch, "%s-%s.png" % (name, side))
        status, errors = getattr(self, side)(image, settings_file, output, language)
        if status != 0:
            raise RuntimeError("%s side, %s: exit status %d: %s" % (side, name, status,
                                                                     errors.strip()))
        with open(output, "rb") as file:
            return file.read()


def pinned_font_files(fontconfig):
    """The font files in the folders the pinned configuration names: all the Linux side can draw
    with."""
    text = open(fontconfig, encoding="utf-8").read()
    files = []
    for folder in re.findall(r"<dir>([^<]+)</dir>", text):
        for root, _, names in os.walk(folder.strip()):
            files += [os.path.join(root, n) for n in sorted(names)
                      if n.lower().endswith((".ttf", ".otf", ".ttc"))]
    return files


def prepare_prefix(prefix, fontconfig):
    """A Wine prefix of the differential's own, in which the faces the plug-in asks for are mapped
    as the platform layer maps them. With the pinned configuration, it draws with the font files
    the Linux side draws with: they are copied into its Fonts folder, and Wine's own look-up of the
    system's fonts reads the same configuration (the caller sets it). Without one, Wine finds the
    machine's fonts as fontconfig lists them, as the Linux side does."""
    wine.ensure_prefix(prefix)
    if fontconfig:
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        os.makedirs(fonts, exist_ok=True)
        for path in pinned_font_files(fontconfig):
            target = os.path.join(fonts, os.path.basename(path))
            if not os.path.exists(target):
                shutil.copyfile(path, target)
    replacements = {"Arial": "Liberation Sans", "MS PGothic": "IPAPGothic",
                    "\uff2d\uff33 \uff30\u30b4\u30b7\u30c3\u30af": "IPAPGothic"}
    for face, replacement in replacements.items():
        result = wine.reg_add(prefix, "HKCU\\Software\\Wine\\Fonts\\Replacements", face,
                              "REG_SZ", replacement)
        if result.returncode != 0:
            raise RuntimeError("cannot map %s to %s in the Wine prefix (exit status %d): %s"
                               % (face, replacement, result.returncode, result.stderr.strip()))


# Per byte: 0 stays 0, anything else becomes 1.
_NONZERO = bytes([0] + [1] * 255)


def differing_pixels(row_a, row_b):
    """How many pixels of two rows of RGB bytes differ, counted with whole-row integer operations
    rather than pixel by pixel."""
    if row_a == row_b:
        return 0
    channels = (int.from_bytes(row_a, "little") ^ int.from_bytes(row_b, "little")).to_bytes(
        len(row_a), "little").translate(_NONZERO)
    return (int.from_bytes(channels[0::3], "little") | int.from_bytes(channels[1::3], "little")
            | int.from_bytes(channels[2::3], "little")).bit_count()


def ink_weights(picture, frame):
    """Per pixel, how far the picture lies from its frame: the largest channel difference, 0 to 1;
    0 where there is no ink."""
    return [[max(abs(p - q) for p, q in zip(a, b)) / 255 for a, b in zip(_pixels(row), _pixels(f))]
            for row, f in zip(picture.rows, frame.rows)]


def _pixels(row):
    return [row[i:i + 3] for i in range(0, len(row), 3)]


def blobs(union, width, height):
    """8-connected blobs of the mask, each a list of (x, y)."""
    seen = [[False] * width for _ in range(height)]
    found = []
    for y in range(height):
        for x in range(width):
            if not union[y][x] or seen[y][x]:
                continue
            seen[y][x] = True
            stack = [(x, y)]
            pixels = []
            while stack:
                px, py = stack.pop()
                pixels.append((px, py))
                for ny in (py - 1, py, py + 1):
                    if ny < 0 or ny >= height:
                        continue
                    for nx in (px - 1, px, px + 1):
                        if 0 <= nx < width and union[ny][nx] and not seen[ny][nx]:
                            seen[ny][nx] = True
                            stack.append((nx, ny))
            found.append(pixels)
    return found


def profiles(pixels, weights, left, top, width, height):
    """The ink of a blob summed per column and per row of its bounding box."""
    columns = [0.0] * width
    rows = [0.0] * height
    for x, y in pixels:
        w = weights[y][x]
        columns[x - left] += w
        rows[y - top] += w
    return columns, rows


def baseline(rows):
    """The last row of a blob that carries at least a quarter of the ink of its heaviest row: the base
    line of the digits. Hinting chooses the height of the glyphs above it per rasterizer (a row
    more or less at their tops), but puts the base line where the run's origin says."""
    heaviest = max(rows)
    return max(i for i, v in enumerate(rows) if v >= 0.25 * heaviest)


def best_shift(a, b):
    """The shift of profile b against a, within MAX_SHIFT, that matches them best. Across a run,
    smoothing spreads a glyph's ink evenly to both sides, so it leaves the best match where it
    was; a run drawn a pixel off moves it by that pixel."""
    total_a, total_b = sum(a), sum(b)
    a = [v / total_a for v in a]
    b = [v / total_b for v in b]
    best, best_error = 0, None
    for shift in sorted(range(-MAX_SHIFT, MAX_SHIFT + 1), key=abs):
        error = 0.0
        for i in range(-MAX_SHIFT, len(a) + MAX_SHIFT):
            va = a[i] if 0 <= i < len(a) else 0.0
            j = i + shift
            vb = b[j] if 0 <= j < len(b) else 0.0
            error += (va - vb) ** 2
        if best_error is None or error < best_error - 1e-12:
            best, best_error = shift, error
    return best


def compare(linux, windows, linux_frame, windows_frame):
    figures = {}
    width, height = linux.width, linux.height
    figures["frame_pixels_differing"] = sum(
        a != b for ra, rb in zip(linux_frame.rows, windows_frame.rows)
        for a, b in zip(_pixels(ra), _pixels(rb)))
    linux_ink = ink_weights(linux, linux_frame)
    windows_ink = ink_weights(windows, windows_frame)
    union = [[a > 0 or b > 0 for a, b in zip(ra, rb)] for ra, rb in zip(linux_ink, windows_ink)]
    inked = differing = beyond_rounding = 0
    for y in range(height):
        a, b = _pixels(linux.rows[y]), _pixels(windows.rows[y])
        for x in range(width):
            if union[y][x] and a[x] != b[x]:
                differing += 1
                # One level apart is a blend rounded the other way; more is a different coverage.
                beyond_rounding += max(abs(p - q) for p, q in zip(a[x], b[x])) > 1
            inked += union[y][x]
    figures["inked"] = inked
    figures["text_differing"] = differing
    figures["share"] = differing / inked if inked else 0.0
    figures["share_beyond_rounding"] = beyond_rounding / inked if inked else 0.0
    shift_x = shift_y = 0
    shifted = 0
    one_sided = 0
    # Glyphs of one run stand a pixel or two apart: joined across such gaps, a blob holds whole
    # runs.
    joined = [[any(row[max(0, x - RUN_GAP):x + RUN_GAP + 1]) for x in range(width)] for row in union]
    found = blobs(joined, width, height)
    inked_rows = [y for y in range(height) if any(union[y])]
    inked_columns = [x for x in range(width) if any(union[y][x] for y in inked_rows)]
    for pixels in found:
        left = min(x for x, _ in pixels)
        top = min(y for _, y in pixels)
        box_width = max(x for x, _ in pixels) - left + 1
        box_height = max(y for _, y in pixels) - top + 1
        linux_columns, linux_rows = profiles(pixels, linux_ink, left, top, box_width, box_height)
        windows_columns, windows_rows = profiles(pixels, windows_ink, left, top, box_width,
                                                 box_height)
        lw, ww = sum(linux_rows), sum(windows_rows)
        if min(lw, ww) < ONE_SIDED_SHARE * max(lw, ww):
            # Where the page's clip cuts a line of glyphs, one side's hinting can put a faint
            # single row of their tops or bottoms inside it and the other's not.
            rows = {y for x, y in pixels if max(linux_ink[y][x], windows_ink[y][x]) > 0}
            if max(lw, ww) >= ONE_SIDED_WEIGHT and len(rows) > 1:
                one_sided += 1
            continue
        across = best_shift(linux_columns, windows_columns)
        # Where the page's clip cuts a line of glyphs at the top or bottom of the inked area, its
        # base line may lie outside; at the left or right it can leave a sliver of a glyph too
        # narrow to show one.
        cut = top <= inked_rows[0] or top + box_height - 1 >= inked_rows[-1]
        sliver = (left <= inked_columns[0] or left + box_width - 1 >= inked_columns[-1]) and (
            box_width < 2 * box_height)
        down = 0 if cut or sliver else baseline(windows_rows) - baseline(linux_rows)
        if across or down:
            shifted += 1
        shift_x = max(shift_x, abs(across))
        shift_y = max(shift_y, abs(down))
    figures["shift_x"] = shift_x
    figures["shift_y"] = shift_y
    figures["shifted_blobs"] = shifted
    figures["blobs"] = len(found)
    figures["one_sided_blobs"] = one_sided
    figures["masks"] = (linux_ink, windows_ink)
    return figures


def side_by_side(linux, windows, linux_frame, windows_frame, figures):
    gap = 4
    width, height = linux.width, linux.height
    linux_ink, windows_ink = figures["masks"]
    rows = []
    for y in range(height):
        left = linux.rows[y]
        middle = windows.rows[y]
        a, b = _pixels(left), _pixels(middle)
        fa, fb = _pixels(linux_frame.rows[y]), _pixels(windows_frame.rows[y])
        difference = bytearray()
        for x in range(width):
            if (linux_ink[y][x] > 0) != (windows_ink[y][x] > 0):
                difference += bytes((0, 0, 255))
            elif linux_ink[y][x] > 0:
                difference += bytes((255, 0, 0)) if a[x] != b[x] else bytes((255, 200, 200))
            elif fa[x] != fb[x]:
                difference += bytes((0, 0, 0))
            else:
                grey = (fa[x][0] + fa[x][1] + fa[x][2]) // 3
                difference += bytes((grey, grey, grey))
        white = b"\xff" * (3 * gap)
        rows.append(bytes(left) + white + bytes(middle) + white + bytes(difference))
    return png_image.Image(3 * width + 2 * gap, height, rows)


def with_number(settings, number):
    """The settings with the number text first (the plug-in keeps the first of two equal keys)."""
    return ["secretnumbering_number=" + number] + [
        setting for setting in settings if not setting.startswith("secretnumbering_number=")]


def number_of(settings):
    for setting in settings:
        if setting.startswith("secretnumbering_number="):
            return setting.split("=", 1)[1]
    return NUMBER


def frame_groups(cases):
    """The cases by the frame they share: the same picture size, language and settings apart from
    the number text. In the table's order of their first cases."""
    groups = {}
    for case in cases:
        name, image, settings, language = case
        key = (image, language, tuple(with_number(settings, "")))
        groups.setdefault(key, []).append(case)
    return list(groups.values())


def check(name, figures, bound):
    """The failures of one case's figures."""
    failures = []
    if figures["inked"] == 0:
        failures.append("%s: no text ink on either side" % name)
    if figures["frame_pixels_differing"]:
        failures.append("%s: %d frame pixels differ" % (name, figures["frame_pixels_differing"]))
    if figures["one_sided_blobs"]:
        failures.append("%s: %d runs of ink drawn by one side only"
                        % (name, figures["one_sided_blobs"]))
    if figures["shifted_blobs"]:
        failures.append("%s: %d runs of ink lie off the other side's (up to %d pixels across, %d "
                        "down)" % (name, figures["shifted_blobs"], figures["shift_x"],
                                   figures["shift_y"]))
    if figures["share"] > bound:
        failures.append("%s: %.1f%% of the text pixels differ, more than %.1f%%" % (
            name, 100 * figures["share"], 100 * bound))
    return failures


def identical_figures(picture, frame):
    """The figures of a case whose two sides painted the same pixels, picture and frame: nothing
    differs, nothing is shifted; the ink is what the picture has beyond the frame."""
    inked = sum(differing_pixels(a, b) for a, b in zip(picture.rows, frame.rows))
    return {"frame_pixels_differing": 0, "inked": inked, "text_differing": 0, "share": 0.0,
            "share_beyond_rounding": 0.0, "shift_x": 0, "shift_y": 0, "shifted_blobs": 0,
            "blobs": None, "one_sided_blobs": 0}


def same_pixels(file_a, file_b):
    """Both PNG files decoded, unless they are the same bytes (then the second is the first)."""
    a = png_image.decode(file_a)
    b = a if file_a == file_b else png_image.decode(file_b)
    return a, b, a is b or (a.width, a.height, a.rows) == (b.width, b.height, b.rows)


def run_group(sides, group, pictures_folder):
    """Paints and compares the cases of one frame group; returns (name, image, figures, error)
    for each, figures without the pixel masks."""
    results = []
    first_name, image, settings, language = group[0]
    try:
        frames = {side: sides.paint(side, first_name + "-frame", image,
                                    with_number(settings, ""), language)
                  for side in ("linux", "windows")}
        linux_frame, windows_frame, frames_same = same_pixels(frames["linux"], frames["windows"])
    except (RuntimeError, png_image.PngError, subprocess.TimeoutExpired) as error:
        return [(name, image, None, str(error)) for name, image, _, _ in group]
    for name, image, settings, language in group:
        try:
            files = {side: sides.paint(side, name, image,
                                       with_number(settings, number_of(settings)), language)
                     for side in ("linux", "windows")}
            linux, windows, same = same_pixels(files["linux"], files["windows"])
        except (RuntimeError, png_image.PngError, subprocess.TimeoutExpired) as error:
            results.append((name, image, None, str(error)))
            continue
        if (linux.width, linux.height) != (windows.width, windows.height):
            results.append((name, image, None, "picture sizes %dx%d against %dx%d" % (
                linux.width, linux.height, windows.width, windows.height)))
            continue
        if same and frames_same and not pictures_folder:
            results.append((name, image, identical_figures(linux, linux_frame), None))
            continue
        figures = compare(linux, windows, linux_frame, windows_frame)
        if pictures_folder:
            png_image.write(os.path.join(pictures_folder, name + ".png"),
                            side_by_side(linux, windows, linux_frame, windows_frame, figures))
        del figures["masks"]
        results.append((name, image, figures, None))
    return results


def default_jobs():
    if os.environ.get("PVW_JOBS", "").isdigit() and int(os.environ["PVW_JOBS"]) > 0:
        return int(os.environ["PVW_JOBS"])
    return len(os.sched_getaffinity(0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--linux-render", required=True)
    parser.add_argument("--world", choices=("pinned", "machine"), default="pinned",
                        help="the pinned fonts (--fontconfig) or the machine's own")
    parser.add_argument("--fontconfig", help="the Linux tests' pinned fonts.conf (pinned world)")
    parser.add_argument("--windows-render", required=True)
    parser.add_argument("--prefix", required=True, help="the Wine prefix of the differential")
    parser.add_argument("--bound", type=float, required=True,
                        help="largest share of differing text pixels over inked pixels")
    parser.add_argument("--pictures", default=os.environ.get("PVW_DIFFERENTIAL_PICTURES"))
    parser.add_argument("--case", action="append", help="only the named cases (repeat)")
    parser.add_argument("--jobs", type=int, default=default_jobs(),
                        help="cases painted at a time")
    arguments = parser.parse_args()

    if arguments.world == "pinned" and not arguments.fontconfig:
        parser.error("the pinned world needs --fontconfig")
    if arguments.jobs < 1:
        parser.error("--jobs must be at least 1")
    needed = [arguments.linux_render, arguments.windows_render]
    if arguments.world == "pinned":
        needed.append(arguments.fontconfig)
    for path in needed:
        if not os.path.exists(path):
            print("differential: %s is missing; build both the default and the windows preset"
                  % path, file=sys.stderr)
            return SKIP
    cases = [c for c in CASES if not arguments.case or c[0] in arguments.case]
    if not cases:
        print("differential: no such case", file=sys.stderr)
        return 2
    # Both sides, and every Wine process of the prefix, see the pinned fonts only; or, in the
    # machine's world, fontconfig's own configuration.
    if arguments.world == "pinned":
        os.environ["FONTCONFIG_FILE"] = os.path.abspath(arguments.fontconfig)
        prepare_prefix(arguments.prefix, arguments.fontconfig)
    else:
        os.environ.pop("FONTCONFIG_FILE", None)
        prepare_prefix(arguments.prefix, None)
    # The two worlds paint the same cases: each writes its pictures into a folder of its own.
    pictures = os.path.join(arguments.pictures, arguments.world) if arguments.pictures else None
    if pictures:
        os.makedirs(pictures, exist_ok=True)

    failures = []
    worst = (0.0, None)
    print("fonts: %s" % ("the pinned set, " + os.path.abspath(arguments.fontconfig)
                         if arguments.world == "pinned" else "the machine's own"))
    print("%-32s %9s %8s %8s %7s %7s %6s %6s %6s %7s %7s %7s" % (
        "case", "image", "inked", "differ", "share", ">1", "frame", "blobs", "alone", "shifted",
        "across", "down"))
    with tempfile.TemporaryDirectory(prefix="pvw-differential-") as scratch:
        sides = Sides(arguments, scratch)
        groups = frame_groups(cases)
        # Forked workers share the prefix's session, started above; each paints and compares its
        # own cases, so that the pixel analysis of mismatches runs in parallel too.
        with concurrent.futures.ProcessPoolExecutor(
                max_workers=min(arguments.jobs, len(groups)),
                mp_context=multiprocessing.get_context("fork")) as pool:
            finished = pool.map(run_group, [sides] * len(groups), groups,
                                [pictures] * len(groups))
            results = {name: result for group in finished for name, *result in group}
    for name, _, _, _ in cases:
        image, figures, error = results[name]
        if error is not None:
            failures.append("%s: %s" % (name, error))
            print("%-32s %9s %s" % (name, image, "not compared"))
            continue
        print("%-32s %9s %8d %8d %6.1f%% %6.1f%% %6d %6s %6d %7d %7d %7d" % (
            name, image, figures["inked"], figures["text_differing"], 100 * figures["share"],
            100 * figures["share_beyond_rounding"], figures["frame_pixels_differing"],
            "same" if figures["blobs"] is None else figures["blobs"],
            figures["one_sided_blobs"], figures["shifted_blobs"], figures["shift_x"],
            figures["shift_y"]))
        worst = max(worst, (figures["share"], name), key=lambda w: w[0])
        failures += check(name, figures, arguments.bound)
    wine.stop(arguments.prefix)
    print("differing text pixels: at most %.2f%% (%s), bound %.2f%%" % (
        100 * worst[0], worst[1] or "no case", 100 * arguments.bound))
    for failure in failures:
        print("differential: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
