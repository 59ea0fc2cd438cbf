"""Quarnel.to_html and Quarnel.to_ansi from Python: legacy, JSON and built text end to end."""

import pytest

from quarnel import Quarnel

RED = "\x1b[0;38;2;255;85;85"

CASES = [
    pytest.param(Quarnel(), "", "", id="empty"),
    pytest.param(Quarnel.parse("plain 'q' \"r\""), "plain &#39;q&#39; &quot;r&quot;",
                 "\x1b[0mplain 'q' \"r\"\x1b[0m", id="plain-text-escaped"),
    pytest.param(Quarnel.parse("§c<b>&\n§l§ox"),
                 '<span style="color:#ff5555">&lt;b&gt;&amp;<br></span>'
                 '<span style="color:#ff5555;font-weight:bold;font-style:italic">x</span>',
                 f"{RED}m<b>&\n{RED};1;3mx\x1b[0m", id="legacy-colour-keeps-through-formatting"),
    pytest.param(Quarnel.parse("§kab§r§m§ncd"),
                 '<span class="obfuscated">ab</span><span style="text-decoration:underline line-through">cd</span>',
                 "\x1b[0;5mab\x1b[0;4;9mcd\x1b[0m", id="legacy-obfuscated-and-decorations"),
    pytest.param(Quarnel.parse_json('{"text":"x","color":"#12AB07","bold":true}'),
                 '<span style="color:#12ab07;font-weight:bold">x</span>',
                 "\x1b[0;38;2;18;171;7;1mx\x1b[0m", id="json-rgb-colour"),
    pytest.param(Quarnel().span("a").obfuscated().then("").bold().build(),
                 '<span class="obfuscated">a</span>', "\x1b[0;5ma\x1b[0m", id="built-empty-span-skipped"),
    pytest.param(Quarnel.parse("a\x1b[2J\x9bb"), "a\x1b[2J\x9bb", "\x1b[0ma[2Jb\x1b[0m",
                 id="terminal-controls-dropped-only-for-ansi"),
]


@pytest.mark.parametrize(("text", "html", "ansi"), CASES)
def test_html_and_ansi_forms(text, html, ansi):
    assert text.to_html() == html
    assert text.to_ansi() == ansi


@pytest.mark.parametrize("name", ["to_html", "to_ansi"])
def test_methods_carry_only_their_signature_and_take_no_arguments(name):
    method = getattr(Quarnel, name)
    assert method.__text_signature__ == "($self)"
    assert method.__doc__ is None
    with pytest.raises(TypeError, match=rf"^Quarnel\.{name}\(\) takes no arguments \(1 given\)$"):
        getattr(Quarnel(), name)(1)
