#!/usr/bin/env python3
"""What a ctest run came to, from the JUnit file it wrote (ctest --output-junit FILE).

The first line is the counts, "N passed, M failed" and ", K skipped" when tests were skipped. Then
each failed test: its name, and its output from the first line that tells a failure (GoogleTest's
"FILE:LINE: Failure", a sanitizer's report, a Python test's FAIL or traceback) on, or, where no
line tells one, its last lines. Then each skipped test with the reason it gave: GoogleTest's
GTEST_SKIP() message, or the last line a test of another kind printed.

    ctest_summary.py JUNIT [--lines N]

Exit status 0 when the file could be read, 2 when it could not (the counts line says why).
"""

import argparse
import re
import sys
import xml.etree.ElementTree as ElementTree

# GoogleTest writes "FILE:LINE: Skipped", the message on the lines after it, and then the test's
# "[  SKIPPED ]" line; a skip without a message leaves only an empty line between them.
SKIP_HEADER = re.compile(r"^.*:\d+: Skipped$|^Skipped$")
GTEST_LINE = re.compile(r"^\[ *[A-Z]+ *\] ")
# ctest's own notes in the output it keeps.
CTEST_NOTE = re.compile(r"^\[This part of the test output was removed")
# Where a failed test's output says what went wrong.
FAILURE_START = re.compile(r":\d+: Failure$|^==\d+==ERROR: |: runtime error: |"
                           r"^WARNING: ThreadSanitizer: |^(FAIL|ERROR): |^Traceback ")


def skip_reasons(output):
    """The messages of the GTEST_SKIP()s in a test's output, in order ("" for a skip that gave
    none)."""
    reasons = []
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if not SKIP_HEADER.match(line):
            continue
        message = []
        for following in lines[index + 1:]:
            if GTEST_LINE.match(following) or CTEST_NOTE.match(following):
                break
            if not following.strip():
                if message:
                    break
                continue
            message.append(following.strip())
        reasons.append(" ".join(message))
    return reasons


def last_line(output):
    for line in reversed(output.splitlines()):
        if line.strip() and not CTEST_NOTE.match(line):
            return line.strip()
    return ""


def failure_lines(output, count):
    """The part of a failed test's output that says what went wrong: COUNT lines from its first
    failure on, else its last COUNT lines."""
    lines = [line for line in output.rstrip("\n").splitlines() if not CTEST_NOTE.match(line)]
    for index, line in enumerate(lines):
        if FAILURE_START.search(line):
            return lines[index:index + count], "from its first failure"
    return lines[-count:], "its last lines"


def summarize(path, count):
    root = ElementTree.parse(path).getroot()
    passed, failed, skipped = 0, [], []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        output = case.findtext("system-out") or ""
        if status == "run":
            passed += 1
        elif status == "fail":
            failed.append((name, case.get("time", ""), output))
        else:
            # "notrun" with the skip expression or return code matched, "disabled", or a test
            # ctest could not start, which it counts as failed.
            note = case.find("skipped")
            message = note.get("message", "") if note is not None else ""
            if status == "notrun" and (message == "SKIP_REGULAR_EXPRESSION_MATCHED" or
                                       message.startswith("SKIP_RETURN_CODE")):
                reasons = skip_reasons(output) or [last_line(output)]
                skipped.append((name, "; ".join(reason or "no reason given" for reason in reasons)))
            elif status == "disabled":
                skipped.append((name, "disabled"))
            else:
                failed.append((name, "", output or message))
    lines = [f"{passed} passed, {len(failed)} failed" +
             (f", {len(skipped)} skipped" if skipped else "")]
    for name, time, output in failed:
        shown, which = failure_lines(output, count)
        seconds = f" after {float(time):.1f} s" if time else ""
        lines.append(f"  failed: {name}{seconds}; {which}:" if shown else
                     f"  failed: {name}{seconds}, without output")
        lines.extend("    | " + line for line in shown)
    for name, reason in skipped:
        lines.append(f"  skipped: {name}: {reason}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("junit")
    parser.add_argument("--lines", type=int, default=20, help="output lines of a failed test")
    arguments = parser.parse_args()
    try:
        lines = summarize(arguments.junit, arguments.lines)
    except (OSError, ElementTree.ParseError) as error:
        print(f"no test results ({error})")
        return 2
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
