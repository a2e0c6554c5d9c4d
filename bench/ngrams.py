#!/usr/bin/env python3
"""2- to 4-grams (or --min/--max) of the given files, line by line, with collections.Counter.

Words are runs of letters, as with Zindrel's default token class; an n-gram is its words
joined by single blanks and never runs from one line into the next. Prints the number of
n-gram types and tokens, as zindrel-cli ngrams totals them.
"""
import argparse
import collections
import re
import sys

WORD = re.compile(r"[^\W\d_]+")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--min", type=int, default=2)
    ap.add_argument("--max", type=int, default=4)
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    counts = collections.Counter()
    for path in args.paths:
        with open(path, encoding="utf-8", errors="replace", newline="") as f:
            text = f.read()
        for line in text.split("\n"):
            words = WORD.findall(line)
            for n in range(args.min, args.max + 1):
                counts.update(" ".join(words[i:i + n]) for i in range(len(words) - n + 1))
    print(f"types {len(counts)}")
    print(f"tokens {sum(counts.values())}")


if __name__ == "__main__":
    sys.exit(main())
