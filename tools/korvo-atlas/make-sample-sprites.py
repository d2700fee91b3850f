#!/usr/bin/env python3
"""Draws the sample HUD sprites (digits, signs, icons, bar pieces, the talk-bubble frame and
animated-sprite frames) as PNG files, with nothing but the standard library.

Usage: make-sample-sprites.py OUT_DIR
The output is deterministic; korvo-atlas packs the folder into the sample atlas.
"""
import json
import math
import os
import struct
import sys
import zlib


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a)."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def canvas(w, h):
    return [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]


# 5 x 7 bitmaps of the digits and signs.
GLYPHS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
}

DIGIT_COLOURS = {
    "white": (255, 255, 255),
    "green": (90, 230, 90),
    "red": (240, 60, 50),
    "yellow": (250, 215, 60),
}


# Sprite name, text, digit colour, pixel size.
HEAD_WORDS = [
    ("经验", "经验", "green", 16), ("历练", "历练", "green", 16), ("铜钱", "铜钱", "green", 16),
    ("心法", "心法", "green", 16), ("被爆击", "被爆击", "red", 18), ("暴击", "暴击", "red", 18),
    ("吸收", "吸收", "green", 16), ("闪避", "闪避", "green", 16), ("money", "金币", "green", 16),
    ("怒气", "怒气", "yellow", 16),
]


def glyph_sprite(bits, colour, scale=2):
    """The glyph scaled up, with a one-pixel dark outline around it."""
    w, h = 5 * scale + 2, 7 * scale + 2
    img = canvas(w, h)
    ink = [[False] * w for _ in range(h)]
    for gy, row in enumerate(bits):
        for gx, bit in enumerate(row):
            if bit == "1":
                for dy in range(scale):
                    for dx in range(scale):
                        ink[1 + gy * scale + dy][1 + gx * scale + dx] = True
    for y in range(h):
        for x in range(w):
            if ink[y][x]:
                img[y][x] = colour + (255,)
            elif any(0 <= y + dy < h and 0 <= x + dx < w and ink[y + dy][x + dx]
                     for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                img[y][x] = (20, 20, 20, 255)
    return img


def bar(w, h, fill, border=(30, 20, 20), border_px=4):
    img = canvas(w, h)
    for y in range(h):
        for x in range(w):
            edge = min(x, y, w - 1 - x, h - 1 - y)
            img[y][x] = (border + (255,)) if edge < border_px else (fill + (255,))
    return img


def fill_piece(w, h, colour):
    img = canvas(w, h)
    for y in range(h):
        shade = 1.0 - 0.35 * y / max(1, h - 1)
        c = tuple(int(v * shade) for v in colour)
        for x in range(w):
            img[y][x] = c + (255,)
    return img


def shape(size, inside, colour, outline=(25, 25, 25)):
    """A filled shape from an inside(x, y) test in -1..1 coordinates, with a dark rim."""
    img = canvas(size, size)
    for y in range(size):
        for x in range(size):
            fx = (x + 0.5) / size * 2 - 1
            fy = (y + 0.5) / size * 2 - 1
            if inside(fx, fy, 0.0):
                img[y][x] = colour + (255,)
            elif inside(fx, fy, 0.12):
                img[y][x] = outline + (255,)
    return img


def in_circle(r):
    return lambda x, y, grow: x * x + y * y <= (r + grow) ** 2


def in_star(r_out, r_in, turn=0.0):
    def test(x, y, grow):
        ang = math.atan2(y, x) - turn
        sector = math.pi / 5
        t = (ang % (2 * sector)) / sector
        t = t if t <= 1 else 2 - t
        radius = r_out + (r_in - r_out) * t + grow
        return x * x + y * y <= radius * radius
    return test


def in_heart(x, y, grow):
    x, y = x * 1.2, -y * 1.2 + 0.2
    v = (x * x + y * y - 1) ** 3 - x * x * y ** 3
    return v <= grow * 2


def in_flag(x, y, grow):
    pole = -0.75 - grow <= x <= -0.55 + grow and -0.9 - grow <= y <= 0.9 + grow
    cloth = -0.55 <= x <= 0.8 + grow and -0.9 - grow <= y <= 0.1 + grow
    return pole or cloth


def in_cross(x, y, grow):
    w = 0.22 + grow
    return (abs(x - y) <= w or abs(x + y) <= w) and abs(x) <= 0.85 + grow and abs(y) <= 0.85 + grow


def in_mark(x, y, grow):
    return (abs(x) <= 0.18 + grow and -0.85 - grow <= y <= 0.3 + grow) or \
        (x * x + (y - 0.65) ** 2 <= (0.2 + grow) ** 2)


def bubble(size=32, radius=9):
    img = canvas(size, size)
    for y in range(size):
        for x in range(size):
            cx = min(max(x, radius), size - 1 - radius)
            cy = min(max(y, radius), size - 1 - radius)
            d = math.hypot(x - cx, y - cy)
            if d <= radius - 2:
                img[y][x] = (250, 248, 235, 225)
            elif d <= radius:
                img[y][x] = (60, 50, 40, 255)
    return img


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    sprites = {}
    for prefix, colour in DIGIT_COLOURS.items():
        for ch, bits in GLYPHS.items():
            sprites[prefix + ch] = glyph_sprite(bits, colour)
    sprites["blood_bk"] = bar(100, 12, (45, 35, 35))
    sprites["blood_red"] = fill_piece(24, 12, (230, 40, 35))
    sprites["blood_green"] = fill_piece(24, 12, (50, 210, 60))
    sprites["blood_blue"] = fill_piece(24, 12, (50, 120, 235))
    sprites["icon_star"] = shape(32, in_star(0.95, 0.42, -math.pi / 2), (250, 210, 50))
    sprites["icon_heart"] = shape(32, in_heart, (230, 50, 70))
    sprites["icon_coin"] = shape(32, in_circle(0.85), (235, 180, 40))
    sprites["icon_team"] = shape(32, in_flag, (60, 140, 240))
    sprites["icon_pk"] = shape(32, in_cross, (220, 40, 40))
    sprites["icon_mission"] = shape(32, in_mark, (250, 200, 40))
    sprites["talk_bk"] = bubble()
    for i in range(4):
        sprites["gif_star_%d" % i] = shape(
            24, in_star(0.95 - 0.12 * (i % 2), 0.4, -math.pi / 2 + i * math.pi / 10),
            (255, 230 - 30 * i, 80))
    for i in range(3):
        r = 0.45 + 0.2 * i
        sprites["gif_ring_%d" % i] = shape(
            24, lambda x, y, g, r=r: abs(math.hypot(x, y) - r) <= 0.12 + g, (120, 220, 255))
    for name, img in sprites.items():
        write_png(os.path.join(out, name.replace("+", "plus").replace("-", "minus") + ".png"),
                  len(img[0]), len(img), img)
    # Sprite names that are not file names, nine-slice borders, atlas naming.
    meta = {
        "Atlas": "ui_main",
        "Texture": "HUD/Atlas/ui_main.png",
        "Shader": "Unlit/Transparent Colored MainAlpha",
        "Names": {p + s: p + c for p in DIGIT_COLOURS for s, c in (("plus", "+"), ("minus", "-"))},
        "Borders": {"blood_bk": [4, 4, 4, 4], "blood_red": [1, 1, 1, 1],
                    "blood_green": [1, 1, 1, 1], "blood_blue": [1, 1, 1, 1],
                    "talk_bk": [10, 10, 10, 10]},
        # Head words of the floating numbers, drawn by korvo-atlas from the built-in CJK font
        # in the colour of the digits they stand before.
        "Words": {name: {"Color": list(DIGIT_COLOURS[colour]), "Size": size,
                         **({"Text": text} if text != name else {})}
                  for name, text, colour, size in HEAD_WORDS},
    }
    with open(os.path.join(out, "atlas.json"), "w", encoding="utf-8") as f:
        json.dump(meta, f, indent=2, sort_keys=True, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
