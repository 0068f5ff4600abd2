#!/usr/bin/env python3
"""The pictures tool on a small repository of its own: how it reads the commands out of the docs,
what it refuses, and what check and make do with a stand-in pvw-render that paints a colour."""

import contextlib
import io
import json
import os
import shutil
import sys
import tempfile
import textwrap
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPOSITORY, "tools", "pictures"))
import pictures  # noqa: E402
import png_image  # noqa: E402  (on the path pictures.py gives)

# Writes --output as a 2x2 picture of the colour named by a setting (red unless one says blue), and
# what it was run with beside it; --fail N exits with N and writes nothing.
STAND_IN = textwrap.dedent(
    """\
    #!/usr/bin/env python3
    import json, os, sys
    sys.path.insert(0, {differential!r})
    import png_image
    arguments = sys.argv[1:]
    if "--fail" in arguments:
        sys.exit(int(arguments[arguments.index("--fail") + 1]))
    output = arguments[arguments.index("--output") + 1]
    colour = b"\\x00\\x00\\xff" if "secretnumbering_color=blue" in arguments else b"\\xff\\x00\\x00"
    png_image.write(output, png_image.Image(2, 2, [colour * 2, colour * 2]))
    names = ("FONTCONFIG_FILE", "LANG", "LANGUAGE", "LC_ALL", "LC_NUMERIC", "PVW_FONT_SMOOTHING")
    with open(output + ".run.json", "w") as file:
        json.dump({{"arguments": arguments, "cwd": os.getcwd(),
                    "environment": {{name: os.environ.get(name) for name in names}}}}, file)
    """
)


class Fixture:
    """A repository with a README and docs/, and a Linux build holding the stand-in pvw-render."""

    def __init__(self, test):
        # The repository's own pictures that no test remakes are not this one's.
        exempt = mock.patch.dict(pictures.NOT_REMADE, clear=True)
        exempt.start()
        test.addCleanup(exempt.stop)
        self.root = tempfile.mkdtemp(prefix="pvw-pictures-test-")
        test.addCleanup(shutil.rmtree, self.root, True)
        self.repository = os.path.join(self.root, "repository")
        self.build = os.path.join(self.root, "build")
        self.output = os.path.join(self.root, "remade")
        os.makedirs(os.path.join(self.repository, "docs"))
        os.makedirs(os.path.join(self.build, "bin"))
        os.makedirs(os.path.join(self.build, "tests", "fonts"))
        self.fonts = os.path.join(self.build, "tests", "fonts", "fonts.conf")
        open(self.fonts, "w").close()
        program = os.path.join(self.build, "bin", "pvw-render")
        with open(program, "w") as file:
            file.write(STAND_IN.format(differential=os.path.dirname(png_image.__file__)))
        os.chmod(program, 0o755)

    def write(self, path, text):
        with open(os.path.join(self.repository, path), "w", encoding="utf-8") as file:
            file.write(textwrap.dedent(text))

    def picture(self, path, colour):
        png_image.write(os.path.join(self.repository, path),
                        png_image.Image(2, 2, [colour * 2, colour * 2]))

    def bytes_of(self, path):
        with open(os.path.join(self.repository, path), "rb") as file:
            return file.read()

    def run(self, *arguments):
        """The tool's exit status and what it printed."""
        said = io.StringIO()
        with contextlib.redirect_stdout(said):
            status = pictures.main([*arguments, "--repository", self.repository])
        return status, said.getvalue()

    def check(self, *pictures_wanted):
        return self.run("check", *pictures_wanted, "--linux-build", self.build,
                        "--output", self.output)

    def make(self, *pictures_wanted):
        # make needs both builds; the stand-in's folder serves as the Windows one, unused here.
        return self.run("make", *pictures_wanted, "--linux-build", self.build,
                        "--windows-build", self.build)


RED = b"\xff\x00\x00"
BLUE = b"\x00\x00\xff"


class ReadingTheDocs(unittest.TestCase):
    def setUp(self):
        self.fixture = Fixture(self)

    def test_each_picture_gets_the_command_that_names_it(self):
        self.fixture.write("README.md", """\
            ![A card](docs/card.png)

            ```sh
            scripts/render-preview.sh --output docs/card.png \\
                secretnumbering_color=blue   # docs/sheet.png in a comment names nothing
            ```

            A sheet ([docs/sheet.png](docs/sheet.png)); this block is not run:

            ```text
            scripts/render-preview.sh --output docs/sheet.png secretnumbering_color=red
            ```
            """)
        self.fixture.write("docs/guide.md", """\
            ![The sheet](sheet.png)

            - In a list:

              ```sh
              scripts/render-preview.sh --zoom 2 --output docs/sheet.png
              ```
            """)
        found = pictures.find_pictures(self.fixture.repository)
        self.assertEqual(list(found), ["docs/card.png", "docs/sheet.png"])
        card = pictures.command_of(found["docs/card.png"])
        self.assertEqual(card.words, ["scripts/render-preview.sh", "--output", "docs/card.png",
                                      "secretnumbering_color=blue"])
        self.assertEqual(card.where(), "README.md:4")
        sheet = pictures.command_of(found["docs/sheet.png"])
        self.assertEqual(sheet.words,
                         ["scripts/render-preview.sh", "--zoom", "2", "--output", "docs/sheet.png"])
        self.assertEqual(sheet.where(), "docs/guide.md:6")
        self.assertEqual(found["docs/sheet.png"].shown, ["README.md:8", "docs/guide.md:1"])

    def test_what_the_docs_cannot_say(self):
        cases = [
            ("two pages, two commands",
             "```sh\nscripts/render-preview.sh --output docs/a.png\n```\n",
             "```sh\nscripts/render-preview.sh --zoom 2 --output docs/a.png\n```\n",
             "docs/a.png has two commands: README.md:4 shows"),
            ("no command", "", "", "docs/a.png (shown at README.md:1) has no command"),
            ("a program no test can run",
             "```sh\nconvert docs/b.png docs/a.png\n```\n", "",
             "README.md:4: no test knows how to run convert"),
            ("a variable set before the program",
             "```sh\nFONTCONFIG_FILE=x scripts/render-preview.sh --output docs/a.png\n```\n", "",
             "the command beside a picture sets no variables"),
            ("the studio with more than its screenshot",
             "```sh\nscripts/studio.sh --port 9000 --screenshot docs/a.png\n```\n", "",
             "scripts/studio.sh makes a picture only as scripts/studio.sh --screenshot FILE"),
            ("the dialog without its screenshot",
             "```sh\nscripts/dialog.sh docs/a.png\n```\n", "",
             "scripts/dialog.sh makes a picture only as scripts/dialog.sh --screenshot FILE"),
        ]
        for name, readme, guide, message in cases:
            with self.subTest(name):
                self.fixture.write("README.md", "![A](docs/a.png)\n\n" + readme)
                self.fixture.write("docs/guide.md", guide)
                self.fixture.picture("docs/a.png", BLUE)
                before = self.fixture.bytes_of("docs/a.png")
                status, said = self.fixture.make()
                self.assertEqual(status, 1, said)
                self.assertIn(message, said)
                self.assertEqual(self.fixture.bytes_of("docs/a.png"), before)

    def test_pictures_nobody_checks(self):
        self.fixture.write("README.md", "![A](docs/a.png) and ![B](docs/missing.png)\n\n"
                           "```sh\nscripts/render-preview.sh --output docs/a.png\n"
                           "scripts/render-preview.sh --output docs/missing.png\n```\n")
        self.fixture.picture("docs/a.png", RED)
        self.fixture.picture("docs/stray.png", RED)
        status, said = self.fixture.check()
        self.assertEqual(status, 1)
        self.assertIn("docs/missing.png, shown at README.md:1, is not in the repository", said)
        self.assertIn("docs/stray.png is shown by no page of the docs", said)
        self.assertIn("ok - docs/a.png", said)

    def test_a_picture_no_test_remakes_has_no_command(self):
        self.fixture.write("README.md", "![Plot](docs/plot.png)\n")
        self.fixture.picture("docs/plot.png", RED)
        with mock.patch.dict(pictures.NOT_REMADE, {"docs/plot.png": "drawn from a run"}):
            self.assertEqual(self.fixture.check(),
                             (0, "skip - docs/plot.png: drawn from a run\n"))
            # Once the docs show how to make it, it is checked like any other.
            self.fixture.write("README.md", "![Plot](docs/plot.png)\n\n"
                               "```sh\nscripts/render-preview.sh --output docs/plot.png\n```\n")
            status, said = self.fixture.check()
        self.assertEqual(status, 1)
        self.assertIn("docs/plot.png has a command now (README.md:4): take it out of NOT_REMADE",
                      said)


class CheckAndMake(unittest.TestCase):
    def setUp(self):
        self.fixture = Fixture(self)
        self.fixture.write("README.md", """\
            ![Blue](docs/blue.png) ![Red](docs/red.png)

            ```sh
            scripts/render-preview.sh --zoom 2 --output docs/blue.png secretnumbering_color=blue
            scripts/render-preview.sh --output docs/red.png
            ```
            """)

    def test_a_stale_picture_fails_and_says_how_to_refresh(self):
        self.fixture.picture("docs/blue.png", RED)  # made before the command said blue
        self.fixture.picture("docs/red.png", RED)
        status, said = self.fixture.check()
        self.assertEqual(status, 1, said)
        self.assertIn(
            "FAIL - docs/blue.png is stale: `scripts/render-preview.sh --zoom 2 --output "
            "docs/blue.png secretnumbering_color=blue` (README.md:4) makes another picture now: "
            "2x2 both, 4 of 4 pixels differ", said)
        self.assertIn("scripts/make-pictures.sh rewrites every picture", said)
        self.assertIn("ok - docs/red.png", said)
        remade = os.path.join(self.fixture.output, "docs", "blue.png")
        self.assertEqual(png_image.read(remade).pixel(0, 0), (0, 0, 255))

    def test_the_command_runs_as_the_script_runs_it_in_the_tests_world(self):
        self.fixture.picture("docs/blue.png", BLUE)
        self.fixture.picture("docs/red.png", RED)
        saved = dict(os.environ)
        self.addCleanup(lambda: (os.environ.clear(), os.environ.update(saved)))
        os.environ.update(PVW_FONT_SMOOTHING="off", LC_NUMERIC="de_DE.UTF-8", LANG="ja_JP.UTF-8",
                          FONTCONFIG_FILE="/etc/fonts/fonts.conf")
        status, said = self.fixture.check("docs/blue.png")
        self.assertEqual(status, 0, said)
        remade = os.path.join(self.fixture.output, "docs", "blue.png")
        with open(remade + ".run.json") as file:
            run = json.load(file)
        # The arguments verbatim, but for the picture's path: the committed picture stays.
        self.assertEqual(run["arguments"],
                         ["--zoom", "2", "--output", remade, "secretnumbering_color=blue"])
        self.assertEqual(run["cwd"], self.fixture.repository)
        self.assertEqual(run["environment"], {
            "FONTCONFIG_FILE": self.fixture.fonts, "LANG": "en_US.UTF-8", "LANGUAGE": "",
            "LC_ALL": "", "LC_NUMERIC": None, "PVW_FONT_SMOOTHING": None,
        })

    def test_make_writes_only_what_changed_and_keeps_a_picture_it_could_not_make(self):
        self.fixture.picture("docs/blue.png", RED)
        self.fixture.picture("docs/red.png", RED)
        red = os.path.join(self.fixture.repository, "docs", "red.png")
        os.utime(red, (1, 1))
        status, said = self.fixture.make()
        self.assertEqual(status, 0, said)
        self.assertIn("wrote - docs/blue.png", said)
        self.assertIn("unchanged - docs/red.png", said)
        self.assertEqual(os.stat(red).st_mtime, 1)
        self.assertEqual(self.fixture.check()[0], 0)

        self.fixture.write("README.md", """\
            ![Blue](docs/blue.png) ![Red](docs/red.png)

            ```sh
            scripts/render-preview.sh --output docs/blue.png --fail 3
            scripts/render-preview.sh --output docs/red.png
            ```
            """)
        before = self.fixture.bytes_of("docs/blue.png")
        status, said = self.fixture.make("docs/blue.png")
        self.assertEqual(status, 1, said)
        self.assertIn("docs/blue.png: `scripts/render-preview.sh --output docs/blue.png --fail 3` "
                      "(README.md:4) made no picture: exit status 3", said)
        self.assertEqual(self.fixture.bytes_of("docs/blue.png"), before)
        self.assertEqual(os.listdir(os.path.join(self.fixture.repository, "docs")).count(
            "blue.png.new"), 0)

    def test_a_program_that_needs_no_build_runs_as_the_docs_show_it(self):
        # As the benchmark plot is, drawn from its data file: the program is the repository's.
        os.makedirs(os.path.join(self.fixture.repository, "tools"))
        program = os.path.join(self.fixture.repository, "tools", "plot")
        shutil.copy(os.path.join(self.fixture.build, "bin", "pvw-render"), program)
        self.fixture.write("README.md", """\
            ![Blue](docs/blue.png)

            ```sh
            tools/plot --output docs/blue.png secretnumbering_color=blue
            ```
            """)
        self.fixture.picture("docs/blue.png", BLUE)
        with mock.patch.dict(pictures.PROGRAMS,
                             {"tools/plot": pictures.Program("linux", pictures.as_written)}):
            status, said = self.fixture.check()
        self.assertEqual(status, 0, said)
        with open(os.path.join(self.fixture.output, "docs", "blue.png.run.json")) as file:
            self.assertEqual(json.load(file)["environment"]["FONTCONFIG_FILE"], self.fixture.fonts)

    def test_a_picture_of_an_outside_program_is_compared_only_with_the_version_it_was_made_with(self):
        # As the studio's screenshot is drawn by Chromium, which the distribution updates often.
        self.fixture.picture("docs/blue.png", RED)  # stale whatever draws it
        self.fixture.picture("docs/red.png", RED)
        drawn_by = {"version": "browser 2"}
        with_renderer = pictures.Program("linux", pictures.render_preview,
                                         lambda: drawn_by["version"])
        with mock.patch.dict(pictures.PROGRAMS, {"scripts/render-preview.sh": with_renderer}):
            # No version recorded: compared, and stale.
            self.assertEqual(self.fixture.check("docs/blue.png")[0], 1)
            # Made with another version: skipped, naming both and how to remake it.
            self.fixture.write("docs/renderers.json", '{"docs/blue.png": "browser 1"}')
            status, said = self.fixture.check("docs/blue.png")
            self.assertEqual(status, 0, said)
            self.assertIn("skip - docs/blue.png: it was made with browser 1 and this machine has "
                          "browser 2", said)
            self.assertIn("scripts/make-pictures.sh docs/blue.png remakes it", said)
            # make records the version it drew with; then the picture is compared again.
            status, said = self.fixture.make()
            self.assertEqual(status, 0, said)
            with open(os.path.join(self.fixture.repository, "docs", "renderers.json")) as file:
                self.assertEqual(json.load(file),
                                 {"docs/blue.png": "browser 2", "docs/red.png": "browser 2"})
            self.assertEqual(self.fixture.check()[0], 0)
            self.fixture.picture("docs/blue.png", RED)
            self.assertEqual(self.fixture.check("docs/blue.png")[0], 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
