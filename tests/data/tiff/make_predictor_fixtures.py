#!/usr/bin/env python3
# Remakes rgba_pred.tif, cmyk_pred.tif and greya_pred.tif: 7 x 5 pictures of
# 8-bit samples written uncompressed here, then LZW with horizontal
# differencing by libtiff's tiffcp (not needed by the tests). Sample k of
# pixel (x, y) is (37x^2 + 19xy + 53y + 71k + 11) mod 256, as the test
# computes it: neighbours differ by varied amounts, many wrapping past 255.
import os
import struct
import subprocess
import tempfile

W, H = 7, 5


def sample(x, y, k):
    return (37 * x * x + 19 * x * y + 53 * y + 71 * k + 11) % 256


def write_plain(path, spp, photometric, extra):
    data = bytes(sample(x, y, k) for y in range(H) for x in range(W) for k in range(spp))
    tags = [(256, 3, [W]), (257, 3, [H]), (258, 3, [8] * spp), (259, 3, [1]), (262, 3, [photometric]),
            (273, 4, [8]), (277, 3, [spp]), (278, 3, [H]), (279, 4, [len(data)]), (284, 3, [1])]
    if extra:
        tags.append((338, 3, [2]))  # unassociated alpha
    out = bytearray(b"II*\0" + struct.pack("<I", 0) + data)
    if len(out) % 2:
        out += b"\0"
    fields = []
    for tag, typ, values in tags:
        packed = b"".join(struct.pack("<H" if typ == 3 else "<I", v) for v in values)
        if len(packed) > 4:
            at = len(out)
            out += packed
            packed = struct.pack("<I", at)
        fields.append(struct.pack("<HHI", tag, typ, len(values)) + packed.ljust(4, b"\0"))
    if len(out) % 2:
        out += b"\0"
    struct.pack_into("<I", out, 4, len(out))
    out += struct.pack("<H", len(tags)) + b"".join(fields) + struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(out)


here = os.path.dirname(os.path.abspath(__file__))
with tempfile.TemporaryDirectory() as t:
    for name, spp, photometric, extra in (("rgba", 4, 2, True), ("cmyk", 4, 5, False), ("greya", 2, 1, True)):
        plain = os.path.join(t, name + ".tif")
        write_plain(plain, spp, photometric, extra)
        subprocess.run(["tiffcp", "-c", "lzw:2", plain, os.path.join(here, name + "_pred.tif")], check=True)
