#!/usr/bin/python3
"""Renders the pictures that ocr-bench shows: 50 abbreviations in 3 fonts at 2 sizes, with ImageMagick.

    render-abbreviations.py OUT_DIR

Writes FONT-SIZE.png and FONT-SIZE.words ("x y token" per abbreviation: the middle of the word
and the token the engine should deliver there). Needs imagemagick and fonts-dejavu-core.
"""
import os
import subprocess
import sys

ABBREVIATIONS = [
    "CPU", "GPU", "RAM", "ROM", "USB", "HTTP", "TCP/IP", "UDP", "DNS", "NATO",
    "UN", "EU", "WHO", "IMF", "WTO", "FBI", "NASA", "IEEE", "ISO", "ANSI",
    "ASCII", "UTF-8", "PDF", "HTML", "CSS", "XML", "JSON", "API", "SDK", "IDE",
    "GUI", "LAN", "WAN", "VPN", "Wi-Fi", "LED", "LCD", "DVD", "CD-ROM", "GPS",
    "R&D", "B2B", "e.g.", "i.e.", "etc.", "ASAP", "FAQ", "CEO", "GDP", "PhD",
]
PER_LINE = 10
# Between the abbreviations, as in running text (and so that lines are wider than the band read).
FILLERS = ["and", "with", "for", "via", "or", "the", "from", "into", "over"]
FONTS = ["DejaVu-Sans", "DejaVu-Serif", "DejaVu-Sans-Mono"]
SIZES = [11, 16]
MARGIN = 16


def size_of(font, points, text):
    out = subprocess.run(["convert", "-font", font, "-pointsize", str(points), "label:" + text,
                          "-format", "%w %h", "info:"], check=True, capture_output=True, text=True).stdout
    w, h = out.split()
    return int(w), int(h)


def render(out_dir, font, points):
    name = "%s-%d" % (font, points)
    lines = []
    for i in range(0, len(ABBREVIATIONS), PER_LINE):
        words = []
        for k, abbreviation in enumerate(ABBREVIATIONS[i:i + PER_LINE]):
            if k:
                words.append(FILLERS[(k - 1) % len(FILLERS)])
            words.append(abbreviation)
        lines.append(" ".join(words))
    _, h = size_of(font, points, lines[0])
    step = h * 3 // 2
    probes = []
    args = ["convert", "-background", "white", "-fill", "black", "-font", font, "-pointsize", str(points)]
    for i, line in enumerate(lines):
        start = 0
        for word in ABBREVIATIONS[i * PER_LINE:(i + 1) * PER_LINE]:
            end = line.index(word, start) + len(word)
            start = end
            right, _ = size_of(font, points, line[:end])
            width, _ = size_of(font, points, word)
            probes.append((MARGIN + right - width // 2, MARGIN + i * step + h // 2, word))
        args += ["(", "label:" + line, "-gravity", "NorthWest", "-extent",
                 "%dx%d" % (size_of(font, points, line)[0], step), ")"]
    args += ["-append", "-bordercolor", "white", "-border", str(MARGIN), "-strip", "-depth", "8",
             os.path.join(out_dir, name + ".png")]
    subprocess.run(args, check=True)
    with open(os.path.join(out_dir, name + ".words"), "w", encoding="utf-8") as f:
        for x, y, token in probes:
            f.write("%d %d %s\n" % (x, y, token))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: render-abbreviations.py OUT_DIR")
    os.makedirs(sys.argv[1], exist_ok=True)
    assert len(ABBREVIATIONS) == 50
    for font in FONTS:
        for points in SIZES:
            render(sys.argv[1], font, points)


if __name__ == "__main__":
    main()
