#!/usr/bin/python3
"""A GTK 3 window showing known lines, for the capture tests.

usage: gtk_target.py --widget textview|label|entry [--place X Y W H] [--end] LINE...

--place puts the window at (X, Y) with a size of W × H (default: 900 × 300 at (40, 60)); --end aligns a
label's text to the bottom-right corner of the window.

Once the window is on screen it prints, for every character of every line,
"char LINE INDEX X Y WIDTH HEIGHT" (screen coordinates, from GTK's own layout),
then "ready", and stays until it is ended.
"""
import argparse
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk, Pango  # noqa: E402


def label_boxes(label, lines):
    layout = label.get_layout()
    ox, oy = label.get_layout_offsets()  # in the coordinates of the label's GdkWindow
    wx, wy = label.get_window().get_origin()[1:]
    text = "\n".join(lines)
    return layout_boxes(layout, text, lines, wx + ox, wy + oy)


def entry_boxes(entry, lines):
    layout = entry.get_layout()
    ox, oy = entry.get_layout_offsets()
    wx, wy = entry.get_window().get_origin()[1:]
    return layout_boxes(layout, lines[0], lines[:1], wx + ox, wy + oy)


def layout_boxes(layout, text, lines, left, top):
    boxes = []
    char_offset = 0
    for li, line in enumerate(lines):
        for ci in range(len(line)):
            byte_index = len(text[: char_offset + ci].encode("utf-8"))
            r = layout.index_to_pos(byte_index)
            boxes.append((li, ci, left + r.x // Pango.SCALE, top + r.y // Pango.SCALE,
                          max(1, r.width // Pango.SCALE), max(1, r.height // Pango.SCALE)))
        char_offset += len(line) + 1
    return boxes


def textview_boxes(view, lines):
    buf = view.get_buffer()
    win = view.get_window(Gtk.TextWindowType.TEXT)
    wx, wy = win.get_origin()[1:]
    boxes = []
    for li, line in enumerate(lines):
        for ci in range(len(line)):
            it = buf.get_iter_at_line_offset(li, ci)
            r = view.get_iter_location(it)
            x, y = view.buffer_to_window_coords(Gtk.TextWindowType.TEXT, r.x, r.y)
            boxes.append((li, ci, wx + x, wy + y, max(1, r.width), max(1, r.height)))
    return boxes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--widget", choices=["textview", "label", "entry"], default="textview")
    parser.add_argument("--place", nargs=4, type=int, metavar=("X", "Y", "W", "H"), default=(40, 60, 900, 300))
    parser.add_argument("--end", action="store_true")
    parser.add_argument("lines", nargs="+")
    args = parser.parse_args()

    window = Gtk.Window(title="capture target (GTK)")
    x, y, width, height = args.place
    window.set_default_size(width, height)
    window.move(x, y)
    if args.widget == "textview":
        widget = Gtk.TextView()
        widget.set_editable(False)
        widget.set_cursor_visible(False)
        widget.get_buffer().set_text("\n".join(args.lines))
        boxes_of = textview_boxes
    elif args.widget == "label":
        widget = Gtk.Label(label="\n".join(args.lines))
        widget.set_xalign(1 if args.end else 0)
        widget.set_yalign(1 if args.end else 0)
        widget.set_justify(Gtk.Justification.RIGHT if args.end else Gtk.Justification.LEFT)
        boxes_of = label_boxes
    else:
        widget = Gtk.Entry()
        widget.set_text(args.lines[0])
        widget.set_valign(Gtk.Align.START)
        boxes_of = entry_boxes
    window.add(widget)
    window.connect("destroy", Gtk.main_quit)

    def report():
        for box in boxes_of(widget, args.lines):
            print("char %d %d %d %d %d %d" % box)
        print("ready", flush=True)
        return False

    def on_map(*_):
        # The window manager places the window on map; read positions once that has settled.
        GLib.timeout_add(150, report)

    window.connect("map-event", on_map)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
