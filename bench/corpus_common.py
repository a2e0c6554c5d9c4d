"""What the Python peer scripts of the benchmarks share: the corpus file walk of
zindrel-cli's directory arguments (.txt files, sorted) and a word as the default token
class has it (a run of letters)."""
import os
import re

WORD = re.compile(r"[^\W\d_]+")


def corpus_files(paths):
    for path in paths:
        if os.path.isdir(path):
            found = []
            for root, _dirs, files in os.walk(path):
                found += [os.path.join(root, f) for f in files if f.lower().endswith(".txt")]
            yield from sorted(found)
        else:
            yield path
