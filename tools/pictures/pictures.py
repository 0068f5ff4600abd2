#!/usr/bin/env python3
"""Makes the pictures of the README and docs/ from the commands the docs show beside them, and
checks that the committed pictures are what those commands make now.

A picture is a PNG file under docs/ that README.md or a page of docs/ shows or links to. It is
made by the command of a fenced sh block of the docs that names the picture's path as a word of
its own (commands are run from the repository's root); where several blocks name it, they must
show the same command, so that no page can show one command while another makes the picture.
A command that starts with a project script runs the built tool that the script runs once it has
set the machine up and built, with the same arguments; nothing is set up or built here:

  scripts/render-preview.sh ARGS          pvw-render ARGS, from the Linux build
  scripts/studio.sh --screenshot FILE     the studio's browser test taking its screenshot
  scripts/dialog.sh --screenshot FILE     the reference dialog's test under Wine taking its one
  bench/report_benchmarks.py ARGS         as it is: it needs nothing built

Every picture is made in the world of the tests: the pinned fonts (the build's
tests/fonts/fonts.conf) and an English (United States) user, whatever the caller's environment.

A picture drawn by a program that is not ours and that the distribution updates often (Chromium,
which draws the studio's page, gets a security release every few weeks) is compared only where
that program is the version the committed picture was made with: docs/renderers.json records it
when make writes the picture. Elsewhere check skips the picture, naming both versions, rather than
fail over pixels no change of ours moved.

  pictures.py check [--linux-build DIR] [--windows-build DIR] --output DIR [PICTURE...]
  pictures.py make --linux-build DIR --windows-build DIR [PICTURE...]
  pictures.py list

check remakes each picture whose tool the given builds hold into the output folder and compares
it byte for byte with the committed file: a picture that differs is stale. make writes the
pictures into docs/, each only when its bytes change (scripts/make-pictures.sh builds first).
Exit status: 0 every picture current (or written), 1 a picture stale or not made, or the docs
inconsistent, 2 bad arguments.
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "differential"))
import png_image  # noqa: E402  (the standard-library PNG reader of the tests)

REFRESH = "scripts/make-pictures.sh"
RUN_TIMEOUT = 600  # seconds for one picture: the dialog's may make a Wine prefix first


class DocsError(Exception):
    """The docs do not say how to make a picture, or say it twice in different ways."""


@dataclass
class Command:
    doc: str  # the page, relative to the repository
    line: int  # its first line there
    text: str  # as the page shows it, on one line and without its comment
    words: list

    def where(self):
        return f"{self.doc}:{self.line}"


@dataclass
class Picture:
    path: str  # relative to the repository
    shown: list = field(default_factory=list)  # "doc:line" where a page shows or links to it
    commands: list = field(default_factory=list)


# --- Reading the docs.

FENCE = re.compile(r"^\s*(```+|~~~+)\s*([\w-]*)")
SHELL_BLOCKS = {"sh", "bash", "shell"}
PICTURE_LINK = re.compile(r"\]\(\s*([^)\s]+\.png)\s*\)")


def doc_pages(repository):
    pages = ["README.md"] if os.path.exists(os.path.join(repository, "README.md")) else []
    folder = os.path.join(repository, "docs")
    if os.path.isdir(folder):
        pages += [f"docs/{name}" for name in sorted(os.listdir(folder)) if name.endswith(".md")]
    return pages


def closes(fence, line):
    """Whether line ends the block that fence opened: the same character, at least as many."""
    text = line.strip()
    return len(text) >= len(fence) and text == fence[0] * len(text)


def read_page(repository, page):
    """The pictures a page shows or links to as (path, line), and the commands of its sh blocks."""
    with open(os.path.join(repository, page), encoding="utf-8") as file:
        lines = file.read().split("\n")
    links, commands = [], []
    fence, shell, pending, pending_line = None, False, "", 0
    for number, line in enumerate(lines, 1):
        opening = FENCE.match(line)
        if fence is None and opening:
            fence, shell = opening.group(1), opening.group(2) in SHELL_BLOCKS
            continue
        if fence is not None and closes(fence, line):
            fence, shell = None, False
            continue
        if fence is None:
            for target in PICTURE_LINK.findall(line):
                if "://" in target:
                    continue
                path = os.path.normpath(os.path.join(os.path.dirname(page), target))
                links.append((path.replace(os.sep, "/"), number))
            continue
        if not shell:
            continue
        if not pending:
            pending_line = number
        stripped = line.rstrip()
        if stripped.endswith("\\"):
            pending += stripped[:-1] + " "
            continue
        text = (pending + stripped).strip()
        pending = ""
        try:
            words = shlex.split(text, comments=True)
        except ValueError as error:
            raise DocsError(f"{page}:{pending_line}: cannot read the command {text!r}: {error}")
        if words:
            commands.append(Command(page, pending_line, shlex.join(words), words))
    return links, commands


def find_pictures(repository):
    """Every picture the docs show, with the commands that name it, in the order first shown."""
    pictures, commands = {}, []
    for page in doc_pages(repository):
        links, page_commands = read_page(repository, page)
        for path, line in links:
            pictures.setdefault(path, Picture(path)).shown.append(f"{page}:{line}")
        commands += page_commands
    for command in commands:
        for word in command.words:
            path = os.path.normpath(word).replace(os.sep, "/")
            if path in pictures and command not in pictures[path].commands:
                pictures[path].commands.append(command)
    return pictures


# --- Running a command: the tool a project script runs, in the tests' world.


@dataclass
class Builds:
    linux: str = None
    windows: str = None


@dataclass
class Run:
    argv: list
    environment: dict = field(default_factory=dict)


def test_world(build):
    """The environment the tests paint in: pinned fonts, an English (United States) user."""
    fonts = os.path.join(build, "tests", "fonts", "fonts.conf")
    if not os.path.exists(fonts):
        raise DocsError(f"no pinned font configuration at {fonts}: the build is configured "
                        f"without its tests")
    environment = {
        name: value
        for name, value in os.environ.items()
        if not name.startswith("LC_") and name not in ("PVW_FONT_SMOOTHING", "PVW_SCREEN_DPI")
    }
    environment.update(FONTCONFIG_FILE=fonts, LANG="en_US.UTF-8", LANGUAGE="", LC_ALL="")
    return environment


# Each takes the program as the docs name it, its arguments, the repository and the build folder.


def render_preview(program, arguments, repository, build):
    # The script's contract: its arguments go to pvw-render as they are.
    return Run([os.path.join(build, "bin", "pvw-render"), *arguments])


def screenshot_file(program, arguments):
    if len(arguments) != 2 or arguments[0] != "--screenshot":
        raise DocsError(f"{program} makes a picture only as {program} --screenshot FILE")
    return arguments[1]


def studio_screenshot(program, arguments, repository, build):
    return Run([
        sys.executable,
        os.path.join(repository, "tests", "studio", "browser_test.py"),
        "--studio", os.path.join(build, "bin", "pvw-studio"),
        "--screenshot", screenshot_file(program, arguments),
    ])


def dialog_screenshot(program, arguments, repository, build):
    # Only the test that takes the screenshot; its suite runs the dialog's whole script first. A
    # Wine prefix and a work folder of its own: the dialog's test ends the session of its prefix.
    return Run(
        [
            os.path.join(repository, "tools", "dialog", "test", "run_dialog_test.sh"),
            os.path.join(build, "wine-prefix-pictures"),
            os.path.join(build, "bin", "dialog_test.exe"),
            "--work", os.path.join(build, "tests", "pictures", "dialog-work"),
            "--stubs", os.path.join(build, "tools", "dialog", "test", "stubs"),
            "--gtest_filter=ReferenceDialog.ScreenshotShowsTheWholeWindow",
        ],
        {"PVW_DIALOG_SCREENSHOT": screenshot_file(program, arguments)},
    )


def as_written(program, arguments, repository, build):
    """A program that needs nothing built runs as the docs show it: the benchmark plot is drawn
    from its committed data file."""
    return Run([os.path.join(repository, program), *arguments])


def chromium_version():
    """The installed Chromium's package version, or None when it cannot be told."""
    try:
        found = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "chromium"],
                               stdin=subprocess.DEVNULL, capture_output=True, text=True,
                               timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return None
    version = found.stdout.strip()
    return "chromium " + version if found.returncode == 0 and version else None


@dataclass
class Program:
    build: str  # "linux" or "windows": the build whose tool it runs
    run: object  # (program, arguments, repository, build folder) -> Run
    # () -> the version of the outside program that draws the picture, for those the
    # distribution updates often; None for ours.
    renderer: object = None


PROGRAMS = {
    "scripts/render-preview.sh": Program("linux", render_preview),
    "scripts/studio.sh": Program("linux", studio_screenshot, chromium_version),
    "scripts/dialog.sh": Program("windows", dialog_screenshot),
    "bench/report_benchmarks.py": Program("linux", as_written),
}

# Pictures the docs show that no test remakes, each with the reason (none today). A picture named
# here must have no command beside it; once the docs show one, its entry goes and its program
# joins PROGRAMS.
NOT_REMADE = {}


def command_of(picture):
    """The one command the docs show for a picture; DocsError when there is none or several."""
    if not picture.commands:
        raise DocsError(
            f"{picture.path} (shown at {', '.join(picture.shown)}) has no command: no sh block of "
            f"README.md or docs/*.md names it as a word of its own"
        )
    first = picture.commands[0]
    for other in picture.commands[1:]:
        if other.words != first.words:
            raise DocsError(
                f"{picture.path} has two commands: {first.where()} shows `{first.text}`, "
                f"{other.where()} shows `{other.text}`"
            )
    return first


def program_of(command):
    program = command.words[0]
    if "=" in program:
        raise DocsError(f"{command.where()}: the command beside a picture sets no variables: "
                        f"`{command.text}`")
    if program not in PROGRAMS:
        raise DocsError(
            f"{command.where()}: no test knows how to run {program} without setting up and "
            f"building: `{command.text}` (the programs are PROGRAMS in {__file__})"
        )
    return PROGRAMS[program]


def plan(picture, command, output, repository, builds):
    """How to make picture into output: the command's program mapped to its tool, the picture's
    path in its arguments replaced by output. None when the builds given lack its tool."""
    program = program_of(command)
    build = getattr(builds, program.build)
    if build is None:
        return None
    arguments = [output if os.path.normpath(word) == picture.path else word
                 for word in command.words[1:]]
    run = program.run(command.words[0], arguments, repository, build)
    environment = test_world(build)
    environment.update(run.environment)
    return Run(run.argv, environment)


RENDERERS = os.path.join("docs", "renderers.json")


def read_renderers(repository):
    """The version of the outside program each picture was made with, by picture path."""
    try:
        with open(os.path.join(repository, RENDERERS), encoding="utf-8") as file:
            return json.load(file)
    except FileNotFoundError:
        return {}


def write_renderers(repository, renderers):
    path = os.path.join(repository, RENDERERS)
    with open(path + ".new", "w", encoding="utf-8") as file:
        json.dump(dict(sorted(renderers.items())), file, indent=2)
        file.write("\n")
    os.replace(path + ".new", path)


def run_plan(run, output, repository):
    """Runs a plan; None when it made output, else what went wrong, with its last lines."""
    if os.path.exists(output):
        os.remove(output)
    os.makedirs(os.path.dirname(output), exist_ok=True)
    try:
        finished = subprocess.run(run.argv, cwd=repository, env=run.environment,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=RUN_TIMEOUT)
    except FileNotFoundError as error:
        return f"cannot start {run.argv[0]}: {error.strerror}"
    except subprocess.TimeoutExpired:
        return f"{run.argv[0]} did not end within {RUN_TIMEOUT} s"
    said = finished.stdout.decode("utf-8", "replace").rstrip().split("\n")
    tail = "\n".join("    " + line for line in said[-30:]) if said != [""] else "    (nothing)"
    if finished.returncode != 0:
        return f"exit status {finished.returncode}; its last lines:\n{tail}"
    if not os.path.exists(output):
        return f"exit status 0, but it wrote no picture; its last lines:\n{tail}"
    return None


# --- Comparing.


def describe_difference(committed, remade):
    """What differs between two PNG files' contents, in words."""
    try:
        old_header, new_header = png_image.header(committed), png_image.header(remade)
    except png_image.PngError as error:
        return f"one of them is not a PNG ({error})"
    if old_header[:2] != new_header[:2]:
        return (f"committed {old_header[0]}x{old_header[1]}, now {new_header[0]}x{new_header[1]}")
    try:
        old, new = png_image.decode(committed), png_image.decode(remade)
    except png_image.PngError:
        return f"{new_header[0]}x{new_header[1]} both, the pixels not compared here (not 8-bit RGB)"
    differing, first, box = 0, None, None
    for y in range(old.height):
        if old.rows[y] == new.rows[y]:
            continue
        for x in range(old.width):
            if old.pixel(x, y) == new.pixel(x, y):
                continue
            differing += 1
            if first is None:
                first = (x, y, old.pixel(x, y), new.pixel(x, y))
                box = [x, y, x, y]
            box = [min(box[0], x), box[1], max(box[2], x), y]
    if differing == 0:
        return (f"{old.width}x{old.height} both, the same pixels: only the PNG encoding differs "
                f"(another encoder, or other settings of it)")
    x, y, was, now = first
    return (
        f"{old.width}x{old.height} both, {differing} of {old.width * old.height} pixels differ, "
        f"within x {box[0]}-{box[2]}, y {box[1]}-{box[3]}; the first at ({x}, {y}): committed "
        f"#{was[0]:02x}{was[1]:02x}{was[2]:02x}, now #{now[0]:02x}{now[1]:02x}{now[2]:02x}"
    )


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


# --- The commands of this program.


def select(pictures, wanted):
    if not wanted:
        return list(pictures.values())
    chosen = []
    for name in wanted:
        path = os.path.normpath(name).replace(os.sep, "/")
        if path not in pictures:
            raise DocsError(f"{name} is not a picture the docs show: {', '.join(pictures)}")
        chosen.append(pictures[path])
    return chosen


def audit(repository, pictures):
    """The docs' own faults: a picture under docs/ that no page shows, an entry of NOT_REMADE that
    has a command now or is not shown."""
    faults = []
    for picture in pictures.values():
        if picture.path in NOT_REMADE and picture.commands:
            faults.append(
                f"{picture.path} has a command now ({picture.commands[0].where()}): take it out of "
                f"NOT_REMADE in {__file__} and make its program known in PROGRAMS"
            )
    folder = os.path.join(repository, "docs")
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".png") and f"docs/{name}" not in pictures:
            faults.append(f"docs/{name} is shown by no page of the docs: nothing checks it")
    for path in NOT_REMADE:
        if path not in pictures:
            faults.append(f"NOT_REMADE names {path}, which no page shows")
    return faults


def each_picture(arguments, builds, act):
    """Makes each chosen picture the builds can make into act.output(picture), then calls
    act(picture, command, output, seconds), false for a failure; prints the faults of the docs
    too. Returns the number of failures."""
    pictures = find_pictures(arguments.repository)
    failures = 0
    for fault in audit(arguments.repository, pictures):
        print(f"FAIL - {fault}")
        failures += 1
    for picture in select(pictures, arguments.pictures):
        if picture.path in NOT_REMADE and not picture.commands:
            print(f"skip - {picture.path}: {NOT_REMADE[picture.path]}")
            continue
        try:
            command = command_of(picture)
            output = act.output(picture)
            run = plan(picture, command, output, arguments.repository, builds)
        except DocsError as error:
            print(f"FAIL - {error}")
            failures += 1
            continue
        if run is None:
            print(f"skip - {picture.path}: `{command.text}` needs the "
                  f"{program_of(command).build} build")
            continue
        renderer = program_of(command).renderer
        drawn_by = renderer() if renderer is not None else None
        skip = act.renderer_differs(picture, drawn_by)
        if skip is not None:
            print(f"skip - {picture.path}: {skip}")
            continue
        started = time.monotonic()
        trouble = run_plan(run, output, arguments.repository)
        seconds = time.monotonic() - started
        if trouble is not None:
            print(f"FAIL - {picture.path}: `{command.text}` ({command.where()}) made no picture: "
                  f"{trouble}")
            failures += 1
            continue
        if not act(picture, command, output, seconds, drawn_by):
            failures += 1
    act.finish()
    return failures


class Check:
    def __init__(self, folder, repository):
        self.folder = folder
        self.repository = repository
        self.renderers = read_renderers(repository)

    def output(self, picture):
        return os.path.join(self.folder, picture.path)

    def renderer_differs(self, picture, drawn_by):
        """Why the picture cannot be compared here, or None."""
        made_with = self.renderers.get(picture.path)
        if drawn_by is None or made_with is None or made_with == drawn_by:
            return None
        return (f"it was made with {made_with} and this machine has {drawn_by}, which draws "
                f"other pixels whatever our code does; {REFRESH} {picture.path} remakes it")

    def finish(self):
        pass

    def __call__(self, picture, command, output, seconds, drawn_by):
        committed = os.path.join(self.repository, picture.path)
        if not os.path.exists(committed):
            print(f"FAIL - {picture.path}, shown at {', '.join(picture.shown)}, is not in the "
                  f"repository; `{command.text}` makes it into {output}, {REFRESH} writes it")
            return False
        if read_bytes(committed) == read_bytes(output):
            print(f"ok - {picture.path} is what `{command.text}` makes ({seconds:.1f} s)")
            return True
        print(
            f"FAIL - {picture.path} is stale: `{command.text}` ({command.where()}) makes another "
            f"picture now: {describe_difference(read_bytes(committed), read_bytes(output))}.\n"
            f"       The picture it makes now: {output}\n"
            f"       {REFRESH} rewrites every picture; look at each before you commit it."
        )
        return False


class Make:
    def __init__(self, repository):
        self.repository = repository
        self.scratch = tempfile.mkdtemp(prefix="pvw-pictures-")
        self.renderers = read_renderers(repository)
        self.recorded = dict(self.renderers)

    def renderer_differs(self, picture, drawn_by):
        return None

    def finish(self):
        if self.recorded != self.renderers:
            write_renderers(self.repository, self.recorded)

    def output(self, picture):
        # Made elsewhere first, then put in place whole: a failed run leaves the committed picture
        # as it was.
        return os.path.join(self.scratch, picture.path)

    def __call__(self, picture, command, output, seconds, drawn_by):
        if drawn_by is not None:
            self.recorded[picture.path] = drawn_by
        committed = os.path.join(self.repository, picture.path)
        made = read_bytes(output)
        os.remove(output)
        if os.path.exists(committed) and read_bytes(committed) == made:
            print(f"unchanged - {picture.path} ({seconds:.1f} s)")
            return True
        with open(committed + ".new", "wb") as file:
            file.write(made)
        os.replace(committed + ".new", committed)
        print(f"wrote - {picture.path} from `{command.text}` ({seconds:.1f} s)")
        return True


def list_pictures(arguments):
    pictures = find_pictures(arguments.repository)
    for picture in pictures.values():
        if picture.path in NOT_REMADE and not picture.commands:
            print(f"{picture.path}: not remade: {NOT_REMADE[picture.path]}")
            continue
        try:
            command = command_of(picture)
            print(f"{picture.path}: {command.text}  ({program_of(command).build} build, "
                  f"{command.where()})")
        except DocsError as error:
            print(f"{picture.path}: {error}")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=["check", "make", "list"])
    parser.add_argument("pictures", nargs="*", metavar="PICTURE", help="docs/NAME.png; default all")
    parser.add_argument("--repository", default=REPOSITORY, help=argparse.SUPPRESS)
    parser.add_argument("--linux-build", help="the Linux build folder (build/)")
    parser.add_argument("--windows-build", help="the Windows build folder (build-windows/)")
    parser.add_argument("--output", help="check: where the pictures are remade")
    arguments = parser.parse_args(argv)
    arguments.repository = os.path.abspath(arguments.repository)
    builds = Builds(
        os.path.abspath(arguments.linux_build) if arguments.linux_build else None,
        os.path.abspath(arguments.windows_build) if arguments.windows_build else None,
    )

    if arguments.action == "list":
        return list_pictures(arguments)
    if arguments.action == "check":
        if arguments.output is None or (builds.linux is None and builds.windows is None):
            parser.error("check needs --output and at least one build")
        act = Check(os.path.abspath(arguments.output), arguments.repository)
    else:
        if builds.linux is None or builds.windows is None:
            parser.error("make needs --linux-build and --windows-build")
        act = Make(arguments.repository)
    try:
        failures = each_picture(arguments, builds, act)
    except DocsError as error:
        print(f"FAIL - {error}")
        return 1
    if failures:
        print(f"{failures} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
