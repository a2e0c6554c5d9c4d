#!/usr/bin/env python3
"""Word list of the given files (a directory adds its *.txt files) with collections.Counter.

Words are runs of letters, as with Zindrel's default token class. Prints the rows that
zindrel-cli wordlist prints with the default settings: rank, frequency, word and the empty
lemma-forms cell (one blank), tab-separated, by frequency and then by the lower-cased word.

usage: wordlist.py [--lower] PATH...
"""
import argparse
import collections
import sys

from corpus_common import WORD, corpus_files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lower", action="store_true", help="treat all data as lowercase")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    counts = collections.Counter()
    for path in corpus_files(args.paths):
        with open(path, encoding="utf-8", errors="replace", newline="") as f:
            text = f.read()
        if args.lower:
            text = text.lower()
        counts.update(WORD.findall(text))
    order = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0].lower(), kv[0]))
    sys.stdout.write("".join("%d\t%d\t%s\t \n" % (i, f, w) for i, (w, f) in enumerate(order, 1)))


if __name__ == "__main__":
    sys.exit(main())
