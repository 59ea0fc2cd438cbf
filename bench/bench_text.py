"""Reading formatted text: Quarnel.parse_json against json.loads, Quarnel.parse against a plain
Python reader of the legacy codes. The ratio is the peer's time divided by quarnel's (above 1
means quarnel is faster).

The corpus is generated here from a fixed seed, so every run times the same documents: chat
messages, server MOTDs, signs and books, from about 100 bytes to about 100 KB.
"""

import json
import random
import timeit

from quarnel import Quarnel

from legacy_reference import parse_legacy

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


def best_us(function, docs):
    """Best time, in microseconds, of one pass of `function` over all of `docs`."""
    def one_pass():
        for d in docs:
            function(d)
    timer = timeit.Timer(one_pass)
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=5, number=number)) / number * 1e6


def line(what, ours, peer, peer_name):
    print(f"{what}: quarnel {ours:.1f} us, {peer_name} {peer:.1f} us, ratio {peer / ours:.2f}", flush=True)


def described(q):
    out = []
    for s in q.spans():
        c = s.color
        st = s.style
        out.append((s.text, c.name if c is not None else None,
                    (st.bold, st.italic, st.underlined, st.strikethrough, st.obfuscated)))
    return out


def main():
    groups = corpus()
    every = [d for docs in groups.values() for d in docs]
    sizes = sorted(len(d.encode()) for d in every)
    for d in every:
        Quarnel.parse_json(d)  # raises on a broken corpus
    for name, docs in groups.items():
        line(f"parse_json {name} ({len(docs)} docs)", best_us(Quarnel.parse_json, docs), best_us(json.loads, docs),
             "json.loads")
    line(f"parse_json all ({len(every)} docs, {sizes[0]} B to {sizes[-1] // 1000} KB)",
         best_us(Quarnel.parse_json, every), best_us(json.loads, every), "json.loads")

    legacy = legacy_corpus()
    for d in legacy:
        expected = parse_legacy(d)
        if described(Quarnel.parse(d)) != expected:
            raise AssertionError(f"the Python reader disagrees with Quarnel.parse on {d[:40]!r}...")
    line(f"parse legacy ({sum(map(len, legacy)) // 1000}K chars)", best_us(Quarnel.parse, legacy),
         best_us(parse_legacy, legacy), "python reader")


if __name__ == "__main__":
    main()
