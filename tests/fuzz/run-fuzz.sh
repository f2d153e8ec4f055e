#!/bin/sh
# Runs the store's fuzz target: run-fuzz.sh TARGET SEEDS [SECONDS] [JOBS]
# A working corpus grows in a scratch folder (kept when LEXORA_FUZZ_KEEP names a folder); crashing inputs
# are written to the current folder as crash-*, slow ones as timeout-*, large ones as oom-*.
# Longer runs: tests/fuzz/run-fuzz.sh build/tests/fuzz/fuzz_store_check.bin build/tests/fuzz/seeds 3600
set -eu
target=$1
seeds=$2
seconds=${3:-60}
jobs=${4:-1}
work=${LEXORA_FUZZ_KEEP:-$(mktemp -d)}
mkdir -p "$work"
parallel=""
[ "$jobs" -le 1 ] || parallel="-jobs=$jobs -workers=$jobs"
status=0
# shellcheck disable=SC2086
"$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=512 -print_final_stats=1 $parallel \
    "$work" "$seeds" || status=$?
[ -n "${LEXORA_FUZZ_KEEP:-}" ] || rm -rf "$work"
exit $status
