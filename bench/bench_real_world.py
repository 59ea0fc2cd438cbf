"""Real-world input: Quarnel.from_component on decoded components against Quarnel.parse_json of
their text and against mcstatus's component reader on the same dicts; Quarnel.from_json with a
language table against parse_json; and a translate bomb, whose reading must stay linear in its
size. The ratio is the peer's time divided by quarnel's (above 1 means quarnel is faster).

The documents are those of bench_text (524 chat messages, MOTDs, signs and books), decoded once
with json.loads, as a bot holds them. mcstatus is a bench extra: without it that line is skipped.
"""

import json
import random
import timeit

from quarnel import Quarnel

from bench_text import corpus, each
from timing import compare

LANGUAGE_SIZE = 6000


def language_table():
    """A table the size of the game's language file: the corpus's keys among thousands of others."""
    rng = random.Random(11)
    table = {f"block.minecraft.thing_{i}": "A " + " ".join(rng.choice("abcdefgh") * 5 for _ in range(4))
             for i in range(LANGUAGE_SIZE - 1)}
    table["chat.type.text"] = "<%s> %s"
    return table


def translate_bomb(levels, padding):
    """About levels x padding bytes of JSON: each level's first argument is the level below, used 64
    times by the format, so the expanded text would be 64**levels times the innermost one."""
    component = "x" * 16
    for i in range(levels):
        component = {"translate": "bomb", "with": [component, "p" * padding], "extra": [f"level {i}"]}
    return json.dumps(component)


BOMB_FORMATS = {"bomb": "%1$s" * 64 + "%2$s"}


def read_bomb(text):
    try:
        Quarnel.from_json(text, translations=BOMB_FORMATS)
    except ValueError as error:
        assert str(error) == "translated text exceeds the limit of 1000000 characters", error
    else:
        raise AssertionError("the bomb was read without reaching the limit")


def mcstatus_reader():
    try:
        from mcstatus.motd import Motd
    except ImportError:
        return None
    return Motd.parse


def main():
    texts = [d for docs in corpus().values() for d in docs]
    dicts = [json.loads(d) for d in texts]
    for component, text in zip(dicts, texts):
        if [s.text for s in Quarnel.from_component(component).spans()] != \
                [s.text for s in Quarnel.parse_json(text).spans()]:
            raise AssertionError(f"from_component disagrees with parse_json on {text[:40]!r}...")

    what = f"from_component ({len(dicts)} dicts)"
    from_dicts = each(Quarnel.from_component, dicts)
    compare(what, from_dicts, each(Quarnel.parse_json, texts), "parse_json of their text")
    compare(what, from_dicts, each(lambda c: Quarnel.parse_json(json.dumps(c)), dicts), "parse_json(json.dumps(c))")
    motd_parse = mcstatus_reader()
    if motd_parse is None:
        print("from_component against mcstatus: skipped (pip install mcstatus)", flush=True)
    else:
        compare(what, from_dicts, each(motd_parse, dicts), "mcstatus Motd.parse")

    table = language_table()
    compare(f"from_json with a {len(table)}-entry language table ({len(texts)} docs)",
            each(lambda t: Quarnel.from_json(t, translations=table), texts), each(Quarnel.parse_json, texts),
            "parse_json without")

    timings = []
    levels = 60  # each level nests an object and an array: 120 of the 127 levels JSON may have
    for padding in (4_000, 8_000, 16_000):
        bomb = translate_bomb(levels, padding)
        timer = timeit.Timer(lambda: read_bomb(bomb))
        number, _ = timer.autorange()
        seconds = min(timer.repeat(repeat=5, number=number)) / number
        timings.append((len(bomb), seconds))
        print(f"translate bomb, {len(bomb) // 1000} KB, 64 uses of the argument a level, {levels} levels: "
              f"{seconds * 1e3:.2f} ms, stopped at the 1,000,000-character limit", flush=True)
    (small_size, small_time), (large_size, large_time) = timings[0], timings[-1]
    growth = (large_time / small_time) / (large_size / small_size)
    print(f"translate bomb: {large_size / small_size:.1f} times the input took {large_time / small_time:.1f} "
          f"times as long", flush=True)
    if growth > 3:  # a quadratic reading would show 4, an exponential one far more; timings are noisy
        raise AssertionError(f"reading the bomb grew faster than its input ({growth:.1f} times linear)")


if __name__ == "__main__":
    main()
