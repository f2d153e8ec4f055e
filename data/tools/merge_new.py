#!/usr/bin/python3
"""Folds the new rows of data/new/*.tsv into data/slc.tsv.

The new files use the source layout of data/slc.tsv: the abbreviation, then one to nine triples of full
English name, Chinese explanation and field, separated by tabs. A row whose abbreviation (exact letter
case) is already an entry adds its senses to that entry; letter-case variants (MA, mA) stay separate
entries. A sense whose full name equals one the entry already has (letter case ignored) is not added
twice.

  merge_new.py --check [FILE ...]   validate the new files against data/slc.tsv and each other; write
                                    nothing; exit 1 when anything is wrong
  merge_new.py [FILE ...]           merge and rewrite data/slc.tsv in its order (letter case folded,
                                    then by code point: MA before mA)

Without FILE arguments every data/new/*.tsv is read, in name order. The merge refuses to write while a
row is faulty (bad format, text GBK lacks, unknown field, more than nine senses …) unless
--leave-out-faulty is given, which leaves those rows out and lists them; --exclude FILE:LINE leaves a
row out by hand (repeatable). Repeated senses are reported by --check and skipped by the merge.
"""
import argparse
import glob
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
TARGET = os.path.join(DATA, "slc.tsv")
FIELDS = os.path.join(DATA, "fields.txt")
NEW = os.path.join(DATA, "new")
MAX_SENSES = 9
FORBIDDEN_IN_SLC = re.compile(r"[.\s]")


def order_key(slc):
    return (slc.casefold(), slc)


def read_fields(path=FIELDS):
    with open(path, encoding="utf-8") as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("#")]


def split_senses(cells):
    return [tuple(cells[i:i + 3]) for i in range(1, len(cells), 3)]


def row_faults(cells, fields):
    """The faults of one row on its own (an empty list when it is sound)."""
    faults = []
    if len(cells) < 4 or (len(cells) - 1) % 3:
        return [f"{len(cells)} cells: want the abbreviation and whole triples"]
    slc = cells[0]
    if FORBIDDEN_IN_SLC.search(slc):
        faults.append(f"abbreviation {slc!r} holds a dot or a blank")
    for cell in cells:
        if not cell:
            faults.append("an empty cell")
            continue
        if cell != cell.strip():
            faults.append(f"blanks around {cell!r}")
        if any(ord(c) < 32 or ord(c) == 127 for c in cell):
            faults.append(f"a control character in {cell!r}")
        try:
            cell.encode("gbk")
        except UnicodeEncodeError as e:
            faults.append(f"{cell!r}: {cell[e.start:e.end]!r} is not in GBK")
    senses = split_senses(cells)
    if len(senses) > MAX_SENSES:
        faults.append(f"{len(senses)} senses (at most {MAX_SENSES})")
    names = set()
    for full, zh, field in senses:
        if field not in fields:
            faults.append(f"field {field!r} is not in fields.txt")
        elif f"（{field}）" in zh:
            faults.append(f"the explanation {zh!r} repeats its field")
        if full.casefold() in names:
            faults.append(f"the sense {full!r} twice in the row")
        names.add(full.casefold())
    return faults


def read_target(path=TARGET):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = line.rstrip("\n").split("\t")
            entries[cells[0]] = split_senses(cells)
    return entries


def read_new(path):
    """Yields (line number, cells) for every non-blank line."""
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n").rstrip("\r")
            if line.strip():
                yield n, line.split("\t")


class Merge:
    """Applies rows to a copy of the target entries, keeping what each step found."""

    def __init__(self, entries, fields):
        self.entries = {k: list(v) for k, v in entries.items()}
        self.origin = {}  # (slc, folded full name) -> where the sense came from
        for slc, senses in self.entries.items():
            for full, _, _ in senses:
                self.origin[(slc, full.casefold())] = "slc.tsv"
        self.by_fold = {}
        for slc in self.entries:
            self.by_fold.setdefault(slc.casefold(), set()).add(slc)
        self.fields = fields
        self.faulty = []     # (where, cells, [faults]) rows left out
        self.repeated = []   # (where, slc, full name, first seen at) senses not added
        self.added_rows = 0
        self.added_senses = 0
        self.new_abbreviations = 0

    def apply(self, where, cells, excluded=False):
        if excluded:
            self.faulty.append((where, cells, ["left out by hand (--exclude)"]))
            return
        faults = row_faults(cells, self.fields)
        slc = cells[0]
        if not faults:
            senses = split_senses(cells)
            kept = []
            for sense in senses:
                fold = sense[0].casefold()
                first = self.origin.get((slc, fold))
                if first is None:
                    for variant in self.by_fold.get(slc.casefold(), ()):
                        if variant != slc and (variant, fold) in self.origin:
                            first = f"{self.origin[(variant, fold)]} under {variant}"
                            break
                if first is not None:
                    self.repeated.append((where, slc, sense[0], first))
                else:
                    kept.append(sense)
            total = len(self.entries.get(slc, [])) + len(kept)
            if total > MAX_SENSES:
                faults.append(f"the entry {slc} would have {total} senses (at most {MAX_SENSES})")
        if faults:
            self.faulty.append((where, cells, faults))
            return
        if not kept:
            return
        if slc not in self.entries:
            self.entries[slc] = []
            self.by_fold.setdefault(slc.casefold(), set()).add(slc)
            self.new_abbreviations += 1
        self.entries[slc].extend(kept)
        for sense in kept:
            self.origin[(slc, sense[0].casefold())] = where
        self.added_rows += 1
        self.added_senses += len(kept)

    def lines(self):
        out = []
        for slc in sorted(self.entries, key=order_key):
            cells = [slc]
            for sense in self.entries[slc]:
                cells.extend(sense)
            out.append("\t".join(cells))
        return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="validate only; write nothing")
    parser.add_argument("--leave-out-faulty", action="store_true",
                        help="merge the sound rows and list the faulty ones left out")
    parser.add_argument("--exclude", action="append", default=[], metavar="FILE:LINE",
                        help="leave this row out of the merge (file name as given or its base name)")
    parser.add_argument("--target", default=TARGET, help="the dictionary source (default data/slc.tsv)")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    files = args.files or sorted(glob.glob(os.path.join(NEW, "*.tsv")))
    excluded = set()
    for item in args.exclude:
        name, _, line = item.rpartition(":")
        if not name or not line.isdigit():
            parser.error(f"--exclude wants FILE:LINE, not {item!r}")
        excluded.add((os.path.basename(name), int(line)))

    merge = Merge(read_target(args.target), read_fields())
    for path in files:
        base = os.path.basename(path)
        for n, cells in read_new(path):
            merge.apply(f"{base}:{n}", cells, (base, n) in excluded)

    for where, cells, faults in merge.faulty:
        for fault in faults:
            print(f"{where}: {cells[0]}: {fault}", file=sys.stderr)
    for where, slc, full, first in merge.repeated:
        print(f"{where}: {slc}: the sense {full!r} is already there ({first}); not added", file=sys.stderr)
    print(f"{len(files)} file(s): {merge.added_rows} rows merge, {merge.new_abbreviations} new abbreviations, "
          f"{merge.added_senses} senses; {len(merge.faulty)} rows faulty or left out, "
          f"{len(merge.repeated)} repeated senses; {len(merge.entries)} entries after the merge")

    hand_excluded = sum(1 for _, _, f in merge.faulty if f == ["left out by hand (--exclude)"])
    really_faulty = len(merge.faulty) - hand_excluded
    if args.check:
        return 1 if merge.faulty or merge.repeated else 0
    if really_faulty and not args.leave_out_faulty:
        print("nothing written: fix the faulty rows or pass --leave-out-faulty", file=sys.stderr)
        return 1
    lines = merge.lines()
    tmp = args.target + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, args.target)
    print(f"wrote {args.target}: {len(lines)} entries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
