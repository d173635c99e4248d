#!/usr/bin/env python3
"""Writes the two pictures no Debian tool makes: a Windows metafile and a camera raw (DNG)."""
import struct

# A placeable metafile of 24 x 16 units at 72 units an inch: a white page
# with a red rectangle on its left half.
def record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + b"".join(struct.pack("<h", w) for w in words)

def brush(colour):
    return struct.pack("<IH", 7, 0x02FC) + struct.pack("<HIH", 0, colour, 0)  # CreateBrushIndirect

body = b"".join([
    record(0x020B, 0, 0),                 # SetWindowOrg
    record(0x020C, 16, 24),               # SetWindowExt (y, x)
    brush(0x00FFFFFF),
    record(0x012D, 0),                    # SelectObject
    record(0x041B, 16, 24, 0, 0),         # Rectangle (bottom, right, top, left)
    record(0x01F0, 0),                    # DeleteObject
    brush(0x000000FF),                    # red (0x00BBGGRR)
    record(0x012D, 0),
    record(0x041B, 16, 12, 0, 0),
    record(0x0000),                       # end of file
])
words = (18 + len(body)) // 2
header = struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 1, 7, 0)
placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 24, 16, 72, 0)
checksum = 0
for (w,) in struct.iter_unpack("<H", placeable[:20]):
    checksum ^= w
placeable += struct.pack("<H", checksum)
with open("drawing.wmf", "wb") as f:
    f.write(placeable + header + body)

# A DNG of 32 x 24 sensor pixels behind an RGGB colour filter, 16 bits each:
# the left half lit red, the right half green.
W, H = 32, 24
pixels = bytearray()
for y in range(H):
    for x in range(W):
        red_site = y % 2 == 0 and x % 2 == 0
        green_site = (x + y) % 2 == 1
        lit = red_site if x < W // 2 else green_site
        pixels += struct.pack("<H", 50000 if lit else 3000)

entries = []
extra = bytearray()
EXTRA_AT = 8 + 2 + 12 * 20 + 4  # after the directory (room for 20 entries)

def add(tag, kind, values):
    fmt = {1: "B", 2: "B", 3: "H", 4: "I"}.get(kind)
    if kind in (5, 10):
        data = b"".join(struct.pack("<ii" if kind == 10 else "<II", n, d) for n, d in values)
    else:
        data = b"".join(struct.pack("<" + fmt, v) for v in values)
    if len(data) <= 4:
        entries.append(struct.pack("<HHI", tag, kind, len(values)) + data.ljust(4, b"\0"))
    else:
        entries.append(struct.pack("<HHII", tag, kind, len(values), EXTRA_AT + len(extra)))
        extra.extend(data)
        if len(extra) % 2:
            extra.append(0)

def text(s):
    return list(s.encode() + b"\0")

add(254, 4, [0])                  # NewSubfileType: the main picture
add(256, 4, [W])
add(257, 4, [H])
add(258, 3, [16])
add(259, 3, [1])
add(262, 3, [32803])              # CFA
add(271, 2, text("Test"))
add(272, 2, text("Bench"))
add(273, 4, [0])                  # StripOffsets, set below
add(274, 3, [1])
add(277, 3, [1])
add(278, 4, [H])
add(279, 4, [len(pixels)])
add(284, 3, [1])
add(33421, 3, [2, 2])             # CFARepeatPatternDim
add(33422, 1, [0, 1, 1, 2])       # CFAPattern: R G / G B
add(50706, 1, [1, 4, 0, 0])       # DNGVersion
add(50717, 4, [65535])            # WhiteLevel
add(50721, 10, [(1, 1), (0, 1), (0, 1), (0, 1), (1, 1), (0, 1), (0, 1), (0, 1), (1, 1)])  # ColorMatrix1
add(50778, 3, [21])               # CalibrationIlluminant1: D65
assert len(entries) <= 20
strip_at = EXTRA_AT + len(extra)
entries = [struct.pack("<HHII", 273, 4, 1, strip_at) if struct.unpack("<H", e[:2])[0] == 273 else e
           for e in entries]
entries.sort(key=lambda e: struct.unpack("<H", e[:2])[0])
directory = struct.pack("<H", len(entries)) + b"".join(entries) + struct.pack("<I", 0)
directory = directory.ljust(EXTRA_AT - 8, b"\0")
with open("camera.dng", "wb") as f:
    f.write(b"II*\0" + struct.pack("<I", 8) + directory + extra + pixels)

# A DICOM picture as scanners write them: 12 bits of grey in 16, a ramp.
def element(group, elem, vr, value):
    if vr in (b"OB", b"OW", b"UN", b"SQ", b"UT"):
        return struct.pack("<HH", group, elem) + vr + b"\0\0" + struct.pack("<I", len(value)) + value
    return struct.pack("<HH", group, elem) + vr + struct.pack("<H", len(value)) + value

def uid(s):
    b = s.encode()
    return b + b"\0" if len(b) % 2 else b

meta = b"".join([
    element(0x0002, 0x0001, b"OB", b"\0\1"),
    element(0x0002, 0x0002, b"UI", uid("1.2.840.10008.5.1.4.1.1.7")),
    element(0x0002, 0x0003, b"UI", uid("1.2.3.4.5.6.7")),
    element(0x0002, 0x0010, b"UI", uid("1.2.840.10008.1.2.1")),
])
meta = element(0x0002, 0x0000, b"UL", struct.pack("<I", len(meta))) + meta
DW, DH = 24, 16
ramp = b"".join(struct.pack("<H", (x * 4095) // (DW - 1)) for y in range(DH) for x in range(DW))
dataset = b"".join([
    element(0x0028, 0x0002, b"US", struct.pack("<H", 1)),
    element(0x0028, 0x0004, b"CS", b"MONOCHROME2 "),
    element(0x0028, 0x0010, b"US", struct.pack("<H", DH)),
    element(0x0028, 0x0011, b"US", struct.pack("<H", DW)),
    element(0x0028, 0x0100, b"US", struct.pack("<H", 16)),
    element(0x0028, 0x0101, b"US", struct.pack("<H", 12)),
    element(0x0028, 0x0102, b"US", struct.pack("<H", 11)),
    element(0x0028, 0x0103, b"US", struct.pack("<H", 0)),
    element(0x7FE0, 0x0010, b"OW", ramp),
])
with open("grey-12bit.dcm", "wb") as f:
    f.write(b"\0" * 128 + b"DICM" + meta + dataset)

# Pictures taken sideways: the EXIF orientation 6 (turn a quarter clockwise
# to show) in a PNG's eXIf chunk and a JPEG's APP1 segment.
import zlib
exif = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, 6, 0) + b"\0" * 4
with open("picture.png", "rb") as f:
    png = f.read()
ihdr_end = 8 + 8 + 13 + 4
chunk = struct.pack(">I", len(exif)) + b"eXIf" + exif + struct.pack(">I", zlib.crc32(b"eXIf" + exif) & 0xFFFFFFFF)
with open("turned.png", "wb") as f:
    f.write(png[:ihdr_end] + chunk + png[ihdr_end:])
with open("picture.jpg", "rb") as f:
    jpg = f.read()
app1 = b"Exif\0\0" + exif
with open("turned.jpg", "wb") as f:
    f.write(jpg[:2] + b"\xFF\xE1" + struct.pack(">H", len(app1) + 2) + app1 + jpg[2:])
