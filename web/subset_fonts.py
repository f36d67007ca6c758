#!/usr/bin/python3
"""Cuts the game's fonts down to the characters its tables can show, for the browser build.

    subset_fonts.py OUT_DIR TABLE.csv...

Writes the faces the game looks for under the names it looks for (see TtfGlyphAtlas): Noto Sans,
Noto Sans Thai and Noto Sans CJK (the Japanese face of the collection, which the desktop build
also opens first), regular and bold, each holding only printable ASCII and the characters of the
given tables. Uses Debian's fonttools.
"""
import os
import sys

from fontTools import subset

FACES = [
    # (source file, face number in a collection, name written)
    ("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", 0, "NotoSans-Regular.ttf"),
    ("/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf", 0, "NotoSans-Bold.ttf"),
    ("/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf", 0, "NotoSansThai-Regular.ttf"),
    ("/usr/share/fonts/truetype/noto/NotoSansThai-Bold.ttf", 0, "NotoSansThai-Bold.ttf"),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0, "NotoSansCJKjp-Regular.otf"),
    ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 0, "NotoSansCJKjp-Bold.otf"),
]


def characters(tables):
    chars = set(chr(c) for c in range(0x20, 0x7F))
    for table in tables:
        with open(table, encoding="utf-8") as f:
            chars.update(c for c in f.read() if c >= " ")
    return "".join(sorted(chars))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, tables = sys.argv[1], sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    text = characters(tables)
    for source, number, name in FACES:
        if not os.path.exists(source):
            sys.exit(f"subset_fonts: {source} is missing (Debian's fonts-noto-core, fonts-noto-cjk)")
        options = subset.Options()
        options.font_number = number
        options.layout_features = ["*"]
        options.name_IDs = ["*"]
        options.notdef_outline = True
        options.hinting = False
        options.desubroutinize = False
        font = subset.load_font(source, options)
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=text)
        subsetter.subset(font)
        subset.save_font(font, os.path.join(out, name), options)
        font.close()


if __name__ == "__main__":
    main()
