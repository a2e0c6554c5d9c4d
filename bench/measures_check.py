#!/usr/bin/env python3
"""Checks zindrel-cli's association, keyness and dispersion measures over a real corpus
against the same measures worked out here from the text, independently of the engine.

  measures_check.py ZINDREL_CLI BROWN_DIR KJV_FILE

- Collocates of "the" (case-insensitive, 5L to 5R) in BROWN_DIR with MI, T, LL, MI3, z,
  Dice and logDice.
- Keywords of BROWN_DIR against KJV_FILE (all of them, the negative ones too) with LL,
  LogRatio, %DIFF, BIC and p.
- The word list of BROWN_DIR with its range, Juilland's D and DP over the files.

Words are runs of letters, as with Zindrel's default token class. Every row must be there
on both sides; each value must agree with the one computed here to the last digit written
(a difference of one unit in that digit is allowed, for a value that lies on a rounding
edge). Prints one line per measure (rows, texts equal, largest difference) and closes with
"N passed, M failed"; exits 1 when anything failed.
"""
import collections
import math
import subprocess
import sys

from corpus_common import WORD, corpus_files

SPAN = (-5, 5)


def read_words(path):
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        return WORD.findall(f.read())


def run_cli(cli, args):
    out = subprocess.run([cli] + args, check=True, capture_output=True, text=True, encoding="utf-8").stdout
    return [line.split("\t") for line in out.split("\n") if line]


# ---- The measures, from their definitions

def g2(cells):
    """Log-likelihood of a 2 x 2 table given as [o11, o12, o21, o22]."""
    total = sum(cells)
    rows = (cells[0] + cells[1], cells[2] + cells[3])
    cols = (cells[0] + cells[2], cells[1] + cells[3])
    s = 0.0
    for i, o in enumerate(cells):
        if o > 0:
            e = rows[i // 2] * cols[i % 2] / total
            s += o * math.log(o / e)
    return max(2 * s, 0.0)


def collocation_measures(o, n, fn, fc, span):
    e = fn * fc / n
    cells = [max(0, v) for v in (o, span - o, fc - o, n - span - fc + o)]
    return {
        "MI": math.log2(o / e),
        "T": (o - e) / math.sqrt(o),
        "LL": g2(cells),
        "MI3": math.log2(o ** 3 / e),
        "z": (o - e) / math.sqrt(e),
        "Dice": 2 * o / (fn + fc),
        "logDice": 14 + math.log2(2 * o / (fn + fc)),
    }


def keyness_measures(a, b, c, d):
    n = c + d
    e1 = c * (a + b) / n
    e2 = d * (a + b) / n
    ll = 2 * (a * math.log(a / e1) + (b * math.log(b / e2) if b else 0.0))
    ll = max(ll, 0.0)
    a5 = a if a else 0.5
    b5 = b if b else 0.5
    return {
        "LL": ll,
        "LogRatio": math.log2((a5 / c) / (b5 / d)),
        "%DIFF": (a5 / c - b5 / d) * 100 / (b5 / d),
        "BIC": ll - math.log(n),
        "p": math.erfc(math.sqrt(ll / 2)),
    }


def dispersion(freqs, sizes):
    """freqs: {part: v} with v > 0; sizes: every part's size."""
    total = sum(sizes)
    f = sum(freqs.values())
    dp = 0.5 * sum(abs(freqs.get(i, 0) / f - size / total) for i, size in enumerate(sizes) if size > 0)
    parts = [i for i, size in enumerate(sizes) if size > 0]
    d = None
    if len(parts) >= 2:
        p = [freqs.get(i, 0) / sizes[i] for i in parts]
        mean = sum(p) / len(p)
        sd = math.sqrt(sum((x - mean) ** 2 for x in p) / len(p))
        d = 1 - (sd / mean) / math.sqrt(len(p) - 1)
    return len(freqs), d, dp


# ---- Comparing

class Tally:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAILED: " + what)


def compare_column(tally, name, pairs, unit, relative=False):
    """pairs: (key, text written by zindrel-cli, value computed here)."""
    exact = 0
    worst = 0.0
    bad = []
    unsigned_zero = lambda t: t[1:] if t.startswith("-") and float(t) == 0 else t
    for key, text, value in pairs:
        if value is None:  # no value to write: an empty cell
            exact += text == ""
            if text != "":
                bad.append("%s: %s, here none" % (key, text))
            continue
        fmt = "%.3e" if relative else ("%%.%df" % round(-math.log10(unit)))
        mine = fmt % value
        if unsigned_zero(text) == unsigned_zero(mine):
            exact += 1
            continue
        got = float(text)
        diff = abs(got - value) / (abs(value) if relative and value else 1.0)
        worst = max(worst, diff)
        if diff > unit * 1.01:
            bad.append("%s: %s, here %s" % (key, text, mine))
    print("%-14s %6d rows, %6d texts equal, largest difference %.3g%s" % (
        name, len(pairs), exact, worst, " (relative)" if relative else ""))
    tally.check(not bad, "%s: %d values differ: %s" % (name, len(bad), "; ".join(bad[:5])))


def check_collocates(tally, cli, brown):
    names = ["MI", "T", "LL", "MI3", "z", "Dice", "logDice"]
    rows = run_cli(cli, ["--set", "min_collocates_size=%d" % SPAN[0], "--set", "max_collocates_size=%d" % SPAN[1],
                         "collocates", "--term", "the", "--measures", ",".join(names), brown])
    wordlist = collections.Counter()
    left, right = collections.Counter(), collections.Counter()
    seen = set()
    node = None
    for path in corpus_files([brown]):
        words = read_words(path)
        wordlist.update(words)
        last = None
        for i, w in enumerate(words):
            if w.lower() != "the":
                continue
            last = w
            for p in range(max(SPAN[0], -i), min(SPAN[1], len(words) - 1 - i) + 1):
                c = words[i + p]
                seen.add(c)
                if p < 0:
                    left[c] += 1
                elif p > 0:
                    right[c] += 1
        if node is None and last is not None:
            node = last
    n = sum(wordlist.values())
    span = sum(left.values()) + sum(right.values())
    tally.check(len(rows) == len(seen), "collocates: %d rows, %d collocates here" % (len(rows), len(seen)))
    pairs = {m: [] for m in names}
    codes = 0
    for row in rows:
        c = row[-1]
        o = left[c] + right[c]
        tally_ok = int(row[2]) == left[c] and int(row[3]) == right[c]
        if not tally_ok:
            tally.check(False, "collocate %s: Freq(L), Freq(R) %s %s, here %d %d" % (c, row[2], row[3], left[c], right[c]))
        if o == 0:
            codes += 1
            tally.check(all(v == "-1" for v in row[4:11]), "collocate %s never beside the node: %s" % (c, row[4:11]))
            continue
        values = collocation_measures(o, n, wordlist[node], wordlist[c], span)
        for k, m in enumerate(names):
            pairs[m].append((c, row[4 + k], values[m]))
    print("collocates of 'the' %d..%d in %s: node %r, N %d, S %d, %d scored -1" % (SPAN[0], SPAN[1], brown, node, n,
                                                                                    span, codes))
    for m in names:
        compare_column(tally, m, pairs[m], 1e-5)


def check_keywords(tally, cli, brown, kjv):
    names = ["LL", "LogRatio", "%DIFF", "BIC", "p"]
    rows = run_cli(cli, ["--set", "keywords_threshold=ALL", "--set", "show_neg_keywords_type=1", "keywords", "--ref",
                         kjv, "--measures", ",".join(names), brown])
    corpus = collections.Counter()
    for path in corpus_files([brown]):
        corpus.update(read_words(path))
    reference = collections.Counter(read_words(kjv))
    c, d = sum(corpus.values()), sum(reference.values())
    tally.check(len(rows) == len(corpus), "keywords: %d rows, %d words here" % (len(rows), len(corpus)))
    pairs = {m: [] for m in names}
    negative = False
    previous_rank = 0
    wrong_class = 0
    for row in rows:
        rank, word = int(row[0]), row[-1]
        if rank <= previous_rank:
            negative = True
        previous_rank = rank
        a, b = corpus[word], reference[word]
        if (a * d > b * c) == negative:
            wrong_class += 1
        values = keyness_measures(a, b, c, d)
        for k, m in enumerate(names):
            pairs[m].append((word, row[2 + k], values[m]))
    print("keywords of %s against %s: c %d, d %d" % (brown, kjv, c, d))
    tally.check(wrong_class == 0, "keywords: %d words in the wrong set" % wrong_class)
    for m in names:
        if m == "p":
            compare_column(tally, m, pairs[m], 1e-3, relative=True)
        else:
            compare_column(tally, m, pairs[m], 1e-3)


def check_dispersion(tally, cli, brown):
    rows = run_cli(cli, ["wordlist", "--dispersion", brown])
    per_word = collections.defaultdict(dict)
    sizes = []
    for i, path in enumerate(corpus_files([brown])):
        words = read_words(path)
        sizes.append(len(words))
        for w, v in collections.Counter(words).items():
            per_word[w][i] = v
    tally.check(len(rows) == len(per_word), "wordlist: %d rows, %d words here" % (len(rows), len(per_word)))
    ranges = 0
    pairs = {"D": [], "DP": []}
    for row in rows:
        word = row[5]
        r, d, dp = dispersion(per_word[word], sizes)
        if int(row[2]) != r:
            ranges += 1
        pairs["D"].append((word, row[3], d))
        pairs["DP"].append((word, row[4], dp))
    print("dispersion over the %d files of %s" % (len(sizes), brown))
    tally.check(ranges == 0, "range: %d words differ" % ranges)
    print("%-14s %6d rows, %6d equal" % ("Range", len(rows), len(rows) - ranges))
    compare_column(tally, "Juilland's D", pairs["D"], 1e-5)
    compare_column(tally, "DP", pairs["DP"], 1e-5)


def main():
    if len(sys.argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    cli, brown, kjv = sys.argv[1:]
    tally = Tally()
    check_collocates(tally, cli, brown)
    check_keywords(tally, cli, brown, kjv)
    check_dispersion(tally, cli, brown)
    print("%d passed, %d failed" % (tally.passed, tally.failed))
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
