"""Makes the pictures of the README with quarnel itself: python docs/make_pictures.py [OUT_DIR].

Each picture is the image that a README example (or an example under examples/) renders. The
module renders onto a transparent image, which would be white on white on a light page, so each
picture here is composited onto a dark backdrop with a margin around it. OUT_DIR defaults to the
folder of this script; tests/python/test_examples.py checks that the committed pictures are
what this script makes now.
"""

import importlib.util
import pathlib
import sys
from types import ModuleType

from PIL import Image

from quarnel import FontFamily, FontSystem, LayoutOptions, Quarnel, RenderResult, render, render_family

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLES = HERE.parent / "examples"
BACKDROP = (45, 45, 48, 255)
MARGIN = 8


def example(name: str) -> ModuleType:
    """Imports examples/<name>.py, whose functions draw the pictures of those examples."""
    spec = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    assert spec is not None and spec.loader is not None
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def as_image(result: RenderResult) -> Image.Image:
    return Image.frombytes("RGBA", (result.width, result.height), result.data())


def framed(*images: Image.Image) -> Image.Image:
    """The images stacked top to bottom on the backdrop, MARGIN pixels around and between them."""
    width = max(i.width for i in images) + 2 * MARGIN
    height = sum(i.height for i in images) + MARGIN * (len(images) + 1)
    picture = Image.new("RGBA", (width, height), BACKDROP)
    y = MARGIN
    for image in images:
        picture.alpha_composite(image, (MARGIN, y))
        y += image.height + MARGIN
    return picture


def render_example() -> Image.Image:
    # The README's "Render to PNG" example, line for line.
    text = Quarnel.parse("\u00a76\u00a7lGold bold\u00a7r, \u00a7oitalic\u00a7r and \u00a79blue\u00a7r text, "
                         "wrapped at 300 px with a shadow")
    options = LayoutOptions(24).with_max_width(300).with_shadow(True).with_align("center")
    image = render(FontSystem.modern(), text, 300, 70, options)
    return as_image(image)


def families_example() -> list[Image.Image]:
    # The README's render_family example: one line in each family's face.
    fonts = FontSystem.modern()
    return [as_image(render_family(fonts, "Hidden words", 200, 24, 24.0, family))
            for family in (FontFamily.Minecraft, FontFamily.Enchanting, FontFamily.Illager)]


def motd_example() -> Image.Image:
    motd = example("motd")
    return motd.render_motd(FontSystem.modern(), Quarnel.parse_json(motd.MOTD))  # type: ignore[no-any-return]


def chat_box_example() -> Image.Image:
    chat = example("chat_box")
    fonts, message = FontSystem.modern(), Quarnel.parse(chat.MESSAGE)
    return chat.render_chat_box(fonts, message, chat.CHAT_WIDTH * chat.SCALE)  # type: ignore[no-any-return]


def tooltip_example() -> Image.Image:
    tooltip = example("tooltip")
    lore = Quarnel.parse("\n".join(tooltip.LORE))
    return tooltip.render_tooltip(FontSystem.modern(), Quarnel.parse(tooltip.NAME), lore)  # type: ignore[no-any-return]


def pictures() -> dict[str, Image.Image]:
    """Every README picture by file name."""
    return {
        "render.png": framed(render_example()),
        "families.png": framed(*families_example()),
        "motd.png": framed(motd_example()),
        "chat_box.png": framed(chat_box_example()),
        "tooltip.png": framed(tooltip_example()),
    }


def main(argv: list[str]) -> int:
    out = pathlib.Path(argv[1]) if len(argv) > 1 else HERE
    out.mkdir(parents=True, exist_ok=True)
    for name, picture in pictures().items():
        picture.save(out / name, optimize=True)
        print(f"wrote {out / name}: {picture.width} x {picture.height} px")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
