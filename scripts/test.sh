#!/usr/bin/env bash
# Sets up the machine, builds Lexora and runs every test (unit, widget, end-to-end).
# A second, sanitized build runs the unit tests under AddressSanitizer and UBSan.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

# An independent reader of the dictionary format (JavaScript, from the npm registry) for the writer's
# tests; without it those checks are skipped.
readers="$top/build/mdb-reader"
if command -v npm >/dev/null 2>&1 && [ ! -d "$readers/node_modules/mdb-reader" ]; then
  mkdir -p "$readers"
  (cd "$readers" && npm install --silent --no-audit --no-fund mdb-reader@3 >/dev/null 2>&1) ||
    echo "test: mdb-reader could not be installed; its checks will be skipped"
fi
[ -d "$readers/node_modules/mdb-reader" ] && export LEXORA_MDB_READER_DIR="$readers"

"$top/scripts/build.sh" "$top/build"
status=0
(cd "$top/build" && ctest --output-on-failure --timeout 600) || status=1
if [ "${LEXORA_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== sanitized build (address, undefined): unit tests"
  BUILD_TYPE=Debug "$top/scripts/build.sh" "$top/build-asan" -DLEXORA_SANITIZE=ON
  (cd "$top/build-asan" && ctest --output-on-failure -L unit --timeout 900) || status=1
fi
exit $status
