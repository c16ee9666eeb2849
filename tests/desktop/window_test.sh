#!/usr/bin/env bash
# The real window under a virtual display: it opens titled "Zelk", its page
# reaches the workspace through "call" (test builds report the page title),
# and a faulty line typed into the editor gets its lint underline. The
# screens taken on the way are kept in the given folder.
# Usage: window_test.sh ZELK_BINARY SCREENS_FOLDER
set -euo pipefail
if [ -z "${ZELK_UNDER_XVFB:-}" ]; then
  ZELK_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
fi
zelk=$1
screens=$2
mkdir -p "$screens"
rm -f "$screens"/*.png

work=$(mktemp -d)
project="$work/lintproject"
mkdir -p "$project"
log="$work/zelk.log"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# GTK keeps allocations alive until exit; only the window's leaks are noise.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.2
  done
}

fail() {
  echo "FAIL: $*"
  echo "--- zelk's output"
  cat "$log" || true
  exit 1
}

# Pixels of the lint underline's colour in a screen.
underline_pixels() {
  convert "$1" -fuzz 12% -fill black +opaque '#dd1111' -fill white -opaque '#dd1111' \
    -format '%[fx:round(mean*w*h)]' info:
}

shot() { import -window root "$screens/$1.png"; }

started=$SECONDS
"$zelk" "$project" >"$log" 2>&1 &
pid=$!

window=$(timeout 60 xdotool search --sync --name '^Zelk$' | head -n 1) || fail "no window titled Zelk"
[ -n "$window" ] || fail "no window titled Zelk"
wait_for 60 grep -q "zelk: page title lintproject — Zelk" "$log" || fail "the page never showed the workspace"
shot 1-open
[ "$(underline_pixels "$screens/1-open.png")" -eq 0 ] || fail "an underline before anything was typed"

# The editor fills the upper part of the workbench, right of the sidebar.
xdotool mousemove --window "$window" 700 120 click 1
sleep 0.3
xdotool type --delay 40 'let x = 1 +'

found=
check_underline() {
  shot 2-typed
  [ "$(underline_pixels "$screens/2-typed.png")" -gt 0 ]
}
wait_for 60 check_underline && found=1
[ -n "$found" ] || fail "no lint underline after typing a faulty line"
echo "ok - window, workspace call and lint underline ($((SECONDS - started)) s)"
