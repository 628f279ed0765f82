#!/usr/bin/env python3
"""Writes the inputs of the end-to-end benchmark into a directory.

    python3 gen_inputs.py OUT_DIR [--mb N]

  plain.txt   ~N MB of printable ASCII lines, 1-120 columns, like compiler or log output
  color.txt   ~N MB of short words, each behind an SGR change (256-colour, 24-bit, bold),
              a change every 2-7 cells, lines up to 120 columns
  cjk.txt     ~N MB of Han and Hangul (two cells each) mixed with Latin letters carrying
              combining marks (e + U+0301 ...), lines up to 118 columns
  lines20k.txt  20,000 lines of exactly 100 printable ASCII columns

Files already there with the expected size are kept. Output is deterministic (fixed seeds), so
two machines measure the same bytes. MB is 10^6 bytes.
"""

import argparse
import os
import random
import sys

MB = 1_000_000
MAX_COLS = 120
PRINTABLE = "".join(chr(c) for c in range(0x21, 0x7F))
LETTERS = "abcdefghijklmnopqrstuvwxyz"


def _ascii_word(rng, n):
    return "".join(rng.choices(PRINTABLE, k=n))


def plain_line(rng):
    cols = rng.randint(1, MAX_COLS)
    out = []
    used = 0
    while used < cols:
        n = min(rng.randint(1, 12), cols - used)
        out.append(_ascii_word(rng, n))
        used += n
        if used < cols:
            out.append(" ")
            used += 1
    return "".join(out) + "\n"


def color_line(rng):
    cols = rng.randint(40, MAX_COLS)
    out = []
    used = 0
    while used < cols:
        kind = rng.randrange(5)
        if kind == 0:
            out.append("\x1b[38;5;%dm" % rng.randrange(256))
        elif kind == 1:
            out.append("\x1b[38;2;%d;%d;%dm" % (rng.randrange(256), rng.randrange(256), rng.randrange(256)))
        elif kind == 2:
            out.append("\x1b[1;3%dm" % rng.randrange(8))
        elif kind == 3:
            out.append("\x1b[48;5;%d;38;5;%dm" % (rng.randrange(256), rng.randrange(256)))
        else:
            out.append("\x1b[0m")
        n = min(rng.randint(2, 6), cols - used)
        out.append("".join(rng.choices(LETTERS, k=n)))
        used += n
        if used < cols:
            out.append(" ")
            used += 1
    out.append("\x1b[0m\n")
    return "".join(out)


HAN = [chr(c) for c in range(0x4E00, 0x9FA6)]
HANGUL = [chr(c) for c in range(0xAC00, 0xD7A4)]
MARKS = ["\u0301", "\u0300", "\u0308", "\u0302", "\u0303", "\u0323", "\u030A", "\u0327"]


def cjk_line(rng):
    cols = rng.randint(20, MAX_COLS - 2)
    out = []
    used = 0
    while used < cols:
        kind = rng.randrange(10)
        if kind < 4 and used + 2 <= cols:  # Han, two cells
            out.append(rng.choice(HAN))
            used += 2
        elif kind < 7 and used + 2 <= cols:  # Hangul syllable, two cells
            out.append(rng.choice(HANGUL))
            used += 2
        elif kind < 9:  # Latin letter with one or two combining marks, one cell
            out.append(rng.choice("aeiouyn") + "".join(rng.choices(MARKS, k=rng.randint(1, 2))))
            used += 1
        else:
            out.append(" ")
            used += 1
    return "".join(out) + "\n"


def write_stream(path, make_line, seed, size):
    """Writes whole lines until the file holds at least `size` bytes."""
    rng = random.Random(seed)
    # A pool of distinct lines, drawn from in random order: generating every line afresh
    # would take minutes in Python, and a terminal gains nothing from a repeated line.
    pool = [make_line(rng).encode("utf-8") for _ in range(20000)]
    written = 0
    with open(path + ".part", "wb") as f:
        while written < size:
            chunk = b"".join(rng.choices(pool, k=4096))
            f.write(chunk)
            written += len(chunk)
    os.replace(path + ".part", path)
    return written


def write_lines20k(path):
    rng = random.Random(4)
    with open(path, "wb") as f:
        for _ in range(20000):
            f.write(("".join(rng.choices(PRINTABLE + "   ", k=100)) + "\n").encode("ascii"))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out_dir")
    ap.add_argument("--mb", type=int, default=100, help="size of each stream in MB (default 100)")
    args = ap.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)
    size = args.mb * MB
    streams = [("plain.txt", plain_line, 1), ("color.txt", color_line, 2), ("cjk.txt", cjk_line, 3)]
    for name, fn, seed in streams:
        path = os.path.join(args.out_dir, name)
        # Keep a file made earlier for the same size (it ends within one chunk past the size).
        if os.path.exists(path) and size <= os.path.getsize(path) < size + 4 * MB:
            continue
        n = write_stream(path, fn, seed, size)
        print("wrote %s (%.1f MB)" % (path, n / MB), file=sys.stderr)
    path = os.path.join(args.out_dir, "lines20k.txt")
    if not (os.path.exists(path) and os.path.getsize(path) == 20000 * 101):
        write_lines20k(path)
        print("wrote %s" % path, file=sys.stderr)


if __name__ == "__main__":
    main()
