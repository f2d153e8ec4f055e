#!/usr/bin/env bash
# Sets up the machine, builds Lexora and runs every test (unit, widget, end-to-end).
# A second, sanitized build runs the unit tests under AddressSanitizer and UBSan.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
status=0
(cd "$top/build" && ctest --output-on-failure --timeout 600) || status=1
if [ "${LEXORA_SKIP_SANITIZERS:-0}" != 1 ]; then
  echo "== sanitized build (address, undefined): unit tests"
  BUILD_TYPE=Debug "$top/scripts/build.sh" "$top/build-asan" -DLEXORA_SANITIZE=ON
  (cd "$top/build-asan" && ctest --output-on-failure -L unit --timeout 600) || status=1
fi
exit $status
