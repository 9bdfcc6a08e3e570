#!/usr/bin/env python3
"""Writes every dialogue case's standard input as a seed of fuzz_dialogue
into FOLDER (the build tree), so that fuzz_dialogue_seeds replays them
with fuzz/corpus/dialogue and the fuzzer starts from them. The cases are
the module-level CASES of TABLE, the dialogue checks' file
(tests/program/test_dialogues.py): pytest.param(standard input, expected,
id=name) rows.

A seed's first byte chooses how fuzz_dialogue cuts the input into reads and
which input buffer it uses: each case is written once for each of the four
buffers, with chunk sizes that differ from case to case. A case whose input
is longer than SEED_LIMIT is left out: the fuzzer would make its inputs that
long (the dialogue checks run those cases themselves).

usage: dialogue_seeds.py TABLE FOLDER
"""
import os
import re
import runpy
import sys

sys.dont_write_bytecode = True  # nothing left in the source tree
TESTS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests")
sys.path[:0] = [os.path.join(TESTS, "support"), os.path.join(TESTS, "program"), TESTS]

SEED_LIMIT = 64 * 1024
BUFFERS = 4  # fuzz_dialogue's input buffer sizes, chosen by the first byte / 16


def cases(path):
    """(name, standard input) of every dialogue case of the file."""
    table = runpy.run_path(path)
    for case in table["CASES"]:  # pytest.param(stdin, expected, id=...)
        yield case.id, case.values[0]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("usage: ", 1)[1].strip())
    table, folder = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    seeds = {}
    for index, (name, stdin) in enumerate(cases(table)):
        if len(stdin) > SEED_LIMIT:
            continue
        slug = re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")
        for buffer in range(BUFFERS):
            chunk = (index + 5 * buffer) % 16
            seeds["case_%02d_%s.%d" % (index, slug, buffer)] = bytes([16 * buffer + chunk]) + stdin
    for stale in set(os.listdir(folder)) - set(seeds):
        os.remove(os.path.join(folder, stale))
    for name, data in seeds.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            with open(path, "wb") as file:
                file.write(data)


if __name__ == "__main__":
    main()
