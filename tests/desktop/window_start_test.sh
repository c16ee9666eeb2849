#!/usr/bin/env bash
# How the window tests start a window, with stand-ins for the program: the
# virtual display answers a client that connected before another one left
# (a display that reset when its last client left would cut it off, and the
# window's start with it); a program that ends before its window shows
# fails the start at once, with its output and the display's state; a
# display that does not answer fails the start before the program starts.
# The screens of the failed starts are kept in the given folder.
# Usage: window_start_test.sh SCREENS_FOLDER
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
screens=$1
scratch_project
window_test_setup
number=${DISPLAY#*:}
number=${number%%.*}

# wrong MESSAGE: this test's own failure (fail is the helpers' under test).
wrong() {
  echo "FAIL: $*"
  exit 1
}

# A connection made, then a whole client's visit (xdotool) while it has not
# yet sent its greeting, then the greeting: the display answers it.
python3 - "$number" <<'PY' || wrong "the display cut off a client that connected while another came and went"
import socket, struct, subprocess, sys, time
connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect(f"/tmp/.X11-unix/X{sys.argv[1]}")
subprocess.run(["xdotool", "getdisplaygeometry"], check=True, stdout=subprocess.DEVNULL)
# Time for the display to see the other client gone before the greeting.
time.sleep(1)
# A little-endian greeting of protocol 11.0 with no authorization: answered,
# if only with a refusal, unless the display has cut the connection.
try:
    connection.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
    answered = connection.recv(8)
except OSError:
    answered = b""
sys.exit(0 if answered else 1)
PY

# start_in_a_shell NAME=VALUE...: start_window on $project in a shell of
# its own, as a window test runs it (a command that fails ends it), with
# the helpers' settings and then the given ones; fails when it passes,
# else gives what it said.
start_in_a_shell() {
  local said
  if said=$(work=$work project=$project screens=$screens bash -c 'set -euo pipefail
    source "$1"
    shift
    for setting; do declare "$setting"; done
    start_window "$project"' _ "$(dirname "$0")/window_helpers.sh" "$@" 2>&1); then
    wrong "a start with $* passed: $said"
  fi
  echo "$said"
}

# A program that ends at once, as the window did on a display that cut it
# off: the start says so with its output, and does not wait for a window.
ends_at_once="$work/ends-at-once"
printf '#!/bin/sh\necho "error while running the zelk desktop app: cannot open the display" >&2\nexit 101\n' \
  >"$ends_at_once"
chmod +x "$ends_at_once"
said=$(start_in_a_shell "zelk=$ends_at_once")
for part in "the window's process ended with status 101 before its window showed" "the display $DISPLAY answers" \
  "its server is process" "cannot open the display"; do
  grep -qF -- "$part" <<<"$said" || wrong "the failed start did not say \"$part\": $said"
done

# A display no server holds: the start fails before the program starts.
gone=1000
while [ -e "/tmp/.X$gone-lock" ] || [ -e "/tmp/.X11-unix/X$gone" ]; do gone=$((gone + 1)); done
said=$(start_in_a_shell "zelk=$ends_at_once" "DISPLAY=:$gone" display_deadline=1)
grep -qF "the display did not answer before the window's start" <<<"$said" ||
  wrong "the start on a display that does not answer did not say so: $said"
if grep -qF "cannot open the display" <<<"$said"; then wrong "the program started on a display that does not answer"; fi
echo "ok - a display kept whole for the test, a start that ends at once, a display that does not answer"
