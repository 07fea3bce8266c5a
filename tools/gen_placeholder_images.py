#!/usr/bin/env python3
"""Writes the bundle's placeholder pictures: one flat-coloured PNG per manifest line, plus the
highlight animation the store's web view is given (a one-frame GIF; nothing decodes it here).

Usage: gen_placeholder_images.py MANIFEST OUTPUT_DIR
"""
import os
import struct
import sys
import zlib


def png(width, height, rgb):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    row = b"\x00" + bytes(rgb) * width
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


# A 1 x 1 GIF89a with one white pixel.
GIF = bytes.fromhex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b")


def write_if_changed(path, data):
    try:
        with open(path, "rb") as existing:
            if existing.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    os.replace(path + ".tmp", path)


def main():
    manifest, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    with open(manifest, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = line.split()
            if len(parts) != 4 or "/" in parts[0] or parts[0].startswith("."):
                sys.exit(f"{manifest}:{number}: expected 'name width height RRGGBB'")
            name, width, height, colour = parts[0], int(parts[1]), int(parts[2]), parts[3]
            if not (0 < width <= 4096 and 0 < height <= 4096):
                sys.exit(f"{manifest}:{number}: size out of range")
            rgb = bytes.fromhex(colour)
            write_if_changed(os.path.join(output, name), png(width, height, rgb))
    write_if_changed(os.path.join(output, "guang.gif"), GIF)
    # The build's marker that the folder is up to date: touched on every run.
    with open(os.path.join(output, ".stamp"), "wb"):
        pass


if __name__ == "__main__":
    main()
