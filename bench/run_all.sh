#!/usr/bin/env bash
# Runs the store benchmark once and prints every figure with its ratio to the reference measured in the
# same run (mdb-export of the same file for opening, a plain scan of the abbreviations for searching),
# then the peak memory after opening. Usage: bench/run_all.sh [build folder] [data folder]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
data=${2:-/tmp/bench-data}
bench=$build/bench/store_bench
[ -x "$bench" ] || { echo "build store_bench first: cmake --build $build --target store_bench" >&2; exit 1; }
mkdir -p "$data"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

echo "before: $(uptime)  ($(nproc) cores)"
"$bench" --data "$data" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json >/dev/null
echo "after:  $(uptime)"
/usr/bin/python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type", "iteration") == "iteration"}
# Opening is timed on the wall clock (its reader and mdb-export are child processes); the searches run in
# this process alone and are compared by their CPU time, which a busy machine disturbs far less.
def ms(name, n, clock=None):
    b = runs.get(f"{name}/{n}" + ("/iterations:3" if name.startswith(("BM_Open", "BM_Mdb", "BM_ReadRows")) else ""))
    if b is None or b.get("error_occurred"):
        return None
    clock = clock or ("real_time" if name.startswith(("BM_Open", "BM_Mdb", "BM_ReadRows")) else "cpu_time")
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b[clock] * scale
def fmt(v):
    return "—" if v is None else (f"{v / 1000:.2f} s" if v >= 1000 else f"{v:.3g} ms")
def ratio(a, b):
    return "—" if a is None or b is None else f"{a / b:.2f}×"
rows = [
    ("open, decoded (no cache): rows into the arena, their order by abbreviation, the SQL view of them", "BM_Open", "BM_MdbExport"),
    ("open, first time (decoded, then kept in the cache)", "BM_OpenFirst", "BM_MdbExport"),
    ("open, from the cache (file hashed, image mapped and checked)", "BM_OpenCached", "BM_MdbExport"),
    ("rows read by our reader in this process (nothing kept)", "BM_ReadRowsOurs", "BM_MdbExport"),
    ("rows read by the libmdb reader in its child (nothing kept)", "BM_ReadRowsLibmdb", "BM_MdbExport"),
    ("mdb-export of the same file (reference)", "BM_MdbExport", None),
    ("fuzzy '%ab%': query opened, cursor placed, senses read", "BM_FuzzyShown", "BM_PlainScan"),
    ("fuzzy '%ab%': query opened", "BM_Fuzzy", "BM_PlainScan"),
    ("exact = 'ABC'", "BM_Exact", "BM_PlainScan"),
    ("plain scan of the abbreviations for 'ab' (reference)", "BM_PlainScan", None),
]
sizes = (100000, 1000000)
print()
print("opening and reading: wall-clock time; searches: CPU time of this process (wall-clock in brackets)")
print("| what | 100,000 | ratio | 1,000,000 | ratio |")
print("|---|---|---|---|---|")
for label, name, ref in rows:
    cells = []
    for n in sizes:
        v = ms(name, n)
        text = fmt(v)
        if not name.startswith(("BM_Open", "BM_Mdb", "BM_ReadRows")):
            text += f" (wall {fmt(ms(name, n, 'real_time'))})"
        elif name in ("BM_Open", "BM_OpenCached", "BM_ReadRowsOurs"):
            # all of its work is in this process: its CPU time says what a quiet machine would show
            text += f" (CPU {fmt(ms(name, n, 'cpu_time'))})"
        cells += [text, ratio(v, ms(ref, n)) if ref else ""]
    print(f"| {label} | " + " | ".join(cells) + " |")
PY
# Each size twice: the cache folder emptied first, so that the first open decodes the file (and keeps it in
# the cache) and the second reads it from the cache.
for n in 100000 1000000; do
  rm -rf "$data/cache"
  "$bench" --data "$data" --peak $n
  "$bench" --data "$data" --peak $n
done

# Start-up: the real program on a private X server, timed against a bare Qt window in the same run; the
# bundled dictionary, then the 100,000-entry one cold (a new copy each run) and warm (one copy, cached).
export LEXORA_BUILD="$build"
desktop=$top/tests/harness/with-desktop.sh
bundled=$build/slc.qrf
big=$data/synthetic-100000.qrf
echo
echo "start-up, bundled dictionary:"
"$desktop" -- /usr/bin/python3 "$top/bench/startup.py" --dict "$bundled" --settle 2 10 | tail -4
echo "start-up, 100,000 entries, cold:"
"$desktop" -- /usr/bin/python3 "$top/bench/startup.py" --dict "$big" --no-reference 5 | tail -2
echo "start-up, 100,000 entries, warm (run 1 fills the cache):"
"$desktop" -- /usr/bin/python3 "$top/bench/startup.py" --dict "$big" --same-folder 10 | tail -4
