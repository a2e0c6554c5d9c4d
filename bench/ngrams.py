#!/usr/bin/env python3
"""2- to 4-grams (or --min/--max) of the given files, line by line, with collections.Counter
over tuples of words.

Words are runs of letters, as with Zindrel's default token class; an n-gram is its words
joined by single blanks and never runs from one line into the next. Prints the rows that
zindrel-cli ngrams prints with the default settings: rank, frequency and n-gram,
tab-separated, by frequency and then by the lower-cased n-gram. With --totals it prints
only the number of n-gram types and tokens instead.

usage: ngrams.py [--min N] [--max N] [--totals] PATH...   (a directory adds its *.txt files)
"""
import argparse
import collections
import sys

from corpus_common import WORD, corpus_files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--min", type=int, default=2)
    ap.add_argument("--max", type=int, default=4)
    ap.add_argument("--totals", action="store_true", help="print the type and token totals only")
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()
    # Each n-gram is counted as a tuple of its words; it is joined once, as a type.
    counts = collections.Counter()
    for path in corpus_files(args.paths):
        with open(path, encoding="utf-8", errors="replace", newline="") as f:
            text = f.read()
        for line in text.split("\n"):
            words = WORD.findall(line)
            for n in range(args.min, args.max + 1):
                counts.update(zip(*(words[i:] for i in range(n))))
    if args.totals:
        print(f"types {len(counts)}")
        print(f"tokens {sum(counts.values())}")
        return 0
    joined = [(" ".join(g), f) for g, f in counts.items()]
    order = sorted(joined, key=lambda kv: (-kv[1], kv[0].lower(), kv[0]))
    sys.stdout.write("".join("%d\t%d\t%s\n" % (i, f, g) for i, (g, f) in enumerate(order, 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
