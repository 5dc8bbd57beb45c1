#!/usr/bin/env python3
"""Writes the sample map pictures of the demo: small, map-like pictures in both formats vhpack
reads, and one existing map image whose stored name the demo reuses.

  coast.map     PCX, 96 x 64, run-length encoded: sea to the west, a winding coast, hills
  isles.map     IFF-ILBM, 80 x 56, 8 planes, ByteRun1: a sea with a few islands
  harbour.map   PCX, 64 x 48: a bay with a pier
  harbour.vhm   the map image of harbour.map, named "Old Harbour" (GFX image stored plain)

Run it in examples/ (python3 make-examples.py); it needs nothing but Python 3. The output is
the same on every run, so the committed files can be checked against it.
"""
import math
import struct

# Terrain colours; the rest of the 256 entries stay black.
COLOURS = [
    (8, 24, 88),     # 0 deep sea
    (16, 48, 136),   # 1 sea
    (40, 96, 176),   # 2 shallow water
    (224, 208, 144), # 3 sand
    (88, 160, 64),   # 4 grass
    (40, 112, 40),   # 5 forest
    (136, 120, 80),  # 6 hills
    (112, 112, 112), # 7 mountains
    (240, 240, 248), # 8 snow
    (56, 120, 200),  # 9 river
    (120, 72, 40),   # 10 wood (pier)
    (200, 40, 40),   # 11 roofs
]
PALETTE = bytes(c for rgb in COLOURS for c in rgb) + bytes(768 - 3 * len(COLOURS))

DEEP, SEA, SHALLOW, SAND, GRASS, FOREST, HILLS, MOUNTAINS, SNOW, RIVER, WOOD, ROOF = range(12)


def coast(width=96, height=64):
    rows = []
    for y in range(height):
        shore = 30 + 8 * math.sin(y / 7.0) + 4 * math.sin(y / 2.3)
        river = 70 + 6 * math.sin(y / 5.0)
        row = []
        for x in range(width):
            d = x - shore
            if d < -10:
                c = DEEP
            elif d < -3:
                c = SEA
            elif d < 0:
                c = SHALLOW
            elif d < 3:
                c = SAND
            elif abs(x - river) < 1.5:
                c = RIVER
            elif (x - 80) ** 2 + (y - 14) ** 2 < 30:
                c = SNOW if (x - 80) ** 2 + (y - 14) ** 2 < 6 else MOUNTAINS
            elif (x - 80) ** 2 + (y - 14) ** 2 < 120:
                c = HILLS
            elif (x * 7 + y * 13) % 11 < 4 and d > 20:
                c = FOREST
            else:
                c = GRASS
            row.append(c)
        rows.append(row)
    return width, height, rows


def isles(width=80, height=56):
    islands = [(18, 16, 9), (55, 12, 6), (44, 38, 12), (70, 46, 4)]
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            r = min(math.hypot(x - cx, y - cy) - size for cx, cy, size in islands)
            if r > 6:
                c = DEEP
            elif r > 2:
                c = SEA
            elif r > 0:
                c = SHALLOW
            elif r > -1.5:
                c = SAND
            elif r > -5:
                c = GRASS if (x + y) % 5 else FOREST
            else:
                c = HILLS
            row.append(c)
        rows.append(row)
    return width, height, rows


def harbour(width=64, height=48):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            bay = (x - 32) ** 2 / 400 + (y - 48) ** 2 / 900
            if 30 <= x <= 32 and y >= 24:
                c = WOOD
            elif bay < 0.8:
                c = SEA if bay < 0.6 else SHALLOW
            elif bay < 0.95:
                c = SAND
            elif y < 14 and 8 <= x % 16 <= 12 and 4 <= y % 14 <= 8:
                c = ROOF
            else:
                c = GRASS
            row.append(c)
        rows.append(row)
    return width, height, rows


def pcx(width, height, rows):
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into('<HHHH', header, 4, 0, 0, width - 1, height - 1)
    struct.pack_into('<HH', header, 12, 72, 72)
    header[65] = 1
    struct.pack_into('<HH', header, 66, width, 1)
    data = bytearray()
    for row in rows:
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 63 and row[x + run] == row[x]:
                run += 1
            if run > 1 or row[x] >= 192:
                data += bytes([0xC0 | run, row[x]])
            else:
                data.append(row[x])
            x += run
    return bytes(header) + bytes(data) + b'\x0c' + PALETTE


def byterun1(row):
    out = bytearray()
    i = 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 128 and row[i + run] == row[i]:
            run += 1
        if run >= 2:
            out += bytes([(257 - run) & 0xFF, row[i]])
            i += run
            continue
        start = i
        while i < len(row) and i - start < 128 and not (i + 1 < len(row) and row[i + 1] == row[i]):
            i += 1
        if i == start:
            i += 1
        out.append(i - start - 1)
        out += bytes(row[start:i])
    return bytes(out)


def chunk(name, data):
    pad = b'\0' if len(data) % 2 else b''
    return name + struct.pack('>I', len(data)) + data + pad


def ilbm(width, height, rows):
    row_bytes = 2 * ((width + 15) // 16)
    body = bytearray()
    for row in rows:
        for plane in range(8):
            bits = bytearray(row_bytes)
            for x, c in enumerate(row):
                if (c >> plane) & 1:
                    bits[x // 8] |= 0x80 >> (x % 8)
            body += byterun1(bits)
    bmhd = struct.pack('>HHhhBBBBHBBhh', width, height, 0, 0, 8, 0, 1, 0, 0, 1, 1, width, height)
    form = b'ILBM' + chunk(b'BMHD', bmhd) + chunk(b'CMAP', PALETTE) + chunk(b'BODY', bytes(body))
    return chunk(b'FORM', form)


def map_image(map_name, width, height, rows):
    gfx = b'GFX\0' + struct.pack('>H', 10) + PALETTE + struct.pack('>HH', width, height)
    gfx += bytes(c for row in rows for c in row)
    head = struct.pack('>HHH', 10, width, height) + map_name.encode('ascii') + b'\0'
    return b'HEAD' + struct.pack('>I', len(head)) + head + gfx


def main():
    with open('coast.map', 'wb') as f:
        f.write(pcx(*coast()))
    with open('isles.map', 'wb') as f:
        f.write(ilbm(*isles()))
    with open('harbour.map', 'wb') as f:
        f.write(pcx(*harbour()))
    with open('harbour.vhm', 'wb') as f:
        f.write(map_image('Old Harbour', *harbour()))


if __name__ == '__main__':
    main()
