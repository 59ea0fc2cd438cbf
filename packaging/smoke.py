"""Imports an installed quarnel and uses each part once: what a fresh install must be able to do."""

import quarnel
from quarnel import FontSystem, LayoutOptions, Quarnel, render

text = Quarnel.parse_json('{"text":"Grüße ","color":"gold","extra":[{"text":"Привет","bold":true}]}')
assert text.plain_text() == "Grüße Привет", text.plain_text()
for fonts in (FontSystem.legacy(), FontSystem.modern()):
    assert fonts.measure("Hello", 12) > 0
    image = render(fonts, text, 200, 24, LayoutOptions(12).with_shadow(True))
    assert any(image.data()[3::4]), "nothing was drawn"
print("quarnel", quarnel.__version__, "imports, reads, measures and renders")
