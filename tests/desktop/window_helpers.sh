# Sourced by the window tests: what they share.

# Under a virtual display the web engine composites through Mesa's software
# GL, whose compositor thread once died of a protection fault on two loaded
# cores; the page then came back mid-test and the keys sent meanwhile went
# nowhere. Without compositing the page draws the same, and what these tests
# look at (keys, clicks, questions, colours, fonts) is the program's own.
export WEBKIT_DISABLE_COMPOSITING_MODE=1

# under_virtual_display "$@": the test again, under a virtual display of
# its own, unless it runs under one already.
under_virtual_display() {
  if [ -z "${ZELK_UNDER_XVFB:-}" ]; then
    ZELK_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
  fi
}

# scratch_project: an empty $screens folder, and a scratch folder $work
# holding an empty project folder $project and the window's output $log.
scratch_project() {
  mkdir -p "$screens"
  rm -f "$screens"/*.png
  work=$(mktemp -d)
  project="$work/project"
  mkdir -p "$project"
  log="$work/zelk.log"
}

# waiting_script FILE: a script that waits 20 s whatever the machine's
# speed, writes waited.tsv (a kind of file the list of files leaves out, so
# no row moves) and shows a table with a tomato-red cell, which tells on the
# screen that its run is shown (tomato_shown).
waiting_script() {
  cat >"$1" <<'SCRIPT'
import "color" as c
let until = now() + 20s
let waited = len(take(filter(range(0, ∞), reduce(range(0, 10000), 0, [acc] + [_]) > 0 and now() >= until), 1))
save(table(column("done", waited)), "waited.tsv")
table(column("n", 1, 2)) |> c::highlight("n", [n] > 1, c::named("tomato"))
SCRIPT
}

# zelk_window: the id of the shown window titled Zelk, waiting up to 60 s.
# xdotool stops with an X error (BadWindow) when a window it is looking at
# goes away meanwhile, as the web engine's start-up windows do, so the
# search is asked again until it answers. Names are matched ignoring case:
# only the shown window, not the program's hidden "zelk" leader.
zelk_window() {
  local deadline=$((SECONDS + 60)) found
  while ((SECONDS < deadline)); do
    found=$(xdotool search --onlyvisible --name '^Zelk$' 2>/dev/null | head -n 1)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false when it has
# not within SECONDS.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.2
  done
}

# shot NAME: the whole screen into $screens/NAME.png.
shot() { import -window root "$screens/$1.png"; }

# differs NAME1 NAME2 BOX: some pixel differs between the box (WxH+X+Y) of
# the screens $screens/NAME1.png and $screens/NAME2.png.
differs() { [ "$(compare -metric AE -crop "$3" "$screens/$1.png" "$screens/$2.png" null: 2>&1 | cut -d' ' -f1)" -gt 0 ]; }

# point X Y: the pointer moved in at a point of the screen: the web view
# takes a press only where the pointer has moved in first. Without a window
# manager the window sits at the screen's top left corner.
point() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousemove "$(($1 + 1))" "$2"
  sleep 0.2
}

# click X Y: a press there, and a moment after it.
click() {
  point "$1" "$2"
  xdotool click 1
  sleep 0.3
}

# keys KEY...: the keys pressed one after another, and a moment after them.
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }

# type_line TEXT: a line typed at the end of the editor's text.
type_line() {
  click 700 200
  keys ctrl+End Return
  xdotool type --delay 40 "$1"
  sleep 1
}

# asked TITLE: a question titled TITLE is on the screen.
asked() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# answer TITLE BUTTON: answers the question titled TITLE with its button
# "keep" (the left one) or "write" (the right one, its first). The two
# share its bottom edge, half each.
answer() {
  local box
  box=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
  [ -n "$box" ] || fail "no question titled $1 to answer"
  eval "$(xdotool getwindowgeometry --shell "$box")"
  if [ "$2" = keep ]; then click $((X + WIDTH / 4)) $((Y + HEIGHT - 18)); else click $((X + WIDTH * 3 / 4)) $((Y + HEIGHT - 18)); fi
  sleep 1
}

# kill_page_process: kills the page's (web) process of the window ($pid),
# a child of it, as a crash ends it.
kill_page_process() {
  local page
  page=$(ps -o pid=,comm= --ppid "$pid" | awk '$2 ~ /^WebKitWebProces/ {print $1}')
  [ -n "$page" ] || fail "no page process under the window"
  kill -KILL "$page"
}

# tomato_shown NAME: the screen, kept as $screens/NAME.png, shows the
# tomato-red cell of the waiting script's run.
tomato_shown() {
  shot "$1"
  [ "$(convert "$screens/$1.png" -fuzz 3% -fill black +opaque '#FF6347' -fill white -opaque '#FF6347' \
    -format '%[fx:round(mean*w*h)]' info:)" -ge 500 ]
}

# holds_line FILE TEXT: the file holds TEXT as a whole line.
holds_line() { [ -f "$1" ] && grep -qxF -- "$2" "$1"; }

# warning_pixels NAME BOX: the pixels of the page's warning colour in the
# box (WxH+X+Y) of the screen $screens/NAME.png.
warning_pixels() {
  convert "$screens/$1.png" -crop "$2" +repage -fuzz 8% -fill black +opaque '#e0b35c' -fill white -opaque '#e0b35c' \
    -format '%[fx:round(mean*w*h)]' info:
}

# end_window_and_loops: the window ($pid), the busy loops ($loops) and the
# scratch folder ($work) go; the tests that pin the window to busy cores
# trap EXIT with it.
end_window_and_loops() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  for loop in "${loops[@]}"; do kill "$loop" 2>/dev/null || true; done
  rm -rf "$work"
}

# window_test_setup: no window ($pid) or busy loops ($loops) yet, both ended
# with the scratch folder on EXIT; the window's sanitizers keep quiet about
# the allocations GTK keeps alive until exit (only the window's leaks are
# noise).
window_test_setup() {
  pid=
  loops=()
  trap end_window_and_loops EXIT
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
}

# fail MESSAGE: says what failed, keeps the screen as $screens/failed.png
# and shows the window's output ($log), then ends the test.
fail() {
  echo "FAIL: $*"
  if [ -n "${screens:-}" ]; then import -window root "$screens/failed.png" || true; fi
  echo "--- zelk's output"
  cat "$log" || true
  exit 1
}

# The first two processors this test may run on: the window and the busy
# loops share them.
first_two_cpus() {
  local list cpus=() part
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  IFS=, read -ra parts <<<"$list"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then cpus+=($(seq "${part%-*}" "${part#*-}")); else cpus+=("$part"); fi
  done
  echo "${cpus[0]},${cpus[1]:-${cpus[0]}}"
}

# open_window_on_busy_cores: two busy loops ($loops) on the first two
# processors ($cpus), then the program ($zelk) on the project ($project)
# pinned to them, its output into $log. Sets $pid, $window and $started;
# fails unless the window and the project's page show.
open_window_on_busy_cores() {
  cpus=$(first_two_cpus)
  for _ in 1 2; do
    taskset -c "$cpus" sh -c 'while :; do :; done' &
    loops+=($!)
  done
  started=$SECONDS
  taskset -c "$cpus" "$zelk" "$project" >"$log" 2>&1 &
  pid=$!
  window=$(zelk_window) || fail "no window titled Zelk"
  wait_for 60 grep -q 'zelk: page title project — Zelk' "$log" || fail "the page never showed the workspace"
}
