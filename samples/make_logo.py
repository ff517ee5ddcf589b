#!/usr/bin/env python3
"""Draws the demo study's logo (an orange with a leaf) and writes it as a small baseline JPEG
(samples/demo/logo.jpg) with no library beyond Python's own: YCbCr 4:4:4, the example
quantisation tables scaled to quality 90 and the standard Huffman tables.

Run from the repository root:  python3 samples/make_logo.py
"""

import math
import os

W = H = 48
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "demo", "logo.jpg")

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7,
          14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46,
          53, 60, 61, 54, 47, 55, 62, 63]
LUM_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22,
         29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103,
         121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHR_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99,
         99, 99, 99, 99, 99] + [99] * 32
DC_LUM_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_CHR_BITS = [0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0]
DC_VALS = list(range(12))
AC_LUM_BITS = [0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D]
AC_LUM_VALS = bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738"
    "393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5"
    "a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa")
AC_CHR_BITS = [0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77]
AC_CHR_VALS = bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a262728292a3536"
    "3738393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92939495969798999a"
    "a2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa")


def scaled(table, quality):
    s = 5000 / quality if quality < 50 else 200 - 2 * quality
    return [max(1, min(255, (q * s + 50) // 100)) for q in table]


def huff_codes(bits, vals):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def pixel(x, y):
    """The logo: an orange disc with a highlight and a green leaf, on white."""
    cx, cy, r = 23.5, 27.0, 17.0
    d = math.hypot(x - cx, y - cy)
    lx, ly = x - 31.0, y - 9.0  # leaf centre, the leaf is an ellipse tilted by 35 degrees
    a = math.radians(35)
    u, v = lx * math.cos(a) + ly * math.sin(a), -lx * math.sin(a) + ly * math.cos(a)
    if (u / 9.0) ** 2 + (v / 4.0) ** 2 <= 1.0:
        return (46, 139, 62)
    if 21 <= x <= 24 and 5 <= y <= 11:
        return (101, 67, 33)  # stalk
    if d <= r:
        hl = max(0.0, 1.0 - math.hypot(x - 17.0, y - 20.0) / 9.0)
        return (min(255, int(245 + 10 * hl)), min(255, int(140 + 80 * hl)), int(20 + 120 * hl))
    return (255, 255, 255)


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, code, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((code >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)  # byte stuffing
                self.acc = 0
                self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)  # pad with one-bits


def category(v):
    v = abs(v)
    n = 0
    while v:
        n += 1
        v >>= 1
    return n


def encode_block(bw, block, q, prev_dc, dc_codes, ac_codes):
    coeffs = [0.0] * 64
    for vv in range(8):
        for uu in range(8):
            s = 0.0
            for y in range(8):
                for x in range(8):
                    s += (block[y * 8 + x] * math.cos((2 * x + 1) * uu * math.pi / 16) *
                          math.cos((2 * y + 1) * vv * math.pi / 16))
            cu = 1 / math.sqrt(2) if uu == 0 else 1.0
            cv = 1 / math.sqrt(2) if vv == 0 else 1.0
            coeffs[vv * 8 + uu] = 0.25 * cu * cv * s
    quant = [int(round(coeffs[ZIGZAG[i]] / q[ZIGZAG[i]])) for i in range(64)]
    diff = quant[0] - prev_dc
    c = category(diff)
    bw.put(*dc_codes[c])
    if c:
        bw.put(diff if diff > 0 else diff + (1 << c) - 1, c)
    run = 0
    for i in range(1, 64):
        v = quant[i]
        if v == 0:
            run += 1
            continue
        while run > 15:
            bw.put(*ac_codes[0xF0])
            run -= 16
        c = category(v)
        bw.put(*ac_codes[(run << 4) | c])
        bw.put(v if v > 0 else v + (1 << c) - 1, c)
        run = 0
    if run:
        bw.put(*ac_codes[0x00])
    return quant[0]


def segment(marker, payload):
    return bytes([0xFF, marker]) + (len(payload) + 2).to_bytes(2, "big") + payload


def main():
    lq, cq = scaled(LUM_Q, 90), scaled(CHR_Q, 90)
    planes = [[0.0] * (W * H) for _ in range(3)]
    for y in range(H):
        for x in range(W):
            r, g, b = pixel(x, y)
            planes[0][y * W + x] = 0.299 * r + 0.587 * g + 0.114 * b - 128
            planes[1][y * W + x] = -0.168736 * r - 0.331264 * g + 0.5 * b
            planes[2][y * W + x] = 0.5 * r - 0.418688 * g - 0.081312 * b
    dcl, dcc = huff_codes(DC_LUM_BITS, DC_VALS), huff_codes(DC_CHR_BITS, DC_VALS)
    acl, acc = huff_codes(AC_LUM_BITS, AC_LUM_VALS), huff_codes(AC_CHR_BITS, AC_CHR_VALS)
    bw = BitWriter()
    prev = [0, 0, 0]
    for by in range(0, H, 8):
        for bx in range(0, W, 8):
            for comp in range(3):
                block = [planes[comp][(by + y) * W + bx + x] for y in range(8) for x in range(8)]
                q, dc, ac = (lq, dcl, acl) if comp == 0 else (cq, dcc, acc)
                prev[comp] = encode_block(bw, block, q, prev[comp], dc, ac)
    bw.flush()

    data = bytearray(b"\xFF\xD8")
    data += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    data += segment(0xDB, bytes([0]) + bytes(lq[ZIGZAG[i]] for i in range(64)))
    data += segment(0xDB, bytes([1]) + bytes(cq[ZIGZAG[i]] for i in range(64)))
    data += segment(0xC0, bytes([8]) + H.to_bytes(2, "big") + W.to_bytes(2, "big") +
                    bytes([3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    data += segment(0xC4, bytes([0x00]) + bytes(DC_LUM_BITS) + bytes(DC_VALS))
    data += segment(0xC4, bytes([0x10]) + bytes(AC_LUM_BITS) + AC_LUM_VALS)
    data += segment(0xC4, bytes([0x01]) + bytes(DC_CHR_BITS) + bytes(DC_VALS))
    data += segment(0xC4, bytes([0x11]) + bytes(AC_CHR_BITS) + AC_CHR_VALS)
    data += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    data += bw.out
    data += b"\xFF\xD9"
    with open(OUT, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
