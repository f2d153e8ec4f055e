#!/usr/bin/env bash
# Installs every Debian package that Lexora needs to build, run and test (scripts/debian-packages.txt).
# Safe to run again: when everything is there it calls neither apt nor sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/debian-packages.txt" | tr -d '[:blank:]')

# What is installed, by package name and by what installed packages provide (a Debian package may
# be satisfied by another that provides it, e.g. npm by some builds of nodejs).
present() {
  dpkg-query -W -f='${db:Status-Status}\t${Package}\t${Provides}\n' 2>/dev/null |
    awk -F'\t' '$1 == "installed" {
      print $2
      n = split($3, p, ",")
      for (i = 1; i <= n; i++) { sub(/^ +/, "", p[i]); sub(/[ (:].*$/, "", p[i]); if (p[i] != "") print p[i] }
    }' | sort -u
}
missing_now() {
  # The wanted names that nothing installed answers to.
  comm -23 <(printf '%s\n' "${wanted[@]}" | sort -u) <(present)
}

mapfile -t missing < <(missing_now)
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#wanted[@]} packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: not root and no sudo; install as root: apt-get install ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
# sudo resets the environment: hand the frontend to apt through env, so debconf asks nothing.
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"

mapfile -t still < <(missing_now)
if [ ${#still[@]} -ne 0 ]; then
  echo "setup: apt finished but these are still not installed: ${still[*]}" \
    "(a virtual name? scripts/check-debian-packages.sh tells)" >&2
  exit 1
fi
echo "setup: all ${#wanted[@]} packages present"
