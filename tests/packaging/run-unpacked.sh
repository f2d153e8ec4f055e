#!/usr/bin/env bash
# Runs on a private desktop (tests/harness/with-desktop.sh), for package-test.sh:
#   run-unpacked.sh ROOT WORKDIR
# Starts the program unpacked under ROOT through its launcher, from WORKDIR (a folder without a
# dictionary), and checks that it shows its main window and no error box, runs inside its own folder
# with its own libraries, and ends cleanly on SIGTERM. Then starts the program itself, without the
# launcher, from the same folder: it must show its error box, which shows that the first check
# would have seen one.
set -uo pipefail

[ $# -eq 2 ] || { echo "usage: ${0##*/} ROOT WORKDIR" >&2; exit 2; }
root=$1 workdir=$2
program_dir=$(cd "$root/usr/lib/lexora" && pwd -P) || exit 1
log=$(mktemp "${TMPDIR:-/tmp}/lexora-unpacked.XXXXXX") || exit 1

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

started=()
cleanup() {
  local p
  for p in "${started[@]}"; do alive "$p" && kill -KILL "$p" 2>/dev/null; done
  rm -f "$log"
}
trap cleanup EXIT

# True while the process exists and has not ended (a child that ended stays a zombie until waited for).
alive() {
  local rest
  { read -r rest <"/proc/$1/stat"; } 2>/dev/null || return 1
  rest=${rest##*) }
  [ "${rest%% *}" != Z ]
}

# The visible windows of a process, one a line: ID, "dialog" or "window", name.
windows() {
  local w kind
  for w in $(xdotool search --all --onlyvisible --pid "$1" --name '' 2>/dev/null); do
    kind=window
    [[ $(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null) == *_NET_WM_WINDOW_TYPE_DIALOG* ]] && kind=dialog
    printf '%s %s %s\n' "$w" "$kind" "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
# (Matched on the whole list: grep -q in a pipe could end the listing early, and pipefail would
# turn that into a failure.)
has_main_window() { grep -q '^[0-9]* window Lexora$' <<<"$(windows "$1")"; }
has_dialog() { grep -q '^[0-9]* dialog ' <<<"$(windows "$1")"; }

# wait_until SECONDS PID CHECK...: polls until CHECK succeeds; fails when PID ends or time is out.
wait_until() {
  local limit=$1 pid=$2 i
  shift 2
  for ((i = 0; i < limit * 10; i++)); do
    "$@" && return 0
    alive "$pid" || return 1
    sleep 0.1
  done
  return 1
}

# stop PID SECONDS: SIGTERM, then waits; sets status to the exit status, or to "hung" (then the
# process is killed). Not in a subshell: only this shell can wait for its children.
stop() {
  local pid=$1 limit=$2 i
  kill -TERM "$pid" 2>/dev/null
  for ((i = 0; i < limit * 10; i++)); do
    alive "$pid" || break
    sleep 0.1
  done
  if alive "$pid"; then
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=hung
  else
    wait "$pid" 2>/dev/null
    status=$?
  fi
}

# --- Through the launcher -------------------------------------------------------------------------
cd "$workdir" || exit 1
"$root/usr/bin/lexora" >"$log" 2>&1 &
pid=$!
started+=("$pid")
if wait_until 30 "$pid" eval "has_main_window $pid || has_dialog $pid"; then
  sleep 1 # a message box raised just after the window (the capture engine's, say) has time to show
  echo "windows of the program:"
  windows "$pid" | sed 's/^/  /'
  has_main_window "$pid" && pass "main window shown" || fail "no main window 'Lexora'"
  has_dialog "$pid" && fail "a message box is shown: $(windows "$pid" | grep ' dialog ')" || pass "no message box"

  # The launcher replaced itself with the program: same process, inside the program folder.
  [ "$(readlink "/proc/$pid/exe")" = "$program_dir/lexora" ] || fail "process runs $(readlink "/proc/$pid/exe")"
  [ "$(readlink "/proc/$pid/cwd")" = "$program_dir" ] || fail "working directory is $(readlink "/proc/$pid/cwd")"
  maps=$(awk '$6 ~ /lib(MHook_GetPos|nhw32)\.so$/ { print $6 }' "/proc/$pid/maps" | sort -u)
  grep -qx "$program_dir/libMHook_GetPos.so" <<<"$maps" || fail "mouse hook not loaded from the program folder: $maps"
  if grep -q 'libnhw32\.so' <<<"$maps"; then
    grep -qx "$program_dir/libnhw32.so" <<<"$maps" || fail "capture engine loaded from elsewhere: $maps"
  else
    echo "note: the capture engine was not loaded at start"
  fi

  stop "$pid" 10
  [ "$status" = 0 ] && pass "ended on SIGTERM with status 0" || fail "on SIGTERM: status $status"
else
  stop "$pid" 5
  fail "the program showed no window within 30 s (status $status)"
fi
if [ $failures -gt 0 ]; then
  echo "--- the program's output:" >&2
  cat "$log" >&2
fi

# --- The program itself, from the same folder: its error box ---------------------------------------
before=$failures
"$program_dir/lexora" >"$log" 2>&1 &
pid=$!
started+=("$pid")
if wait_until 30 "$pid" has_dialog "$pid"; then
  has_main_window "$pid" && fail "started without its dictionary, the program still shows its main window"
  pass "without the launcher the program shows its error box: $(windows "$pid" | grep ' dialog ' | cut -d' ' -f3-)"
else
  fail "started without its dictionary, the program showed no error box"
fi
stop "$pid" 5
[ "$status" = hung ] && echo "note: with its error box open the program did not end on SIGTERM; it was killed"
if [ $failures -gt "$before" ]; then
  echo "--- the program's output:" >&2
  cat "$log" >&2
fi

[ $failures -eq 0 ]
