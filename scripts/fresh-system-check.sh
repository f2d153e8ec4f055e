#!/usr/bin/env bash
# Runs the README's commands on a freshly bootstrapped minimal Debian 12, the way a newcomer would:
# no locale set, no desktop session, a user "dev" with sudo, the repository cloned into its home.
#
#   sudo ./scripts/fresh-system-check.sh [--keep] [--cache] [--shared DIR] [--root DIR] [--mirror URL]
#
#   --keep        leave the root folder in place afterwards (default: remove it)
#   --cache       bootstrap once into ~/.cache/lexora/ and start later runs from that archive
#   --shared DIR  also copy DIR beside the clone as ../shared (the Jet sample files); a newcomer has
#                 none, so by default the tests that need it are skipped (and say so)
#   --root DIR    where to build the system (default: a new folder under /var/tmp)
#   --mirror URL  the Debian mirror (default: http://deb.debian.org/debian)
#   --host-certificates
#                 trust this machine's certificate bundle inside the system too (for a network whose
#                 proxy re-signs TLS, where npm could not reach its registry otherwise)
#
# Steps, each logged to ROOT.logs/<step>.log and summed up at the end:
#   test     ./scripts/test.sh                   (the test command, as the user)
#   setup2   ./scripts/setup.sh a second time    (must not call apt at all)
#   start    ./scripts/start.sh on a bare Xvfb   (the program must still be running after 30 s)
#   package  cpack; apt install ./lexora_*.deb; lexora-dict lookup CPU in the home folder
#
# It needs root (for chroot and the mounts) and mmdebstrap (apt-get install mmdebstrap). It is slow
# (a full build, twice: the test command's sanitized build too) and is not part of the test command;
# LEXORA_SKIP_SANITIZERS=1 in the environment is passed on to leave the sanitized build out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-system-check: needs root (chroot and mounts); run it with sudo" >&2
  exit 2
fi
# The mounts below live in a mount namespace of our own: nothing reaches the host's, and they go
# away with the last process of the check, however it ends.
if [ -z "${LEXORA_FRESH_NAMESPACE:-}" ]; then
  exec env LEXORA_FRESH_NAMESPACE=1 unshare --mount --propagation private "$0" "$@"
fi
keep=0 cache=0 shared="" root="" mirror=http://deb.debian.org/debian hostcerts=0
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1 ;;
    --cache) cache=1 ;;
    --shared) shared=$(cd "$2" && pwd); shift ;;
    --root) root=$2; shift ;;
    --mirror) mirror=$2; shift ;;
    --host-certificates) hostcerts=1 ;;
    *) echo "fresh-system-check: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
command -v mmdebstrap >/dev/null || { echo "fresh-system-check: mmdebstrap is missing (apt-get install mmdebstrap)" >&2; exit 2; }

[ -n "$root" ] || root=$(mktemp -d /var/tmp/lexora-fresh.XXXXXX)
mkdir -p "$root"
root=$(cd "$root" && pwd)
[ -z "$(ls -A "$root")" ] || { echo "fresh-system-check: $root is not empty" >&2; exit 2; }

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  # The logs outlive the system.
  [ -d "$root/home/dev/fresh-check" ] && cp -a "$root/home/dev/fresh-check" "$root.logs" 2>/dev/null
  if [ "$keep" = 1 ]; then
    echo "fresh-system-check: the system stays in $root"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

# --- A minimal Debian 12: essential packages, apt, sudo and git; no locales ------------------------
step_started=$(date +%s)
bootstrap() {
  mmdebstrap --variant=minbase --include=sudo,git,ca-certificates bookworm "$1" \
    "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
}
if [ "$cache" = 1 ]; then
  archive=${XDG_CACHE_HOME:-$HOME/.cache}/lexora/debian12-minbase.tar
  mkdir -p "$(dirname "$archive")"
  [ -s "$archive" ] || bootstrap "$archive"
  tar -C "$root" -xf "$archive"
else
  bootstrap "$root"
fi
echo "fresh-system-check: Debian $(cat "$root/etc/debian_version") in $root ($(($(date +%s) - step_started)) s)"

# A user with sudo (without a password: the steps run unattended) and no locale anywhere.
chroot "$root" useradd --create-home --shell /bin/bash dev
echo 'dev ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/dev"
chmod 0440 "$root/etc/sudoers.d/dev"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
if [ "$hostcerts" = 1 ]; then
  cp /etc/ssl/certs/ca-certificates.crt "$root/usr/local/share/ca-certificates/host-bundle.crt"
  chroot "$root" update-ca-certificates >/dev/null
fi

git clone --quiet --no-hardlinks "$top" "$root/home/dev/lexora"
[ -z "$shared" ] || cp -a "$shared" "$root/home/dev/shared"
mkdir -p "$root/home/dev/fresh-check"
chroot "$root" chown -R dev:dev /home/dev
echo "fresh-system-check: cloned $(git -C "$top" rev-parse --short HEAD) into /home/dev/lexora"

for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$root/$m"
  case $m in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    dev) mount --bind /dev "$root/dev" ;;
    dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" ;;
    dev/shm) mount -t tmpfs -o mode=1777 shm "$root/dev/shm" ;;
  esac
  mounted+=("$root/$m")
done

# Runs a command as the user in the checkout, with the environment a login without locale has.
as_dev() {
  chroot --userspec=dev:dev "$root" /usr/bin/env -i HOME=/home/dev USER=dev LOGNAME=dev SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin TERM=dumb \
    ${LEXORA_SKIP_SANITIZERS:+LEXORA_SKIP_SANITIZERS=$LEXORA_SKIP_SANITIZERS} \
    /bin/bash -c "cd /home/dev/lexora && $1"
}

results=()
run_step() {
  local name=$1 cmd=$2 log="$root/home/dev/fresh-check/$1.log" started status
  started=$(date +%s)
  echo "== fresh-system-check: $name: $cmd"
  set +e
  as_dev "$cmd" >"$log" 2>&1
  status=$?
  set -e
  tail -n 25 "$log"
  results+=("$name: $([ $status -eq 0 ] && echo ok || echo "FAILED (exit $status)") in $(($(date +%s) - started)) s")
  return $status
}

# The steps as scripts in the user's home (no quoting through chroot and bash -c).
steps=$root/home/dev/fresh-check
# A second setup finds everything installed: apt-get, apt and sudo are shadowed by stand-ins that
# fail, so any call to them fails the step.
cat >"$steps/setup2.sh" <<'EOF'
mkdir -p /tmp/no-apt
for t in apt-get apt sudo; do
  printf '#!/bin/sh\necho "setup2: %s called: $*" >&2\nexit 99\n' "$t" >/tmp/no-apt/$t
  chmod +x /tmp/no-apt/$t
done
PATH=/tmp/no-apt:$PATH ./scripts/setup.sh
EOF
# The start command needs a display: on a bare X server (Xvfb: no desktop session, no session bus)
# it must build, start and keep running; the program shows its notes about capture there and waits.
cat >"$steps/start.sh" <<'EOF'
rm -f /tmp/display
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>/tmp/display &
xvfb=$!
for i in $(seq 100); do [ -s /tmp/display ] && break; sleep 0.1; done
export DISPLAY=:$(cat /tmp/display)
./scripts/start.sh &
pid=$!
sleep 30
if kill -0 $pid 2>/dev/null; then
  echo "start: the program is running after 30 s"
  kill $pid; wait $pid; kill $xvfb; exit 0
fi
wait $pid
echo "start: the program ended with status $?"
kill $xvfb
exit 1
EOF
# The package, installed as the README says, and the tool from the home folder.
cat >"$steps/package.sh" <<'EOF'
set -e
(cd build && cpack >/dev/null)
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./build/lexora_*.deb
test -s /usr/share/doc/lexora/copyright
cd ~
lexora-dict lookup CPU
EOF
chroot "$root" chown -R dev:dev /home/dev/fresh-check

overall=0
run_step test './scripts/test.sh' || overall=1
run_step setup2 'bash ~/fresh-check/setup2.sh' || overall=1
run_step start 'bash ~/fresh-check/start.sh' || overall=1
run_step package 'bash ~/fresh-check/package.sh' || overall=1

echo "== fresh-system-check: $(printf '%s; ' "${results[@]}")logs in $root.logs/"
exit $overall
