#!/usr/bin/env bash
# Sets up the machine, builds Lexora and runs every test (unit, widget, end-to-end).
# A second, sanitized build runs the unit tests under AddressSanitizer and UBSan.
# The last line sums up the run: tests, failures, and every skipped test with its reason.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

# An independent reader of the dictionary format (JavaScript, from the npm registry) for the writer's
# tests; npm comes with the Debian packages. Without it those checks are skipped (the summary says so).
readers="$top/build/mdb-reader"
if [ ! -d "$readers/node_modules/mdb-reader" ]; then
  mkdir -p "$readers"
  (cd "$readers" && npm install --no-audit --no-fund mdb-reader@3 >"$readers/npm.log" 2>&1) ||
    echo "test: mdb-reader could not be installed from the npm registry ($(grep -m1 -o 'reason: .*' "$readers/npm.log" ||
      echo "see $readers/npm.log")); its checks will be skipped"
fi
[ -d "$readers/node_modules/mdb-reader" ] && export LEXORA_MDB_READER_DIR="$readers"

reports=()
ctest_run() { # BUILD_DIR REPORT_LABEL CTEST_ARGS...
  local dir=$1 label=$2
  shift 2
  rm -f "$dir/ctest-report.xml"
  (cd "$dir" && ctest --output-on-failure --output-junit ctest-report.xml \
    --test-output-size-passed 262144 --test-output-size-failed 262144 "$@") || status=1
  reports+=("$dir/ctest-report.xml${label:+:$label}")
}

"$top/scripts/build.sh" "$top/build"
status=0
ctest_run "$top/build" "" --timeout 600
if [ "${LEXORA_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== sanitized build (address, undefined): unit tests"
  BUILD_TYPE=Debug "$top/scripts/build.sh" "$top/build-asan" -DLEXORA_SANITIZE=ON
  ctest_run "$top/build-asan" asan -L unit --timeout 900
  notes=()
else
  notes=(--note "the sanitized build and its unit tests were left out (LEXORA_SKIP_SANITIZERS=1)")
fi
/usr/bin/python3 "$top/scripts/skipped-tests.py" "${notes[@]}" "${reports[@]}" || status=1
exit $status
