#!/usr/bin/env python3
"""The rules of the scripts in scripts/ that a newcomer and CI lean on.

- scripts/setup.sh asks apt for each job's packages and no others, fetches the package lists once
  and only when something is missing, and reads the locales only for the jobs that use them (apt,
  dpkg and the locale tools are stand-ins here, so nothing is installed).
- A step prints one line, keeps the command's output in its log, shows the log's error lines when
  it fails, passes the exit status on, and never reads the input meant for the program after it.
- What is said of a ctest run (a real ctest, on a small project of shell tests): the counts, each
  failed test with the end of its output, each skipped test with its reason.
- The file the render command names is the file pvw-render writes, for every way of giving
  --output, and its size is read from the PNG's header.

    scripts_test.py [--render PATH]    (with pvw-render, the render command's file is checked
                                        against what pvw-render writes)
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap
import unittest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The tests' PNG writer, imported from the source tree, which stays free of its bytecode.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(REPOSITORY, "tests", "differential"))
import png_image  # noqa: E402
COMMON = os.path.join(REPOSITORY, "scripts", "lib", "common.sh")
RENDER_OUTPUT = os.path.join(REPOSITORY, "scripts", "lib", "render_output.sh")
SETUP = os.path.join(REPOSITORY, "scripts", "setup.sh")
RENDER_PROGRAM = None


def bash(script, *arguments, environment=None, input_text=None, cwd=None):
    """Runs a bash script with ARGUMENTS as $0, $1...; returns (status, standard output and
    error)."""
    result = subprocess.run(["bash", "-c", script, *arguments], input=input_text,
                            capture_output=True, text=True, env=environment, cwd=cwd,
                            timeout=300)
    return result.returncode, result.stdout + result.stderr


def write(path, text, mode=0o644):
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, mode)


def png(width, height):
    """A PNG of WIDTHxHEIGHT black RGB pixels."""
    return png_image.encode(png_image.Image(width, height, [bytes(3 * width)] * height))


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="pvw-scripts-test-")
        self.addCleanup(shutil.rmtree, self.folder)


class Setup(Folder):
    """scripts/setup.sh against stand-ins for dpkg-query, apt-get, id and locale."""

    def machine(self, installed=(), every_package_installed=False):
        """A PATH on which dpkg-query knows INSTALLED, apt-get and locale log their calls."""
        stand_ins = os.path.join(self.folder, "bin")
        os.mkdir(stand_ins)
        calls = os.path.join(self.folder, "calls")
        write(os.path.join(self.folder, "installed"), "\n".join(installed) + "\n")
        write(os.path.join(stand_ins, "dpkg-query"), textwrap.dedent(f"""\
            #!/bin/sh
            # dpkg-query -W -f=FORMAT PACKAGE
            for last; do :; done
            if [ {str(every_package_installed).lower()} = true ] ||
               grep -qxF "$last" {self.folder}/installed; then
                printf 'install ok installed'
            fi
            """), 0o755)
        write(os.path.join(stand_ins, "apt-get"),
              f"#!/bin/sh\necho \"apt-get $*\" >>{calls}\n", 0o755)
        write(os.path.join(stand_ins, "id"), "#!/bin/sh\necho 0\n", 0o755)
        # Every locale the tests use is there already, so that /etc/locale.gen is never touched.
        write(os.path.join(stand_ins, "locale"),
              f"#!/bin/sh\necho \"locale $*\" >>{calls}\n"
              "printf 'C.utf8\\nen_US.utf8\\nde_DE.utf8\\nfr_FR.utf8\\nja_JP.utf8\\n'\n", 0o755)
        environment = dict(os.environ, PATH=stand_ins + os.pathsep + os.environ["PATH"],
                           PVW_LOGS=os.path.join(self.folder, "logs"))
        environment.pop("SUDO_UID", None)
        return environment, calls

    def calls(self, path):
        if not os.path.exists(path):
            return []
        with open(path) as file:
            return file.read().splitlines()

    def installs(self, calls):
        return [call.split()[4:] for call in calls if call.startswith("apt-get install")]

    def test_each_job_asks_for_its_packages_and_no_others(self):
        everything = {"cmake", "g++", "fonts-liberation2", "libcpp-httplib-dev", "locales",
                      "libgtest-dev", "libbenchmark-dev", "python3-fonttools", "ninja-build",
                      "clang-14", "wine64", "g++-mingw-w64-x86-64-posix", "xvfb", "chromium",
                      "git"}
        render = {"cmake", "g++", "fonts-liberation2", "libcpp-httplib-dev"}
        benchmarks = render | {"locales", "libgtest-dev", "libbenchmark-dev", "python3-fonttools"}
        cases = [
            (["render"], render, False),
            (["studio"], render | {"locales"}, True),
            (["benchmarks"], benchmarks, True),
            (["test"], everything, True),
            ([], everything, True),
        ]
        for jobs, wanted, reads_locales in cases:
            with self.subTest(jobs=jobs):
                self.setUp()
                environment, log = self.machine()
                status, output = bash('"$0" "$@"', SETUP, *jobs, environment=environment)
                self.assertEqual(status, 0, output)
                calls = self.calls(log)
                installs = self.installs(calls)
                self.assertEqual(len(installs), 1, calls)
                asked = set(installs[0])
                self.assertEqual(asked & everything, wanted, output)
                self.assertEqual(len(installs[0]), len(asked), "a package asked for twice")
                self.assertEqual(any(call.startswith("locale") for call in calls),
                                 reads_locales, calls)

    def test_the_package_lists_are_fetched_once_and_only_for_what_is_missing(self):
        environment, log = self.machine(installed=["cmake", "g++"])
        status, output = bash('"$0" render studio', SETUP, environment=environment)
        self.assertEqual(status, 0, output)
        calls = [call for call in self.calls(log) if call.startswith("apt-get")]
        self.assertIn("update", calls[0].split(), calls)
        self.assertEqual(len(calls), 2, calls)
        asked = self.installs(calls)[0]
        self.assertNotIn("cmake", asked)
        self.assertIn("make", asked)
        self.assertEqual(len(asked), len(set(asked)), "a package of both jobs asked for twice")
        self.assertRegex(output, r"setup: installing .* \.\.\. done \(")

        self.setUp()
        environment, log = self.machine(every_package_installed=True)
        status, output = bash('"$0"', SETUP, environment=environment)
        self.assertEqual((status, output), (0, "setup: everything in place\n"))
        self.assertFalse([call for call in self.calls(log) if call.startswith("apt-get")])

    def test_check_says_whether_a_job_is_installed_and_installs_nothing(self):
        environment, log = self.machine(installed=["cmake"])
        for job in ("render", "test"):
            status, output = bash('"$0" --check "$1"', SETUP, job, environment=environment)
            self.assertEqual((status, output), (1, ""))
        self.setUp()
        environment, log = self.machine(every_package_installed=True)
        status, output = bash('"$0" --check render', SETUP, environment=environment)
        self.assertEqual((status, output), (0, ""))
        self.assertEqual(self.calls(log), [])

    def test_a_failing_apt_is_a_failing_setup_that_names_its_log(self):
        environment, _ = self.machine()
        write(os.path.join(self.folder, "bin", "apt-get"),
              "#!/bin/sh\necho 'E: Unable to locate package cmake'\nexit 100\n", 0o755)
        status, output = bash('"$0" render', SETUP, environment=environment)
        self.assertEqual(status, 1, output)
        self.assertIn("failed, exit status 100", output)
        self.assertIn("    E: Unable to locate package cmake", output)
        self.assertIn(os.path.join(self.folder, "logs", "setup.log"), output)


class Steps(Folder):
    def step(self, command, input_text=None):
        environment = dict(os.environ, PVW_LOGS=os.path.join(self.folder, "logs"))
        environment.pop("PVW_VERBOSE", None)
        return bash(f'source "$0"; {command}', COMMON, environment=environment,
                    input_text=input_text, cwd=self.folder)

    def test_a_step_is_one_line_and_its_output_is_in_its_log(self):
        status, output = self.step('pvw_step "build: x" build-x sh -c "echo compiling; echo warned >&2"')
        self.assertEqual(status, 0)
        self.assertRegex(output, r"^build: x \.\.\. done \([0-9.]+ s\)\n$")
        with open(os.path.join(self.folder, "logs", "build-x.log")) as log:
            self.assertEqual(log.read(), "compiling\nwarned\n")

    def test_a_failed_step_passes_its_status_on_and_shows_the_error_lines(self):
        write(os.path.join(self.folder, "compiler"), textwrap.dedent("""\
            for i in $(seq 1 50); do echo "building $i"; done
            echo 'a.cpp:3:1: error: expected a declaration'
            echo '  3 | oops'
            for i in $(seq 1 50); do echo "still building $i"; done
            exit 3
            """))
        status, output = self.step('pvw_step "build: x" build-x sh compiler; echo "status $?"')
        self.assertIn("build: x ... failed, exit status 3 (", output)
        self.assertIn("    a.cpp:3:1: error: expected a declaration\n      3 | oops\n", output)
        self.assertNotIn("    building 1\n", output)
        self.assertIn("(the whole log: logs/build-x.log)", output)
        self.assertTrue(output.endswith("status 3\n"), output)

        # Without a line that says error, the end of the log is what there is to show.
        status, output = self.step('pvw_step "run: y" run-y sh -c "seq 1 100; exit 1"')
        self.assertEqual(status, 1)
        self.assertIn("    100\n", output)
        self.assertNotIn("    70\n", output)

    def test_a_step_leaves_standard_input_to_the_program_after_it(self):
        status, output = self.step('pvw_step "build: x" build-x cat; read -r line; '
                                   'echo "after: $line"', input_text="secretnumbering_number=7\n")
        self.assertEqual(status, 0, output)
        self.assertIn("after: secretnumbering_number=7", output)


class CtestResults(Folder):
    """pvw_ctest on a real ctest run of a small project whose tests are shell commands."""

    GTEST_SKIP_OUTPUT = textwrap.dedent("""\
        [==========] Running 1 test from 1 test suite.
        [ RUN      ] Handles.DeviceCaps
        /pvwpreview/tests/platform_gdi/handles_test.cpp:12: Skipped
        under Wine: Wine's answer
        differs here
        [  SKIPPED ] Handles.DeviceCaps (0 ms)
        [  PASSED  ] 0 tests.
        [  SKIPPED ] 1 test, listed below:
        [  SKIPPED ] Handles.DeviceCaps
        """)

    def project(self):
        source = os.path.join(self.folder, "source")
        os.mkdir(source)
        write(os.path.join(source, "skip.txt"), self.GTEST_SKIP_OUTPUT)
        write(os.path.join(source, "gtest_fails.txt"), textwrap.dedent("""\
            [ RUN      ] Locale.Fails
            before the failure
            /pvwpreview/tests/locale_test.cpp:12: Failure
            Expected equality of these values:
              GetLastError()
            """) + "".join(f"after the failure {i}\n" for i in range(40)))
        write(os.path.join(source, "silent_skip.txt"), textwrap.dedent("""\
            [ RUN      ] Quiet.Case
            /x/quiet_test.cpp:5: Skipped

            [  SKIPPED ] Quiet.Case (0 ms)
            """))
        write(os.path.join(source, "CMakeLists.txt"), textwrap.dedent("""\
            cmake_minimum_required(VERSION 3.25)
            project(fixture NONE)
            enable_testing()
            add_test(NAME passes COMMAND sh -c "echo fine")
            add_test(NAME fails COMMAND sh -c "for i in $(seq 1 40); do echo output line $i; done; exit 1")
            add_test(NAME gtest_fails COMMAND sh -c "cat ${CMAKE_CURRENT_SOURCE_DIR}/gtest_fails.txt; exit 1")
            foreach(name IN ITEMS skip silent_skip)
              add_test(NAME ${name} COMMAND cat ${CMAKE_CURRENT_SOURCE_DIR}/${name}.txt)
              set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
            endforeach()
            add_test(NAME returns_skip COMMAND sh -c "echo starting; echo no display here; exit 77")
            set_tests_properties(returns_skip PROPERTIES SKIP_RETURN_CODE 77)
            add_test(NAME disabled COMMAND sh -c "exit 1")
            set_tests_properties(disabled PROPERTIES DISABLED TRUE)
            add_test(NAME missing COMMAND /nonexistent/program)
            """))
        build = os.path.join(self.folder, "build")
        subprocess.run(["cmake", "-S", source, "-B", build], check=True, capture_output=True)
        return build

    def ctest(self, *arguments):
        environment = dict(os.environ, PVW_LOGS=os.path.join(self.folder, "logs"))
        environment.pop("PVW_VERBOSE", None)
        return bash('source "$0"; pvw_ctest "fixture: ctest" fixture-ctest "$@"; echo "status $?"; '
                    'pvw_count_results "$PVW_LOGS/fixture-ctest.xml" "$PVW_LOGS/none.xml"',
                    COMMON, *arguments, environment=environment, cwd=self.folder)

    def test_counts_failures_with_their_output_and_skips_with_their_reasons(self):
        build = self.project()
        status, output = self.ctest("--test-dir", build)
        lines = output.splitlines()
        self.assertRegex(lines[0], r"^fixture: ctest \.\.\. 1 passed, 3 failed, 4 skipped \(")
        # Without a line that tells the failure, the end of the output.
        self.assertIn("  failed: fails after ", output)
        self.assertIn("    | output line 40", lines)
        self.assertIn("    | output line 21", lines)
        self.assertNotIn("    | output line 20", lines)
        # GoogleTest's failure, from where it is told.
        at = lines.index("    | /pvwpreview/tests/locale_test.cpp:12: Failure")
        self.assertRegex(lines[at - 1], r"^  failed: gtest_fails after [0-9.]+ s; from its first")
        self.assertEqual(lines[at + 19], "    | after the failure 16")
        self.assertFalse(lines[at + 20].startswith("    | "), lines[at + 20])
        self.assertIn("  failed: missing", output)
        reason = "under Wine: Wine's answer differs here"
        self.assertIn(f"  skipped: skip: {reason}", lines)
        self.assertIn("  skipped: silent_skip: no reason given", lines)
        self.assertIn("  skipped: returns_skip: no display here", lines)
        self.assertIn("  skipped: disabled: disabled", lines)
        self.assertIn("    ctest: exit status 8", lines)
        self.assertIn("    (the whole log: logs/fixture-ctest.log)", lines)
        self.assertIn("status 8", lines)
        self.assertEqual(lines[-1], "1 passed, 3 failed, 4 skipped")

    def test_a_run_that_finds_no_test_fails(self):
        build = self.project()
        status, output = self.ctest("--test-dir", build, "-R", "^no such test$")
        self.assertIn("fixture: ctest ... 0 passed, 0 failed (", output)
        self.assertIn("No tests were found", output)
        self.assertNotIn("status 0", output)


class RenderOutput(Folder):
    ARGUMENT_CASES = [
        ([], "preview.png"),
        (["--output", "a.png"], "a.png"),
        (["--output=b.png", "secretnumbering_number=1"], "b.png"),
        (["--output", "a.png", "--zoom", "2", "--output", "c.png"], "c.png"),
        (["--image", "30x20", "--output", "d.png"], "d.png"),
        (["--ui-language", "ja-JP", "--locale=de-DE", "--strict", "--output", "l.png"], "l.png"),
        # A value of an option is no option of its own.
        (["--settings", "--output", "--output", "e.png"], "e.png"),
        # After "--" every argument is a setting.
        (["--", "--output=f.png"], "preview.png"),
        (["secretnumbering_number=--output", "g.png"], "preview.png"),
        (["--output", "-"], "-"),
        (["--help", "--output", "h.png"], ""),
        (["--output", "h.png", "-h"], ""),
    ]

    def output_of(self, arguments):
        status, output = bash('source "$0"; pvw_render_output "$@"', RENDER_OUTPUT, *arguments)
        self.assertEqual(status, 0, output)
        return output.rstrip("\n")

    def test_the_file_named_is_the_file_pvw_render_writes(self):
        for arguments, expected in self.ARGUMENT_CASES:
            with self.subTest(arguments=arguments):
                named = self.output_of(arguments)
                self.assertEqual(named, expected)
                if RENDER_PROGRAM is None or named == "-":
                    continue
                folder = tempfile.mkdtemp(dir=self.folder)
                if "--settings" in arguments:
                    write(os.path.join(folder, "--output"), "secretnumbering_number=5\n")
                result = subprocess.run([RENDER_PROGRAM, *arguments], cwd=folder,
                                        capture_output=True, timeout=60)
                written = sorted(name for name in os.listdir(folder) if name != "--output")
                if result.returncode != 0:
                    self.assertEqual(written, [], result.stderr)
                else:
                    self.assertEqual(written, [named] if named else [], result.stderr)

    def test_the_size_comes_from_the_header(self):
        cases = [(png(7, 3), "7x3"), (png(1, 70000)[:24], "1x70000"),
                 # Every byte of both sides in its place.
                 (struct.pack(">8sI4sII", b"\x89PNG\r\n\x1a\n", 13, b"IHDR", 0x04030201,
                              0x01020304), f"{0x04030201}x{0x01020304}"),
                 (b"GIF89a" + b"\0" * 30, ""), (png(5, 5)[:20], ""), (b"", "")]
        for index, (content, expected) in enumerate(cases):
            with self.subTest(expected=expected, index=index):
                path = os.path.join(self.folder, f"{index}.png")
                with open(path, "wb") as file:
                    file.write(content)
                status, output = bash('source "$0"; pvw_png_size "$1"', RENDER_OUTPUT, path)
                self.assertEqual((status, output.rstrip("\n")), (0, expected))
        status, output = bash('source "$0"; pvw_png_size "$1"', RENDER_OUTPUT,
                              os.path.join(self.folder, "missing.png"))
        self.assertEqual((status, output), (0, ""))


def main():
    global RENDER_PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--render", help="pvw-render, to check the named file against")
    arguments, rest = parser.parse_known_args()
    RENDER_PROGRAM = arguments.render and os.path.abspath(arguments.render)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
