"""Runs Windows programs of the MinGW-w64 build under Wine, headless, for the tests that need more
than cmake/wine-emulator.sh gives: the program's raw output bytes, a locale of their own, a prefix
of their own."""

import os
import shutil
import subprocess


def _first_program(*candidates):
    for candidate in candidates:
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


WINE = _first_program("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine"))
WINESERVER = _first_program("/usr/lib/wine/wineserver64", shutil.which("wineserver"))


def build_prefix(program):
    """The prefix cmake/wine-emulator.sh uses for a program: <build folder>/wine-prefix."""
    folder = os.path.dirname(os.path.abspath(program))
    while folder != "/" and not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        folder = os.path.dirname(folder)
    return os.path.join(folder, "wine-prefix")


def environment(prefix, locale="en_US.UTF-8", extra=None):
    env = dict(os.environ)
    for name in ("LC_ALL", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    for name in [n for n in env if n.startswith("LC_")]:
        env.pop(name)
    env.update(WINEPREFIX=os.path.abspath(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LANG=locale)
    if WINESERVER:
        env["WINESERVER"] = WINESERVER
    env.update(extra or {})
    return env


_sessions = set()


def ensure_prefix(prefix):
    """Makes the prefix on first use and starts its session cut off from any output that a caller
    waits on (the server outlives the program by a few seconds)."""
    if prefix in _sessions:
        return
    env = environment(prefix)
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        subprocess.run([WINE, "wineboot", "--init"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if WINESERVER:
            subprocess.run([WINESERVER, "-w"], env=env)
    if WINESERVER:
        subprocess.run([WINESERVER, "-p5"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([WINE, "cmd", "/c", "exit"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _sessions.add(prefix)


def run(arguments, prefix, locale="en_US.UTF-8", extra=None, timeout=120):
    """Runs a program; stdout comes back as bytes, stderr as text with LF line ends. extra holds
    more environment variables."""
    ensure_prefix(prefix)
    result = subprocess.run([WINE, *arguments], env=environment(prefix, locale, extra),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    result.stderr = result.stderr.decode("utf-8", "replace").replace("\r", "")
    return result


def reg_add(prefix, key, name, kind, data, extra=None):
    """Sets a value in the prefix's registry with reg add; the result of the last try. A write has
    been seen to fail on a loaded machine without a word on standard error: it is tried once more
    in a new session of the prefix."""
    command = ["reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f"]
    result = run(command, prefix=prefix, extra=extra)
    if result.returncode != 0:
        stop(prefix)
        result = run(command, prefix=prefix, extra=extra)
    return result


def stop(prefix):
    _sessions.discard(prefix)
    if WINESERVER and os.path.isdir(prefix):
        subprocess.run([WINESERVER, "-k"], env=environment(prefix), stderr=subprocess.DEVNULL)
