#!/usr/bin/env python3
"""Keywords of a corpus against a reference corpus with collections.Counter.

Both sides are counted as word lists (runs of letters, case kept); every corpus word is
scored by log-likelihood (or chi-squared), kept as a positive keyword when its relative
frequency is above the reference one, the value rounded to three decimals, and cut at the
average value. Prints the rows that zindrel-cli keywords prints with the default settings:
rank, frequency, keyness and keyword, by keyness and then by the lower-cased keyword.

usage: keywords.py [--method LL|CHI] [--threshold AVE|ALL|N] CORPUS REFERENCE
(each a file or a directory of *.txt files)
"""
import argparse
import collections
import math
import sys

from corpus_common import WORD, corpus_files


def count(path):
    counts = collections.Counter()
    for name in corpus_files([path]):
        with open(name, encoding="utf-8", errors="replace", newline="") as f:
            counts.update(WORD.findall(f.read()))
    return counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--method", default="LL", choices=["LL", "CHI"])
    ap.add_argument("--threshold", default="AVE")
    ap.add_argument("corpus")
    ap.add_argument("reference")
    args = ap.parse_args()
    words = count(args.corpus)
    ref = count(args.reference)
    c = sum(words.values())
    d = sum(ref.values())
    if c == 0 or d == 0:
        return 0
    n = c + d
    keywords = {}
    for w, a in words.items():
        b = ref.get(w, 0)
        if a * d <= b * c:
            continue  # not relatively more frequent: a negative keyword
        e1 = c * (a + b) / n
        e2 = d * (a + b) / n
        if args.method == "LL":
            s = a * math.log(a / e1)
            if b > 0:
                s += b * math.log(b / e2)
            v = 2 * s
        else:
            v = (a - e1) ** 2 / e1 + (b - e2) ** 2 / e2
        text = "%.3f" % max(v, 0.0)
        keywords[w] = (int(text.replace(".", "")), text)
    ranked = sorted(keywords.items(), key=lambda kv: (-kv[1][0], kv[0].lower(), kv[0]))
    if args.threshold == "AVE" and ranked:
        total = sum(v[0] for _w, v in ranked)
        ranked = [kv for kv in ranked if kv[1][0] * len(keywords) >= total]
    elif args.threshold.isdigit():
        ranked = ranked[:int(args.threshold)]
    sys.stdout.write("".join("%d\t%d\t%s\t%s\n" % (i, words[w], v[1], w) for i, (w, v) in enumerate(ranked, 1)))


if __name__ == "__main__":
    sys.exit(main())
