#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: small valid files of every input format.

Usage: fuzz/make_corpus.py            (rewrites fuzz/corpus/<target>/ from scratch)

The seeds are built here byte by byte from the formats' layouts (the same layouts the decoders
document), so the script needs nothing but Python's standard library; Python's zlib gives the
same level-9 streams as the system zlib. Committed picture fixtures of the test suite
(tests/fixtures/**/*.pcx, *.iff, *.lbm, *.ilbm, *.map) are copied in as well. The output is
deterministic: running the script twice gives the same files.
"""

import pathlib
import shutil
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
FIXTURES = ROOT / "tests" / "fixtures"


def be16(v):
    return struct.pack(">H", v & 0xFFFF)


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def cstr(s):
    return s.encode("latin-1") + b"\0"


def palette(colours=256):
    """A palette whose entries are all different, `colours` entries of 3 bytes."""
    return bytes((i * 7 + c * 85) & 0xFF for i in range(colours) for c in range(3))


def pixels(width, height, limit=256):
    return [[(x * 3 + y * 5) % limit for x in range(width)] for y in range(height)]


# ---- PCX ----

def pcx_rle(row):
    out = bytearray()
    i = 0
    while i < len(row):
        v = row[i]
        n = 1
        while i + n < len(row) and row[i + n] == v and n < 63:
            n += 1
        if n > 1 or v >= 0xC0:
            out += bytes([0xC0 | n, v])
        else:
            out.append(v)
        i += n
    return bytes(out)


def pcx(width, height, encoding=1, xmin=0, ymin=0, bytes_per_line=None, planes=1,
        marker=12, extra=b"", rows=None, gap=b""):
    if bytes_per_line is None:
        bytes_per_line = width + (width & 1)
    header = bytearray(128)
    header[0] = 10
    header[1] = 5
    header[2] = encoding
    header[3] = 8
    header[4:6] = le16(xmin)
    header[6:8] = le16(ymin)
    header[8:10] = le16(xmin + width - 1)
    header[10:12] = le16(ymin + height - 1)
    header[65] = planes
    header[66:68] = le16(bytes_per_line)
    data = bytearray()
    for row in rows if rows is not None else pixels(width, height):
        line = list(row) + [0] * max(0, bytes_per_line - width)
        data += pcx_rle(line) if encoding else bytes(line)
    return bytes(header) + bytes(data) + gap + bytes([marker]) + palette() + extra


def pcx_seeds():
    yield "4x3_rle.pcx", pcx(4, 3)
    yield "4x3_plain.pcx", pcx(4, 3, encoding=0)
    yield "1x1.pcx", pcx(1, 1)
    yield "13x5_odd_width_padded.pcx", pcx(13, 5)
    yield "8x4_runs_and_high_values.pcx", pcx(8, 4, rows=[[0xC5] * 8, [1] * 8, [0xFF, 0xC0] * 4, [7] * 8])
    yield "6x2_min_words.pcx", pcx(6, 2, xmin=10, ymin=3)
    yield "5x2_zero_bytes_per_line.pcx", pcx(5, 2, bytes_per_line=0)
    yield "4x2_marker_zero_trailing_bytes.pcx", pcx(4, 2, marker=0, extra=b"trailing")
    # A run that crosses the end of a row (cut there), and the count-0 run byte 192.
    body = bytes([0xC5, 9, 1, 0xC0, 3, 2, 3, 4])
    header = bytearray(pcx(4, 2)[:128])
    yield "4x2_run_cut_at_row_end.pcx", bytes(header) + body + b"\x0c" + palette()
    yield "32x32.pcx", pcx(32, 32)
    # Bytes between the image data and the marker: the palette is the file's last 768 bytes.
    yield "4x2_padding_before_marker.pcx", pcx(4, 2, gap=bytes(20))
    yield "4x2_stray_run_before_marker.pcx", pcx(4, 2, gap=b"\xc5\x00")


# ---- IFF (ILBM and PBM) ----

def chunk(name, data):
    pad = b"\0" if len(data) & 1 else b""
    return name + be32(len(data)) + data + pad


def byterun1(data):
    out = bytearray()
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and data[i + run] == data[i] and run < 128:
            run += 1
        if run >= 3:
            out += bytes([(257 - run) & 0xFF, data[i]])
            i += run
            continue
        start = i
        while i < len(data) and i - start < 128:
            if i + 2 < len(data) and data[i] == data[i + 1] == data[i + 2]:
                break
            i += 1
        out.append(i - start - 1)
        out += data[start:i]
    return bytes(out)


def bmhd(width, height, planes, masking, compression):
    return (be16(width) + be16(height) + be16(0) + be16(0) + bytes([planes, masking, compression, 0])
            + be16(0) + bytes([10, 11]) + be16(width) + be16(height))


def wide_rows(width, height, limit=256):
    """Rows of flat stretches (long ByteRun1 runs) between varied ones (long literals)."""
    return [[(x * 37 + y * 11) % limit if (x // 150) % 2 else (y * 50 + x // 150) % limit
             for x in range(width)] for y in range(height)]


def ilbm(width, height, planes=8, compression=1, cmap_colours=256, masking=0, extra_chunks=b"",
         rows=None):
    row_bytes = 2 * ((width + 15) // 16)
    body = bytearray()
    for row in rows if rows is not None else pixels(width, height, 1 << planes):
        for plane in range(planes):
            bits = bytearray(row_bytes)
            for x, v in enumerate(row):
                if v >> plane & 1:
                    bits[x // 8] |= 0x80 >> (x % 8)
            body += byterun1(bytes(bits)) if compression else bits
    form = (b"ILBM" + chunk(b"BMHD", bmhd(width, height, planes, masking, compression))
            + extra_chunks + chunk(b"CMAP", palette(cmap_colours)) + chunk(b"BODY", bytes(body)))
    return b"FORM" + be32(len(form)) + form


def pbm(width, height, compression=1):
    row_bytes = width + (width & 1)
    body = bytearray()
    for row in pixels(width, height):
        line = bytes(row) + b"\0" * (row_bytes - width)
        body += byterun1(line) if compression else line
    form = (b"PBM " + chunk(b"BMHD", bmhd(width, height, 8, 0, compression))
            + chunk(b"CMAP", palette()) + chunk(b"BODY", bytes(body)))
    return b"FORM" + be32(len(form)) + form


def iff_seeds():
    yield "16x4_8planes_byterun1.iff", ilbm(16, 4)
    yield "16x4_8planes_plain.iff", ilbm(16, 4, compression=0)
    yield "13x3_8planes_odd_width.iff", ilbm(13, 3)
    yield "20x2_7planes_cmap128.iff", ilbm(20, 2, planes=7, cmap_colours=128)
    yield "8x2_with_other_chunks.iff", ilbm(8, 2, extra_chunks=chunk(b"CAMG", be32(0)) + chunk(b"ANNO", b"seed"))
    yield "16x0_height0.iff", ilbm(16, 0)
    yield "16x2_masking2.iff", ilbm(16, 2, masking=2)
    yield "16x2_6planes.iff", ilbm(16, 2, planes=6)
    yield "9x3_pbm_byterun1.iff", pbm(9, 3)
    yield "10x2_pbm_plain.iff", pbm(10, 2, compression=0)
    yield "32x32_8planes_byterun1.iff", ilbm(32, 32)
    # Rows wide enough for several 64-pixel steps, with long runs and literals.
    yield "600x2_8planes_byterun1_wide.iff", ilbm(600, 2, rows=wide_rows(600, 2))
    yield "1000x2_8planes_byterun1_flat.iff", ilbm(1000, 2, rows=[[0x5A] * 1000, [0xC3] * 1000])
    yield "333x2_7planes_plain_wide.iff", ilbm(333, 2, planes=7, compression=0, rows=wide_rows(333, 2, 128))


# ---- PACK ----

def pack(data, stored_size=None, version=10):
    size = len(data) if stored_size is None else stored_size
    return b"PACK" + be32(size) + be16(version) + zlib.compress(data, 9)


def gfx_image(width, height):
    body = bytes(v for row in pixels(width, height) for v in row)
    return b"GFX\0" + be16(10) + palette() + be16(width) + be16(height) + body


def pack_seeds():
    yield "empty.pack", pack(b"")
    yield "text.pack", pack(b"a PACK container holds one zlib stream\n" * 3)
    yield "gfx_8x8.pack", pack(gfx_image(8, 8))
    yield "stored_size_larger.pack", pack(b"data then zeros", stored_size=4096)
    yield "version_3.pack", pack(b"any version unpacks", version=3)
    yield "raw_bytes.bin", bytes(range(256))
    yield "header_only.pack", b"PACK" + be32(0) + be16(10)


# ---- PAK (input: name length, member name, archive) ----

def pak(members, version=10, magic=b"PAK"):
    directory = b"".join(cstr(name) + be32(len(data)) for name, data in members) + b"\0"
    d = 10 + len(directory)
    return magic + b"\0\0" + bytes([version]) + be32(d) + directory + b"".join(d for _, d in members)


def pak_input(member, archive):
    name = member.encode("latin-1")
    return bytes([len(name)]) + name + archive


def pak_seeds():
    members = [("coast.map", pcx(4, 3)), ("vhdata.dat", pack(b"DAT\0\0\0" + b"\0" * 40)),
               ("Island.VHM", b"HEAD" + be32(12) + be16(10) + be16(4) + be16(3) + cstr("Isle"))]
    archive = pak(members)
    yield "member_first.pak", pak_input("coast.map", archive)
    yield "member_packed.pak", pak_input("VHDATA.DAT", archive)
    yield "member_case.pak", pak_input("island.vhm", archive)
    yield "member_missing.pak", pak_input("absent.map", archive)
    yield "no_members.pak", pak_input("x", b"PAK\0\0\x0a" + be32(0))
    yield "empty_directory.pak", pak_input("x", pak([]))
    yield "duplicate_names.pak", pak_input("a", pak([("a", b"first"), ("a", b"second")]))
    yield "empty_member.pak", pak_input("e", pak([("e", b""), ("f", b"ff")]))


# ---- DAT ----

# Kinds of the property values of each record type, in slot order (1 where not named).
def kinds(spec, count):
    out = [1] * count
    for slot, kind in spec.items():
        out[slot] = kind
    return out


K = {
    "Unit": kinds({3: 3, 14: 3, 15: 11, 16: 3, 17: 3, 21: 3, 22: 11, 23: 7, 24: 5, 25: 5,
                   **{s: 2 for s in range(26, 37)}, 37: 3}, 38),
    "Building": kinds({20: 11, 21: 7, 22: 7, **{s: 2 for s in range(24, 30)}}, 30),
    "Invention": kinds({1: 3, 2: 11, 3: 11, 4: 7, 5: 2, 6: 2, 7: 2, 8: 2}, 9),
    "Nation": kinds({1: 7, 3: 5, **{s: 2 for s in range(4, 11)}}, 11),
    "Terrain": kinds({16: 11, 17: 11, 18: 11, 19: 6, 20: 7, **{s: 2 for s in range(22, 28)},
                      31: 2, 32: 2}, 33),
    "Work": kinds({0: 3, 1: 3, 2: 3, 3: 11, 4: 10, 5: 10, 6: 3, 7: 3, 8: 5, 9: 7, 10: 7,
                   **{s: 2 for s in range(11, 18)}}, 18),
    "Goverment": kinds({19: 11, 20: 11, 21: 11, 22: 7, **{s: 2 for s in range(23, 30)},
                        30: 3, 31: 3, 32: 3}, 33),
    "Relation": kinds({0: 3, **{s: 11 for s in range(1, 7)}, 7: 3, 8: 7,
                       **{s: 2 for s in range(9, 14)}}, 14),
    "Extra": [2] * 9,
    "Text": [5, 5],
    "Constant": [3],
}
TYPES = list(K)
SPYINFO_COUNT = 29
TERRAIN = TYPES.index("Terrain")
PROBABILITY_SLOT, TYPE_SLOT = 13, 14


def fixed(v):
    return be32(round(v * 1000))


def value(kind, n, overrides):
    """One property value of `kind`; `n` varies the content."""
    if kind in overrides:
        return overrides[kind]
    if kind == 1:
        return bytes([1]) + fixed(n) + fixed(-n) + fixed(0.5)
    if kind == 2:
        return bytes([2]) + be16(n) + be16(0x8000 | (n + 1))
    if kind in (3, 10, 11):
        return bytes([kind]) + be32(n)
    if kind == 4:
        return bytes([4]) + fixed(n / 4)
    if kind == 5:
        return bytes([5]) + cstr("s%d" % n)
    if kind == 6:
        return bytes([6, n & 0xFF, 2, 3])
    if kind == 7:
        return bytes([7]) + be16(n) + be16(-n)
    if kind == 9:
        return bytes([9, 2]) + be32(n) + be32(-n)
    return bytes([kind])


def record(type_index, name, display="", values=None, aux=0):
    values = values or {}
    ks = K[TYPES[type_index]]
    out = cstr(name) + cstr(display) + bytes([aux, type_index]) + be16(len(ks))
    for slot, kind in enumerate(ks):
        if slot in values:
            out += values[slot]
        else:
            out += value(kind, slot, {})
    return out


def terrain(name, terrain_type, probability=0.0):
    return record(TERRAIN, name, name.upper(), {
        PROBABILITY_SLOT: bytes([1]) + fixed(probability) + fixed(0) + fixed(0),
        TYPE_SLOT: bytes([1]) + fixed(terrain_type) + fixed(0) + fixed(0),
    })


def keyword_info(n, items=None):
    out = cstr("kw%d" % n) + cstr("") + bytes([n & 0xFF, 1, 2])
    if items is None:
        return out + b"\0"
    body = b"".join(cstr(text) + bytes([b]) for text, b in items)
    return out + bytes([1, len(items)]) + be16(len(body)) + body


def dat(records_by_type, nation_lists=(), infos_with_items=False):
    out = bytearray(b"DAT\x01\x02\x03")
    for t, name in enumerate(TYPES):
        recs = records_by_type.get(t, [])
        out += be16(len(recs)) + b"".join(recs)
        for i in range(len(K[name])):
            items = [("item", 1), ("", 2)] if infos_with_items and i % 3 == 0 else None
            out += keyword_info(i, items)
    for i in range(SPYINFO_COUNT):
        out += keyword_info(i, [("spy", 0)] if infos_with_items and i == 0 else None)
    for strings in nation_lists:
        out += be16(len(strings)) + b"".join(cstr(s) for s in strings)
    return bytes(out)


def required_terrains():
    return [terrain("hill", 11), terrain("mountain", 12), terrain("river", 13),
            terrain("town", 20), terrain("town2", 21)]


def dat_seeds():
    land_water = [terrain("grass", 1, 30), terrain("forest", 1, 10), terrain("sea", 2, 5),
                  terrain("ocean", 2, 1)]
    yield "terrains_only.dat", dat({TERRAIN: land_water + required_terrains() + [terrain("ruins", 3)]})
    everything = {t: [record(t, "%s_a" % TYPES[t].lower(), "First"), record(t, "%s_b" % TYPES[t].lower())]
                  for t in range(len(TYPES)) if t != TERRAIN}
    everything[TERRAIN] = land_water + required_terrains() + [terrain("gold", 4), terrain("flag", 10)]
    yield "every_type.dat", dat(everything, nation_lists=[["leader", "city"], []], infos_with_items=True)
    yield "no_records.dat", dat({})
    yield "no_land_or_water.dat", dat({TERRAIN: required_terrains()})
    odd_kinds = record(0, "odd", values={0: b"\x00", 1: b"\x08", 2: b"\x0c", 3: bytes([9, 0])})
    yield "odd_kinds.dat", dat({0: [odd_kinds], TERRAIN: required_terrains() + [terrain("land", 1, 1)]})
    yield "short_image.dat", dat({TERRAIN: required_terrains()})[:200]


# ---- Stored map name (map images) ----

def map_image(name, width=4, height=3, packed=True):
    gfx = gfx_image(width, height)
    head = be16(10) + be16(width) + be16(height) + cstr(name)
    return b"HEAD" + be32(len(head)) + head + (pack(gfx) if packed else gfx)


def mapname_seeds():
    yield "named.vhm", map_image("Coast of Varnholm")
    yield "plain_gfx.vhm", map_image("Isle", packed=False)
    yield "no_name.vhm", map_image("<no name>")
    yield "empty_name.vhm", map_image("")
    yield "name_99.vhm", map_image("n" * 99)
    yield "name_120_unterminated.vhm", (b"HEAD" + be32(127) + be16(10) + be16(1) + be16(1) + b"m" * 120)
    yield "short_14.vhm", b"HEAD" + be32(7) + be16(10) + be16(1) + be16(1)


def picture_fixtures():
    """Picture files committed with the test suite, split by format."""
    pcx_files, iff_files = [], []
    if FIXTURES.is_dir():
        for path in sorted(FIXTURES.rglob("*")):
            if not path.is_file() or "fuzz" in path.relative_to(FIXTURES).parts:
                continue
            if path.suffix.lower() not in (".pcx", ".iff", ".lbm", ".ilbm", ".map"):
                continue
            data = path.read_bytes()
            if len(data) > 65536:
                continue
            name = "fixture_" + "_".join(path.relative_to(FIXTURES).parts)
            (iff_files if data[:4] == b"FORM" else pcx_files).append((name, data))
    return pcx_files, iff_files


def main():
    fixture_pcx, fixture_iff = picture_fixtures()
    targets = {
        "fuzz_pcx": list(pcx_seeds()) + fixture_pcx,
        "fuzz_iff": list(iff_seeds()) + fixture_iff,
        "fuzz_pack": list(pack_seeds()),
        "fuzz_pak": list(pak_seeds()),
        "fuzz_dat": list(dat_seeds()),
        "fuzz_mapname": list(mapname_seeds()),
    }
    for target, seeds in targets.items():
        directory = CORPUS / target
        shutil.rmtree(directory, ignore_errors=True)
        directory.mkdir(parents=True)
        for name, data in seeds:
            (directory / name).write_bytes(data)
        print("%s: %d seeds" % (target, len(seeds)))


if __name__ == "__main__":
    main()
