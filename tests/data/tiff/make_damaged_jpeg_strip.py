#!/usr/bin/env python3
# Remakes jpeg_damaged_strip.tif (not needed by the tests): a 37 x 87 RGB
# TIFF of three JPEG strips, each a copy of ../jpeg/baseline.jpg, the
# second with an end-of-image marker written over the first two bytes of
# its coded data, as a damaged file has it. libjpeg warns "Corrupt JPEG
# data: premature end of data segment" for that strip and fills the rest
# of its rows grey (ImageMagick tells the same warning).
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
jpeg = open(os.path.join(here, "..", "jpeg", "baseline.jpg"), "rb").read()
W, H = 37, 29


def coded_data_start(d):
    i = 2
    while d[i + 1] != 0xDA:
        i += 2 + (d[i + 2] << 8 | d[i + 3])
    return i + 2 + (d[i + 2] << 8 | d[i + 3])


at = coded_data_start(jpeg)
damaged = jpeg[:at] + b"\xff\xd9" + jpeg[at + 2:]
strips = [jpeg, damaged, jpeg]

b = bytearray(b"II*\x00\x00\x00\x00\x00")
offsets = []
for s in strips:
    offsets.append(len(b))
    b += s
    if len(b) % 2:
        b += b"\0"
bits = len(b)
b += struct.pack("<3H", 8, 8, 8)
offset_list = len(b)
b += struct.pack("<3I", *offsets)
count_list = len(b)
b += struct.pack("<3I", *[len(s) for s in strips])
# Tag, type (3: short, 4: long), count, value or offset.
entries = sorted([(256, 4, 1, W), (257, 4, 1, 3 * H), (258, 3, 3, bits), (259, 3, 1, 7), (262, 3, 1, 6),
                  (273, 4, 3, offset_list), (277, 3, 1, 3), (278, 4, 1, H), (279, 4, 3, count_list)])
b[4:8] = struct.pack("<I", len(b))
b += struct.pack("<H", len(entries))
for tag, kind, count, value in entries:
    if kind == 3 and count == 1:
        b += struct.pack("<HHIHH", tag, kind, count, value, 0)
    else:
        b += struct.pack("<HHII", tag, kind, count, value)
b += struct.pack("<I", 0)
open(os.path.join(here, "jpeg_damaged_strip.tif"), "wb").write(b)
