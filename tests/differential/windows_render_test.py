"""pvw-render.exe run under Wine as scripts and people run it: the PNG it writes, read back byte
for byte, and its exit statuses with their one-line messages.

    windows_render_test.py EMULATOR PVW-RENDER.EXE FIXTURE.DLL SCRATCH-FOLDER

The real plug-in is the one beside pvw-render.exe; the stand-in (windows_fixture_plugin.cpp)
paints a picture whose every pixel is known."""

import os
import subprocess
import sys
import unittest

# The helper modules are imported from the source tree, which stays free of their bytecode.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_image  # noqa: E402
import wine  # noqa: E402

EMULATOR, RENDER, FIXTURE, SCRATCH = sys.argv[1:5]
FIXTURE_COLOUR = (10, 120, 230)
WHITE = (255, 255, 255)


def run(*arguments):
    result = subprocess.run([EMULATOR, RENDER, *arguments], capture_output=True, timeout=120)
    return result.returncode, result.stderr.decode("utf-8", "replace").replace("\r", "")


def scratch(name):
    os.makedirs(SCRATCH, exist_ok=True)
    path = os.path.join(SCRATCH, name)
    if os.path.exists(path):
        os.remove(path)
    return path


class Picture(unittest.TestCase):
    def test_the_real_plugin_paints_a_page(self):
        output = scratch("card.png")
        status, errors = run("--output", output, "--image", "240x160",
                             "secretnumbering_number=0012345", "documentsize_x=8500",
                             "documentsize_y=5500", "secretnumbering_color=blue")
        self.assertEqual(status, 0, errors)
        with open(output, "rb") as file:
            data = file.read()
        self.assertEqual(png_image.header(data), (240, 160, 8, 2, 0))
        image = png_image.decode(data)
        # Background, shadow, page and blue number: a blank or single-colour picture means the
        # bitmap never reached the encoder.
        colours = {image.pixel(x, y) for y in range(image.height) for x in range(image.width)}
        self.assertGreater(len(colours), 3)
        self.assertTrue(any(b > r + 40 for r, g, b in colours), "no blue ink in the picture")

    def test_channels_and_enlargement(self):
        # 7x5 enlarged 3 times: the white top-left pixel becomes the 3x3 block in the corner, and
        # the fill keeps red, green and blue in their places.
        output = scratch("fixture.png")
        status, errors = run("--plugin", FIXTURE, "--image", "7x5", "--zoom", "3",
                             "--output", output)
        self.assertEqual(status, 0, errors)
        image = png_image.read(output)
        self.assertEqual((image.width, image.height), (21, 15))
        for y in range(image.height):
            for x in range(image.width):
                expected = WHITE if x < 3 and y < 3 else FIXTURE_COLOUR
                self.assertEqual(image.pixel(x, y), expected, "pixel %d,%d" % (x, y))

    def test_standard_output_carries_the_bytes_unchanged(self):
        # A console program's standard output is in text mode: every 0x0A byte of the PNG would
        # gain a 0x0D before it. Run without the emulator, which makes the program's line ends LF.
        result = wine.run([RENDER, "--plugin", FIXTURE, "--image", "64x48", "--output", "-"],
                          prefix=wine.build_prefix(RENDER))
        self.assertEqual(result.returncode, 0, result.stderr)
        image = png_image.decode(result.stdout)
        self.assertEqual((image.width, image.height), (64, 48))
        self.assertEqual(image.pixel(63, 47), FIXTURE_COLOUR)


class Failures(unittest.TestCase):
    def test_exit_statuses(self):
        unwritable = os.path.join(SCRATCH, "no such folder", "out.png")
        output = scratch("failure.png")
        cases = [
            ("malformed size", ["--image", "12y4"], 2, "malformed image size"),
            ("absurd size", ["--image", "20000x10"], 2, "16384"),
            ("setting without '='", ["secretnumbering_number"], 2, "no '='"),
            # The argument reaches the tool as UTF-16 and comes back in the message as UTF-8;
            # through the ANSI code page it would come back as question marks.
            ("wide characters in an argument", ["ｋｅｙ"], 2, "'ｋｅｙ' has no '='"),
            ("missing plug-in", ["--plugin", "absent.dll"], 3, "cannot load plug-in"),
            ("a library without the exports", ["--plugin", "C:\\windows\\system32\\kernel32.dll"],
             3, "lacks the export PVW_CreateObject"),
            ("nothing painted", ["--plugin", FIXTURE, "fixture_result=0"], 4, "returned 0"),
            ("unwritable output", ["--plugin", FIXTURE, "--output", unwritable], 5,
             "cannot write"),
        ]
        for name, arguments, expected_status, message in cases:
            with self.subTest(name):
                status, errors = run("--output", output, *arguments)
                self.assertEqual(status, expected_status, errors)
                lines = errors.splitlines()
                self.assertEqual(len(lines), 1, errors)
                self.assertTrue(lines[0].startswith("pvw-render: "), errors)
                self.assertIn(message, lines[0])
                self.assertFalse(os.path.exists(output), "a failed run left its output")


# A prefix of these tests' own: Wine takes a program's user locale from its environment, but
# not while other programs of another locale start in the same prefix, as the build's other tests
# do beside these.
USERS_PREFIX = os.path.join(SCRATCH, "wine-prefix")


def run_in_wine(*arguments, locale="en_US.UTF-8"):
    """Runs pvw-render.exe under Wine itself, for a user of that locale: its standard error whole
    (the emulator's filter of it can still be writing when the emulator exits)."""
    result = wine.run([RENDER, *arguments], prefix=USERS_PREFIX, locale=locale)
    return result.returncode, result.stderr


class UsedAsGiven(unittest.TestCase):
    @classmethod
    def tearDownClass(cls):
        wine.stop(USERS_PREFIX)

    def test_a_setting_not_used_as_given_is_warned_of_and_strict_fails(self):
        output = scratch("warned.png")
        # The Windows user's own decimal separator reads the document size, as the plug-in reads
        # it: a German user writes 8500,5, and 8500.5 is not the number such a user means.
        cases = [
            ("en_US.UTF-8", ["secretnumbering_color=purple"],
             ["pvw-render: warning: secretnumbering_color 'purple' is not a colour word (black "
              "red green blue cyan magenta yellow): the number is drawn in pure black, darker "
              "than the word black draws it"]),
            ("de_DE.UTF-8", ["documentsize_x=8500.5", "documentsize_y=5500"],
             ["pvw-render: warning: documentsize_x '8500.5' is not a number as de-DE writes it "
              "(decimals with ','): it reads as 8501"]),
            ("de_DE.UTF-8", ["documentsize_x=8500,5", "documentsize_y=5500"], []),
            ("en_US.UTF-8", ["documentsize_x=8500.5", "documentsize_y=abc"],
             ["pvw-render: warning: documentsize_y 'abc' is not a number as en-US writes it "
              "(decimals with '.'): it reads as 0; the sheet's height is 0 thousandths of an "
              "inch, so no page is drawn, only the background"]),
        ]
        for locale, settings, warnings in cases:
            with self.subTest(locale=locale, settings=settings):
                arguments = ["--output", output, "secretnumbering_number=0012345", *settings]
                status, errors = run_in_wine(*arguments, locale=locale)
                self.assertEqual(status, 0, errors)
                self.assertEqual(errors.splitlines(), warnings)
                self.assertTrue(os.path.exists(output))
                os.remove(output)
                strict_status, strict_errors = run_in_wine("--strict", *arguments, locale=locale)
                self.assertEqual(strict_status, 2 if warnings else 0, strict_errors)
                self.assertEqual(strict_errors, errors)
                self.assertEqual(os.path.exists(output), not warnings,
                                 "a strict run that warned wrote a picture")
                if os.path.exists(output):
                    os.remove(output)

    def test_another_users_language_or_format_is_refused(self):
        # The plug-in reads the signed-in user's display language and regional format, which a
        # program cannot change for itself: the options say so instead of painting for the wrong
        # user.
        output = scratch("other-user.png")
        for option, what in (("--ui-language", "display language"),
                             ("--locale", "regional format")):
            with self.subTest(option):
                status, errors = run_in_wine("--output", output, option, "ja-JP")
                self.assertEqual(status, 2, errors)
                lines = errors.splitlines()
                self.assertEqual(len(lines), 1, errors)
                self.assertTrue(lines[0].startswith(f"pvw-render: {option} cannot be honoured on "
                                                    "Windows"), errors)
                self.assertIn(what, lines[0])
                self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
