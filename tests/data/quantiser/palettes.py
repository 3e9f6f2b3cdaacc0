#!/usr/bin/env python3
"""The quantisers' palettes for small fixed pictures, worked out from the
algorithms' description alone (not from the library's code), so that the
tests pin the learning schedule, the split axis and its tie rule and the
error normalisation exactly.

    tests/data/quantiser/palettes.py > tests/data/quantiser/palettes.txt

Output, one block per case: "case NAME METHOD WIDTH HEIGHT ASKED MADE", then
one line per palette entry made "r g b", then "index" and the palette index of every
pixel of the picture, row after row.
"""


def picture(name, w, h):
    """The test pictures; NeurQuantReferenceTest.cpp builds the same."""
    px = []
    for y in range(h):
        for x in range(w):
            if name == "ramps":
                r, g, b = (x * 37 + y * 11) & 255, (x * x + y * 53) & 255, (x * y * 7 + 91) & 255
            elif name == "clusters":
                # four blobs of nearby colours
                k = ((x // 6) + 2 * (y // 5)) % 4
                base = [(200, 30, 40), (20, 180, 60), (40, 50, 220), (230, 220, 90)][k]
                d = (x * 5 + y * 3) % 61
                r, g, b = (base[0] + d) & 255, (base[1] + 2 * d) & 255, (base[2] + 3 * d) & 255
            elif name == "cells":
                # ten 5-bit cells, many colours in each
                k = (x + 3 * y) % 10
                r = (k * 3 % 32) * 8 + x % 8
                g = (k * 7 % 32) * 8 + y % 8
                b = (k * 11 % 32) * 8 + (x + y) % 8
            else:
                raise ValueError(name)
            px.append((r, g, b))
    return px


def banker_round(v):
    return round(v)  # half to even, as the library's Round


# ---- NeuQuant ------------------------------------------------------------


def sample_factor(pixels):
    if pixels < 2000:
        return 1
    return max(1, min(30, banker_round(13 * (pixels - 2000) / 148000 + 2)))


def tdiv(a, b):
    """Integer division truncating towards zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def neuquant(px, w, h, n, factor):
    pixels = w * h
    net = [[(i * 4096) // n] * 3 for i in range(n)]  # blue, green, red x 16
    freq = [65536 // n] * n
    bias = [0] * n
    decrement = 30 + (factor - 1) // 3
    samples = (pixels * 3) // (3 * factor)
    delta = max(1, samples // 100)
    alpha = 1024
    radius = (n // 8) * 64

    def powers(alpha, radius):
        rad = 0 if radius < 128 else radius // 64
        return rad, [alpha * (((rad * rad - i * i) * 256) // (rad * rad)) for i in range(rad)]

    rad, radpower = powers(alpha, radius)
    if (pixels * 3) % 499:
        step = 499
    elif (pixels * 3) % 491:
        step = 491
    elif (pixels * 3) % 487:
        step = 487
    else:
        step = 503
    pos = 0
    for i in range(samples):
        y, x = (pos // w) % h, pos % w
        r, g, b = px[y * w + x]
        s = (b * 16, g * 16, r * 16)
        # contest
        best, bestd, biased, biasedd = -1, None, -1, None
        for k in range(n):
            d = abs(net[k][0] - s[0]) + abs(net[k][1] - s[1]) + abs(net[k][2] - s[2])
            if bestd is None or d < bestd:
                best, bestd = k, d
            bd = d - (bias[k] >> 12)
            if biasedd is None or bd < biasedd:
                biased, biasedd = k, bd
            beta = freq[k] >> 10
            freq[k] -= beta
            bias[k] += beta * 1024
        freq[best] += 64
        bias[best] -= 65536
        j = biased
        for c in range(3):
            net[j][c] -= tdiv((net[j][c] - s[c]) * alpha, 1024)
        if rad > 0:
            hi, lo = min(n, j + rad), max(-1, j - rad)
            up, down, m = j + 1, j - 1, 1
            while up < hi or down > lo:
                p = radpower[m]
                m += 1
                for t in ((up,) if up < hi else ()) + ((down,) if down > lo else ()):
                    for c in range(3):
                        net[t][c] -= tdiv((net[t][c] - s[c]) * p, 262144)
                if up < hi:
                    up += 1
                if down > lo:
                    down -= 1
        pos += step
        if pos >= pixels:
            pos -= pixels
        if (i + 1) % delta == 0:
            alpha -= alpha // decrement
            radius -= radius // 30
            rad, radpower = powers(alpha, radius)
    neurons = [[v >> 4 for v in net[k]] + [k] for k in range(n)]
    palette = [(nb[2], nb[1], nb[0]) for nb in neurons]  # r, g, b
    # green index
    index = [0] * 256
    prev, start = 0, 0
    for i in range(n):
        small = min(range(i, n), key=lambda k: (neurons[k][1], k))
        neurons[i], neurons[small] = neurons[small], neurons[i]
        g = neurons[i][1]
        if g != prev:
            index[prev] = (start + i) // 2
            for t in range(prev + 1, g):
                index[t] = i
            prev, start = g, i
    index[prev] = (start + n - 1) // 2
    for t in range(prev + 1, 256):
        index[t] = n - 1

    def search(r, g, b):
        i, j, bestd, result = index[g], index[g] - 1, 1000, -1
        while i < n or j >= 0:
            if i < n:
                nb = neurons[i]
                d = nb[1] - g
                if d >= bestd:
                    i = n
                else:
                    i += 1
                    d = abs(d) + abs(nb[0] - b)
                    if d < bestd:
                        d += abs(nb[2] - r)
                        if d < bestd:
                            bestd, result = d, nb[3]
            if j >= 0:
                nb = neurons[j]
                d = g - nb[1]
                if d >= bestd:
                    j = -1
                else:
                    j -= 1
                    d = abs(d) + abs(nb[0] - b)
                    if d < bestd:
                        d += abs(nb[2] - r)
                        if d < bestd:
                            bestd, result = d, nb[3]
        return result

    return palette, [search(*p) for p in px]


# ---- variance split ----------------------------------------------------------

SENTINEL = 17523.6


class Box:
    def __init__(self):
        self.error = 0.0
        self.mean = [0.0, 0.0, 0.0]
        self.count = 0
        self.hist = [[0] * 32 for _ in range(3)]
        self.lo = [0, 0, 0]
        self.hi = [32, 32, 32]

    def copy(self):
        b = Box()
        b.error, b.mean, b.count = self.error, list(self.mean), self.count
        b.hist = [list(h) for h in self.hist]
        b.lo, b.hi = list(self.lo), list(self.hi)
        return b


def variance(px, w, h, wanted):
    cells = {}
    total = w * h
    box0 = Box()
    for r, g, b in px:
        key = (r // 8, g // 8, b // 8)
        cells[key] = cells.get(key, 0) + 1
        for a, v in enumerate(key):
            box0.hist[a][v] += 1
    box0.count = total

    def stats(box):
        box.error = 0.0
        if box.count == 0:
            return
        for a in range(3):
            s1 = sum(v * box.hist[a][v] for v in range(box.lo[a], box.hi[a]))
            s2 = sum(v * v * box.hist[a][v] for v in range(box.lo[a], box.hi[a]))
            box.mean[a] = s1 / box.count
            box.error += s2 - box.mean[a] ** 2 * box.count
        box.error = box.error / total

    def split_axis(box, axis):
        lo, hi = box.lo[axis], box.hi[axis]
        if lo + 1 == hi:
            return None
        h = box.hist[axis]
        m, N = box.mean[axis], box.count
        c1, c2 = banker_round((lo + m) * 0.5), banker_round((hi + m) * 0.5)
        total_ = sum(h[lo:c1])
        partial = 0.0
        best, bestcut, bestsum = -1.0, None, 0
        for e in range(c1, c2 + 1):
            total_ += h[e]
            if total_ == N:
                break
            partial += h[e] * e / N
            score = total_ / (N - total_) * (m - partial) ** 2
            if score > best:
                best, bestcut, bestsum = score, e, total_
        if bestcut is None:
            return None
        cut = bestcut + 1
        first, second = box.copy(), box.copy()
        first.hi[axis] = cut
        second.lo[axis] = cut
        first.count, second.count = bestsum, N - bestsum
        if first.count == 0 or second.count == 0:
            return None
        first.hist = [[0] * 32 for _ in range(3)]
        for (cr, cg, cb), k in cells.items():
            key = (cr, cg, cb)
            if all(first.lo[a] <= key[a] < first.hi[a] for a in range(3)):
                for a in range(3):
                    first.hist[a][key[a]] += k
        second.hist = [[box.hist[a][v] - first.hist[a][v] for v in range(32)] for a in range(3)]
        for half in (first, second):
            for a in range(3):
                nz = [v for v in range(32) if half.hist[a][v]]
                half.lo[a], half.hi[a] = (nz[0], nz[-1] + 1) if nz else (32, 1)
            stats(half)
        return first, second

    def split_box(box):
        if box.error == 0 or box.count == 0:
            box.error = 0.0
            return None
        trials = [split_axis(box, a) for a in range(3)]
        score = [SENTINEL if t is None else t[0].error + t[1].error for t in trials]
        if score[0] < SENTINEL and score[0] <= score[1] and score[0] <= score[2]:
            axis = 0
        elif score[1] < SENTINEL and score[1] <= score[0] and score[1] <= score[2]:
            axis = 1
        elif score[2] < SENTINEL:
            axis = 2
        else:
            box.error = 0.0
            return None
        return trials[axis]

    stats(box0)
    boxes = [box0]
    while len(boxes) < wanted:
        chosen = None
        for i, b in enumerate(boxes):
            if b.error > 0 and (chosen is None or b.error > boxes[chosen].error):
                chosen = i
        if chosen is None:
            break
        halves = split_box(boxes[chosen])
        if halves:
            boxes[chosen] = halves[0]
            boxes.append(halves[1])
    palette = [tuple((banker_round(b.mean[a]) * 8) & 255 for a in range(3)) for b in boxes]
    lookup = {}
    for i, b in enumerate(boxes):
        for r in range(b.lo[0], b.hi[0]):
            for g in range(b.lo[1], b.hi[1]):
                for bb in range(b.lo[2], b.hi[2]):
                    lookup[(r, g, bb)] = i
    return palette, [lookup.get((r // 8, g // 8, b // 8), 0) for r, g, b in px]


CASES = [
    # name, method, width, height, colours
    ("ramps", "variance", 24, 20, 8),
    ("clusters", "variance", 24, 20, 6),
    ("ramps", "variance", 24, 20, 40),
    ("clusters", "variance", 24, 20, 64),
    ("cells", "variance", 24, 20, 40),  # fewer boxes than asked
    ("ramps", "neuquant", 40, 30, 128),
    ("clusters", "neuquant", 40, 30, 128),
    ("ramps", "neuquant", 60, 50, 128),  # 3000 pixels: sampling factor 2
    ("clusters", "neuquant", 100, 100, 128),  # sampling factor 3
]

if __name__ == "__main__":
    for name, method, w, h, n in CASES:
        px = picture(name, w, h)
        if method == "variance":
            palette, indices = variance(px, w, h, n)
        else:
            palette, indices = neuquant(px, w, h, n, sample_factor(w * h))
        print("case", name, method, w, h, n, len(palette))
        for r, g, b in palette:
            print(r, g, b)
        print("index", " ".join(str(i) for i in indices))
