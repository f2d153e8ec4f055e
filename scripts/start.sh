#!/usr/bin/env bash
# Sets up the machine, builds Lexora with its bundled dictionary and starts it
# from the build folder (the dictionary slc.qrf is looked for in the working directory).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
cd "$top/build"
if [ -x ./lexora ]; then
  exec ./lexora
fi
echo "start: built everything (lexora-dict and the bundled slc.qrf in $top/build); the window program is not part of this build yet."
