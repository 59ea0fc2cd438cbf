"""A server status reply, as a bot receives it (a dict from json.loads or a status library),
rendered to PNG as the server list shows its message of the day.

Real replies are written for the game, not for a reader of the JSON: the MOTD here uses
"translate" components, which the game fills in from its language file, and a formatting code
inside a coloured text, which the game applies when it draws. Quarnel.from_component reads the
dict as it is, with a small translation table and the game's code rules, so the picture shows
what players see. The picture is laid out as in examples/motd.py: two lines, size 24 (the 2x
interface scale), 540 pixels wide, with a shadow.

Usage: python examples/status_to_png.py [OUT_DIR] [--status FILE]
       (OUT_DIR defaults to build/examples; FILE holds a status reply as JSON)
"""

import argparse
import json
import pathlib
import sys
from typing import Any

from motd import LINES, motd_options, render_motd
from quarnel import FontSystem, Quarnel, layout

STATUS: dict[str, Any] = {
    "version": {"name": "1.21.4", "protocol": 769},
    "players": {"max": 100, "online": 7, "sample": [{"name": "Steve", "id": "8667ba71-b85a-4004-af54-457a9734eed7"}]},
    "description": {
        "text": "",
        "extra": [
            {"text": "\u00a7lQuarnel Craft ", "color": "gold"},
            {"translate": "motd.version", "with": [{"text": "1.21", "color": "gray"}]},
            "\n",
            {"translate": "motd.players", "color": "aqua",
             "with": [{"text": "7", "color": "green"}, {"text": "100", "color": "green"}]},
        ],
    },
    "enforcesSecureChat": True,
}

# What the server's resource pack would put in the language file.
TRANSLATIONS = {
    "motd.version": "[%s]",
    "motd.players": "Survival and skyblock: %1$s of %2$s players online",
}


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description="Render a server status reply's MOTD to PNG.")
    parser.add_argument("out_dir", nargs="?", default="build/examples", type=pathlib.Path)
    parser.add_argument("--status", type=pathlib.Path, help="a status reply as a JSON file")
    args = parser.parse_args(argv)

    status: dict[str, Any] = json.loads(args.status.read_text(encoding="utf-8")) if args.status else STATUS
    motd = Quarnel.from_component(status.get("description", ""), translations=TRANSLATIONS, game_codes=True)
    fonts = FontSystem.modern()
    lines = layout(fonts, motd, motd_options()).line_count
    args.out_dir.mkdir(parents=True, exist_ok=True)
    path = args.out_dir / "status.png"
    picture = render_motd(fonts, motd)
    picture.save(path)

    version = status.get("version", {}).get("name", "?")
    players = status.get("players", {})
    print(f"server {version}, {players.get('online', '?')} of {players.get('max', '?')} players")
    print(f"MOTD: {motd.plain_text()!r}")
    print(f"wrote {path}: {picture.width} x {picture.height} px, {lines} of {LINES} lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
