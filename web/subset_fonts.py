#!/usr/bin/python3
"""Cuts the game's fonts down to the characters it can show, for the browser build.

    subset_fonts.py OUT_DIR FILE_OR_FOLDER...

Writes the faces the game looks for under the names it looks for (see TtfGlyphAtlas): Noto Sans,
Noto Sans Thai, Noto Sans CJK (the Japanese face of the collection, which the desktop build also
opens first) and DejaVu Sans (the symbols of the icon buttons), regular and bold, each holding
only printable ASCII and the characters of the given files: the text tables, the name tables, and
the sources (folders are searched for .cpp and .h files), whose literals hold the icons and the
languages' own names. Uses Debian's fonttools.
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
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, "DejaVuSans.ttf"),
    ("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0, "DejaVuSans-Bold.ttf"),
]


def files(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in sorted(os.walk(path)):
                yield from (os.path.join(folder, n) for n in sorted(names) if n.endswith((".cpp", ".h")))
        else:
            yield path


def characters(paths):
    chars = set(chr(c) for c in range(0x20, 0x7F))
    for path in files(paths):
        with open(path, encoding="utf-8") as f:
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
            sys.exit(f"subset_fonts: {source} is missing (Debian's fonts-noto-core, fonts-noto-cjk, fonts-dejavu-core)")
        options = subset.Options()
        options.font_number = number
        options.layout_features = ["*"]
        options.name_IDs = ["*"]
        options.notdef_outline = True
        # Hinted as the desktop build draws them: the same advances, so the same line breaks.
        options.hinting = True
        options.desubroutinize = False
        font = subset.load_font(source, options)
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=text)
        subsetter.subset(font)
        subset.save_font(font, os.path.join(out, name), options)
        font.close()


if __name__ == "__main__":
    main()
