"""Checks an editor screenshot taken on Windows against one taken on Linux, with the standard
library only.

    screenshot.py WINDOWS.png LINUX.png [--presets]

Both must have the editor's size (560 x 180, or 760 x 180 with the preset panel open) and the
documented colours where no text is drawn; as text is drawn with each system's own fonts, only most
pixels, not all, must be the same on both. Prints what it finds and exits with code 1 on a
mismatch.
"""

import struct
import sys
import zlib

# (x, y) and the colour there, in the editor's own pixels.
HEADER_BACKGROUND = ((300, 2), (0x1C, 0x1C, 0x20))
PANEL_BORDER = ((560, 100), (0x48, 0x48, 0x48))
PANEL_BACKGROUND = ((564, 3), (0x1E, 0x1E, 0x21))

# Text covers well under a fifth of the editor.
LEAST_SHARE_THE_SAME = 0.8


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
    return (left, up, up_left)[distances.index(min(distances))]


def read_png(path):
    """Width, height and rows of (r, g, b) pixels of an 8-bit RGB or RGBA PNG file."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"screenshot.py: {path} is not a PNG file")

    offset, compressed = 8, b""
    while offset + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        offset += 12 + size

    if depth != 8 or colour_type not in (2, 6) or interlace:
        sys.exit(f"screenshot.py: {path} is not an 8-bit RGB or RGBA PNG without interlacing")

    channels = 3 if colour_type == 2 else 4
    stride = width * channels
    raw = zlib.decompress(compressed)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up_left = previous[i - channels] if i >= channels else 0
            predictor = (0, left, previous[i], (left + previous[i]) // 2, paeth(left, previous[i], up_left))[kind]
            row[i] = (row[i] + predictor) & 0xFF
        rows.append([tuple(row[x * channels:x * channels + 3]) for x in range(width)])
        previous = row
    return width, height, rows


def check(windows_path, linux_path, presets_open):
    width, height, windows = read_png(windows_path)
    linux_width, linux_height, linux = read_png(linux_path)
    expected_size = (760 if presets_open else 560, 180)
    print(f"Windows {width} x {height}, Linux {linux_width} x {linux_height}, expected {expected_size[0]} x {expected_size[1]}")
    if (width, height) != expected_size or (linux_width, linux_height) != expected_size:
        return False

    good = True
    for (x, y), colour in [HEADER_BACKGROUND] + ([PANEL_BORDER, PANEL_BACKGROUND] if presets_open else []):
        found = windows[y][x]
        print(f"({x}, {y}): #{bytes(found).hex()}, expected #{bytes(colour).hex()}")
        good = good and found == colour

    same = sum(a == b for row, linux_row in zip(windows, linux) for a, b in zip(row, linux_row))
    share = same / (width * height)
    print(f"{share:.1%} of the pixels are the same on both systems (at least {LEAST_SHARE_THE_SAME:.0%} expected)")
    return good and share >= LEAST_SHARE_THE_SAME


def main(arguments):
    if len(arguments) not in (2, 3) or (len(arguments) == 3 and arguments[2] != "--presets"):
        sys.exit(__doc__)
    return 0 if check(arguments[0], arguments[1], len(arguments) == 3) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
