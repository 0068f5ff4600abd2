#!/usr/bin/env python3
"""The studio's page in headless Chromium, as a person uses it.

Starts pvw-studio on a free loopback port and Chromium headless, and drives the page over the
DevTools protocol on a pipe (--remote-debugging-pipe: file descriptors 3 and 4, messages
separated by NUL), which the standard library reaches without a WebSocket client. It changes the
colour and the number and checks on screenshots that the picture changed and shows the chosen
colour; types a document size the plug-in cannot read and checks that the page shows what it
made of it under the picture, and that the warning goes once the size is good again. It measures the time from a change of a control to the new picture
on screen, as the page itself takes it, and prints the figures.

--screenshot FILE takes the picture of the page in the docs instead: a fresh page opened for a
screenshot (its times shown as "—"), set to a dark blue business card zoomed twice, written as the
PNG Chromium makes. The same build and packages give the same bytes every time.

Chromium is found on PATH (or PVW_CHROMIUM); a machine without it fails this test: scripts/setup.sh
installs it.
"""

import argparse
import base64
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WINDOW = (1200, 820)
TIMEOUT = 30.0  # seconds for any one wait: the start of Chromium, a paint, a message


class Failure(Exception):
    pass


# --- PNG, as Chromium's screenshots come: 8 bits a channel, RGB or RGBA, not interlaced.


def decode_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is not a PNG")
    position, chunks, header = 8, [], None
    while position < len(data):
        (length,) = struct.unpack(">I", data[position : position + 4])
        kind = data[position + 4 : position + 8]
        body = data[position + 8 : position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise Failure(f"unexpected screenshot format: depth {depth}, colour type {colour_type}")
    channels = 3 if colour_type == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    return {"width": width, "height": height, "channels": channels, "rows": rows}


def region(picture, box):
    """The RGB pixels of a box (x, y, width, height) of a decoded picture, row by row."""
    x0, y0, width, height = box
    channels = picture["channels"]
    pixels = []
    for y in range(y0, y0 + height):
        row = picture["rows"][y]
        for x in range(x0, x0 + width):
            pixels.append(tuple(row[x * channels : x * channels + 3]))
    return pixels


# --- The DevTools protocol over the pipe.


class Browser:
    def __init__(self, chromium, profile, log):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def wire():
            # Chromium reads commands from descriptor 3 and writes answers to 4. The pipes may
            # themselves lie at 3 or 4: copied out of the way first, then into place, where dup2
            # leaves them open across the exec.
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        flags = [
            "--headless",
            "--remote-debugging-pipe",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-dev-shm-usage",
            "--hide-scrollbars",
            f"--user-data-dir={profile}",
            f"--window-size={WINDOW[0]},{WINDOW[1]}",
        ]
        # Chromium's sandbox refuses to run as root; a person's own browser keeps it.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.process = subprocess.Popen(
            [chromium, *flags, "about:blank"],
            stdin=subprocess.DEVNULL,
            stdout=log,
            stderr=log,
            close_fds=False,
            preexec_fn=wire,
        )
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for descriptor in (self.to_browser, self.from_browser):
            os.close(descriptor)

    def _message(self, deadline):
        import select

        while b"\0" not in self.buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise Failure("Chromium did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], remaining)
            if ready:
                chunk = os.read(self.from_browser, 1 << 16)
                if not chunk:
                    raise Failure(f"Chromium closed its pipe (exit status {self.process.poll()})")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=TIMEOUT):
        self.next_id += 1
        command = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            command["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(command).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            message = self._message(deadline)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure(f"{method}: {message['error']}")
                return message.get("result", {})

    def open(self, url):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call(
            "Target.attachToTarget", {"targetId": target["targetId"], "flatten": True}, session=False
        )
        self.session = attached["sessionId"]
        self.call(
            "Emulation.setDeviceMetricsOverride",
            {"width": WINDOW[0], "height": WINDOW[1], "deviceScaleFactor": 1, "mobile": False},
        )
        self.call("Page.enable")
        self.call("Page.navigate", {"url": url})

    def evaluate(self, expression):
        result = self.call(
            "Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True}
        )
        if "exceptionDetails" in result:
            raise Failure(f"the page threw: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, what):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.02)
        raise Failure(f"gave up waiting for {what}: {self.evaluate('JSON.stringify(window.studio)')}")

    def screenshot(self):
        shot = self.call("Page.captureScreenshot", {"format": "png"})
        return base64.b64decode(shot["data"])


# --- The test.


class PageTest:
    def __init__(self, browser):
        self.browser = browser
        self.passed = 0
        self.failed = 0

    def check(self, condition, what):
        if condition:
            self.passed += 1
            print(f"ok - {what}")
        else:
            self.failed += 1
            print(f"FAIL - {what}")

    def state(self):
        return self.browser.evaluate("JSON.stringify(window.studio)")

    def counter(self, name):
        return self.browser.evaluate(f"window.studio.{name}")

    def choose(self, select_id, value):
        """Picks an option of a select, as a person's click does: the page hears an input event."""
        self.browser.evaluate(
            f"""(() => {{
                const select = document.getElementById({json.dumps(select_id)});
                select.value = {json.dumps(value)};
                select.dispatchEvent(new Event("input", {{ bubbles: true }}));
            }})()"""
        )

    def type_into(self, input_id, text):
        """Replaces the text of a field by typing, as a person does."""
        self.browser.evaluate(
            f"""(() => {{
                const input = document.getElementById({json.dumps(input_id)});
                input.focus();
                input.select();
            }})()"""
        )
        self.browser.call("Input.insertText", {"text": text})

    def after(self, counter, change):
        """Makes the change and waits for the page's counter to move past where it stood."""
        before = self.counter(counter)
        change()
        self.browser.wait_for(f"window.studio.{counter} > {before}", f"{counter} to pass {before}")

    def notice(self, element_id):
        """Whether a notice of the page shows, its text, and whether the picture is marked stale."""
        return self.browser.evaluate(
            f"""(() => {{
                const notice = document.getElementById({json.dumps(element_id)});
                return {{ visible: !notice.hidden && notice.offsetHeight > 0,
                          text: notice.textContent,
                          stale: document.getElementById("picture").classList.contains("stale") }};
            }})()"""
        )

    def picture_box(self):
        return self.browser.evaluate(
            """(() => {
                const box = document.getElementById("picture").getBoundingClientRect();
                return [Math.round(box.x), Math.round(box.y),
                        Math.round(box.width), Math.round(box.height)];
            })()"""
        )

    def picture_pixels(self):
        return region(decode_png(self.browser.screenshot()), self.picture_box())


def near(pixel, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def first_point(pixels, width, colour):
    for index, pixel in enumerate(pixels):
        if near(pixel, colour):
            return (index % width, index // width)
    return None


RED = (255, 0, 0)

# The line under the picture with real figures; a page opened for a screenshot shows "—" instead.
TIMING = re.compile(
    r"painted in \d+(\.\d+)? ms by the plug-in; on screen \d+(\.\d+)? ms after the change"
)
STEADY_TIMING = "painted in — ms by the plug-in; on screen — ms after the change"


def timing_text(browser):
    return browser.evaluate('document.getElementById("timing").textContent')


def run(test):
    browser = test.browser
    browser.wait_for("window.studio && window.studio.serial >= 1", "the first picture")
    test.check(test.counter("error") is None, "the page starts without an error")

    # A business card, numbers large and dark, so that whole pixels take the ink's full colour.
    test.after("serial", lambda: test.choose("size", "large"))
    before = test.picture_pixels()
    width = test.picture_box()[2]
    test.check(first_point(before, width, RED) is None, "the blue picture shows no red")

    test.after("serial", lambda: test.choose("colour", "red"))
    red = test.picture_pixels()
    test.check(red != before, "changing the colour changes the picture")
    point = first_point(red, width, RED)
    test.check(point is not None, f"the picture shows the chosen red, at {point} inside it")

    test.after("serial", lambda: test.type_into("number", "987654321"))
    renumbered = test.picture_pixels()
    test.check(renumbered != red, "changing the number changes the picture")
    test.check(first_point(renumbered, width, RED) is not None, "the new number is red too")

    # A preview width the server refuses: an error, the last picture marked, the page still works.
    test.after("errorSerial", lambda: test.type_into("image-width", "0"))
    shown = test.notice("error")
    test.check(shown["visible"], "a refused preview width shows an error in the page")
    test.check('"width" is 0' in shown["text"], f"the error names the field: {shown['text']}")
    test.check(shown["stale"], "the last picture is marked as no longer current")
    test.after("serial", lambda: test.type_into("image-width", "300"))
    test.check(test.counter("error") is None, "a good width again clears the error")
    test.check(test.picture_pixels() == renumbered, "and the picture is the one before the slip")

    # A document width no user of this decimal style writes: the picture is what the plug-in
    # paints of it, and a warning above it says what the plug-in made of the text.
    test.after("serial", lambda: test.type_into("document-width", "12x5"))
    shown = test.notice("warnings")
    test.check(shown["visible"], "a bad document size shows a warning in the page")
    test.check(
        "'12x5'" in shown["text"] and "reads as 12" in shown["text"],
        f"the warning names what was typed and how it reads: {shown['text']}",
    )
    test.check(not shown["stale"] and test.counter("error") is None, "and the picture is current")

    test.after("serial", lambda: test.type_into("document-width", "8500"))
    test.check(test.counter("warnings") == [], "a good size again clears the warning")
    test.check(
        browser.evaluate('document.getElementById("warnings").hidden'),
        "the warning is gone from the page",
    )
    test.check(test.picture_pixels() == renumbered, "and the picture is the one before the slip")

    # The user's own language and decimal style reach the plug-in with each paint.
    english = test.picture_pixels()
    test.after("serial", lambda: test.choose("language", "ja-JP"))
    test.check(test.picture_pixels() != english, "a Japanese interface changes the number's face")
    test.after("serial", lambda: test.choose("language", "en-US"))
    test.check(test.picture_pixels() == english, "and an English one puts it back")
    test.after("serial", lambda: test.choose("locale", "de-DE"))
    test.after("serial", lambda: test.type_into("document-width", "8500,5"))
    test.check(test.counter("warnings") == [], "a German user writes 8500,5")
    test.after("serial", lambda: test.choose("locale", "en-US"))
    warned = " ".join(test.counter("warnings"))
    test.check("decimals with '.'" in warned, f"which an English one does not: {warned}")
    test.after("serial", lambda: test.type_into("document-width", "8500"))

    # The time from a change to the new picture on screen, over a round of colour changes.
    times, answers, paints = [], [], []
    for colour in ["green", "blue", "magenta", "black", "cyan", "red"] * 3:
        test.after("serial", lambda: test.choose("colour", colour))
        times.append(browser.evaluate("window.studio.lastChangeToPictureMs"))
        answers.append(browser.evaluate("window.studio.lastAnswerMs"))
        paints.append(browser.evaluate("window.studio.lastPaintMs"))
    print(
        f"figures: change to picture on screen, {len(times)} colour changes at 300x200: "
        f"median {statistics.median(times):.1f} ms, max {max(times):.1f} ms; of it the server's "
        f"answer, median {statistics.median(answers):.1f} ms, and the plug-in's paint, median "
        f"{statistics.median(paints):.2f} ms"
    )
    shown = timing_text(browser)
    test.check(TIMING.fullmatch(shown) is not None, f"the page shows the figures: {shown}")

    # A burst of changes while one paint is on its way becomes one more paint, of the last one.
    before_burst = test.counter("requests")
    browser.evaluate(
        """(() => {
            const number = document.getElementById("number");
            for (const text of ["1", "12", "123", "1234", "12345"]) {
                number.value = text;
                number.dispatchEvent(new Event("input", { bubbles: true }));
            }
        })()"""
    )
    browser.wait_for("window.studio.idle()", "the burst's picture")
    burst = test.counter("requests") - before_burst
    test.check(burst == 2, f"five changes in a burst became {burst} paints: the first and the last")
    shown = browser.evaluate("Object.fromEntries(window.studio.shown.settings)")
    test.check(
        shown["secretnumbering_number"] == "12345",
        f"the picture left standing is of the last change ({shown['secretnumbering_number']})",
    )

    # The gallery view: every colour across, every density down, one gallery per size word.
    test.after("gallerySerial", lambda: browser.evaluate('document.getElementById("tab-gallery").click()'))
    galleries = browser.evaluate(
        """[...document.querySelectorAll("#galleries img")].map(
               (image) => [image.naturalWidth, image.naturalHeight, image.alt])"""
    )
    sizes = browser.evaluate("window.studio.vocabulary.sizes")
    test.check(
        [alt.rsplit(" ", 1)[1] for _, _, alt in galleries] == sizes,
        f"the gallery view shows one gallery per size: {[alt for _, _, alt in galleries]}",
    )
    # 160x104 cells (the page's default): every colour across and every density down, beside the
    # labels and margins.
    colours = len(browser.evaluate("window.studio.vocabulary.colours"))
    densities = len(browser.evaluate("window.studio.vocabulary.densities"))
    test.check(
        all(width > colours * 160 and height > densities * 104 for width, height, _ in galleries),
        f"each gallery holds every colour and density: {[(w, h) for w, h, _ in galleries]}",
    )
    test.after("gallerySerial", lambda: test.choose("orientation", "landscape"))
    test.check(test.counter("error") is None, "the gallery repaints at a change of a setting")
    browser.evaluate('document.getElementById("tab-preview").click()')


def take_screenshot(test, path):
    """The page of the docs' picture, each control it shows set as it shows it, whatever the
    page's defaults are; no control keeps the focus, whose ring or caret would show."""
    browser = test.browser
    browser.wait_for("window.studio && window.studio.serial >= 1", "the first picture")
    for control, value in [
        ("number", "0012345"),
        ("colour", "blue"),
        ("density", "dark"),
        ("size", "middle"),
        ("paper", "8"),  # the business card
        ("orientation", "portrait"),
        ("language", "en-US"),
        ("locale", "en-US"),
        ("image-width", "300"),
        ("image-height", "200"),
        ("zoom", "2"),
    ]:
        test.after("serial", lambda: test.choose(control, value))
    browser.evaluate("document.activeElement.blur()")
    browser.wait_for("window.studio.idle()", "the last picture")
    shown = timing_text(browser)
    test.check(shown == STEADY_TIMING, f"the page opened for a screenshot shows no times: {shown}")
    test.check(
        test.counter("error") is None and test.counter("warnings") == [],
        "the page shows neither an error nor a warning",
    )
    if test.failed == 0:
        with open(path, "wb") as file:
            file.write(browser.screenshot())
        print(f"wrote {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--studio", required=True, help="the pvw-studio program")
    parser.add_argument("--chromium", default=os.environ.get("PVW_CHROMIUM", "chromium"))
    parser.add_argument("--screenshot", help="take the docs' picture of the page into this PNG file")
    arguments = parser.parse_args()

    chromium = shutil.which(arguments.chromium)
    if chromium is None:
        print(f"FAIL - no {arguments.chromium} on PATH: scripts/setup.sh installs Debian's chromium")
        return 1

    studio = subprocess.Popen(
        [arguments.studio, "--port", "0"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True
    )
    profile = tempfile.mkdtemp(prefix="pvw-studio-browser-")
    browser = None
    try:
        line = studio.stdout.readline()
        if "http://" not in line:
            print(f"FAIL - pvw-studio did not start: {line!r}, exit status {studio.poll()}")
            return 1
        url = line.split("http://", 1)[1].split()[0]
        log = open(os.path.join(profile, "chromium.log"), "w")
        browser = Browser(chromium, profile, log)
        browser.open(f"http://{url}?screenshot" if arguments.screenshot else f"http://{url}")
        test = PageTest(browser)
        # The studio has no login: without --address it must be reachable from this machine only.
        test.check(url.startswith("127.0.0.1:"), f"pvw-studio listens on the loopback address: {url}")
        try:
            if arguments.screenshot:
                take_screenshot(test, arguments.screenshot)
            else:
                run(test)
        except Failure as failure:
            test.check(False, str(failure))
            with open(os.path.join(profile, "chromium.log")) as messages:
                print("Chromium's last messages:", *messages.readlines()[-15:], sep="\n  ")
        browser.close()
        browser = None
        # SIGTERM is how a person's Ctrl-C or a service manager stops it: it must end cleanly
        # (under the sanitizers, with nothing leaked).
        studio.terminate()
        try:
            status = studio.wait(timeout=30)
        except subprocess.TimeoutExpired:
            status = None
        test.check(status == 0, f"pvw-studio stops cleanly when told to (exit status {status})")
        print(f"{test.passed} passed, {test.failed} failed")
        return 0 if test.failed == 0 else 1
    finally:
        if browser is not None:
            browser.close()
        studio.terminate()
        try:
            studio.wait(timeout=10)
        except subprocess.TimeoutExpired:
            studio.kill()
            studio.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
