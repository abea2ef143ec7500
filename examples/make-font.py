#!/usr/bin/env python3
"""Writes faxfont.1, the demonstration's font file: our own 8 x 16 glyphs.

The board takes a font as opaque bytes; this one is a small header and 256
glyphs of 16 rows, one byte a row. Each glyph is a frame with the code's
eight bits as a column of dots, so every glyph differs from every other.
"""

def glyph(code):
    rows = [0x00, 0x7E]
    for bit in range(8):
        on = (code >> (7 - bit)) & 1
        # left and right edge of the frame, the bit as a centre dot pair
        rows.append(0x42 | (0x18 if on else 0x00))
        if bit % 2 == 1:
            rows.append(0x42)
    rows += [0x7E, 0x00]
    return bytes(rows[:16])

header = b"QXFONT" + bytes([1, 0, 8, 16]) + (256).to_bytes(2, "little") + bytes(4)
data = header + b"".join(glyph(code) for code in range(256))
with open("faxfont.1", "wb") as out:
    out.write(data)
print(len(data), "bytes")
