#!/usr/bin/env python3
"""Writes some of the damaged pictures of this folder: each goes into the folder of
its kind of fault and is named after its own fault."""
import os, struct, zlib

here = os.path.dirname(os.path.abspath(__file__))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

def png(w, h, rows, depth=8, colour=2):
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")

def write(name, data):
    os.makedirs(os.path.dirname(os.path.join(here, name)), exist_ok=True)
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)

# A sound 16 x 16 picture to damage.
rows = b"".join(b"\x00" + b"".join(bytes((x * 16, y * 16, 128)) for x in range(16)) for y in range(16))
good = png(16, 16, rows)

write("picture-unreadable/png-zero-bytes.png", b"")
write("picture-unreadable/jpg-plain-text.jpg", b"This is a text file that only pretends to be a picture.\n")
write("picture-unreadable/png-truncated-in-pixel-data.png", good[:len(good) // 2])
idat = good.index(b"IDAT")
write("picture-unreadable/png-garbled-pixel-data.png", good[:idat + 4] + bytes(b ^ 0x5A for b in good[idat + 4:idat + 40]) + good[idat + 40:])
# Header claims 40000 x 40000 (1.6 gigapixels) over a few bytes of data.
write("picture-too-large/png-header-40000x40000.png", png(40000, 40000, b"\x00" * 64))
# 20000 x 20000: each side is allowed, the pixel count (400 million) is not.
write("picture-too-large/png-header-20000x20000.png", png(20000, 20000, b"\x00" * 64))
# 10000 x 6000 is allowed at 8 bits per channel, not at 16 with alpha (480 MB).
write("picture-too-large/png-header-60-megapixels-16bit.png", png(10000, 6000, b"\x00" * 64, depth=16, colour=6))
bmp_info = struct.pack("<IiiHHIIiiII", 40, 20000, 20000, 1, 24, 0, 0, 2835, 2835, 0, 0)
write("picture-too-large/bmp-header-400-megapixels.bmp", b"BM" + struct.pack("<IHHI", 54 + 64, 0, 0, 54) + bmp_info + b"\x00" * 64)
# A GIF whose header promises a picture but whose data stops after the header.
write("picture-unreadable/gif-header-only-16x16.gif", b"GIF89a" + struct.pack("<HH", 16, 16) + b"\x00\x00\x00")
