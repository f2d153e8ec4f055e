#!/usr/bin/python3
"""Damaged and crafted dictionaries, read whole by lexora-dict (the store's open, with its reader child):

  bench/store_damage.py BUILD [MUTANTS] [SEED]

- MUTANTS copies of BUILD/slc.qrf (default 3000), each with 1 to 4 bytes after the header page set to
  random values (seeded), dumped: each must end with a clear error (status 1, the file named) or give the
  original rows, at most one row different per changed byte (a changed letter of a stored text). Counted:
  errors, same, changed values only, silent row-count or multi-row differences, crashes, hangs (20 s);
- the file cut at every page boundary: every cut must fail;
- a crafted file whose long values all point at one shared chain of pages: the status and the peak
  memory (maximum resident set of lexora-dict and of its reader child) of `dump --plain` and `lookup`.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

PAGE = 4096


def dump(tool, path):
    """The rows as the program loads them (the sql command writes a changed value's tab or line break as a
    blank, so one line is one row)."""
    try:
        p = subprocess.run([tool, "sql", path, "select * from slcb"], capture_output=True, timeout=20)
    except subprocess.TimeoutExpired:
        return "hang", None, b""
    return p.returncode, p.stdout.split(b"\n"), p.stderr


def peak_of(command):
    """Runs a command; its status and the peak resident memory (MB) of it and its children. Measured from
    a fresh process: the peak of children counts every child ever waited for."""
    probe = ("import resource, subprocess, sys\n"
             "p = subprocess.run(sys.argv[1:], capture_output=True, timeout=120)\n"
             "sys.stderr.buffer.write(p.stderr)\n"
             "print(p.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    p = subprocess.run([sys.executable, "-c", probe, *command], capture_output=True, timeout=180)
    code, peak = p.stdout.split()
    return int(code), int(peak) / 1024, p.stderr.decode(errors="replace").strip()


def main():
    build = sys.argv[1]
    mutants = int(sys.argv[2]) if len(sys.argv) > 2 else 3000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261212
    tool = os.path.join(build, "lexora-dict")
    original_path = os.path.join(build, "slc.qrf")
    with open(original_path, "rb") as f:
        good = f.read()
    code, original, _ = dump(tool, original_path)
    assert code == 0
    work = tempfile.mkdtemp(prefix="lexora-damage-")
    try:
        path = os.path.join(work, "mutant.qrf")
        rnd = random.Random(seed)
        counts = {"error": 0, "same": 0, "changed values": 0, "silent": 0, "crash": 0, "hang": 0}
        started = time.monotonic()
        for _ in range(mutants):
            data = bytearray(good)
            flips = rnd.randint(1, 4)
            for __ in range(flips):
                at = rnd.randrange(PAGE, len(data))
                data[at] = (data[at] + rnd.randrange(1, 256)) % 256
            with open(path, "wb") as f:
                f.write(data)
            code, rows, err = dump(tool, path)
            if code == "hang":
                counts["hang"] += 1
            elif code not in (0, 1):
                counts["crash"] += 1
            elif code == 1:
                counts["error"] += 1
                assert path.encode() in err, err
            else:
                differing = sum(a != b for a, b in zip(rows, original))
                if len(rows) == len(original) and differing == 0:
                    counts["same"] += 1
                elif len(rows) == len(original) and differing <= flips:
                    counts["changed values"] += 1
                else:
                    counts["silent"] += 1
                    kept = os.path.join(os.environ.get("LEXORA_DAMAGE_KEEP", work), f"silent-{_}.qrf")
                    shutil.copy(path, kept)
                    print(f"  silent: {len(rows) - 1} rows, {differing} lines differ, kept as {kept}", flush=True)
        print(f"{mutants} mutants of {original_path} ({len(good)} bytes, {len(original) - 2} rows), "
              f"1-4 bytes each, seed {seed}, {time.monotonic() - started:.0f} s:")
        for k, v in counts.items():
            print(f"  {k}: {v}")

        opened = 0
        for pages in range(1, len(good) // PAGE):
            with open(path, "wb") as f:
                f.write(good[:pages * PAGE])
            code, _, _ = dump(tool, path)
            opened += code == 0
        print(f"cut at each of {len(good) // PAGE - 1} page boundaries: {opened} opened")

        crafted = os.path.join(work, "shared.qrf")
        raw = os.path.join(work, "raw.tsv")
        with open(raw, "w") as f:
            f.write("BIG\t" + "x" * 30000 + "\n")
            for i in range(1, 2000):
                f.write("R%d" % i + "\tqqq" * 27 + "\n")
        subprocess.run([os.path.join(build, "make_raw_dictionary"), raw, crafted], check=True)
        with open(crafted, "rb") as f:
            data = bytearray(f.read())
        header = data[data.index(b"\x60\xEA\x00\x00"):][:8]
        pattern = b"\x05\x00\x00\x80" + b"\x00" * 8 + b"\xFF\xFEqqq"
        patched, at = 0, data.find(pattern)
        while at >= 0:
            data[at:at + 8] = header
            patched += 1
            at = data.find(pattern, at + len(pattern))
        with open(crafted, "wb") as f:
            f.write(data)
        print(f"crafted: {len(data) // 1024} KB, {patched} long values pointing at one chain of 60,000 bytes")
        for command in (["dump", "--plain", crafted], ["lookup", "--dict", crafted, "R1"]):
            code, peak, err = peak_of([tool, *command])
            print(f"  lexora-dict {command[0]}: status {code}, peak {peak:.1f} MB: {err[:160]}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
