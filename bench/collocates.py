#!/usr/bin/env python3
"""Collocates of a word (default "the", case-insensitive) in a span (default 5L to 5R) with MI.

Counts over whole files (a span crosses lines, never files), with left, right and node
counts, the node word taken from the last hit of the first file with a hit, and MI against
a word list of the same files, all with collections.Counter. Words are runs of letters, as
with Zindrel's default token class. Prints the collocate types and tokens.
"""
import argparse
import collections
import math
import re
import sys

WORD = re.compile(r"[^\W\d_]+")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--term", default="the")
    ap.add_argument("--from", dest="lo", type=int, default=-5)
    ap.add_argument("--to", dest="hi", type=int, default=5)
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    term = args.term.lower()
    wordlist = collections.Counter()
    freq, left, right, node = (collections.Counter() for _ in range(4))
    hit_token = None
    for path in args.paths:
        with open(path, encoding="utf-8", errors="replace", newline="") as f:
            words = WORD.findall(f.read())
        wordlist.update(words)
        last = None
        for i, w in enumerate(words):
            if w.lower() != term:
                continue
            last = w
            for p in range(max(args.lo, -i), min(args.hi, len(words) - 1 - i) + 1):
                c = words[i + p]
                freq[c] += 1
                if p < 0:
                    left[c] += 1
                elif p > 0:
                    right[c] += 1
                else:
                    node[c] += 1
        if hit_token is None and last is not None:
            hit_token = last
    n = sum(wordlist.values())
    stat = {}
    for c in freq:
        o = left[c] + right[c]
        if hit_token not in wordlist or c not in wordlist:
            stat[c] = "-2"
        elif o == 0:
            stat[c] = "-1"
        else:
            stat[c] = "%.5f" % math.log2(o * n / (wordlist[hit_token] * wordlist[c]))
    print(f"types {len(freq)}")
    print(f"tokens {sum(freq.values())}")


if __name__ == "__main__":
    sys.exit(main())
