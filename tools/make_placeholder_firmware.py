#!/usr/bin/env python3
"""Writes the placeholder built-in firmware image, src/firmware/mdeck_firmware.bin.

The real M-Deck firmware is the maker's and is not part of this repository. The
placeholder has the real image's shape: 500,376 bytes whose first 24-bit
big-endian word, the header count W, is 156 (so a 474-byte header). Every other
byte comes from a fixed xorshift32 sequence, so the file is the same on every
run and all 256 byte values occur, which exercises the 7-bit packing fully.

Usage: tools/make_placeholder_firmware.py [output-path]
"""
import sys

SIZE = 500_376
COUNT_WORD = 156


def placeholder() -> bytes:
    out = bytearray(COUNT_WORD.to_bytes(3, "big"))
    state = 0x2545F491
    while len(out) < SIZE:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state & 0xFF)
    return bytes(out)


if __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else "src/firmware/mdeck_firmware.bin"
    data = placeholder()
    assert len(set(data)) == 256
    with open(path, "wb") as f:
        f.write(data)
    print(f"wrote {len(data)} bytes to {path}")
