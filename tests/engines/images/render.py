#!/usr/bin/python3
"""Renders the text images that the capture engine's recognition tests read, with ImageMagick.

    render.py [OUT_DIR]     (default: the folder of this script)

Each image NAME.png gets NAME.words beside it: one line per word to point at,
"x y token" (the point at the middle of the word, and the token the engine should deliver there).
Needs imagemagick and fonts-dejavu-core. The images are kept in the repository; run this again
after changing the table below.
"""
import os
import subprocess
import sys

LINES = [
    "Use e.g. TCP/IP over (NATO) links, R&D and Wi-Fi.",
    "The IEEE and ISO publish standards; ASAP means soon.",
    "CPU, RAM and GPU: see the FAQ.",
]
# Words pointed at, per line (the first occurrence in the line).
PROBES = [
    ["e.g.", "TCP/IP", "(NATO)", "R&D", "Wi-Fi."],
    ["IEEE", "ISO", "ASAP"],
    ["CPU,", "RAM", "GPU:", "FAQ."],
]
# name, font, size in pixels, foreground, background
IMAGES = [
    ("sans-14", "DejaVu-Sans", 14, "black", "white"),
    ("serif-12", "DejaVu-Serif", 12, "black", "white"),
    ("mono-16-dark", "DejaVu-Sans-Mono", 16, "#e0e0e0", "#202830"),
]
MARGIN = 16
ENCLOSING = "!\"'(),:;<>?[]`{}"


def size_of(font, points, text):
    out = subprocess.run(["convert", "-font", font, "-pointsize", str(points), "label:" + text,
                          "-format", "%w %h", "info:"], check=True, capture_output=True, text=True).stdout
    w, h = out.split()
    return int(w), int(h)


def render(out_dir, name, font, points, fg, bg):
    png = os.path.join(out_dir, name + ".png")
    line_height = None
    probes = []
    args = ["convert", "-background", bg, "-fill", fg, "-font", font, "-pointsize", str(points)]
    for i, line in enumerate(LINES):
        _, h = size_of(font, points, line)
        line_height = line_height or h
        top = MARGIN + i * (line_height * 3 // 2)
        for word in PROBES[i]:
            end = line.index(word) + len(word)
            right, _ = size_of(font, points, line[:end])
            width, _ = size_of(font, points, word)
            token = word.strip(ENCLOSING)
            probes.append((MARGIN + right - width // 2, top + h // 2, token))
        args += ["(", "label:" + line, "-gravity", "NorthWest", "-extent",
                 "%dx%d" % (size_of(font, points, line)[0], line_height * 3 // 2), ")"]
    args += ["-append", "-bordercolor", bg, "-border", str(MARGIN), "-strip", "-depth", "8", png]
    # -append stacks the lines; -border adds the margin on every side (the probes count it).
    subprocess.run(args, check=True)
    with open(os.path.join(out_dir, name + ".words"), "w", encoding="utf-8") as f:
        for x, y, token in probes:
            f.write("%d %d %s\n" % (x, y, token))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)
    for image in IMAGES:
        render(out_dir, *image)


if __name__ == "__main__":
    main()
