#!/usr/bin/env python3
"""Checks the direction of every #include "..." in src/ against the layers written down below.

Usage: check-includes.py [SOURCE_ROOT]   (default: the folder above this script)

A folder may include its own headers and those of the folders listed for it; nothing else of src/ and
no engine header it is not given. Exit status 0 when every include goes a permitted way, 1 otherwise
(each forbidden include is printed as file:line: text).
"""
import pathlib
import re
import sys

# Folder of src/ -> the folders of src/ (and the engine headers) it may include besides its own.
# Read from the top down: a layer may use the layers below it, never one above.
ALLOWED = {
    # The core: no Qt, no windows.
    "text": set(),
    "geometry": {"text"},
    "store/jet4": {"text"},
    "store": {"text", "store/jet4"},
    "lookup": {"text", "store", "geometry"},
    # Shared by the windows and the program's entry.
    "messages": set(),
    # The only code that speaks to X.
    "platform/x11": set(),
    # The skinned controls and the small forms.
    "skin": {"text", "geometry"},
    "HelpViewer": {"text"},
    "Uabout": {"text", "skin", "HelpViewer"},
    "TFlatHintUnit": {"text", "geometry", "skin"},
    # The capture binding and the floating window: leaves below the main window.
    "GetWord": {"text", "platform/x11", "nhw32.h"},
    "FlyingForm": {"text", "geometry", "lookup", "skin", "messages", "platform/x11", "MHook_GetPos.h"},
    # Capture as the main window runs it: the binding, the floating window and the lookup, below the window.
    "capture": {"text", "store", "geometry", "lookup", "GetWord", "FlyingForm"},
    # The main window, then the program.
    "MainUnit": {"text", "store", "geometry", "lookup", "messages", "platform/x11", "skin", "Uabout",
                 "TFlatHintUnit", "capture", "FlyingForm"},
    "app": {"messages", "MainUnit", "FlyingForm", "platform/x11"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# The X server's own headers belong to platform/x11 alone.
X_HEADER = re.compile(r'^\s*#\s*include\s*<((?:xcb|X11)/[^>]+)>')


def layer_of(path: pathlib.Path, src: pathlib.Path) -> str:
    rel = path.relative_to(src).parent.as_posix()
    # The deepest listed folder that holds the file.
    while rel and rel not in ALLOWED:
        rel = rel.rpartition("/")[0]
    return rel


def target_of(header: str) -> str:
    """The layer an include names: its folder as listed, or the bare header name."""
    folder = header.rpartition("/")[0]
    while folder and folder not in ALLOWED:
        folder = folder.rpartition("/")[0]
    return folder or header


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = layer_of(path, src)
        if not layer:
            problems.append(f"{path.relative_to(root)}: in no layer of scripts/check-includes.py")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            x = X_HEADER.match(line)
            if x and layer != "platform/x11":
                problems.append(f"{path.relative_to(root)}:{number}: {line.strip()}  (only platform/x11 speaks to X)")
            m = INCLUDE.match(line)
            if not m:
                continue
            header = m.group(1)
            if "/" not in header and (path.parent / header).exists():
                continue  # a header beside the file
            target = target_of(header)
            if target == layer or target in ALLOWED[layer]:
                continue
            problems.append(f"{path.relative_to(root)}:{number}: {line.strip()}  ({layer} may not include {target})")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} forbidden include(s); the permitted directions are in scripts/check-includes.py")
        return 1
    print(f"includes of {src.relative_to(root)}/ go the permitted ways")
    return 0


if __name__ == "__main__":
    sys.exit(main())
