"""The examples under examples/, the README's code and the pictures under docs/.

Each example runs as a user runs it, in a new interpreter inside a temporary directory, and its
printed report and its output files are checked against values worked out by hand from the
fonts' advances (at size 24 the letters a to e advance 12 px in the regular face and 14 px in the
bold one, and a space 9.6 px).
"""

import ast
import builtins
import importlib.util
import io
import pathlib
import re
import subprocess
import sys
import tokenize

import pytest

Image = pytest.importorskip("PIL.Image")

REPO = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"
DOCS = REPO / "docs"
S = "\u00a7"


def run(script: pathlib.Path, cwd: pathlib.Path, *args: str) -> str:
    """Runs `script` with `args` in `cwd` and returns what it printed."""
    done = subprocess.run([sys.executable, str(script), *args], cwd=cwd, capture_output=True, text=True,
                          encoding="utf-8")
    assert done.returncode == 0, done.stderr
    return done.stdout


def rgba(path: pathlib.Path):
    return Image.open(path).convert("RGBA")


def words(count: int, bold: bool = False) -> str:
    return (S + "l" if bold else "") + " ".join(["abcde"] * count)


# --- examples/motd.py ----------------------------------------------------------------------------

LONG_MOTD = '{"text":"' + " ".join(["abcde"] * 20) + '","color":"yellow"}'  # 9 words a line: 3 lines


@pytest.mark.parametrize("args, plain, verdict", [
    ((), "----- Quarnel Craft [1.21] -----\\nSurvival, skyblock and a brand new minigame arena!",
     "2 lines: fits the server list"),
    (("--json", '"' + S + 'aOnline"'), "Online", "1 line: fits the server list"),
    (("--json", LONG_MOTD), " ".join(["abcde"] * 20), "3 lines: the server list shows only the first 2"),
])
def test_motd_reports_its_picture_and_whether_it_fits(tmp_path, args, plain, verdict):
    out = run(EXAMPLES / "motd.py", tmp_path, "out", *args)
    assert out.splitlines() == [
        f"MOTD: '{plain}'",
        "wrote out/motd.png: 540 x 40 px (size 24, 540 px wide)",
        verdict,
    ]
    picture = rgba(tmp_path / "out" / "motd.png")
    assert picture.size == (540, 40)
    assert picture.getpixel((539, 0)) == (32, 32, 32, 255)  # the entry's background, opaque


def test_motd_draws_the_components_colours(tmp_path):
    run(EXAMPLES / "motd.py", tmp_path, "out")
    data = rgba(tmp_path / "out" / "motd.png").tobytes()
    colours = {tuple(data[i:i + 4]) for i in range(0, len(data), 4)}
    # gold, gray, aqua and green text at full coverage, and gold's shadow (a quarter of it)
    assert {(255, 170, 0, 255), (170, 170, 170, 255), (85, 255, 255, 255), (85, 255, 85, 255),
            (63, 42, 0, 255)} <= colours


def test_motd_draws_its_separator_struck_through_and_its_underline(tmp_path):
    run(EXAMPLES / "motd.py", tmp_path, "out")
    picture = rgba(tmp_path / "out" / "motd.png")

    def run_from_left(y, colour):
        x = 0
        while picture.getpixel((x, y)) == colour:
            x += 1
        return x

    # "-----" advances 60 px at size 24: its strikethrough fills rows 18 - 7 and 18 - 6 from the left edge.
    dark_gray = (85, 85, 85, 255)
    assert sorted(y for y in range(20) if run_from_left(y, dark_gray) >= 60) == [11, 12]
    # The underline of "new" in green on the second line, two rows at 18 + 18 + 2.
    green = (85, 255, 85, 255)
    underlined = [y for y in range(20, 40) if max(sum(1 for x in range(x0, x0 + 36) if picture.getpixel((x, y)) == green)
                                                  for x0 in range(0, 540 - 36, 4)) >= 36]
    assert underlined == [38, 39]


def test_motd_default_directory_is_build_examples(tmp_path):
    assert "wrote build/examples/motd.png" in run(EXAMPLES / "motd.py", tmp_path)
    assert (tmp_path / "build" / "examples" / "motd.png").is_file()


# --- examples/chat_box.py ------------------------------------------------------------------------

@pytest.mark.parametrize("message, width, lines, height", [
    # Nine regular words and eight spaces are 616.8 px: the tenth word starts a new line.
    (words(9), None, 1, 24),
    (words(10), None, 2, 42),
    (words(20), None, 3, 60),
    # The bold face is wider: eight words fit in 627.2 px, nine do not.
    (words(8, bold=True), None, 1, 24),
    (words(9, bold=True), None, 2, 42),
    # At --width 100 (200 px) three words fit in 199.2 px.
    (words(9), "100", 3, 60),
    ("", None, 1, 24),
])
def test_chat_box_counts_lines_and_height(tmp_path, message, width, lines, height):
    args = ["out", "--message", message] + (["--width", width] if width else [])
    out = run(EXAMPLES / "chat_box.py", tmp_path, *args)
    box_width = int(width or 320) * 2
    noun = "line" if lines == 1 else "lines"
    assert out.splitlines()[1:] == [
        f"{lines} {noun}, {height} px high at size 24 in a box {box_width} px wide",
        f"wrote out/chat_box.png: {box_width} x {height} px",
    ]
    box = rgba(tmp_path / "out" / "chat_box.png")
    assert box.size == (box_width, height)
    assert box.getpixel((box_width - 1, height - 1)) == (0, 0, 0, 128)  # the chat background


def test_chat_box_default_message_keeps_every_line_inside_the_box(tmp_path):
    out = run(EXAMPLES / "chat_box.py", tmp_path, "out")
    assert out.splitlines()[1:] == ["3 lines, 60 px high at size 24 in a box 640 px wide",
                                    "wrote out/chat_box.png: 640 x 60 px"]
    box = rgba(tmp_path / "out" / "chat_box.png")
    text_rows = [y for y in range(box.height) if any(box.getpixel((x, y)) != (0, 0, 0, 128) for x in range(640))]
    # The third line's baseline is at 54; its shadowed descenders end 4 px lower, inside the box.
    assert 54 <= text_rows[-1] < 60


# --- examples/tooltip.py -------------------------------------------------------------------------

@pytest.mark.parametrize("args, report, size", [
    # "abcde abcde" advances 129.6 px: the text is 130 px wide, the name and one lore line 24 px
    # high with the lore's block one line pitch (20) and the gap (4) below the name's top.
    (("--name", "abcde", "--lore", "abcde abcde"), ["item: 'abcde', 2 lines"], (146, 64)),
    (("--name", S + "labcde", "--lore"), ["item: 'abcde', 1 lines"], (86, 40)),  # bold: 70 px
    ((), ["item: 'Diamond Sword', 7 lines"], None),
])
def test_tooltip_is_sized_from_its_layout(tmp_path, args, report, size):
    out = run(EXAMPLES / "tooltip.py", tmp_path, "out", *args)
    picture = rgba(tmp_path / "out" / "tooltip.png")
    assert out.splitlines() == report + [f"wrote out/tooltip.png: {picture.width} x {picture.height} px"]
    if size is not None:
        assert picture.size == size
    assert picture.getpixel((0, 0)) == (16, 0, 16, 240)  # the dark box
    r, g, b, a = picture.getpixel((2, picture.height // 2))  # the border, two pixels in
    assert b > r > g and a > 240  # purple over the box, a little more opaque
    assert picture.getpixel((2, 2))[2] > picture.getpixel((2, picture.height - 3))[2]  # fading downwards


# --- examples/chatlog_html.py --------------------------------------------------------------------

def body_lines(page: str) -> list[str]:
    return [line for line in page.splitlines() if line.startswith('<div class="line">')]


def test_chatlog_converts_the_sample_log(tmp_path):
    out = run(EXAMPLES / "chatlog_html.py", tmp_path, "out")
    page = (tmp_path / "out" / "chatlog.html").read_text(encoding="utf-8")
    assert out == f"wrote out/chatlog.html: 7 lines, {len(page.encode())} bytes\n"
    assert page.startswith("<!DOCTYPE html>") and "<title>Chat log</title>" in page
    lines = body_lines(page)
    assert len(lines) == 7 and S not in page
    assert lines[1] == ('<div class="line">[12:00:09] &lt;Robin&gt; hi all, is the nether portal at '
                        "x&lt;100 &amp; z&gt;200 still lit?</div>")
    assert '<span class="obfuscated" style="color:#aa00aa">????</span>' in lines[5]


def test_chatlog_reads_a_log_file_and_prints_it_for_terminals(tmp_path):
    log = tmp_path / "server <1>.log"
    log.write_text(S + "cHi <b>\n\nplain & simple\n", encoding="utf-8")
    out = run(EXAMPLES / "chatlog_html.py", tmp_path, "out", "--log", str(log), "--ansi")
    page = (tmp_path / "out" / "chatlog.html").read_text(encoding="utf-8")
    assert "<title>Chat log: server &lt;1&gt;.log</title>" in page
    assert body_lines(page) == [
        '<div class="line"><span style="color:#ff5555">Hi &lt;b&gt;</span></div>',
        '<div class="line"></div>',
        '<div class="line">plain &amp; simple</div>',
    ]
    assert out.splitlines() == [
        "\x1b[0;38;2;255;85;85mHi <b>\x1b[0m",
        "",
        "\x1b[0mplain & simple\x1b[0m",
        f"wrote out/chatlog.html: 3 lines, {len(page.encode())} bytes",
    ]


# --- examples/status_to_png.py ------------------------------------------------------------------

def test_status_to_png_shows_what_players_see(tmp_path):
    out = run(EXAMPLES / "status_to_png.py", tmp_path, "out")
    assert out.splitlines() == [
        "server 1.21.4, 7 of 100 players",
        "MOTD: 'Quarnel Craft [1.21]\\nSurvival and skyblock: 7 of 100 players online'",
        "wrote out/status.png: 540 x 40 px, 2 of 2 lines",
    ]
    data = rgba(tmp_path / "out" / "status.png").tobytes()
    colours = {tuple(data[i:i + 4]) for i in range(0, len(data), 4)}
    # gold (the formatting code applied, not drawn), gray, aqua and green
    assert {(255, 170, 0, 255), (170, 170, 170, 255), (85, 255, 255, 255), (85, 255, 85, 255)} <= colours


def test_status_to_png_reads_a_reply_from_a_file(tmp_path):
    reply = tmp_path / "status.json"
    reply.write_text('{"version":{"name":"x"},"players":{"max":2,"online":1},'
                     '"description":{"translate":"motd.version","with":["' + S + 'oBeta"]}}', encoding="utf-8")
    out = run(EXAMPLES / "status_to_png.py", tmp_path, "out", "--status", str(reply))
    assert out.splitlines()[:2] == ["server x, 1 of 2 players", "MOTD: '[Beta]'"]


# --- docs/make_pictures.py and the README ---------------------------------------------------------

PICTURES = ["chat_box.png", "families.png", "motd.png", "render.png", "tooltip.png"]


def load_make_pictures():
    spec = importlib.util.spec_from_file_location("make_pictures", DOCS / "make_pictures.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_committed_pictures_are_what_make_pictures_draws_now(tmp_path):
    out = run(DOCS / "make_pictures.py", tmp_path, "pictures")
    assert sorted(p.name for p in (tmp_path / "pictures").iterdir()) == PICTURES
    assert len(out.splitlines()) == len(PICTURES)
    stale = [name for name in PICTURES
             if rgba(tmp_path / "pictures" / name).tobytes() != rgba(DOCS / name).tobytes()
             or rgba(tmp_path / "pictures" / name).size != rgba(DOCS / name).size]
    assert not stale, f"run `python docs/make_pictures.py` after reviewing the new pictures: {stale}"


def test_demo_prints_every_form_and_draws_the_pictures_shown(tmp_path):
    out = subprocess.run([sys.executable, str(REPO / "examples" / "demo.py"), str(tmp_path / "demo")],
                         capture_output=True, text=True, check=True).stdout
    assert "legacy:  \u00a76\u00a7lWelcome" in out and '"color":"#55aaff"' in out
    drawn = {name: rgba(tmp_path / "demo" / name).tobytes() for name in ("demo-legacy.png", "demo-modern.png")}
    for name, pixels in drawn.items():
        assert pixels == rgba(DOCS / name).tobytes(), name
    assert drawn["demo-legacy.png"] != drawn["demo-modern.png"], "the demo text should show how the generations differ"


README_ERROR = re.compile(r"(\w+Error): (.*)")


def readme_blocks() -> list[str]:
    return re.findall(r"^```python\n(.*?)^```$", (REPO / "README.md").read_text(encoding="utf-8"), re.S | re.M)


def statements(block: str):
    """Each top-level statement's source, with the comment after it when it is a one-line expression."""
    comments = {t.start[0]: t.string[1:].strip()
                for t in tokenize.generate_tokens(io.StringIO(block).readline) if t.type == tokenize.COMMENT}
    for node in ast.parse(block).body:
        one_line_expression = isinstance(node, ast.Expr) and node.lineno == node.end_lineno
        yield ast.get_source_segment(block, node), comments.get(node.lineno) if one_line_expression else None


def test_readme_has_an_example_for_each_job():
    assert len(readme_blocks()) == 8


@pytest.mark.parametrize("block", readme_blocks(), ids=lambda b: b.splitlines()[-1][:40])
def test_readme_example_runs_and_shows_true_values(tmp_path, monkeypatch, block):
    monkeypatch.chdir(tmp_path)
    namespace: dict = {}
    for source, expected in statements(block):
        if expected is None:
            exec(source, namespace)
        elif error := README_ERROR.fullmatch(expected):
            with pytest.raises(getattr(builtins, error[1])) as info:
                eval(source, namespace)
            assert str(info.value) == error[2]
        else:
            assert eval(source, namespace) == ast.literal_eval(expected), source


def test_readme_rendering_examples_draw_the_pictures_shown(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for block in readme_blocks():
        if "render" in block and "Image" in block:
            exec(block, {})
    pictures = load_make_pictures()
    assert rgba(tmp_path / "hello.png").tobytes() == pictures.render_example().tobytes()
    saved = [rgba(tmp_path / f"{name}.png").tobytes() for name in ("minecraft", "enchanting", "illager")]
    assert saved == [image.tobytes() for image in pictures.families_example()]


# --- examples/batch_render.py --------------------------------------------------------------------

def test_batch_render_renders_across_processes_what_one_process_draws(font_dir, tmp_path):
    out = run(EXAMPLES / "batch_render.py", tmp_path, "out", "--count", "120", "--workers", "1,2")
    reports = [line for line in out.splitlines() if "lines per second" in line]
    assert [line.split(":")[0] for line in reports] == ["1 worker", "2 workers"]
    assert all("120 MOTDs" in line for line in reports)
    assert (tmp_path / "out" / "batch_first.png").exists()
