#!/usr/bin/env python3
"""Reads zindrel-cli's CSV and JSON lines back with Python's csv and json modules.

Usage: readback_test.py ZINDREL_CLI fixture
       readback_test.py ZINDREL_CLI brown DIRECTORY

fixture: every tool over the corpus in cli/testdata/corpus and a file made here whose
lines hold tabs, commas, quotes, carriage returns and letters outside ASCII.
brown:   the concordance of "the" over the Brown corpus in DIRECTORY.

Each run is written as tsv, csv (with --header) and jsonl; every row must read back with
the same fields in the three, the tsv row must be the fields joined by tabs, and the
fields must be what the tool's columns hold. Prints one line per check and a closing
"N passed, N failed" line; exits 1 when a check failed.
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
passed = 0
failed = 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAILED {name} {detail}")


def run(cli, args, encoding):
    out = subprocess.run([cli] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if out.returncode != 0:
        raise RuntimeError(f"{args}: exit {out.returncode}: {out.stderr.decode(errors='replace')}")
    return out.stdout.decode(encoding)


def read_back(cli, name, args, keys, encoding, row_check=None):
    """The rows of one run in the three formats; returns the JSON objects."""
    tsv = run(cli, args, encoding)
    rows_csv = list(csv.reader(io.StringIO(run(cli, args + ["--format", "csv", "--header"], encoding), newline="")))
    objects = [json.loads(line) for line in run(cli, args + ["--format", "jsonl"], "utf-8").splitlines()]
    header, rows_csv = rows_csv[0], rows_csv[1:]
    tsv_rows = tsv.split("\n")
    check(f"{name}: ends with a line feed", tsv_rows[-1] == "")
    tsv_rows = tsv_rows[:-1]
    check(f"{name}: rows", len(tsv_rows) == len(rows_csv) == len(objects) > 0,
          f"{len(tsv_rows)} tsv, {len(rows_csv)} csv, {len(objects)} jsonl")
    check(f"{name}: heading", len(header) == len([k for k in keys if k != "negative"]), str(header))
    bad = 0
    for i, (line, fields, obj) in enumerate(zip(tsv_rows, rows_csv, objects)):
        if list(obj.keys()) != keys:
            bad += 1
            if bad < 4:
                print(f"  {name} row {i + 1}: keys {list(obj.keys())}")
            continue
        expected = []
        for k in keys:
            v = obj[k]
            if k == "negative":
                continue
            if k == "lemma_forms":
                expected.append("".join(f"{f}\t{n}\t" for f, n in v.items()) or " ")
            elif k == "positions":
                expected.extend(f"{p:.6f}" for p in v)
            elif k == "hits" and isinstance(v, list):
                expected.append(" ".join(f"{h['hit']}:{h['start']}-{h['end']}" for h in v))
            elif k in ("keyness", "prob", "stat") and v is not None:
                expected.append(fields[len(expected)])  # a decimal's digits are the text's own
                ok = abs(float(fields[len(expected) - 1]) - v) < 1e-9
                if not ok:
                    bad += 1
            elif v is None:
                expected.append("")
            else:
                expected.append(str(v))
        if fields != expected or line != "\t".join(fields) or (row_check and not row_check(i, obj)):
            bad += 1
            if bad < 4:
                print(f"  {name} row {i + 1}: tsv {line!r} csv {fields!r} json {obj!r}")
    check(f"{name}: every row reads back with its fields", bad == 0, f"{bad} rows differ")
    return objects


def concordance_check(width, files):
    def row(i, obj):
        kwic = obj["kwic"]
        return (obj["hit"] == i + 1 and kwic[width:width + 3].lower() == "the" and len(kwic) == 2 * width + 3
                and obj["file"] in files and "\n" not in kwic)
    return row


def fixture(cli):
    corpus = os.path.join(HERE, "testdata", "corpus")
    with tempfile.TemporaryDirectory() as tmp:
        odd = os.path.join(tmp, "odd, \"named\".txt")
        with open(odd, "w", encoding="utf-8", newline="") as f:
            f.write("Tabs\tin the text, \"quotes\" and commas,\r\nthe caf\u00e9 na\u00efve \u00fcber the end\n"
                    "the\tthe\n")
        files = sorted(os.listdir(corpus)) + [os.path.basename(odd)]
        base = ["--set", "font_encoding=utf8"]
        paths = [corpus, odd]
        read_back(cli, "concordance", base + ["--set", "no_of_chars=12", "concordance", "--term", "the"] + paths,
                  ["hit", "kwic", "file"], "utf-8", concordance_check(12, files))
        read_back(cli, "sorted concordance",
                  base + ["--set", "no_of_chars=12", "--set", "arrange1_position=1", "concordance", "--sort", "--term",
                          "the"] + paths, ["hit", "kwic", "file"], "utf-8", concordance_check(12, files))
        plot = read_back(cli, "plot", base + ["plot", "--term", "the"] + paths,
                         ["file_number", "file", "length", "hits", "positions"], "utf-8")
        check("plot: hits and positions", all(o["hits"] == len(o["positions"]) and
                                              all(0 < p <= 1 for p in o["positions"]) for o in plot))
        view = read_back(cli, "fileview", base + ["fileview", "--term", "the", "--file", "4"] + paths,
                         ["line", "hits", "text"], "utf-8")
        with open(odd, encoding="utf-8", newline="") as f:
            lines = f.read().split("\n")[:-1]
        check("fileview: the file's lines", [o["text"] for o in view] == lines)
        check("fileview: each hit marks the term",
              all(o["text"][h["start"]:h["end"]].lower() == "the" for o in view for h in o["hits"]))
        read_back(cli, "clusters", base + ["--set", "max_clusters_size=3", "--set", "show_clusters_probs=1",
                                           "clusters", "--term", "the"] + paths,
                  ["rank", "freq", "prob", "cluster"], "utf-8")
        read_back(cli, "ngrams", base + ["ngrams"] + paths, ["rank", "freq", "cluster"], "utf-8")
        read_back(cli, "collocates", base + ["--set", "show_collocates_dist=1", "collocates", "--term", "the"] + paths,
                  ["rank", "freq", "freq_left", "freq_right", "stat", "collocate"], "utf-8")
        lemmas = os.path.join(tmp, "lemmas.txt")
        with open(lemmas, "w", encoding="utf-8") as f:
            f.write("boat -> boats\nold -> older\n")
        words = read_back(cli, "wordlist", base + ["--set", "wordlist_use_lemma_list=1", "--set",
                                                   "wordlist_lemma_list_file=" + lemmas, "wordlist"] + paths,
                          ["rank", "freq", "word", "lemma_forms"], "utf-8")
        check("wordlist: lemma forms", any(o["word"] == "boat" and o["lemma_forms"] == {"boats": 2} for o in words))
        read_back(cli, "keywords", base + ["--set", "show_neg_keywords_type=1", "--set", "keywords_threshold=ALL",
                                           "keywords", "--ref", os.path.join(corpus, "winter.txt"),
                                           os.path.join(corpus, "harbour.txt"), os.path.join(corpus, "orchard.txt")],
                  ["rank", "freq", "keyness", "keyword", "negative"], "utf-8")


def brown(cli, directory):
    files = set(os.listdir(directory))
    objects = read_back(cli, "Brown concordance of the", ["concordance", "--term", "the", directory],
                        ["hit", "kwic", "file"], "iso-8859-1", concordance_check(50, files))
    print(f"Brown: {len(objects)} rows read back")


def main():
    cli, what = sys.argv[1], sys.argv[2]
    if what == "brown":
        brown(cli, sys.argv[3])
    else:
        fixture(cli)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
