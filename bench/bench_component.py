"""The component tree against what a Python user would pick instead, and against quarnel's own flat
reader. Ratios are the peer's time divided by quarnel's (above 1 means quarnel is faster); times are
the medians of the rounds, the two sides timed in alternation in this process.

- Component.from_json(s) against orjson.loads(s) and json.loads(s), each followed by mcstatus's
  reader (Motd.parse, which mcstatus runs on a status response's description) on the dict;
- Component.from_object(d) against Motd.parse(d) on the same dicts;
- Component.from_json(s) against Quarnel.parse_json(s): building the tree should cost at most 1.5
  times reading the same text straight into spans, and the line says whether it does;
- Component.to_json() against json.dumps(c.to_object()), and Component.flatten() of the held trees
  (alone, and after from_json) against parse_json of their text.

The inputs: the real components of tests/data/components-new.jsonl (the 1.21.5 dialect) and, when
present, tests/data/components-old.jsonl (the older one), then the documents the JSON rows of
bench_text time (500 small components, all 524, one document of about 108 KB). mcstatus is a bench
extra: without it its lines are skipped.
"""

import json
import pathlib
import random
import re
import statistics
import timeit

import orjson

from quarnel import Component, Quarnel

from bench_text import big_document, corpus, each
from timing import calls_per_round

DATA = pathlib.Path(__file__).resolve().parents[1] / "tests" / "data"
ROUNDS = 9
TARGET = 1.5  # from_json's time over parse_json's, at most
UNESCAPES = {"n": "\n", "t": "\t", "\\": "\\"}


def read_corpus(path):
    """The JSON column of a `source<TAB>json` file whose first line is a comment."""
    def unescape(column):
        def one(match):
            if match.group(1) not in UNESCAPES:
                raise ValueError(f"{path.name}: unknown escape \\{match.group(1)}")
            return UNESCAPES[match.group(1)]
        return re.sub(r"\\(.)", one, column)

    texts = []
    for line in path.read_text(encoding="utf-8").splitlines()[1:]:
        if line:
            _source, text = (unescape(column) for column in line.split("\t"))
            texts.append(text)
    return texts


def mcstatus_reader():
    try:
        from mcstatus.motd import Motd
    except ImportError:
        return None
    return Motd.parse


def median_side_by_side(ours, theirs, rounds=ROUNDS):
    """Median time, in microseconds, of one call of `ours` and of `theirs`, the rounds alternating."""
    our_calls, their_calls = calls_per_round(ours), calls_per_round(theirs)
    our_times, their_times = [], []
    for _ in range(rounds):
        our_times.append(timeit.timeit(ours, number=our_calls) / our_calls)
        their_times.append(timeit.timeit(theirs, number=their_calls) / their_calls)
    return statistics.median(our_times) * 1e6, statistics.median(their_times) * 1e6


def compare(what, ours, theirs, peer_name):
    our_us, their_us = median_side_by_side(ours, theirs)
    print(f"{what}: quarnel {our_us:.2f} us, {peer_name} {their_us:.2f} us, ratio {their_us / our_us:.2f}",
          flush=True)
    return our_us, their_us


def input_sets():
    """(name, texts) for each set of inputs, the real corpora first."""
    sets = [("real components, 1.21.5 dialect", read_corpus(DATA / "components-new.jsonl"))]
    old = DATA / "components-old.jsonl"
    if old.exists():
        sets.append(("real components, older dialect", read_corpus(old)))
    else:
        print(f"{old.name}: not there, its lines are skipped", flush=True)
    groups = corpus()
    every = [d for docs in groups.values() for d in docs]
    sets.append(("bench_text's small components", groups["chat"] + groups["motd"] + groups["sign"]))
    sets.append(("bench_text's documents", every))
    sets.append(("bench_text's large document", [big_document(random.Random(122))]))
    return sets


def readable(texts, motd_parse):
    """The texts every side reads without an error, and a note of those left out."""
    kept, ours_reject, theirs_reject = [], 0, 0
    for text in texts:
        try:
            Component.from_json(text)
            Quarnel.parse_json(text)
        except (ValueError, TypeError):
            ours_reject += 1
            continue
        try:
            if motd_parse is not None:
                motd_parse(json.loads(text))
        except (ValueError, TypeError, KeyError, RecursionError):  # mcstatus rejects unknown colours
            theirs_reject += 1
            continue
        kept.append(text)
    left_out = [f"{n} {why}" for n, why in ((ours_reject, "that quarnel rejects"),
                                           (theirs_reject, "that mcstatus rejects")) if n]
    return kept, "".join(f", {note} left out" for note in left_out)


def check(texts, dicts, trees):
    """Each timed side gives what the others imply, so that no line times a wrong answer."""
    for text, d, tree in zip(texts, dicts, trees):
        if Component.from_object(d) != tree:
            raise AssertionError(f"from_object disagrees with from_json on {text[:40]!r}...")
        written = tree.to_json()
        if json.loads(written) != tree.to_object() or Component.from_json(written) != tree:
            raise AssertionError(f"to_json, to_object and from_json disagree on {text[:40]!r}...")


def bench_set(name, texts, motd_parse):
    texts, left_out = readable(texts, motd_parse)
    dicts = [json.loads(t) for t in texts]
    trees = [Component.from_json(t) for t in texts]
    check(texts, dicts, trees)
    size = sum(len(t.encode()) for t in texts)
    what = f"{name} ({len(texts)} texts, {size / 1000:.0f} KB{left_out})"
    print(f"## {what}", flush=True)

    from_json = each(Component.from_json, texts)
    if motd_parse is None:
        print("from_json against mcstatus: skipped (pip install mcstatus)", flush=True)
    else:
        compare("from_json", from_json, each(lambda t: motd_parse(orjson.loads(t)), texts),
                "orjson.loads + mcstatus Motd.parse")
        compare("from_json", from_json, each(lambda t: motd_parse(json.loads(t)), texts),
                "json.loads + mcstatus Motd.parse")
        compare("from_object", each(Component.from_object, dicts), each(motd_parse, dicts), "mcstatus Motd.parse")
    ours, flat = compare("from_json", from_json, each(Quarnel.parse_json, texts), "Quarnel.parse_json")
    print(f"from_json costs {ours / flat:.2f} times parse_json: "
          f"{'within' if ours / flat <= TARGET else 'beyond'} the target of {TARGET}", flush=True)
    compare("to_json", each(Component.to_json, trees), each(lambda c: json.dumps(c.to_object()), trees),
            "json.dumps(c.to_object())")
    compare("flatten of the trees", each(Component.flatten, trees), each(Quarnel.parse_json, texts),
            "parse_json of their text")

    def read_and_flatten():
        for t in texts:
            Component.from_json(t).flatten()
    compare("from_json + flatten", read_and_flatten, each(Quarnel.parse_json, texts), "parse_json of the text")


def main():
    motd_parse = mcstatus_reader()
    for name, texts in input_sets():
        bench_set(name, texts, motd_parse)


if __name__ == "__main__":
    main()
