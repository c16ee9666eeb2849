# Sourced by the window tests: what they share.

# Under a virtual display the web engine composites through Mesa's software
# GL, whose compositor thread once died of a protection fault on two loaded
# cores; the page then came back mid-test and the keys sent meanwhile went
# nowhere. Without compositing the page draws the same, and what these tests
# look at (keys, clicks, questions, colours, fonts) is the program's own.
export WEBKIT_DISABLE_COMPOSITING_MODE=1

# How long a step may take before the test gives up on it. The tests must
# pass on two cores shared with two endless loops, and two more in the
# tests that start their own: there the page draws a typed line some
# seconds after the keys were sent (they wait in order, none is lost), and
# a question, a page loaded again or a run's answer takes seconds more than
# on a quiet machine. Each deadline is well over three times the longest
# such a step took there, so only a step that never comes runs into it.
#   step_deadline: a click, keys or an answer seen on the screen or on disk;
#   run_deadline: a script run to its end, or the window started.
step_deadline=90
run_deadline=240

# under_virtual_display "$@": the test again, under a virtual display of
# its own, unless it runs under one already. The display is kept as it is
# for the whole test (-noreset): by default an X server resets whenever its
# last client leaves, and a reset cuts off every client that has connected
# but not yet finished its greeting. The tests' own short clients (xdotool,
# import, the delete request) come and go all the time, the window's search
# among them while the program starts, so a start could meet the last one
# leaving and end at once with "cannot open the display".
under_virtual_display() {
  if [ -z "${ZELK_UNDER_XVFB:-}" ]; then
    ZELK_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp -noreset" "$0" "$@"
  fi
}

# How long the display may take to answer before a start: at once on any
# machine, since the virtual display is up before the test runs; the bound
# is for a display that is gone.
display_deadline=60

# display_answers: a client of the display ($DISPLAY) is answered.
display_answers() {
  local answer
  answer=$(xdotool getdisplaygeometry 2>&1) && return 0
  seen="the display $DISPLAY: $(head -c 200 <<<"$answer")"
  return 1
}

# display_state: whether the display answers now, and its server's process,
# for a failure's message.
display_state() {
  local answer server state number=${DISPLAY#*:}
  if answer=$(xdotool getdisplaygeometry 2>&1); then
    answer="answers (screen ${answer/ /x})"
  else
    answer="does not answer ($(head -c 200 <<<"$answer"))"
  fi
  # An X server names itself in its display's lock file.
  server=$(tr -d ' ' <"/tmp/.X${number%%.*}-lock" 2>/dev/null) || true
  if [ -z "$server" ]; then
    state="no lock file names its server"
  elif state=$(ps -o stat=,args= -p "$server" 2>/dev/null); then
    state="its server is process $server ($state)"
  else
    state="its server, process $server, is gone"
  fi
  echo "the display $DISPLAY $answer; $state"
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

# waiting_script FILE: a script whose run goes on until the test opens the
# gate beside it (open_gate), however fast or slow the machine: so no step
# the test takes during the run ever finds it over. As it begins it writes
# started.tsv, as it ends waited.tsv (kinds of file the list of files leaves
# out, so no row moves), and it shows a table with a tomato-red cell, which
# tells on the screen that its run is shown (tomato_shown). Each element
# the wait looks at costs some work, so that a fast build stays far below
# the elements a take looks at before it gives up.
waiting_script() {
  : >"$(dirname "$1")/gate"
  cat >"$1" <<'SCRIPT'
import "blob" as b
import "color" as c
save(table(column("done", 1)), "started.tsv")
let waited = len(take(filter(range(0, ∞), reduce(range(0, 10000), 0, [acc] + [_]) > 0 and b::length(read_bytes("gate")) > 0), 1))
save(table(column("done", waited)), "waited.tsv")
table(column("n", 1, 2)) |> c::highlight("n", [n] > 1, c::named("tomato"))
SCRIPT
}

# open_gate FOLDER / close_gate FOLDER: the waiting script's run in FOLDER
# may end / goes on; close_gate also forgets the files its last run wrote.
open_gate() { printf 'open' >"$1/gate"; }
close_gate() {
  : >"$1/gate"
  rm -f "$1/started.tsv" "$1/waited.tsv"
}

# What the last condition looked at saw, for the failure's message: each
# condition that can say more than "not yet" notes it as it looks.
seen=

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

# not COMMAND...: COMMAND fails (a condition to wait for the other way).
not() { ! "$@"; }

# wait_until SECONDS WHAT COMMAND...: waits until COMMAND succeeds; when it
# has not within SECONDS, the test fails saying WHAT did not happen and
# what the condition saw last.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  seen=
  wait_for "$seconds" "$@" || fail "$what (waited $seconds s; last seen: ${seen:-nothing more})"
}

# window_process_on WHAT: the window's process ($pid) is still running;
# once it has ended the test fails at once, saying it ended before WHAT,
# with its status, its output and the display's state.
window_process_on() {
  ended "$pid" || return 0
  local status=0
  wait "$pid" || status=$?
  pid=
  fail "the window's process ended with status $status before $1; $(display_state)"
}

# zelk_window: $window, the id of the shown window titled Zelk, waiting up
# to $run_deadline while the window's process ($pid) runs. xdotool stops
# with an X error (BadWindow) when a window it is looking at goes away
# meanwhile, as the web engine's start-up windows do, so the search is
# asked again until it answers. Names are matched ignoring case: only the
# shown window, not the program's hidden "zelk" leader.
zelk_window() {
  local deadline=$((SECONDS + run_deadline))
  while :; do
    window=$(xdotool search --onlyvisible --name '^Zelk$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && return 0
    window_process_on "its window showed"
    ((SECONDS < deadline)) || fail "no window titled Zelk (waited $run_deadline s; $(display_state))"
    sleep 0.2
  done
}

# loaded N [NAME]: the page has shown the workspace of the folder NAME (the
# project's by default) N times, a page loaded again counting anew (test
# builds report the page's title).
loaded() {
  local times
  times=$(grep -c "zelk: page title ${2:-$(basename "$project")} — Zelk" "$log" || true)
  seen="$times page loads"
  ((times >= $1))
}

# started_and_loaded NAME: the window's process ($pid) runs and its page has
# shown the workspace of the folder NAME; the test fails at once when the
# process has ended.
started_and_loaded() {
  window_process_on "its page showed the workspace"
  loaded 1 "$1"
}

# shot NAME: the whole screen into $screens/NAME.png.
shot() { import -window root "$screens/$1.png"; }

# differs NAME1 NAME2 BOX: some pixel differs between the box (WxH+X+Y) of
# the screens $screens/NAME1.png and $screens/NAME2.png.
differs() {
  [ "$(compare -metric AE -crop "$3" "$screens/$1.png" "$screens/$2.png" null: 2>&1 | cut -d' ' -f1)" -gt 0 ] && return 0
  seen="the box $3 of $2 as in $1"
  return 1
}

# changes_from BEFORE NAME BOX: the screen, kept as $screens/NAME.png,
# differs in the box (WxH+X+Y) from the screen $screens/BEFORE.png.
changes_from() { shot "$2" && differs "$1" "$2" "$3"; }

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

# type_line TEXT: a line typed at the end of the editor's text. The keys
# reach the editor in order, after any key sent before them, but a press
# sent after them may reach the page first.
type_line() {
  click 700 200
  keys ctrl+End Return
  xdotool type --delay 40 "$1"
}

# The title bar's file name, with the mark of unsaved changes after it.
subtitle_box=300x26+60+6

# marked NAME: the screen, kept as $screens/NAME.png, shows the mark of
# unsaved changes (in the warning colour).
marked() { warned "$1" "$subtitle_box" 0; }

# type_kept_line FILE TEXT NAME: TEXT typed as the editor's last line, and
# the window keeps it: saved with Ctrl+S into FILE (the file open), which
# then holds it (every key of it reached the page), then "!" typed after
# it, unsaved, which the window keeps once the mark of unsaved changes shows
# again (the page tells the window its text before it draws the mark). The
# editor then holds TEXT! unsaved, as a page whose process ends next hands
# it on. The screens are NAME-saved and NAME-unsaved.
type_kept_line() {
  type_line "$2"
  keys ctrl+s
  wait_until "$step_deadline" "Ctrl+S did not write the typed line \"$2\" to $1" holds_text "$1" "$2"
  wait_until "$step_deadline" "the mark of unsaved changes stayed after Ctrl+S wrote $1" not marked "$3-saved"
  xdotool type '!'
  wait_until "$step_deadline" "no mark of unsaved changes after \"!\" was typed" marked "$3-unsaved"
}

# visible_windows: the names of the windows on the screen, for a failure.
visible_windows() {
  local id names=()
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    names+=("$(xdotool getwindowname "$id" 2>/dev/null)")
  done
  local IFS=,
  echo "${names[*]}"
}

# asked TITLE: a question titled TITLE is on the screen.
asked() {
  xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 && return 0
  seen="windows on the screen: $(visible_windows)"
  return 1
}

# answer TITLE BUTTON: answers the question titled TITLE with its button
# "keep" (the left one) or "write" (the right one, its first), and waits
# until that question has gone. The two share its bottom edge, half each.
answer() {
  local box
  box=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
  [ -n "$box" ] || fail "no question titled $1 to answer"
  eval "$(xdotool getwindowgeometry --shell "$box")"
  if [ "$2" = keep ]; then click $((X + WIDTH / 4)) $((Y + HEIGHT - 18)); else click $((X + WIDTH * 3 / 4)) $((Y + HEIGHT - 18)); fi
  wait_until "$step_deadline" "the question titled $1 stayed after its $2 button was pressed" gone_window "$box"
}

# gone_window ID: the window ID is no longer on the screen.
gone_window() {
  xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
  seen="window $1 ($(xdotool getwindowname "$1" 2>/dev/null)) still shown"
  return 1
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
  local tomato
  tomato=$(convert "$screens/$1.png" -fuzz 3% -fill black +opaque '#FF6347' -fill white -opaque '#FF6347' \
    -format '%[fx:round(mean*w*h)]' info:)
  seen="$tomato tomato-red pixels of 500"
  ((tomato >= 500))
}

# holds FILE TEXT: the file's contents are exactly TEXT.
holds() {
  [ -f "$1" ] && [ "$(cat "$1"; echo x)" = "$2x" ] && return 0
  last_lines "$1"
  return 1
}

# holds_text FILE TEXT: the file holds TEXT anywhere.
holds_text() {
  [ -f "$1" ] && grep -qF -- "$2" "$1" && return 0
  last_lines "$1"
  return 1
}

# holds_line FILE TEXT: the file holds TEXT as a whole line.
holds_line() {
  [ -f "$1" ] && grep -qxF -- "$2" "$1" && return 0
  last_lines "$1"
  return 1
}

# last_lines FILE: notes the last lines of FILE, or that there is none.
last_lines() {
  if [ -f "$1" ]; then seen="$1 ends: $(tail -n 3 "$1" | head -c 300)"; else seen="no $1"; fi
}

# exists FILE: the file is there.
exists() {
  [ -e "$1" ] && return 0
  seen="no $1"
  return 1
}

# colour_pixels NAME COLOUR BOX: the pixels of the page's colour COLOUR in
# the box (WxH+X+Y) of the screen $screens/NAME.png. A colour dimmed while
# a run is on its way is no longer that colour.
colour_pixels() {
  convert "$screens/$1.png" -crop "$3" +repage -fuzz 8% -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:round(mean*w*h)]' info:
}

# colour_over NAME COLOUR BOX FEWEST: the screen $screens/NAME.png shows
# COLOUR in the box (WxH+X+Y) in more than FEWEST pixels.
colour_over() {
  local pixels
  pixels=$(colour_pixels "$1" "$2" "$3")
  seen="$pixels pixels of $2 in $3"
  ((pixels > $4))
}

# warning_pixels NAME BOX: the pixels of the page's warning colour in the
# box (WxH+X+Y) of the screen $screens/NAME.png.
warning_pixels() { colour_pixels "$1" '#e0b35c' "$2"; }

# warned NAME BOX [FEWEST]: the screen, kept as $screens/NAME.png, shows
# the page's warning colour (a notice, a message) in the box (WxH+X+Y), in
# more than FEWEST pixels (100, a line of text, unless given).
warned() {
  shot "$1"
  local warning
  warning=$(warning_pixels "$1" "$2")
  seen="$warning pixels of the warning colour in $2"
  ((warning > ${3:-100}))
}

# ended PID...: every process given has ended (a zombie has).
ended() {
  local p state left=()
  for p in "$@"; do
    state=$(ps -o stat=,comm= -p "$p" 2>/dev/null) && [[ $state != Z* ]] && left+=("$p $state")
  done
  ((${#left[@]} == 0)) && return 0
  seen="still running: ${left[*]}"
  return 1
}

# How long the program and its web processes may take to end once the
# window is closed during a run. The close neither waits for the run, which
# goes on for half a minute or for hours, nor leaves the web processes to
# end on their own, which takes them seconds on a busy machine; it ends
# them at once. On two cores shared with four endless loops that still
# takes over a second (the closing window, the killed processes and the
# loops take turns): the bound leaves many times that, and stays below any
# run the close must not wait for.
close_deadline=15

# close_during_run WHAT: closes the window ($window, $pid) by a delete
# request, with nothing unsaved, during a run (WHAT says of which): the
# program and its web processes end within $close_deadline, and the
# program ends well.
close_during_run() {
  local children status=0
  children=$(pgrep -P "$pid") || fail "no web processes under the window"
  "$delete_request" "$window"
  # shellcheck disable=SC2086
  wait_until "$close_deadline" "the program or its web processes outlived the window closed during $1" ended "$pid" $children
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the window closed during $1 ended with status $status"
}

# end_window_and_loops: the window ($pid), the busy loops ($loops) and the
# scratch folder ($work) go; the tests that pin the window to busy cores
# trap EXIT with it.
end_window_and_loops() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  stop_busy_loops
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

# start_busy_loops: two endless loops ($loops) on the processors $cpus;
# stop_busy_loops ends them.
start_busy_loops() {
  for _ in 1 2; do
    taskset -c "$cpus" sh -c 'while :; do :; done' &
    loops+=($!)
  done
}
stop_busy_loops() {
  for loop in "${loops[@]}"; do kill "$loop" 2>/dev/null || true; done
  loops=()
}

# Every log a window of this test wrote, for only_own_lines.
logs=()

# start_window FOLDER: the program ($zelk) on FOLDER, pinned to the first
# two processors this test may use ($cpus: busy loops join it there when a
# test starts them), its output into a log of its own ($log), once the
# display answers. Sets $pid, $window and, at the first start, $started;
# fails unless the window and the folder's page show, at once when the
# program ends before they do.
start_window() {
  cpus=$(first_two_cpus)
  started=${started:-$SECONDS}
  log="$work/zelk-${#logs[@]}.log"
  logs+=("$log")
  : >"$log"
  wait_until "$display_deadline" "the display did not answer before the window's start" display_answers
  taskset -c "$cpus" "$zelk" "$1" >"$log" 2>&1 &
  pid=$!
  zelk_window
  wait_until "$run_deadline" "the page never showed the workspace" started_and_loaded "$(basename "$1")"
}

# open_window_on_busy_cores: two busy loops ($loops) on the first two
# processors, then the window on the project ($project) pinned to them.
open_window_on_busy_cores() {
  cpus=$(first_two_cpus)
  start_busy_loops
  start_window "$project"
}

# only_own_lines: the windows wrote nothing to standard error but the test
# build's own lines.
only_own_lines() {
  local noise
  noise=$(cat "${logs[@]}" | grep -v -e '^zelk: page title ' -e '^$' || true)
  [ -z "$noise" ] || fail "the window wrote to standard error: $(head -c 400 <<<"$noise")"
}
