#!/usr/bin/env python3
"""Builds the Windows kit twice, from copies of the sources in two other folders, and compares.

    reproducible.py SOURCE_FOLDER --version X.Y.Z [--jobs N] [--keep]

Each build is a clean configure with the MinGW-w64 toolchain, without the tests, and the package
target. The first copy builds in a folder inside its sources, the second beside them, under other
names and lengths and in another time zone. Each copy is a checkout of its own whose one commit has
the time of the sources' last commit; SOURCE_DATE_EPOCH is not passed on, since the linker and
objcopy would take it for their time stamps. The two zips must be the same bytes, and so must every
file in them; where they are not, the files and what differs are named. The first zip must hold
exactly the kit's files, in the order of their names; its SHA256SUMS must list every other file
with its hash; and every entry must carry the time of the last commit. Exits 1 when anything
differs or is wrong, 2 when a build fails.
"""

import argparse
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

# The kit's files, below its top folder.
KIT_FILES = {
    "LICENSE",
    "SHA256SUMS",
    "bin/pvw-dialog.exe",
    "bin/pvw-render.exe",
    "bin/pvwpreview.dll",
    "bin/pvwpreview.dll.debug",
    "doc/dialog.png",
    "doc/integration.md",
    "include/pvwpreview.h",
    "lib/libpvwpreview.dll.a",
    "lib/pvwpreview.def",
}
# What the package target falls back to without a commit (cmake/package_time.cmake.in).
FALLBACK_EPOCH = 1767225600


def commit_time(source):
    """The time of the sources' last commit, or None outside a checkout."""
    if os.path.exists(os.path.join(source, ".git")):
        result = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"],
                                capture_output=True, text=True, check=False)
        if result.returncode == 0 and result.stdout.strip().isdigit():
            return int(result.stdout.strip())
    return None


def source_files(source):
    """The files of the sources, relative: a checkout's tracked and unignored files, else all but
    build folders."""
    if os.path.exists(os.path.join(source, ".git")):
        result = subprocess.run(
            ["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            capture_output=True, check=False)
        if result.returncode == 0:
            names = [name.decode() for name in result.stdout.split(b"\0") if name]
            return [name for name in names if os.path.lexists(os.path.join(source, name))]
    found = []
    for folder, subfolders, files in os.walk(source):
        if folder == source:
            subfolders[:] = [name for name in subfolders
                             if name != ".git" and not name.startswith("build")]
        found += [os.path.relpath(os.path.join(folder, name), source) for name in files]
    return found


def copy_sources(source, names, destination, epoch):
    """Copies the files; with a commit time, the copy becomes a checkout whose one commit has that
    time, so that the package target finds its time there as it does in the sources."""
    for name in names:
        target = os.path.join(destination, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(source, name), target, follow_symlinks=False)
    if epoch is None:
        return True
    date = "@%d +0000" % epoch
    environment = dict(os.environ, GIT_AUTHOR_DATE=date, GIT_COMMITTER_DATE=date,
                       GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1")
    identity = ["-c", "user.name=pvwpreview", "-c", "user.email=pvwpreview@localhost"]
    for command in (["init", "-q"], ["add", "-A"],
                    identity + ["commit", "-q", "--no-verify", "-m", "The sources as copied"]):
        if subprocess.run(["git", "-C", destination] + command, env=environment,
                          capture_output=True, check=False).returncode != 0:
            return False
    return True


def build(sources, build_folder, jobs, zone, log_path):
    """Configures and builds the package target in a time zone; the seconds it took. Without
    SOURCE_DATE_EPOCH, which the linker and objcopy would take for their time stamps: nothing but
    the build's own rules may make the two builds the same."""
    environment = dict(os.environ, TZ=zone)
    environment.pop("SOURCE_DATE_EPOCH", None)
    commands = [
        ["cmake", "-S", sources, "-B", build_folder,
         "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(sources, "cmake", "mingw-w64.cmake"),
         "-DPVW_BUILD_TESTS=OFF", "-DPVW_WERROR=ON"],
        ["cmake", "--build", build_folder, "--target", "package", "-j", str(jobs)],
    ]
    start = time.monotonic()
    with open(log_path, "w") as log:
        for command in commands:
            log.write("$ " + " ".join(command) + "\n")
            log.flush()
            if subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, env=environment,
                              check=False).returncode != 0:
                return None
    return time.monotonic() - start


def ut_mtime(extra):
    """The modification time in a zip entry's extended time stamp field, or None."""
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        if tag == 0x5455 and size >= 5 and extra[at + 4] & 1:
            return struct.unpack_from("<I", extra, at + 5)[0]
        at += 4 + size
    return None


def compare(first, second):
    """What differs between two zips, entry by entry."""
    differences = []
    with zipfile.ZipFile(first) as one, zipfile.ZipFile(second) as other:
        names = one.namelist()
        if names != other.namelist():
            differences.append("the entries differ: %s against %s" % (names, other.namelist()))
        for name in sorted(set(names) & set(other.namelist())):
            a, b = one.getinfo(name), other.getinfo(name)
            if one.read(name) != other.read(name):
                differences.append("%s: the contents differ" % name)
            for field in ("date_time", "external_attr", "extra", "compress_type", "create_system"):
                if getattr(a, field) != getattr(b, field):
                    differences.append("%s: %s %r against %r" % (
                        name, field, getattr(a, field), getattr(b, field)))
    return differences


def check_contents(path, top, epoch):
    """What is wrong with the kit's zip: its files, its SHA256SUMS, its entries' times."""
    problems = []
    stamp = time.gmtime(epoch)
    # MS-DOS times count in two seconds.
    dos_time = stamp[:5] + (stamp.tm_sec - stamp.tm_sec % 2,)
    utc = time.strftime("%Y-%m-%d %H:%M:%S UTC", stamp)
    with zipfile.ZipFile(path) as archive:
        # In the order of the names, whatever order a file system lists them in.
        names = archive.namelist()
        if names != sorted(names):
            problems.append("the entries are not in the order of their names: %s" % names)
        files = {}
        for entry in archive.infolist():
            if not entry.filename.startswith(top + "/"):
                problems.append("%s lies outside %s/" % (entry.filename, top))
                continue
            if entry.date_time != dos_time:
                problems.append("%s: MS-DOS time %04d-%02d-%02d %02d:%02d:%02d, not %s" % (
                    (entry.filename,) + entry.date_time + (utc,)))
            if ut_mtime(entry.extra) != epoch:
                problems.append("%s: extended time stamp %s, not %d" % (
                    entry.filename, ut_mtime(entry.extra), epoch))
            if not entry.is_dir():
                files[entry.filename[len(top) + 1:]] = archive.read(entry)
    if set(files) != KIT_FILES:
        problems.append("missing: %s; not expected: %s" % (
            sorted(KIT_FILES - set(files)) or "nothing", sorted(set(files) - KIT_FILES) or "nothing"))
    lines = files.get("SHA256SUMS", b"").decode("utf-8", "replace").splitlines()
    listed = []
    for line in lines:
        match = re.fullmatch(r"([0-9a-f]{64})  (\S.*)", line)
        if not match:
            problems.append("SHA256SUMS: not a line of sha256sum: %r" % line)
            continue
        listed.append(match.group(2))
        if match.group(2) not in files:
            problems.append("SHA256SUMS lists %s, which the kit lacks" % match.group(2))
        elif hashlib.sha256(files[match.group(2)]).hexdigest() != match.group(1):
            problems.append("SHA256SUMS: the hash of %s is wrong" % match.group(2))
    unlisted = sorted(set(files) - {"SHA256SUMS"} - set(listed))
    if unlisted:
        problems.append("SHA256SUMS leaves out %s" % " ".join(unlisted))
    if len(set(listed)) != len(listed) or "SHA256SUMS" in listed:
        problems.append("SHA256SUMS lists %s" % " ".join(listed))
    if listed != sorted(listed):
        problems.append("SHA256SUMS is not in the order of the names")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source")
    parser.add_argument("--version", required=True)
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("PVW_JOBS", "2")))
    parser.add_argument("--keep", action="store_true", help="keep the two builds")
    arguments = parser.parse_args()
    source = os.path.abspath(arguments.source)
    epoch = commit_time(source)
    top = "pvwpreview-%s-win64" % arguments.version
    names = source_files(source)

    work = tempfile.mkdtemp(prefix="pvw-reproducible-")
    # Two builders five and nine hours either side of UTC: the zip's MS-DOS times are local times.
    builds = [
        (os.path.join(work, "a", "src"), os.path.join(work, "a", "src", "build"), "EST5"),
        (os.path.join(work, "second-copy", "pvwpreview-sources"),
         os.path.join(work, "second-copy", "build-elsewhere"), "JST-9"),
    ]
    status = 0
    try:
        zips = []
        for number, (sources, build_folder, zone) in enumerate(builds, 1):
            if not copy_sources(source, names, sources, epoch):
                print("reproducible: the copy %s cannot be made a git checkout" % sources)
                return 2
            log = os.path.join(work, "build-%d.log" % number)
            seconds = build(sources, build_folder, arguments.jobs, zone, log)
            if seconds is None:
                with open(log) as stream:
                    sys.stdout.write("".join(stream.readlines()[-40:]))
                print("reproducible: build %d failed (%s)" % (number, build_folder))
                return 2
            print("reproducible: build %d in %s: %.1f s" % (number, build_folder, seconds))
            zips.append(os.path.join(build_folder, top + ".zip"))

        with open(zips[0], "rb") as one, open(zips[1], "rb") as other:
            first, second = one.read(), other.read()
        if first == second:
            print("reproducible: both zips are the same %d bytes, sha256 %s" % (
                len(first), hashlib.sha256(first).hexdigest()))
        else:
            status = 1
            print("reproducible: the zips differ")
            for difference in compare(*zips) or ["(only in the zips' own structure)"]:
                print("reproducible:   " + difference)

        problems = check_contents(zips[0], top, FALLBACK_EPOCH if epoch is None else epoch)
        for problem in problems:
            print("reproducible: %s.zip: %s" % (top, problem))
        if problems:
            status = 1
        return status
    finally:
        if arguments.keep:
            print("reproducible: the builds are kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
