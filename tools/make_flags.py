#!/usr/bin/env python3
"""Renders the national flag sprites (resources/Sprite/NationalFlag) and their index list FLAGS.md.

A flag index is a position in the flag list, and the list is the folder's PNG files in file-name
order. Players store their index, and some indices are fixed in the game's code (19 Korea, 20 Japan,
21 China, 25 Taiwan, 1 India, 61 Pakistan, 66 Bangladesh, 75 Nepal, the Spanish-speaking group 2-10
and the English-speaking group 11-18). So every file is named after its index ("019_KR.png"), and a
flag is only ever added at the end of FLAGS below: inserting or removing one would change what
every stored index means.

The pictures come from Debian's public-domain flag set (package iso-flags-svg, 4:3 SVGs named by
ISO 3166 code), rendered with rsvg-convert (package librsvg2-bin). Each flag keeps its 4:3 shape
and is centred in a transparent 3:2 picture, the shape every flag slot in the game has; 160 pixels
high is more than the largest slot (the lobby's profile flag, 140 canvas units, one pixel each on
a 1080 x 1920 screen), and the renderer's mipmaps keep the smaller slots smooth. Index 0, the flag
of a player who chose none, is the set's flag of the Earth, which names no country.

Usage:
    tools/make_flags.py            write every PNG and FLAGS.md, remove PNGs not in the list
    tools/make_flags.py --check    exit 1 when the folder differs from what would be written
                                   (byte for byte, so with the same librsvg version)
Packages: scripts/setup --tools installs both.
"""

import os
import shutil
import subprocess
import sys

HEIGHT = 160
WIDTH = HEIGHT * 3 // 2          # the picture: 240 x 160
FLAG_WIDTH = round(HEIGHT * 4 / 3)  # the flag inside it: 213 x 160
LEFT = (WIDTH - FLAG_WIDTH) // 2

SVG_DIR = "/usr/share/iso-flags-svg/country-4x3"
LICENCE_FILE = "/usr/share/doc/iso-flags-svg/copyright"
OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Sprite", "NationalFlag")

# The set's file for a code that is not an ISO country.
SPECIAL_SVG = {"default": "_earth_pernefeldt"}


# Index order is part of the save data; append only (see the module comment).
FLAGS = [
    ("default", "Default (no country)"),
    ("IN", "India"),
    ("ES", "Spain"),
    ("MX", "Mexico"),
    ("AR", "Argentina"),
    ("CO", "Colombia"),
    ("CL", "Chile"),
    ("PE", "Peru"),
    ("VE", "Venezuela"),
    ("CU", "Cuba"),
    ("UY", "Uruguay"),
    ("US", "United States"),
    ("GB", "United Kingdom"),
    ("CA", "Canada"),
    ("AU", "Australia"),
    ("NZ", "New Zealand"),
    ("IE", "Ireland"),
    ("ZA", "South Africa"),
    ("JM", "Jamaica"),
    ("KR", "Korea"),
    ("JP", "Japan"),
    ("CN", "China"),
    ("VN", "Vietnam"),
    ("TH", "Thailand"),
    ("ID", "Indonesia"),
    ("TW", "Taiwan"),
    ("PH", "Philippines"),
    ("MY", "Malaysia"),
    ("SG", "Singapore"),
    ("DE", "Germany"),
    ("FR", "France"),
    ("IT", "Italy"),
    ("BR", "Brazil"),
    ("PT", "Portugal"),
    ("RU", "Russia"),
    ("TR", "Turkey"),
    ("NL", "Netherlands"),
    ("BE", "Belgium"),
    ("SE", "Sweden"),
    ("NO", "Norway"),
    ("DK", "Denmark"),
    ("FI", "Finland"),
    ("PL", "Poland"),
    ("UA", "Ukraine"),
    ("AT", "Austria"),
    ("CH", "Switzerland"),
    ("GR", "Greece"),
    ("CZ", "Czechia"),
    ("HU", "Hungary"),
    ("RO", "Romania"),
    ("EG", "Egypt"),
    ("SA", "Saudi Arabia"),
    ("AE", "United Arab Emirates"),
    ("IL", "Israel"),
    ("IR", "Iran"),
    ("NG", "Nigeria"),
    ("KE", "Kenya"),
    ("MA", "Morocco"),
    ("DZ", "Algeria"),
    ("GH", "Ghana"),
    ("ET", "Ethiopia"),
    ("PK", "Pakistan"),
    ("LK", "Sri Lanka"),
    ("MN", "Mongolia"),
    ("KZ", "Kazakhstan"),
    ("UZ", "Uzbekistan"),
    ("BD", "Bangladesh"),
    ("MM", "Myanmar"),
    ("KH", "Cambodia"),
    ("LA", "Laos"),
    ("IQ", "Iraq"),
    ("QA", "Qatar"),
    ("KW", "Kuwait"),
    ("JO", "Jordan"),
    ("EE", "Estonia"),
    ("NP", "Nepal"),
    ("LT", "Lithuania"),
    ("LV", "Latvia"),
    ("BG", "Bulgaria"),
    ("IS", "Iceland"),
]

# Indices the game's code relies on; checked here so a reordering fails before it ships.
FIXED = {1: "IN", 19: "KR", 20: "JP", 21: "CN", 25: "TW", 61: "PK", 66: "BD", 75: "NP"}
SPANISH = range(2, 11)
ENGLISH = range(11, 19)
SPANISH_SPEAKING = {"ES", "MX", "AR", "CO", "CL", "PE", "VE", "CU", "UY", "BO", "EC", "PY", "GT", "CR", "PA", "DO"}
ENGLISH_SPEAKING = {"US", "GB", "CA", "AU", "NZ", "IE", "ZA", "JM", "SG", "PH", "NG", "GH", "KE"}


def check_order():
    codes = [code for code, _ in FLAGS]
    problems = [f"index {i} must be {code}, is {codes[i] if i < len(codes) else 'missing'}"
                for i, code in FIXED.items() if i >= len(codes) or codes[i] != code]
    problems += [f"index {i} ({codes[i]}) is not Spanish-speaking" for i in SPANISH if codes[i] not in SPANISH_SPEAKING]
    problems += [f"index {i} ({codes[i]}) is not English-speaking" for i in ENGLISH if codes[i] not in ENGLISH_SPEAKING]
    if len(set(codes)) != len(codes):
        problems.append("a country code occurs twice")
    if problems:
        sys.exit("make_flags: " + "; ".join(problems))


# ---- rendering ----------------------------------------------------------------------------------

def svg_path(code):
    return os.path.join(SVG_DIR, SPECIAL_SVG.get(code, code.lower()) + ".svg")


def render(code):
    cmd = ["rsvg-convert", "--format", "png", "--width", str(FLAG_WIDTH), "--height", str(HEIGHT),
           "--page-width", str(WIDTH), "--page-height", str(HEIGHT), "--left", str(LEFT), "--top", "0",
           svg_path(code)]
    proc = subprocess.run(cmd, capture_output=True)
    if proc.returncode != 0 or not proc.stdout.startswith(b"\x89PNG"):
        sys.exit(f"make_flags: {' '.join(cmd)} failed: {proc.stderr.decode(errors='replace').strip()}")
    return proc.stdout


def file_name(index, code):
    return f"{index:03d}_{code}.png"


def flags_md():
    lines = [
        "# National flags",
        "",
        "A flag index is the position of its file in this folder, in file-name order; players keep",
        "their index in their saved profile. Generated by `tools/make_flags.py`, which also checks the",
        "indices the game relies on. New flags go at the end only.",
        "",
        "Groups: 2-10 Spanish-speaking, 11-18 English-speaking; South Asia: 1, 61, 66, 75.",
        "",
        "| Index | File | Country | Source |",
        "|---:|---|---|---|",
    ]
    for i, (code, name) in enumerate(FLAGS):
        lines.append(f"| {i} | {file_name(i, code)} | {name} | {os.path.basename(svg_path(code))} |")
    lines += [
        "",
        "## Source and licence",
        "",
        f"The pictures are rendered from the SVG flags of Debian's package `iso-flags-svg` ({SVG_DIR}),",
        f"{FLAG_WIDTH} x {HEIGHT} pixels centred in a transparent {WIDTH} x {HEIGHT} picture. The set's licence,",
        "as its Debian copyright file states it:",
        "",
    ]
    lines += ["    " + line.rstrip() if line.strip() else "" for line in licence_text().splitlines()]
    return ("\n".join(lines) + "\n").encode("utf-8")


def licence_text():
    # The flags' own paragraph of the copyright file (not the one about the Debian packaging).
    text = open(LICENCE_FILE, encoding="utf-8").read()
    paragraphs = text.split("\n\n")
    flags = [p for p in paragraphs if p.startswith("Files: *")]
    if not flags:
        sys.exit(f"make_flags: {LICENCE_FILE} has no 'Files: *' paragraph")
    return flags[0]


def main(argv):
    check_only = "--check" in argv[1:]
    check_order()
    if shutil.which("rsvg-convert") is None or not os.path.isdir(SVG_DIR):
        sys.exit("make_flags: needs rsvg-convert and the flag set (scripts/setup --tools)")
    missing = [code for code, _ in FLAGS if not os.path.isfile(svg_path(code))]
    if missing:
        sys.exit(f"make_flags: the flag set has no picture for {', '.join(missing)} in {SVG_DIR}")
    wanted = {file_name(i, code): render(code) for i, (code, _) in enumerate(FLAGS)}
    wanted["FLAGS.md"] = flags_md()
    os.makedirs(OUT_DIR, exist_ok=True)
    present = {n for n in os.listdir(OUT_DIR) if n.lower().endswith(".png") or n == "FLAGS.md"}
    stale = sorted(present - set(wanted))
    differing = []
    for name, data in wanted.items():
        path = os.path.join(OUT_DIR, name)
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old != data:
            differing.append(name)
            if not check_only:
                with open(path, "wb") as out:
                    out.write(data)
    if check_only:
        if differing or stale:
            print("make_flags: out of date: " + ", ".join(differing + stale), file=sys.stderr)
            return 1
        return 0
    for name in stale:
        # A stray PNG would shift every index after it.
        os.remove(os.path.join(OUT_DIR, name))
    print(f"make_flags: {len(FLAGS)} flags, {len(differing)} written, {len(stale)} removed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
