#!/usr/bin/env python3
"""Makes the gem garden's pictures and sound, small and of our own, with nothing but Python:

    python3 examples/gem-garden/make-assets.py

assets/garden.png   the background, 90x160 (the game draws it at twice its size)
assets/gems.png     the sprite sheet: four 16x16 frames of a turning gem, side by side
assets/cart.png     the cart that gathers the gems, 32x16
assets/chime.wav    a short chime, 16-bit mono at 22,050 Hz
"""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "assets")


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); written as 8-bit RGBA without filtering."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def garden(x, y):
    # A dusk sky over a band of grass, in flat steps so that the picture stays small.
    if y >= 136:
        return (40, 120 + (x // 6 % 2) * 16, 48, 255)
    band = y // 17
    return (24 + band * 10, 16 + band * 8, 72 + band * 12, 255)


def gem(x, y):
    # Frame f is the gem turned by f quarter-steps: a diamond whose width shrinks and grows.
    frame, u = divmod(x, 16)
    half = [7, 5, 2, 5][frame]
    dx, dy = abs(u - 7.5), abs(y - 7.5)
    if half == 0 or dx / max(half, 0.5) + dy / 7.5 > 1:
        return (0, 0, 0, 0)
    light = 255 if dx < half / 2 and y < 8 else 200
    return ([light, 60, 255, light][frame], [80, 220, 60, 200][frame], [200, 255, 120, 60][frame], 255)


def cart(x, y):
    if y < 4 or (y >= 12 and (x < 4 or x >= 28)):
        return (0, 0, 0, 0)
    if y >= 12:
        return (40, 40, 40, 255)
    return (200, 120, 40, 255) if 1 <= x <= 30 else (120, 70, 20, 255)


def write_wav(name, rate=22050, seconds=0.15):
    count = int(rate * seconds)
    samples = []
    for i in range(count):
        t = i / rate
        fade = 1 - i / count
        value = 0.4 * fade * (math.sin(2 * math.pi * 880 * t) + 0.5 * math.sin(2 * math.pi * 1320 * t))
        samples.append(int(max(-1, min(1, value)) * 32767))
    body = struct.pack("<%dh" % count, *samples)
    header = (b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVEfmt "
              + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(body)))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + body)


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    write_png("garden.png", 90, 160, garden)
    write_png("gems.png", 64, 16, gem)
    write_png("cart.png", 32, 16, cart)
    write_wav("chime.wav")
