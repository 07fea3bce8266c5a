#!/usr/bin/env python3
"""Builds the runtime's built-in script bundle.

The runtime carries its three built-in scripts as one zlib stream compiled into the program.
Inflated, the stream holds the scripts one after another, each followed by one NUL byte, in this
order: QXMLParser.js, WAGame.js, WebGame.js. This tool assembles WebGame.js and WAGame.js from
their ordered part files, checks every script (ASCII, no NUL inside), deflates the bundle and
writes a C++ source that defines the compressed bytes with the inflated size and each script's
offset and length.

Usage:
  make_builtin_bundle.py --qxml QXMLParser.js --wagame-dir wagame/ --webgame-dir webgame/ \
      --output BuiltinBundleData.cpp [--webgame-out WebGame.js] [--wagame-out WAGame.js] \
      [--generated-part FILE ...]

The part files of WebGame.js are listed, in order, in webgame/PARTS (one file name a line; '#'
starts a comment). A name ending in '?' is a part that a later piece of work adds: it is taken
when the file exists and skipped otherwise. Every .js file in the folder must be listed, so that
no part is silently left out. A part that the build generates (--generated-part) is listed in
PARTS by its file name like any other and read from the path given.

WAGame.js is listed the same way in wagame/PARTS. There a name "webgame/NAME" takes a part of
WebGame.js for run mode 1 only, where WebGame.js is not evaluated: the part is wrapped in a test
of vesko_native.mode, so that in run mode 2 the one WebGame.js already installed stays.
"""

import argparse
import os
import sys
import zlib

SCRIPT_ORDER = ("QXMLParser.js", "WAGame.js", "WebGame.js")


def fail(message):
    sys.stderr.write("make_builtin_bundle: error: %s\n" % message)
    sys.exit(1)


def read_script(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        fail("cannot read %s: %s" % (path, e))
    if b"\0" in data:
        fail("%s holds a NUL byte; the runtime reads each script up to its NUL" % path)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        fail("%s is not UTF-8: %s" % (path, e))
    # An ASCII script is handed to the engine as one byte per character, which its parser reads
    # faster and which takes half the memory; a single other character anywhere (a comment too)
    # makes the whole megabyte two bytes per character at every launch.
    for number, line in enumerate(text.split("\n"), 1):
        other = next((c for c in line if ord(c) > 0x7F), None)
        if other is not None:
            fail("%s:%d holds %r (U+%04X): write it as \\u%04X, the scripts stay ASCII"
                 % (path, number, other, ord(other), ord(other)))
    return data


SHARED_PREFIX = "webgame/"
RUN_MODE_1_BEGIN = b"if (vesko_native.mode === 1) {\n"
RUN_MODE_1_END = b"}\n"


def read_parts(folder, generated, shared_folder=None):
    manifest = os.path.join(folder, "PARTS")
    try:
        with open(manifest, "r", encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        fail("cannot read %s: %s" % (manifest, e))
    listed = []
    parts = []
    for number, line in enumerate(lines, 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        optional = line.endswith("?")
        name = line.rstrip("?").strip()
        shared = shared_folder is not None and name.startswith(SHARED_PREFIX)
        file_name = name[len(SHARED_PREFIX):] if shared else name
        if "/" in file_name or not file_name.endswith(".js"):
            fail("%s:%d: '%s' is not a part file name" % (manifest, number, name))
        if name in listed:
            fail("%s:%d: '%s' is listed twice" % (manifest, number, name))
        listed.append(name)
        if shared:
            path = os.path.join(shared_folder, file_name)
        else:
            path = generated.get(name, os.path.join(folder, name))
        if os.path.exists(path):
            parts.append((name, path, shared))
        elif not optional:
            fail("%s:%d: part '%s' does not exist" % (manifest, number, name))
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".js") and entry not in listed:
            fail("%s is not listed in %s" % (os.path.join(folder, entry), manifest))
    return parts


def assemble(title, folder, generated, shared_folder=None):
    chunks = [("// %s, assembled from its parts.\n" % title).encode("utf-8")]
    for name, path, shared in read_parts(folder, generated, shared_folder):
        data = read_script(path)
        chunks.append(("\n// ---- part %s ----\n" % name).encode("utf-8"))
        if shared:
            chunks.append(RUN_MODE_1_BEGIN)
        chunks.append(data)
        if not data.endswith(b"\n"):
            chunks.append(b"\n")
        if shared:
            chunks.append(RUN_MODE_1_END)
    return b"".join(chunks)


def cpp_source(compressed, inflated_size, entries):
    out = []
    out.append("// Generated by tools/make_builtin_bundle.py; do not edit.\n")
    out.append('#include "rt2/script/builtin/BuiltinBundleData.h"\n\n')
    out.append("namespace vesko {\n\nnamespace {\n\n")
    out.append("const unsigned char kCompressed[%d] = {\n" % len(compressed))
    for i in range(0, len(compressed), 20):
        row = compressed[i:i + 20]
        out.append("    " + ", ".join("0x%02x" % b for b in row) + ",\n")
    out.append("};\n\n} // namespace\n\n")
    out.append("const BuiltinBundleData kBuiltinBundleData = {\n")
    out.append("    kCompressed,\n")
    out.append("    %d,\n" % len(compressed))
    out.append("    %d,\n" % inflated_size)
    out.append("    {\n")
    for name, offset, length in entries:
        out.append("        { %d, %d }, // %s\n" % (offset, length, name))
    out.append("    },\n};\n\n} // namespace vesko\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description="Builds the built-in script bundle.")
    parser.add_argument("--qxml", required=True)
    parser.add_argument("--wagame-dir", required=True)
    parser.add_argument("--webgame-dir", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--webgame-out", help="also write the assembled WebGame.js here")
    parser.add_argument("--wagame-out", help="also write the assembled WAGame.js here")
    parser.add_argument("--generated-part", action="append", default=[],
                        help="a part of WebGame.js that the build generated")
    args = parser.parse_args()
    generated = {os.path.basename(path): path for path in args.generated_part}

    scripts = {
        "QXMLParser.js": read_script(args.qxml),
        "WAGame.js": assemble("WAGame.js: the mini-game environment of the package run modes",
                              args.wagame_dir, {}, args.webgame_dir),
        "WebGame.js": assemble("WebGame.js: the browser environment of the runtime",
                               args.webgame_dir, generated),
    }

    bundle = bytearray()
    entries = []
    for name in SCRIPT_ORDER:
        data = scripts[name]
        entries.append((name, len(bundle), len(data)))
        bundle += data
        bundle += b"\0"
    compressed = zlib.compress(bytes(bundle), 9)
    if zlib.decompress(compressed) != bytes(bundle):
        fail("the deflated bundle does not inflate to its input")

    text = cpp_source(compressed, len(bundle), entries)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    # Written through a temporary file so that an interrupted run leaves no half source behind.
    temporary = args.output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, args.output)
    if args.webgame_out:
        with open(args.webgame_out, "wb") as f:
            f.write(scripts["WebGame.js"])
    if args.wagame_out:
        with open(args.wagame_out, "wb") as f:
            f.write(scripts["WAGame.js"])


if __name__ == "__main__":
    main()
