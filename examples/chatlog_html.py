"""A chat log of legacy-coded lines turned into an HTML page with Quarnel.to_html().

Server logs and chat exports keep each message with its "\u00a7" codes. Every line is parsed on
its own (a line starts with no colour and no formatting, as each chat message does) and becomes
one <div class="line">. to_html() escapes the text (& < > " '), writes colours and the bold,
italic, underlined and struck-through flags as inline styles, and marks obfuscated text with the
class "obfuscated", which the page's style sheet blurs. Uncoloured text is white, as in the game.

Usage: python examples/chatlog_html.py [OUT_DIR] [--log FILE] [--ansi]
(OUT_DIR defaults to build/examples; FILE holds one legacy-coded message per line, UTF-8;
--ansi also prints the log to the terminal with Quarnel.to_ansi())
"""

import argparse
import html
import pathlib
import sys

from quarnel import Quarnel

S = "\u00a7"
SAMPLE_LOG = [
    f"[12:00:01] {S}e{S}lServer{S}r{S}e: Welcome, {S}bAlex{S}e! {S}7(3 players online)",
    "[12:00:09] <Robin> hi all, is the nether portal at x<100 & z>200 still lit?",
    f"[12:00:15] {S}a<Alex>{S}r yes, take the {S}6gold{S}r path and {S}nfollow the signs",
    f"[12:00:27] {S}d{S}oRobin whispers to you: {S}rmeet me at {S}c\"spawn\"{S}r",
    f"[12:00:40] {S}c{S}lWarning:{S}r {S}mno{S}r griefing near the {S}9village",
    f"[12:01:02] {S}5Mystery box opened: {S}k????{S}r{S}5 won a {S}6{S}ldiamond sword",
    f"[12:01:30] {S}8[{S}3Web{S}8] {S}fSam{S}7: {S}rsee you tonight {S}c\u2764",
]

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>
body {{ background: #1e1e1e; color: #ffffff; font: 16px/1.4 monospace; }}
.line {{ white-space: pre-wrap; }}
.obfuscated {{ filter: blur(0.25em); }}
</style>
</head>
<body>
{lines}
</body>
</html>
"""


def log_to_html(lines: list[str], title: str) -> str:
    """A whole HTML page with one <div class="line"> per legacy-coded line."""
    divs = "\n".join(f'<div class="line">{Quarnel.parse(line).to_html()}</div>' for line in lines)
    return PAGE.format(title=html.escape(title), lines=divs)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Convert a legacy-coded chat log to HTML.")
    parser.add_argument("out_dir", nargs="?", default="build/examples", type=pathlib.Path)
    parser.add_argument("--log", type=pathlib.Path, help="chat log, one message per line (UTF-8)")
    parser.add_argument("--ansi", action="store_true", help="also print the log in terminal colours")
    args = parser.parse_args(argv)

    lines = args.log.read_text(encoding="utf-8").splitlines() if args.log else SAMPLE_LOG
    title = f"Chat log: {args.log.name}" if args.log else "Chat log"
    page = log_to_html(lines, title)
    args.out_dir.mkdir(parents=True, exist_ok=True)
    path = args.out_dir / "chatlog.html"
    path.write_text(page, encoding="utf-8")

    if args.ansi:
        for line in lines:
            print(Quarnel.parse(line).to_ansi())
    print(f"wrote {path}: {len(lines)} lines, {len(page.encode())} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
