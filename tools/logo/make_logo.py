#!/usr/bin/env python3
"""Generates the mail system's logo block, src/frame/logo.cpp.

The logo is a Group 3 fax raster (ITU-T T.4, one-dimensional Modified
Huffman coding): 1728 pixels to a line, every line begun by the EOL code
000000000001 with zero fill bits in front of it so that the EOL ends on a
byte boundary, then the line's runs (white first, alternating, each run a
make-up code for its multiple of 64 when it is 64 or longer and always a
terminating code), and at the end the return to control (RTC, six
consecutive EOLs; the first one aligned like every EOL, the last byte
filled with zeros). Bits are packed most significant first.

The picture is an envelope: a rectangle with its flap drawn as a V, in the
middle of a page of white lines. The block must be exactly 566 bytes;
the page margins are chosen to make it so.

Usage: make_logo.py > src/frame/logo.cpp
"""
import sys

WIDTH = 1728
BLOCK_SIZE = 566

# The envelope (pixels across, lines down). Fax lines are about twice as
# tall as a pixel is wide, hence the flat proportions.
ENV_WIDTH = 120
ENV_LEFT = (WIDTH - ENV_WIDTH) // 2
ENV_LINES = 26      # with the top and bottom edge
SIDE = 2            # thickness of the left and right edge, in pixels
STROKE = 4          # thickness of the flap's strokes, in pixels
FLAP_LINES = 15     # the flap's V closes on this line below the top edge
TOP_MARGIN = 40     # white lines above the envelope
BOTTOM_MARGIN = 39  # white lines below it

# T.4 terminating codes (run lengths 0..63).
WHITE_TERM = """
00110101 000111 0111 1000 1011 1100 1110 1111 10011 10100 00111 01000
001000 000011 110100 110101 101010 101011 0100111 0001100 0001000 0010111
0000011 0000100 0101000 0101011 0010011 0100100 0011000 00000010 00000011
00011010 00011011 00010010 00010011 00010100 00010101 00010110 00010111
00101000 00101001 00101010 00101011 00101100 00101101 00000100 00000101
00001010 00001011 01010010 01010011 01010100 01010101 00100100 00100101
01011000 01011001 01011010 01011011 01001010 01001011 00110010 00110011
00110100""".split()
BLACK_TERM = """
0000110111 010 11 10 011 0011 0010 00011 000101 000100 0000100 0000101
0000111 00000100 00000111 000011000 0000010111 0000011000 0000001000
00001100111 00001101000 00001101100 00000110111 00000101000 00000010111
00000011000 000011001010 000011001011 000011001100 000011001101
000001101000 000001101001 000001101010 000001101011 000011010010
000011010011 000011010100 000011010101 000011010110 000011010111
000001101100 000001101101 000011011010 000011011011 000001010100
000001010101 000001010110 000001010111 000001100100 000001100101
000001010010 000001010011 000000100100 000000110111 000000111000
000000100111 000000101000 000001011000 000001011001 000000101011
000000101100 000001011010 000001100110 000001100111""".split()
# T.4 make-up codes (run lengths 64, 128, ..., 1728).
WHITE_MAKEUP = """
11011 10010 010111 0110111 00110110 00110111 01100100 01100101 01101000
01100111 011001100 011001101 011010010 011010011 011010100 011010101
011010110 011010111 011011000 011011001 011011010 011011011 010011000
010011001 010011010 011000 010011011""".split()
BLACK_MAKEUP = """
0000001111 000011001000 000011001001 000001011011 000000110011
000000110100 000000110101 0000001101100 0000001101101 0000001001010
0000001001011 0000001001100 0000001001101 0000001110010 0000001110011
0000001110100 0000001110101 0000001110110 0000001110111 0000001010010
0000001010011 0000001010100 0000001010101 0000001011010 0000001011011
0000001100100 0000001100101""".split()
EOL = "000000000001"

assert len(WHITE_TERM) == 64 and len(BLACK_TERM) == 64
assert len(WHITE_MAKEUP) == 27 and len(BLACK_MAKEUP) == 27


def check_prefix_free(codes):
    """Each colour's code set (with EOL) must be prefix-free."""
    for a in codes:
        for b in codes:
            if a is not b and b.startswith(a):
                raise SystemExit("code table error: %s is a prefix of %s" % (a, b))


check_prefix_free(WHITE_TERM + WHITE_MAKEUP + [EOL])
check_prefix_free(BLACK_TERM + BLACK_MAKEUP + [EOL])


def black_spans(line):
    """Black pixel spans [start, end) of one envelope line (0 = top edge)."""
    left, right = ENV_LEFT, ENV_LEFT + ENV_WIDTH
    if line == 0 or line == ENV_LINES - 1:
        return [(left, right)]
    spans = [(left, left + SIDE)]
    if line <= FLAP_LINES:
        # The flap's strokes run from the top corners to the middle.
        half = ENV_WIDTH // 2 - SIDE
        step = (half - STROKE // 2) * line // FLAP_LINES
        a = left + SIDE + step
        b = right - SIDE - step - STROKE
        if a + STROKE >= b:
            spans.append((a, b + STROKE))
        else:
            spans.append((a, a + STROKE))
            spans.append((b, b + STROKE))
    spans.append((right - SIDE, right))
    return spans


def runs_of(spans):
    """Alternating run lengths, white first, covering the whole line."""
    runs, x = [], 0
    for start, end in spans:
        runs.append(start - x)
        runs.append(end - start)
        x = end
    runs.append(WIDTH - x)
    return runs


def code_run(run, term, makeup):
    bits = ""
    if run >= 64:
        bits += makeup[run // 64 - 1]
        run %= 64
    return bits + term[run]


class Bits:
    def __init__(self):
        self.text = ""

    def eol(self):
        # Zero fill so that the EOL's last bit is the last bit of a byte.
        while (len(self.text) + len(EOL)) % 8:
            self.text += "0"
        self.text += EOL

    def to_bytes(self):
        text = self.text + "0" * (-len(self.text) % 8)
        return bytes(int(text[i:i + 8], 2) for i in range(0, len(text), 8))


def page_lines():
    lines = [[] for _ in range(TOP_MARGIN)]
    lines += [black_spans(i) for i in range(ENV_LINES)]
    lines += [[] for _ in range(BOTTOM_MARGIN)]
    return lines


def encode():
    out = Bits()
    for spans in page_lines():
        out.eol()
        for i, run in enumerate(runs_of(spans)):
            if i % 2 == 0:
                out.text += code_run(run, WHITE_TERM, WHITE_MAKEUP)
            else:
                out.text += code_run(run, BLACK_TERM, BLACK_MAKEUP)
    out.eol()
    out.text += EOL * 5
    return out.to_bytes()


def main():
    block = encode()
    if len(block) != BLOCK_SIZE:
        raise SystemExit("logo is %d bytes, not %d: adjust the margins" % (len(block), BLOCK_SIZE))
    lines = page_lines()
    white = sum(1 for spans in lines if not spans)
    w = sys.stdout.write
    w("// The mail system's logo, generated by tools/logo/make_logo.py: an\n")
    w("// envelope, %d pixels wide and %d lines tall, at pixel %d of line %d of a\n"
      % (ENV_WIDTH, ENV_LINES, ENV_LEFT, TOP_MARGIN))
    w("// %d-line Group 3 page (%d of the lines all white). Regenerate it with\n" % (len(lines), white))
    w("// \"python3 tools/logo/make_logo.py > src/frame/logo.cpp\".\n")
    w('#include "frame/logo.h"\n\nnamespace zv::frame {\n\n')
    w("const std::uint8_t kMailLogo[kMailLogoSize] = {\n")
    for i in range(0, len(block), 12):
        w("    " + " ".join("0x%02X," % b for b in block[i:i + 12]) + "\n")
    w("};\n\n}  // namespace zv::frame\n")


if __name__ == "__main__":
    main()
