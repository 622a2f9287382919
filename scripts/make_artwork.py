#!/usr/bin/env python3
"""Draws the application's own artwork reproducibly (standard library only):
icons/32x32.png, 128x128.png, 128x128@2x.png, icon.icns, 32x32.rgba (the window icon's raw pixels),
ui/icon.png (512 x 512) and ui/wordmark.png (1840 x 452). Run from anywhere; writes into the repository."""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
YELLOW = (0xFF, 0xD4, 0x00, 0xFF)
BLACK = (0x11, 0x11, 0x11, 0xFF)
CLEAR = (0, 0, 0, 0)

# 5 x 7 letters of the wordmark, one string a row.
GLYPHS = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
}


def png(width, height, pixel):
    """PNG bytes of an RGBA picture; pixel(x, y) gives a 4-tuple."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))
    return png_from_rows(width, height, bytes(raw))


def png_from_rows(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def icon_pixel(size):
    """The application icon: a yellow rounded plate with a black frame and an arrow into a tray."""
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size  # 0..1
        r, frame = 0.2, 0.045
        dx, dy = max(abs(u - 0.5) - (0.5 - r), 0), max(abs(v - 0.5) - (0.5 - r), 0)
        dist = (dx * dx + dy * dy) ** 0.5
        if dist > r:
            return CLEAR
        if dist > r - frame:
            return BLACK
        shaft = abs(u - 0.5) < 0.07 and 0.2 < v < 0.52
        head = 0.5 <= v < 0.66 and abs(u - 0.5) < (0.66 - v) * 1.3
        tray = (0.7 < v < 0.78 and 0.22 < u < 0.78) or (0.56 < v < 0.78 and (0.22 < u < 0.3 or 0.7 < u < 0.78))
        return BLACK if shaft or head or tray else YELLOW
    return pixel


def wordmark_pixel(width, height, text):
    unit = min(width // (len(text) * 6 - 1), height // 7)
    left = (width - unit * (len(text) * 6 - 1)) // 2
    top = (height - unit * 7) // 2

    def pixel(x, y):
        gx, gy = (x - left) // unit, (y - top) // unit
        if x < left or y < top or gy >= 7 or gx >= len(text) * 6 - 1:
            return CLEAR
        letter, column = divmod(gx, 6)
        if column == 5:
            return CLEAR
        return YELLOW if GLYPHS[text[letter]][gy][column] == "1" else CLEAR
    return pixel


def icns(entries):
    """An .icns container of PNG entries: [(type, png bytes)]."""
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def write(relative, data):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    pictures = {size: png(size, size, icon_pixel(size)) for size in (32, 128, 256, 512)}
    write("icons/32x32.png", pictures[32])
    write("icons/128x128.png", pictures[128])
    write("icons/128x128@2x.png", pictures[256])
    write("icons/icon.icns", icns([(b"ic07", pictures[128]), (b"ic08", pictures[256]), (b"ic09", pictures[512])]))
    small = icon_pixel(32)
    write("icons/32x32.rgba", bytes(b for y in range(32) for x in range(32) for b in small(x, y)))
    write("ui/icon.png", pictures[512])
    write("ui/wordmark.png", png(1840, 452, wordmark_pixel(1840, 452, "QUORVALE")))


if __name__ == "__main__":
    main()
