#!/usr/bin/env bash
# Checks that every name in scripts/debian-packages.txt (or the file given) is a real Debian package
# that apt can install: not a virtual name that only other packages provide (apt would install the
# provider, and setup.sh would never find the name installed), not a name apt does not know.
# Needs apt's package lists (apt-get update); a name that is installed counts as real.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${1:-$here/debian-packages.txt}
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$list" | tr -d '[:blank:]')
# One call of each tool for the whole list (each call loads apt's cache).
declare -A installed real candidate
while IFS=$'\t' read -r st name; do [ "$st" = installed ] && installed[$name]=1; done \
  < <(dpkg-query -W -f='${db:Status-Status}\t${Package}\n' "${wanted[@]}" 2>/dev/null)
# A real package has a stanza of its own; a virtual name has none.
while read -r name; do real[$name]=1; done \
  < <(apt-cache show --no-all-versions "${wanted[@]}" 2>/dev/null | sed -n 's/^Package: //p')
# ... and an installable version.
while read -r name value; do candidate[$name]=$value; done \
  < <(apt-cache policy "${wanted[@]}" 2>/dev/null | awk '/^[^ ].*:$/ { sub(/:$/, ""); name = $0 } /^ +Candidate:/ { print name, $2 }')
bad=()
for p in "${wanted[@]}"; do
  c=${candidate[$p]:-(none)}
  if { [ -n "${real[$p]:-}" ] && [ "$c" != "(none)" ]; } || [ -n "${installed[$p]:-}" ]; then
    continue
  fi
  providers=$(apt-cache showpkg "$p" 2>/dev/null | sed -n '/^Reverse Provides:/,$p' | sed '1d' | awk '{print $1}' | sort -u | tr '\n' ' ')
  if [ -n "$providers" ]; then
    bad+=("$p (virtual: provided by ${providers% })")
  else
    bad+=("$p (no such package with an installable version)")
  fi
done
if [ ${#bad[@]} -ne 0 ]; then
  printf 'debian-packages: not a real, installable package: %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "debian-packages: all ${#wanted[@]} names are real, installable packages"
