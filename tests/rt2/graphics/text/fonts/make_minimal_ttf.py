#!/usr/bin/env python3
# Writes the smallest TrueType font a browser takes, minimal.ttf beside this script: two glyphs
# (.notdef, and "A" as a square 700 units wide in a 1000-unit em), with every table a font loader
# asks for. Tables named on the command line are left out (fonts browsers refuse).
#   python3 make_minimal_ttf.py > minimal.ttf
import struct, sys

def checksum(data):
    data += b'\0' * (-len(data) % 4)
    return sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xFFFFFFFF

units = 1000
# glyf: .notdef empty, "A" one contour, a square 100..600.
square = struct.pack('>hhhhh', 1, 100, 0, 600, 700)  # contours, xMin, yMin, xMax, yMax
square += struct.pack('>H', 3)  # end point of the contour
square += struct.pack('>H', 0)  # no instructions
square += bytes([0x01] * 4)     # on-curve points, 16-bit coordinates
for dx in (100, 0, 500, 0):
    square += struct.pack('>h', dx)
for dy in (0, 700, 0, -700):
    square += struct.pack('>h', dy)
square += b'\0' * (-len(square) % 4)
glyf = square
loca = struct.pack('>HHH', 0, 0, len(square) // 2)  # short offsets (halved)

head = struct.pack('>IIIIHHqqhhhhHHhhh', 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, units,
                   0, 0, 0, 0, 600, 700, 0, 8, 2, 0, 0)
hhea = struct.pack('>IhhhHhhhhhhhhhhhH', 0x00010000, 800, -200, 0, 700, 0, 0, 600, 1, 0, 0,
                   0, 0, 0, 0, 0, 2)
maxp = struct.pack('>IHHHHHHHHHHHHHH', 0x00010000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
hmtx = struct.pack('>HhHh', 500, 0, 700, 100)
# cmap format 4: "A" (0x41) -> glyph 1.
segments = [(0x41, 0x41, 1 - 0x41), (0xFFFF, 0xFFFF, 1)]
segx2 = len(segments) * 2
sub = struct.pack('>HHHHHHH', 4, 0, 0, segx2, 4, 1, 0)
sub += b''.join(struct.pack('>H', s[1]) for s in segments) + struct.pack('>H', 0)
sub += b''.join(struct.pack('>H', s[0]) for s in segments)
sub += b''.join(struct.pack('>h', s[2]) for s in segments)
sub += b''.join(struct.pack('>H', 0) for s in segments)
sub = sub[:2] + struct.pack('>H', len(sub)) + sub[4:]
cmap = struct.pack('>HHHHI', 0, 1, 3, 1, 12) + sub
# name: family, subfamily, full name, PostScript name in Windows Unicode.
names = [(1, 'MinTest'), (2, 'Regular'), (4, 'MinTest Regular'), (6, 'MinTest-Regular')]
strings = b''
records = b''
for nid, text in names:
    raw = text.encode('utf-16-be')
    records += struct.pack('>HHHHHH', 3, 1, 0x409, nid, len(raw), len(strings))
    strings += raw
name = struct.pack('>HHH', 0, len(names), 6 + len(records)) + records + strings
os2 = struct.pack('>HhHHHhhhhhhhhhhh', 4, 600, 400, 5, 0, 650, 600, 0, 75, 650, 600, 0, 350, 50, 300, 0)
os2 += b'\0' * 10  # panose
os2 += struct.pack('>IIII', 1, 0, 0, 0)
os2 += b'NONE'
os2 += struct.pack('>HHHhhhHH', 0x40, 0x41, 0x41, 800, -200, 0, 800, 200)
os2 += struct.pack('>II', 1, 0)
os2 += struct.pack('>hhHHH', 0, 700, 0, 0x41, 0)
post = struct.pack('>IihhIIIII', 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

omit = set(a.encode() for a in sys.argv[1:])
tables = {b'OS/2': os2, b'cmap': cmap, b'glyf': glyf, b'head': head, b'hhea': hhea,
          b'hmtx': hmtx, b'loca': loca, b'maxp': maxp, b'name': name, b'post': post}
tables = {k: v for k, v in tables.items() if k not in omit}
tags = sorted(tables)
count = len(tags)
entry = 1
while entry * 2 <= count:
    entry *= 2
search = entry * 16
selector = entry.bit_length() - 1
out = struct.pack('>IHHHH', 0x00010000, count, search, selector, count * 16 - search)
offset = 12 + 16 * count
body = b''
directory = b''
for tag in tags:
    data = tables[tag]
    directory += struct.pack('>4sIII', tag, checksum(data), offset + len(body), len(data))
    body += data + b'\0' * (-len(data) % 4)
font = bytearray(out + directory + body)
# head's checkSumAdjustment makes the whole file's sum 0xB1B0AFBA.
head_at = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index(b'head')])
font[head_at + 8:head_at + 12] = struct.pack('>I', (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
sys.stdout.buffer.write(bytes(font))
