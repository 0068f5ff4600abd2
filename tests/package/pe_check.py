#!/usr/bin/env python3
"""Reads a binary of the Windows kit as the loader does and checks what it promises a host.

    pe_check.py plugin  FILE --version X.Y.Z [--debug-file FILE.debug]
    pe_check.py program FILE --version X.Y.Z

Both kinds: a 64-bit image, relocatable at a high-entropy address (DYNAMIC_BASE, HIGH_ENTROPY_VA,
and the relocations that let the loader move it), data never executable (NX_COMPAT), no section
both writable and executable, every imported DLL one that every 64-bit Windows has, no time stamp
in any header, and a version resource of the given version naming the file. The plug-in besides
exports exactly its four functions at their ordinals, under their plain names. With --debug-file
the binary must be stripped (no debug sections, no symbols) and name that file, with its CRC, in
.gnu_debuglink.

Prints one line per broken promise and exits 1; exits 2 when FILE is not a PE image at all.
"""

import argparse
import os
import struct
import sys
import zlib

# What the plug-in imports, each a DLL of Windows itself, so that the plug-in is one file a driver
# can install beside its dialog: GDI32 (drawing, fonts, text), USER32 (the screen's DC, whose
# character set picks the font), KERNEL32 (locale, module and thread calls, and what the C and C++
# runtimes need: TLS, critical sections, the vectored fault handler), msvcrt (the C runtime that
# MinGW-w64 links against, part of Windows). The GCC runtimes are linked in statically; an import of
# libstdc++, libgcc or winpthread means a DLL the host does not have.
PLUGIN_IMPORTS = {"gdi32.dll", "user32.dll", "kernel32.dll", "msvcrt.dll"}
# The programs also use COM (ole32), through which pvw-render reaches the Windows Imaging
# Component's PNG encoder; the dialog the common controls (comctl32) and the shell (shell32).
PROGRAM_IMPORTS = PLUGIN_IMPORTS | {"ole32.dll", "comctl32.dll", "shell32.dll"}

# The plug-in's whole interface, fixed for every host: name and ordinal.
PLUGIN_EXPORTS = {"PVW_CreateObject": 1, "PVW_PaintImage": 2, "PVW_ReleaseObject": 3, "DllMain": 4}

IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_DLL = 0x2000
DLLCHARACTERISTICS = {
    "HIGH_ENTROPY_VA": 0x0020,
    "DYNAMIC_BASE": 0x0040,
    "NX_COMPAT": 0x0100,
}
IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_WRITE = 0x80000000
DIRECTORY_EXPORT, DIRECTORY_IMPORT, DIRECTORY_RESOURCE = 0, 1, 2
DIRECTORY_RELOCATIONS, DIRECTORY_DEBUG, DIRECTORY_DELAY_IMPORT = 5, 6, 13
RT_VERSION = 16
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VFT_APP, VFT_DLL = 1, 2


class NotPe(Exception):
    pass


class PeImage:
    """The headers, sections and data directories of a PE32+ file, read from its bytes."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise NotPe("no MZ header")
        pe = self.u32(0x3C)
        if data[pe : pe + 4] != b"PE\0\0":
            raise NotPe("no PE signature")
        (self.machine, section_count, self.timestamp, self.symbol_table, self.symbol_count,
         optional_size, self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = self.u16(optional)
        if self.magic != 0x20B:
            raise NotPe("not a PE32+ image (optional header magic %#x)" % self.magic)
        self.dll_characteristics = self.u16(optional + 70)
        directory_count = self.u32(optional + 108)
        self.directories = [struct.unpack_from("<II", data, optional + 112 + 8 * i)
                            for i in range(directory_count)]
        self.sections = []
        table = optional + optional_size
        for i in range(section_count):
            entry = table + 40 * i
            raw_name = data[entry : entry + 8].rstrip(b"\0").decode("ascii", "replace")
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, entry + 8)
            flags = self.u32(entry + 36)
            self.sections.append({"name": self.section_name(raw_name), "rva": rva,
                                  "size": virtual_size, "raw_size": raw_size,
                                  "offset": raw_offset, "flags": flags})

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def section_name(self, raw_name):
        # A name longer than eight bytes is "/offset" into the string table after the symbols.
        if not raw_name.startswith("/"):
            return raw_name
        start = self.symbol_table + 18 * self.symbol_count + int(raw_name[1:])
        return self.data[start : self.data.index(b"\0", start)].decode("ascii", "replace")

    def offset(self, rva):
        for section in self.sections:
            if section["rva"] <= rva < section["rva"] + max(section["size"], section["raw_size"]):
                return section["offset"] + rva - section["rva"]
        raise NotPe("address %#x lies in no section" % rva)

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start : self.data.index(b"\0", start)].decode("ascii", "replace")

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def exports(self):
        """(the DLL's own name, time stamp, {ordinal: name or None}, forwarded ordinals)"""
        rva, size = self.directory(DIRECTORY_EXPORT)
        if not rva:
            return None, 0, {}, []
        at = self.offset(rva)
        (timestamp, name_rva, base, function_count, name_count, functions, names,
         name_ordinals) = struct.unpack_from("<4xI4xIIIIIII", self.data, at)
        by_ordinal = {}
        forwarded = []
        for index in range(function_count):
            function_rva = self.u32(self.offset(functions) + 4 * index)
            if function_rva:
                by_ordinal[base + index] = None
                if rva <= function_rva < rva + size:
                    forwarded.append(base + index)
        for index in range(name_count):
            name = self.c_string(self.u32(self.offset(names) + 4 * index))
            by_ordinal[base + self.u16(self.offset(name_ordinals) + 2 * index)] = name
        return self.c_string(name_rva), timestamp, by_ordinal, forwarded

    def records(self, index, size):
        """The records of a data directory's table, up to the all-zero one that ends it."""
        rva, _ = self.directory(index)
        while rva:
            fields = struct.unpack_from("<%dI" % (size // 4), self.data, self.offset(rva))
            if not any(fields):
                return
            yield fields
            rva += size

    def imports(self):
        """[(DLL name, time stamp)] of the import and the delay-load import tables."""
        return ([(self.c_string(name), stamp)
                 for _, stamp, _, name, _ in self.records(DIRECTORY_IMPORT, 20)] +
                [(self.c_string(fields[1]), fields[7])
                 for fields in self.records(DIRECTORY_DELAY_IMPORT, 32)])

    def debug_timestamps(self):
        rva, size = self.directory(DIRECTORY_DEBUG)
        if not rva:
            return []
        at = self.offset(rva)
        return [self.u32(at + 28 * i + 4) for i in range(size // 28)]

    def version_resource(self):
        """(the resource directories' time stamps, the VS_VERSIONINFO bytes or None)"""
        root, _ = self.directory(DIRECTORY_RESOURCE)
        if not root:
            return [], None
        base = self.offset(root)
        timestamps = []

        def entries(directory):
            timestamps.append(self.u32(base + directory + 4))
            named, numbered = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + numbered):
                yield struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)

        for type_id, names in entries(0):
            if type_id != RT_VERSION or not names & 0x80000000:
                continue
            for _, languages in entries(names & 0x7FFFFFFF):
                for _, leaf in entries(languages & 0x7FFFFFFF):
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(data_rva)
                    return timestamps, self.data[start : start + data_size]
        return timestamps, None


def version_blocks(data, at=0):
    """One block of a VS_VERSIONINFO tree: (key, value bytes, type, children), and its end."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end : key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6 : key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if value_type == 1 else value_length
    value = data[value_at : value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        block, child_end = version_blocks(data, child)
        children.append(block)
        child = (child_end + 3) & ~3
    return (key, value, value_type, children), end


def version_fields(data):
    """(file version, product version, file type, {string name: value}) of a VS_VERSIONINFO."""
    (key, value, _, children), _ = version_blocks(data)
    if key != "VS_VERSION_INFO" or len(value) < 52:
        raise ValueError("no VS_VERSION_INFO block with a fixed part")
    fixed = struct.unpack_from("<13I", value)
    if fixed[0] != VS_FIXEDFILEINFO_SIGNATURE:
        raise ValueError("VS_FIXEDFILEINFO signature %#x" % fixed[0])

    def quad(high, low):
        return (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)

    strings = {}
    for child_key, _, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, _, values in tables:
                for name, text, _, _ in values:
                    strings[name] = text.decode("utf-16-le").rstrip("\0")
    return quad(fixed[2], fixed[3]), quad(fixed[4], fixed[5]), fixed[9], strings


def check(kind, path, version, debug_file):
    with open(path, "rb") as stream:
        image = PeImage(stream.read())
    name = os.path.basename(path)
    problems = []

    if image.machine != 0x8664:
        problems.append("machine %#x, not x86-64" % image.machine)
    is_dll = bool(image.characteristics & IMAGE_FILE_DLL)
    if is_dll != (kind == "plugin"):
        problems.append("is %s a DLL" % ("" if is_dll else "not"))

    for flag, bit in DLLCHARACTERISTICS.items():
        if not image.dll_characteristics & bit:
            problems.append("%s is not set" % flag)
    relocations_rva, relocations_size = image.directory(DIRECTORY_RELOCATIONS)
    if image.characteristics & IMAGE_FILE_RELOCS_STRIPPED or not relocations_size:
        problems.append("no base relocations: the loader cannot move the image")

    for section in image.sections:
        if section["flags"] & IMAGE_SCN_MEM_WRITE and section["flags"] & IMAGE_SCN_MEM_EXECUTE:
            problems.append("section %s is writable and executable" % section["name"])

    allowed = PLUGIN_IMPORTS if kind == "plugin" else PROGRAM_IMPORTS
    imports = image.imports()
    for dll, _ in imports:
        if dll.lower() not in allowed:
            problems.append("imports %s, which is not a DLL of Windows itself" % dll)

    export_name, export_timestamp, exports, forwarded = image.exports()
    if kind == "plugin":
        if export_name.lower() != name.lower():
            problems.append("its export table calls it %s" % export_name)
        named = {export: ordinal for ordinal, export in exports.items() if export}
        if named != PLUGIN_EXPORTS or len(exports) != len(PLUGIN_EXPORTS):
            listing = ["%s @%d" % (export or "(no name)", ordinal)
                       for ordinal, export in sorted(exports.items())]
            if len(listing) > 10:
                listing[9:] = ["and %d more" % (len(listing) - 9)]
            problems.append("exports %s" % ", ".join(listing))
        for ordinal in forwarded:
            problems.append("export @%d is forwarded to another DLL" % ordinal)

    resource_timestamps, version_info = image.version_resource()
    stamps = {"PE header": [image.timestamp], "export directory": [export_timestamp],
              "import table": [stamp for _, stamp in imports],
              "resource directory": resource_timestamps, "debug directory": image.debug_timestamps()}
    for where, values in stamps.items():
        if any(values):
            problems.append("a time stamp in the %s" % where)

    if version_info is None:
        problems.append("no version resource")
    else:
        try:
            file_version, product_version, file_type, strings = version_fields(version_info)
        except (ValueError, struct.error, UnicodeDecodeError) as error:
            problems.append("unreadable version resource: %s" % error)
        else:
            numbers = tuple(int(part) for part in version.split("."))
            expected = (numbers + (0, 0, 0, 0))[:4]
            if file_version != expected or product_version != expected:
                problems.append("version resource says file %s, product %s" % (
                    ".".join(map(str, file_version)), ".".join(map(str, product_version))))
            if file_type != (VFT_DLL if kind == "plugin" else VFT_APP):
                problems.append("version resource's file type is %d" % file_type)
            wanted = {"FileVersion": version, "ProductVersion": version, "OriginalFilename": name}
            for key, value in wanted.items():
                if strings.get(key) != value:
                    problems.append("version resource's %s is %r, not %r" % (
                        key, strings.get(key), value))
            for key in ("FileDescription", "ProductName", "CompanyName", "LegalCopyright"):
                if not strings.get(key):
                    problems.append("version resource has no %s" % key)

    if debug_file:
        debug_sections = [s["name"] for s in image.sections if s["name"].startswith(".debug")]
        if debug_sections:
            problems.append("not stripped: %s" % " ".join(debug_sections))
        if image.symbol_count:
            problems.append("not stripped: %d symbols" % image.symbol_count)
        links = [s for s in image.sections if s["name"] == ".gnu_debuglink"]
        if not links:
            problems.append("no .gnu_debuglink section")
        else:
            link = image.data[links[0]["offset"] : links[0]["offset"] + links[0]["size"]]
            linked = link[: link.index(b"\0")].decode("ascii", "replace")
            crc = struct.unpack_from("<I", link, (len(linked) + 1 + 3) & ~3)[0]
            with open(debug_file, "rb") as stream:
                actual = zlib.crc32(stream.read())
            if linked != os.path.basename(debug_file):
                problems.append(".gnu_debuglink names %s" % linked)
            if crc != actual:
                problems.append(".gnu_debuglink's CRC %08x is not %s's %08x" % (
                    crc, os.path.basename(debug_file), actual))

    for problem in problems:
        print("pe_check: %s: %s" % (name, problem))
    if not problems:
        print("pe_check: %s: imports %s; exports %s" % (
            name, " ".join(dll for dll, _ in imports) or "nothing",
            " ".join("%s@%d" % (export, ordinal) for ordinal, export in sorted(exports.items()))
            or "nothing"))
    return not problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kind", choices=("plugin", "program"))
    parser.add_argument("file")
    parser.add_argument("--version", required=True)
    parser.add_argument("--debug-file")
    arguments = parser.parse_args()
    try:
        passed = check(arguments.kind, arguments.file, arguments.version, arguments.debug_file)
    except (OSError, NotPe, struct.error, ValueError) as error:
        print("pe_check: %s: %s" % (arguments.file, error), file=sys.stderr)
        return 2
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
