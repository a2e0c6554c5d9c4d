#!/usr/bin/env python3
"""Reference KWIC in plain Python re: every whole-word, case-insensitive hit of a term
with WIDTH characters of context on each side, written as "hit<TAB>line<TAB>file" rows
like zindrel-cli concordance.

usage: kwic.py [--term the] [--width 50] PATH...   (a directory adds its *.txt files)
"""
import argparse
import os
import re
import sys

from corpus_common import corpus_files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--term", default="the")
    parser.add_argument("--width", type=int, default=50)
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    # A word is a run of letters: the hit may not touch a letter on either side.
    pattern = re.compile(r"(?<![^\W\d_])" + re.escape(args.term) + r"(?![^\W\d_])", re.IGNORECASE)
    w = args.width
    out = sys.stdout
    hit = 0
    for path in corpus_files(args.paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        name = os.path.basename(path)
        n = len(text)
        rows = []
        for m in pattern.finditer(text):
            s, e = m.span()
            left = text[s - w:s] if s >= w else " " * (w - s) + text[:s]
            right = text[e:e + w] if e + w <= n else text[e:] + " " * (e + w - n)
            hit += 1
            rows.append("%d\t%s\t%s\n" % (hit, (left + m.group(0) + right).replace("\n", " "), name))
        out.write("".join(rows))


if __name__ == "__main__":
    main()
