#!/usr/bin/env python3
"""Collocates of a word (default "the", case-insensitive) in a span (default 5L to 5R) with MI.

Counts over whole files (a span crosses lines, never files), with left, right and node
counts, the node word taken from the last hit of the first file with a hit, and MI against
a word list of the same files, all with collections.Counter. Words are runs of letters, as
with Zindrel's default token class. Prints the rows that zindrel-cli collocates prints with
the statistic on and otherwise default settings: rank, frequency, left and right
frequencies, MI and collocate, tab-separated, by frequency and then by the lower-cased
collocate, both descending. With --totals it prints only the type and token totals.

usage: collocates.py [--term WORD] [--from N] [--to N] [--totals] PATH...
(a directory adds its *.txt files)
"""
import argparse
import collections
import math
import sys

from corpus_common import WORD, corpus_files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--term", default="the")
    ap.add_argument("--from", dest="lo", type=int, default=-5)
    ap.add_argument("--to", dest="hi", type=int, default=5)
    ap.add_argument("--totals", action="store_true", help="print the type and token totals only")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    term = args.term.lower()
    wordlist = collections.Counter()
    freq, left, right, node = (collections.Counter() for _ in range(4))
    hit_token = None
    for path in corpus_files(args.paths):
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
    if args.totals:
        print(f"types {len(freq)}")
        print(f"tokens {sum(freq.values())}")
        return 0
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
    order = sorted(freq, key=lambda c: (freq[c], c.lower(), c), reverse=True)
    sys.stdout.write("".join("%d\t%d\t%d\t%d\t%s\t%s\n" % (i, freq[c], left[c], right[c], stat[c], c)
                             for i, c in enumerate(order, 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
