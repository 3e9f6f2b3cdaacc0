#!/bin/sh
# Makes the AVI fixtures of this folder and the frames ffmpeg decodes from
# each, all frames one after another as red, green, blue bytes (<file>.rgb).
#   ff_*.avi   written by ffmpeg: raw 24-bit, raw 8-bit with palette (ffmpeg
#              stores its rows top-down), raw 16-bit 5-5-5, Motion JPEG with
#              the standard Huffman tables.
#   py_*.avi   written here: run-length 8 bits (key and delta frames, an
#              empty chunk that repeats the frame before, idx1 offsets from
#              movi), run-length 4 bits (no index, frames in LIST rec
#              groups, an odd-sized JUNK chunk), and the Motion JPEG frames
#              without their DHT segments (idx1 offsets from the file start).
# For the JPEG frames, <file>.djpeg.rgb holds what djpeg (libjpeg-turbo, its
# default slow integer DCT and smooth upsampling) makes of each frame;
# ffmpeg's own JPEG decoder rounds differently by a few levels.
# Needs ffmpeg, libjpeg-turbo-progs and python3; the tests need none of them.
set -eu
cd "$(dirname "$0")"
exec /usr/bin/env python3 - <<'PYEOF'
import os, struct, subprocess, tempfile
W, H, N = 16, 12, 5
PAL = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
       (255, 0, 255), (255, 255, 255), (128, 64, 32), (32, 128, 192), (90, 90, 90), (200, 150, 100)]

def frame_indices(f):
    """Palette indices, top row first: bands, a moving square, a moving column;
    frame 3 is frame 2 again."""
    f = 2 if f == 3 else f
    square = [(1, 1), (5, 3), (9, 6), (9, 6), (11, 7)][f]
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            c = 4 + (y // 3) % 4 if f < 4 else 5 + (y // 3) % 4
            if square[0] <= x < square[0] + 4 and square[1] <= y < square[1] + 4:
                c = 1 + f % 3
            if x == f:
                c = 9 + y % 3
            row.append(c)
        rows.append(row)
    return rows

src = bytearray()
for f in range(N):
    for row in frame_indices(f):
        for c in row:
            src += bytes(PAL[c])
open("src.rgb", "wb").write(src)

def run(*a):
    subprocess.run(a, check=True)

S = ["-f", "rawvideo", "-pix_fmt", "rgb24", "-s", f"{W}x{H}", "-r", "25", "-i", "src.rgb"]
FF = ["ffmpeg", "-v", "error", "-y"]
run(*FF, *S, "-c:v", "rawvideo", "-pix_fmt", "bgr24", "ff_raw24.avi")
run(*FF, *S, "-c:v", "rawvideo", "-pix_fmt", "pal8", "ff_raw8.avi")
run(*FF, *S, "-c:v", "rawvideo", "-pix_fmt", "rgb555le", "ff_raw555.avi")
run(*FF, *S, "-c:v", "mjpeg", "-q:v", "3", "-huffman", "default", "-pix_fmt", "yuvj420p", "ff_mjpeg.avi")

def chunk(fourcc, data):
    return fourcc + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")

def lst(kind, data):
    return chunk(b"LIST", kind + data)

def avi(frames, keys, bits, compression, palette, handler, index, rec=False, junk=False):
    """frames: chunk data per frame (b"" for an empty chunk); index: None, "movi" or "file"."""
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", handler, 0, 0, 0, 0, 1, 25, 0, len(frames),
                       0, 0xFFFFFFFF, 0, 0, 0, W, H)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    strf = struct.pack("<IiiHHIIiiII", 40, W, H, 1, bits, compression, 0, 0, 0, len(palette), 0) + pal
    avih = struct.pack("<IIIIIIIIII4I", 40000, 0, 0, 0x10 if index else 0, len(frames), 0, 1, 0, W, H, 0, 0, 0, 0)
    hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) + chunk(b"strf", strf)))
    head = b"AVI " + hdrl + (chunk(b"JUNK", b"\x55" * 13) if junk else b"")
    movi_at = 12 + len(head) + 8          # where the movi list's type field lies in the file
    body, entries = b"", []
    for i, data in enumerate(frames):
        c = chunk(b"00dc", data)
        entries.append((4 + len(body), len(data), keys[i]))
        body += lst(b"rec ", c) if rec else c
    if rec:   # the index names each frame inside its rec list
        entries = [(o + 12, n, k) for (o, n, k) in entries]
    movi = lst(b"movi", body)
    idx = b""
    if index:
        base = 0 if index == "movi" else movi_at
        idx = chunk(b"idx1", b"".join(struct.pack("<4sIII", b"00dc", 0x10 if k else 0, o + base, n)
                                      for (o, n, k) in entries))
    riff = head + movi + idx
    return b"RIFF" + struct.pack("<I", len(riff)) + riff

def rle(rows_bottom_up, prev, four):
    """Run-length frame of rows given bottom row first; with prev, a delta frame."""
    out = bytearray()
    skip_rows = 0
    for y, row in enumerate(rows_bottom_up):
        x = 0
        changed = [prev is None or prev[y][i] != row[i] for i in range(W)]
        if not any(changed):
            skip_rows += 1
            continue
        if skip_rows:
            out += bytes([0, 2, 0, skip_rows])
            skip_rows = 0
        while x < W:
            if not changed[x]:
                e = x
                while e < W and not changed[e]:
                    e += 1
                if e == W:
                    break
                out += bytes([0, 2, e - x, 0])
                x = e
                continue
            e = x
            while e < W and changed[e]:
                e += 1
            seg = row[x:e]
            if len(seg) >= 3 and len(set(seg)) == len(seg):        # all different: literal
                if four:
                    packed = bytes((seg[i] << 4) | (seg[i + 1] if i + 1 < len(seg) else 0)
                                   for i in range(0, len(seg), 2))
                else:
                    packed = bytes(seg)
                out += bytes([0, len(seg)]) + packed + (b"\0" if len(packed) & 1 else b"")
            else:
                i = 0
                while i < len(seg):
                    j = i
                    while j < len(seg) and seg[j] == seg[i]:
                        j += 1
                    v = (seg[i] << 4) | seg[i] if four else seg[i]
                    out += bytes([j - i, v])
                    i = j
            x = e
        if y < H - 1:
            out += bytes([0, 0])
    out += bytes([0, 1])
    return bytes(out)

def rle_frames(four):
    frames, keys, prev, last = [], [], None, None
    for f in range(N):
        rows = list(reversed(frame_indices(f)))
        key = f == 0
        if last is not None and rows == last:
            frames.append(b"")                    # nothing changed: an empty chunk
        else:
            data = rle(rows, None if key else last, four)
            # ffmpeg takes a chunk of exactly the rows' size as uncompressed
            # rows: a jump by nothing makes it longer.
            if len(data) == H * ((W * (4 if four else 8) + 31) // 32 * 4):
                data = data[:-2] + bytes([0, 2, 0, 0, 0, 1])
            frames.append(data)
        keys.append(key)
        last = rows
    return frames, keys

fr, ks = rle_frames(False)
open("py_rle8.avi", "wb").write(avi(fr, ks, 8, 1, PAL, b"mrle", "movi"))
fr, ks = rle_frames(True)
open("py_rle4.avi", "wb").write(avi(fr, ks, 4, 2, PAL, b"mrle", None, rec=True, junk=True))

def movi_frames(path):
    d = open(path, "rb").read()
    out, p = [], d.index(b"movi") + 4
    while p + 8 <= len(d):
        cid, n = d[p:p + 4], struct.unpack("<I", d[p + 4:p + 8])[0]
        if cid == b"idx1":
            break
        if cid[2:] in (b"dc", b"db"):
            out.append(d[p + 8:p + 8 + n])
        p += 8 + n + (n & 1)
    return out

def strip_dht(j):
    out, p = j[:2], 2
    while p < len(j):
        marker = j[p + 1]
        if marker == 0xDA:
            return out + j[p:]
        n = struct.unpack(">H", j[p + 2:p + 4])[0]
        if marker != 0xC4:
            out += j[p:p + 2 + n]
        p += 2 + n
    return out

jpegs = movi_frames("ff_mjpeg.avi")
assert len(jpegs) == N and all(b"\xff\xc4" in j for j in jpegs)
bare = [strip_dht(j) for j in jpegs]
assert all(b"\xff\xc4" not in j for j in bare)
open("py_mjpeg_nodht.avi", "wb").write(avi(bare, [True] * N, 24, 0x47504A4D, [], b"MJPG", "file"))

# JPEG frames as cjpeg writes them: grey, progressive, 4:4:4 with restart
# markers, a picture smaller than the stream's (it fills the top-left
# corner, the rest stays black) and one larger (no frame; not in .rgb).
def ppm(f, w=W, h=H):
    rows = frame_indices(f)
    return b"P6\n%d %d\n255\n" % (w, h) + b"".join(bytes(PAL[rows[y][x]]) for y in range(h) for x in range(w))
cj = []
with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "f.ppm")
    for f, options, w, h in [(0, ["-grayscale"], W, H), (1, ["-progressive"], W, H),
                             (2, ["-sample", "1x1", "-restart", "1B"], W, H), (3, [], 8, 6), (4, [], W, H + 4)]:
        if h <= H:
            open(path, "wb").write(ppm(f, w, h))
        else:
            open(path, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + bytes(w * h * 3))
        cj.append(subprocess.run(["cjpeg", "-quality", "90", *options, path], check=True,
                                 capture_output=True).stdout)
    open("py_mjpeg_cjpeg.avi", "wb").write(avi(cj, [True] * N, 24, 0x47504A4D, [], b"MJPG", "movi"))
    expected = bytearray()
    for j in cj[:4]:
        path = os.path.join(tmp, "f.jpg")
        open(path, "wb").write(j)
        out = subprocess.run(["djpeg", "-rgb", "-ppm", path], check=True, capture_output=True).stdout
        head, rest = out.split(b"\n", 1)
        size, rest = rest.split(b"\n", 1)
        _, rest = rest.split(b"\n", 1)
        w, h = map(int, size.split())
        picture = bytearray(W * H * 3)
        for y in range(h):
            picture[y * W * 3:y * W * 3 + w * 3] = rest[y * w * 3:(y + 1) * w * 3]
        expected += picture
    open("py_mjpeg_cjpeg.djpeg.rgb", "wb").write(expected)

empty = {"py_rle8.avi": [3], "py_rle4.avi": [3]}
for name in sorted(f for f in os.listdir(".") if f.endswith(".avi") and f != "py_mjpeg_cjpeg.avi"):
    out = name[:-4] + ".rgb"
    run(*FF, "-i", name, "-f", "rawvideo", "-pix_fmt", "rgb24", "-vsync", "passthrough", out)
    # ffmpeg drops an empty chunk; the frame before it stands for it.
    data, size = open(out, "rb").read(), W * H * 3
    for i in empty.get(name, []):
        data = data[:i * size] + data[(i - 1) * size:i * size] + data[i * size:]
    assert len(data) == N * size, name
    open(out, "wb").write(data)

djpeg = bytearray()
with tempfile.TemporaryDirectory() as tmp:
    for i, j in enumerate(jpegs):
        path = os.path.join(tmp, "f.jpg")
        open(path, "wb").write(j)
        ppm = subprocess.run(["djpeg", "-ppm", path], check=True, capture_output=True).stdout
        assert ppm.startswith(b"P6\n%d %d\n255\n" % (W, H))
        djpeg += ppm[len(b"P6\n%d %d\n255\n" % (W, H)):]
open("ff_mjpeg.djpeg.rgb", "wb").write(djpeg)
os.remove("src.rgb")
PYEOF
