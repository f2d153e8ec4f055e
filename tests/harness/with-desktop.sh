#!/usr/bin/env bash
# Runs one command on a private X desktop of its own:
#   with-desktop.sh [--tray] [--size WxH] -- COMMAND ARGS...
# Starts Xvfb on a free display, a session bus, openbox, the accessibility bus
# (accessibility switched on) and, with --tray, trayer as the tray host. Each is
# waited for until it answers, then COMMAND runs with DISPLAY and
# DBUS_SESSION_BUS_ADDRESS set. Afterwards every process started here is stopped
# by its recorded PID (with whatever it started itself), also when COMMAND fails
# or this script is interrupted. The exit status is COMMAND's.
#
# WITH_DESKTOP_LOG=FILE keeps the helpers' own output there (default: dropped).
set -u

usage() {
  echo "usage: ${0##*/} [--tray] [--size WxH] -- COMMAND ARGS..." >&2
  exit 2
}

tray=0
size=1024x768
while [ $# -gt 0 ]; do
  case "$1" in
    --tray) tray=1; shift ;;
    --size)
      [ $# -ge 2 ] || usage
      [[ "$2" =~ ^[0-9]+x[0-9]+$ ]] || { echo "${0##*/}: bad size '$2' (want WxH)" >&2; exit 2; }
      size=$2; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ $# -gt 0 ] || usage

[ -e "/proc/$$/fd/0" ] || exec </dev/null   # the command gets our input; have one
log=${WITH_DESKTOP_LOG:-/dev/null}
work=$(mktemp -d "${TMPDIR:-/tmp}/with-desktop.XXXXXX") || exit 1
servers=()       # the X server and the session bus, stopped last
pids=()          # every other process started here, in start order
command_pid=""

fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

# Lists the descendants of the given processes (from /proc), deepest last.
descendants() {
  local -A children=()
  local stat pid ppid rest
  for stat in /proc/[0-9]*/stat; do
    { read -r pid rest <"$stat"; } 2>/dev/null || continue
    rest=${rest##*) }          # skip "(comm)", which may hold blanks
    read -r _ ppid _ <<<"$rest"
    children[$ppid]+=" $pid"
  done
  local queue=("$@") out=() p c
  while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}; queue=("${queue[@]:1}")
    for c in ${children[$p]:-}; do out+=("$c"); queue+=("$c"); done
  done
  echo "${out[@]:-}"
}

# True while the process exists and is not a zombie.
alive() {
  local state rest
  [ -r "/proc/$1/stat" ] || return 1
  { read -r rest <"/proc/$1/stat"; } 2>/dev/null || return 1
  rest=${rest##*) }
  state=${rest%% *}
  [ "$state" != Z ]
}

# Ends the given processes: TERM, up to a second to go, then KILL.
stop() {
  local left=("$@") p i
  [ ${#left[@]} -gt 0 ] || return 0
  kill -TERM "${left[@]}" 2>/dev/null
  for ((i = 0; i < 100 && ${#left[@]} > 0; i++)); do
    local still=()
    for p in "${left[@]}"; do alive "$p" && still+=("$p"); done
    left=("${still[@]}")
    [ ${#left[@]} -gt 0 ] && sleep 0.01
  done
  for p in "${left[@]}"; do kill -KILL "$p" 2>/dev/null; done
}

cleanup() {
  trap '' INT TERM HUP PIPE
  local clients=() i
  [ -n "$command_pid" ] && clients+=("$command_pid")
  # Everything but the X server and the session bus first (latest started first), with
  # what they started themselves (the accessibility bus and its registry, services a bus
  # activated), so that none of them sees its display or bus vanish under it.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do clients+=("${pids[i]}"); done
  # shellcheck disable=SC2207
  local all=("${clients[@]}" $(descendants "${clients[@]}" "${servers[@]}"))
  stop "${all[@]}"
  stop "${servers[@]}"
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 141' PIPE

# wait_for SECONDS WHAT PID CHECK...: polls CHECK every 10 ms until it succeeds;
# gives up when PID (the process that should answer) has ended or time is out.
wait_for() {
  local limit=$1 what=$2 pid=$3
  shift 3
  local now=${EPOCHREALTIME/./}
  local deadline=$((now + limit * 1000000))
  while ! "$@" >/dev/null 2>&1; do
    alive "$pid" || fail "$what ended while starting (set WITH_DESKTOP_LOG=FILE to see its output)"
    now=${EPOCHREALTIME/./}
    [ "$now" -lt "$deadline" ] || fail "$what did not answer within $limit s"
    sleep 0.01
  done
}

# X server: -displayfd picks a free display number and writes it once the
# server accepts connections. -noreset: otherwise the server resets whenever its
# last client leaves (a readiness probe, say), refusing connections meanwhile and
# wiping the root window's properties.
mkfifo "$work/displayfd" || fail "cannot make a fifo in $work"
Xvfb -screen 0 "${size}x24" -nolisten tcp -noreset -displayfd 3 3>"$work/displayfd" >>"$log" 2>&1 &
servers+=($!)
display=""
read -r -t 10 display <"$work/displayfd"
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS NO_AT_BRIDGE

# Session bus, exported before any other client starts.
bus_info=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>>"$log") \
  || fail "dbus-daemon did not start"
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } <<<"$bus_info"
[ -n "${bus_pid:-}" ] && servers+=("$bus_pid")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "dbus-daemon gave no address"
export DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >>"$log" 2>&1 &
pids+=($!)
wm_pid=$!

/usr/libexec/at-spi-bus-launcher --launch-immediately >>"$log" 2>&1 &
pids+=($!)
launcher_pid=$!

# Both start in parallel; now wait for each to answer.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 10 "openbox" "$wm_pid" wm_ready

a11y_ready() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null \
    | grep -q 'unix:'
}
# Ask the bus daemon first, so that GetAddress never starts a second launcher.
launcher_owns_name() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true
}
wait_for 10 "the accessibility bus launcher" "$launcher_pid" launcher_owns_name
wait_for 10 "the accessibility bus" "$launcher_pid" a11y_ready
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 \
  || fail "cannot switch accessibility on"

if [ $tray = 1 ]; then
  trayer --SetDockType true --expand false --width 80 --widthtype pixel --height 24 >>"$log" 2>&1 &
  pids+=($!)
  tray_pid=$!
  tray_ready() { xdotool search --classname '^trayer$' >/dev/null 2>&1; }
  wait_for 10 "trayer" "$tray_pid" tray_ready
fi

# The command runs in the background so that a signal reaches our trap at once.
exec 3<&0
"$@" <&3 3<&- &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
exit "$status"
