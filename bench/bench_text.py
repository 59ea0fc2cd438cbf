"""Reading and writing formatted text, each against what a Python user would pick instead:
Quarnel.parse_json against json.loads and orjson.loads; Quarnel.parse against a hand-written
character loop, a regex reader and mcstatus's MOTD reader; the HTML, ANSI and plain writers against
mcstatus's; strip_codes and count_visible_chars on large fresh strs of each form; and the memory a
large parsed text keeps per span, and many short ones per text.
Ratios are the peer's time divided by quarnel's (above 1 means quarnel is faster).

The corpus is generated here from a fixed seed, so every run times the same documents: chat
messages, server MOTDs, signs and books, from about 100 bytes to about 120 KB.
"""

import ctypes
import gc
import json
import random
import sys
import time

import orjson
from mcstatus.motd import Motd

from quarnel import Quarnel, count_visible_chars, strip_codes

from legacy_reference import parse_legacy, parse_legacy_regex
from timing import compare

S = "\u00a7"
NAMES = ["black", "dark_blue", "dark_green", "dark_aqua", "dark_red", "dark_purple", "gold", "gray",
         "dark_gray", "blue", "green", "aqua", "red", "light_purple", "yellow", "white"]
FLAGS = ["bold", "italic", "underlined", "strikethrough", "obfuscated"]
WORDS = ("the a to of and welcome server player joined left game survival creative spawn shop "
         "diamond emerald netherite village castle dragon quest reward rank vip mod admin hello "
         "thanks gg lag teleport home warp party season event café über naïve 日本 сервер "
         "\u2764 \u2605 \U0001f525").split()


def words(rng, lo, hi):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi)))


def colour(rng):
    if rng.random() < 0.25:
        return "#%06x" % rng.randrange(1 << 24)
    return rng.choice(NAMES)


def styled(rng, text):
    component = {"text": text}
    if rng.random() < 0.7:
        component["color"] = colour(rng)
    for flag in FLAGS:
        if rng.random() < 0.15:
            component[flag] = rng.random() < 0.8
    return component


def with_events(rng, component):
    if rng.random() < 0.3:
        component["clickEvent"] = {"action": "run_command", "value": "/tp " + rng.choice(WORDS)}
    if rng.random() < 0.3:
        component["hoverEvent"] = {"action": "show_text", "contents": {"text": words(rng, 2, 6), "color": "gray"}}
    return component


def chat_message(rng):
    name = rng.choice(WORDS).capitalize() + str(rng.randint(1, 999))
    if rng.random() < 0.5:
        return {"translate": "chat.type.text",
                "with": [with_events(rng, {"text": name, "color": colour(rng)}), words(rng, 3, 20)]}
    return {"text": "", "extra": [styled(rng, "[" + rng.choice(["VIP", "MOD", "Admin"]) + "] "),
                                  with_events(rng, styled(rng, name)), {"text": ": " + words(rng, 3, 25)}]}


def motd(rng):
    lines = []
    for _ in range(2):
        legacy = "".join(S + rng.choice("0123456789abcdefklmnor") + words(rng, 1, 4) + " " for _ in range(3))
        lines.append(styled(rng, legacy))
    return {"text": "", "extra": [lines[0], "\n", lines[1]], "bold": rng.random() < 0.5}


def sign(rng):
    return [styled(rng, words(rng, 1, 3)) for _ in range(4)]


def nested(rng, depth, budget):
    component = with_events(rng, styled(rng, words(rng, 3, 30)))
    if depth > 0 and budget > 0:
        component["extra"] = [nested(rng, depth - 1, budget // 3) for _ in range(rng.randint(1, 4))]
    return component


def book(rng, pages):
    return {"text": "", "extra": [nested(rng, 5, 60) for _ in range(pages)]}


def corpus():
    rng = random.Random(20240517)
    groups = {
        "chat": [chat_message(rng) for _ in range(200)],
        "motd": [motd(rng) for _ in range(100)],
        "sign": [sign(rng) for _ in range(200)],
        "book": [book(rng, rng.choice([1, 2, 4, 8])) for _ in range(24)],
    }
    out = {}
    for name, components in groups.items():
        docs = []
        for i, component in enumerate(components):
            compact = i % 3 != 0  # a third written with spaces and \u escapes, as some tools do
            docs.append(json.dumps(component, ensure_ascii=not compact,
                                   separators=(",", ":") if compact else (", ", ": ")))
        out[name] = docs
    return out


def legacy_corpus():
    rng = random.Random(7)
    docs = []
    for size in (30, 300, 3_000, 30_000):
        parts = []
        while sum(map(len, parts)) < size:
            parts.append(S + rng.choice("0123456789abcdefklmnorKLAx") + words(rng, 1, 6) + " ")
            if rng.random() < 0.1:
                parts.append(S + S)
        docs.append("".join(parts))
    docs.append("plain text without any codes " * 200)
    docs.append("ends with a lone section sign " + S)
    return docs


def each(function, docs):
    """One pass of `function` over all of `docs`, as a call without arguments."""
    def one_pass():
        for d in docs:
            function(d)
    return one_pass


def big_document(rng, at_least_bytes=100_000):
    """One book of nested components, compact, of a little more than `at_least_bytes`."""
    pages = []
    while len(json.dumps({"text": "", "extra": pages}, ensure_ascii=False, separators=(",", ":"))) < at_least_bytes:
        pages.append(nested(rng, 5, 60))
    return json.dumps({"text": "", "extra": pages}, ensure_ascii=False, separators=(",", ":"))


def motd_lines(rng, count=200):
    """Legacy-coded lines of 60 to 120 characters, as servers send in their status."""
    lines = []
    for _ in range(count):
        target = rng.randint(60, 120)
        line = ""
        while len(line) < target:
            line += S + rng.choice("0123456789abcdeflmnor") + words(rng, 1, 3) + " "
        lines.append(line[:target])
    return lines


def described(q):
    out = []
    for s in q.spans():
        c = s.color
        st = s.style
        out.append((s.text, c.name if c is not None else None,
                    (st.bold, st.italic, st.underlined, st.strikethrough, st.obfuscated)))
    return out


def check_readers(docs):
    for d in docs:
        expected = described(Quarnel.parse(d))
        for reader in (parse_legacy, parse_legacy_regex):
            if reader(d) != expected:
                raise AssertionError(f"{reader.__name__} disagrees with Quarnel.parse on {d[:40]!r}...")


def bench_json():
    groups = corpus()
    every = [d for docs in groups.values() for d in docs]
    sizes = sorted(len(d.encode()) for d in every)
    for d in every:
        Quarnel.parse_json(d)  # raises on a broken corpus
    small = groups["chat"] + groups["motd"] + groups["sign"]
    big = big_document(random.Random(122))
    Quarnel.parse_json(big)
    for what, docs in ((f"small components ({len(small)} docs)", small),
                       (f"all ({len(every)} docs, {sizes[0]} B to {sizes[-1] // 1000} KB)", every),
                       (f"one {len(big.encode()) // 1000} KB document", [big])):
        for peer, name in ((json.loads, "json.loads"), (orjson.loads, "orjson.loads")):
            compare(f"parse_json {what}", each(Quarnel.parse_json, docs), each(peer, docs), name)


def bench_legacy():
    lines = motd_lines(random.Random(60))
    check_readers(lines)
    what = f"parse {len(lines)} MOTD lines of 60-120 chars"
    compare(what, each(Quarnel.parse, lines), each(parse_legacy_regex, lines), "regex reader")
    compare(what, each(Quarnel.parse, lines), each(Motd.parse, lines), "mcstatus Motd.parse")
    compare(what, each(Quarnel.parse, lines), each(parse_legacy, lines), "character loop")

    legacy = legacy_corpus()
    check_readers(legacy)
    compare(f"parse legacy ({sum(map(len, legacy)) // 1000}K chars in {len(legacy)} texts)",
            each(Quarnel.parse, legacy), each(parse_legacy_regex, legacy), "regex reader")

    ours = [Quarnel.parse(line) for line in lines]
    theirs = [Motd.parse(line) for line in lines]
    for writer, peer in (("to_html", "to_html"), ("to_ansi", "to_ansi"), ("plain_text", "to_plain")):
        compare(f"{writer} of {len(lines)} MOTD lines", lambda w=writer: [getattr(q, w)() for q in ours],
                lambda p=peer: [getattr(m, p)() for m in theirs], f"mcstatus {peer}")


def fresh_str(text):
    """An equal str with nothing attached to it (no cached UTF-8 form)."""
    return text[:1] + text[1:]


def bench_strip_codes():
    """strip_codes and count_visible_chars of chat text with a code every few characters, about
    100 M characters in each of the three str forms (the wider forms add a word that needs them),
    a fresh str each call. Per byte of the str's characters, so that the forms compare."""
    words = ["Café ", "über ", "naïve ", "gg "]
    forms = (("1-byte", words), ("2-byte", words + ["日本 "]), ("4-byte", words + ["\U0001f525 "]))
    for form, choices in forms:
        rng = random.Random(100)
        unit = "".join(S + rng.choice("0123456789abcdefklmnor") + rng.choice(choices) for _ in range(1000))
        text = unit * (100_000_000 // len(unit))
        width = int(form[0])  # bytes per character
        largest = max(map(ord, unit))
        assert width == (1 if largest < 0x100 else 2 if largest < 0x10000 else 4), form
        for name, function in (("strip_codes", strip_codes), ("count_visible_chars", count_visible_chars)):
            best = float("inf")
            for _ in range(3):
                fresh = fresh_str(text)
                best = min(best, timed_once(lambda: function(fresh)))
                del fresh
            print(f"{name} of {len(text) // 1_000_000} M characters ({form} str form), a fresh str each call: "
                  f"{best * 1e9 / len(text) / width:.2f} ns per byte", flush=True)


def timed_once(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


def heap_in_use():
    """Bytes the C heap has handed out and not taken back (glibc), or None elsewhere."""
    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except (OSError, AttributeError):
        return None
    mallinfo2.restype = MallInfo2
    info = mallinfo2()
    return info.uordblks + info.hblkhd


def bench_memory():
    rng = random.Random(110)
    unit = "".join(S + rng.choice("0123456789abcdeflmnor") + words(rng, 1, 2) + " " for _ in range(1000))
    text = unit * (20_000_000 // len(unit))
    if heap_in_use() is None:
        print("memory per span: skipped, no mallinfo2 here")
        return
    size_before = sys.getsizeof(text)
    gc.collect()
    before = heap_in_use()
    parsed = Quarnel.parse(text)
    with_text = heap_in_use()
    spans = len(parsed.spans())
    plain = len(parsed.plain_text().encode())
    gc.collect()
    with_text = min(with_text, heap_in_use())
    del parsed
    gc.collect()
    after = heap_in_use()
    kept = with_text - after
    print(f"memory kept by a parsed {len(text.encode()) // 1_000_000} MB legacy text: {kept / spans:.1f} bytes per "
          f"span, {(kept - plain) / spans:.1f} beyond its {plain // 1_000_000} MB of plain text "
          f"({spans} spans); the input str grew by {sys.getsizeof(text) - size_before} bytes "
          f"(heap {before // 1_000_000} MB before)", flush=True)


def bench_memory_short():
    """What many short parsed texts keep: the C heap blocks and the objects, beyond the text's own
    UTF-8 bytes, per text and per span."""
    if heap_in_use() is None:
        print("memory per short text: skipped, no mallinfo2 here")
        return
    lines = motd_lines(random.Random(111), count=20_000)
    gc.collect()
    before = heap_in_use()
    parsed = [Quarnel.parse(line) for line in lines]
    heap = heap_in_use() - before
    objects = sum(sys.getsizeof(q) for q in parsed)
    spans = sum(len(q.spans()) for q in parsed)
    plain = sum(len(q.plain_text().encode()) for q in parsed)
    print(f"memory kept by {len(lines)} parsed MOTD lines: {(heap + objects - plain) / len(lines):.1f} bytes per line "
          f"beyond their {plain / len(lines):.0f} bytes of text ({heap / len(lines):.1f} in C heap blocks, "
          f"{objects / len(lines):.0f} in the object), {(heap + objects - plain) / spans:.1f} per span "
          f"({spans / len(lines):.1f} spans a line)", flush=True)
    del parsed


def main():
    bench_json()
    bench_legacy()
    bench_strip_codes()
    bench_memory()
    bench_memory_short()


if __name__ == "__main__":
    main()
