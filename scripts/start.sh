#!/usr/bin/env bash
# Sets up the machine, builds Lexora with its bundled dictionary and starts it
# from the build folder (the dictionary slc.qrf is looked for in the working directory).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
cd "$top/build"
if [ ! -x ./lexora ]; then
  echo "start: the build did not produce $top/build/lexora" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "start: built $top/build/lexora, but there is no X display to show it on (DISPLAY is not set);" \
    "run this from an X11 desktop session" >&2
  exit 1
fi
exec ./lexora
