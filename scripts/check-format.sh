#!/usr/bin/env bash
# Checks the C++ sources against the root .clang-format without changing them: prints what differs and
# exits non-zero when a file is not formatted. Run it from anywhere; it checks the tree it lies in.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
if ! command -v clang-format >/dev/null; then
    echo "check-format: clang-format is missing (apt-get install clang-format)" >&2
    exit 2
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: no C++ sources found under $top" >&2
    exit 2
fi
clang-format --style=file --dry-run -Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted as .clang-format says"
