"""The main job: read a chat message in both interchange forms, print its forms, render it.

Usage: demo.py [OUTPUT_DIR]   (default build/demo)"""

import pathlib
import sys

import quarnel
from quarnel import FontSystem, LayoutOptions, Quarnel

DEFAULT_OUT = pathlib.Path(__file__).resolve().parents[1] / "build" / "demo"

# Parentheses and accented letters differ between the two generations of the font.
LEGACY = ("\u00a76\u00a7lWelcome\u00a7r to \u00a7bquarnel\u00a7r (Gr\u00fc\u00dfe!), \u00a7oformatted \u00a7achat\u00a7r"
          " made \u00a7cvisible!")
JSON = (
    '{"text":"Server ","color":"gold","bold":true,"extra":['
    '{"text":"online","color":"green","bold":false},'
    '" \u00a7cwith ",'
    '{"translate":"multiplayer.player.joined","color":"#55aaff","italic":true},'
    '{"text":" and \u00a7dnested \u00a7lcolours","extra":[{"text":" too","color":"aqua"}]}]}'
)


def show(title: str, text: Quarnel) -> None:
    print(f"== {title}")
    print("plain:  ", text.plain_text())
    print("legacy: ", text.to_legacy())
    print("json:   ", text.to_json())
    for span in text.spans():
        print("  ", span)


def render_png(text: Quarnel, system: FontSystem, path: pathlib.Path) -> pathlib.Path:
    from PIL import Image

    options = LayoutOptions(16).with_max_width(260).with_align("center").with_shadow(True).with_line_spacing(2)
    image = quarnel.render(system, text, 270, 96, options)
    Image.frombytes("RGBA", (image.width, image.height), image.data()).save(path)
    return path


def main(argv: list[str]) -> int:
    out = pathlib.Path(argv[1]) if len(argv) > 1 else DEFAULT_OUT
    legacy = Quarnel.parse(LEGACY)
    component = Quarnel.parse_json(JSON)
    show("legacy input", legacy)
    show("JSON input", component)
    out.mkdir(parents=True, exist_ok=True)
    message = legacy.concat(Quarnel.parse("\n")).concat(component)
    for system, name in ((FontSystem.legacy(), "demo-legacy.png"), (FontSystem.modern(), "demo-modern.png")):
        print("wrote", render_png(message, system, out / name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
