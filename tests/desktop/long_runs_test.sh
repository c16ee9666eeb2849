#!/usr/bin/env bash
# The real window under a virtual display, on a folder of scripts that run
# long, driven as a user drives it: a page killed during a run comes back
# before the run is done, and keeps what is typed then; a close during a
# run that computes, and one during a run that is writing a file, end the
# program and its web processes at once, the file left whole; what a save
# killed with the program left is removed at the next start, and files only
# named like it (the user's, other programs' held open or locked) are not.
# Files on disk prove each step; the screens taken on the way are kept in
# the given folder. The window writes nothing to standard error but the
# test build's own lines.
# Usage: long_runs_test.sh ZELK_BINARY SCREENS_FOLDER DELETE_REQUEST
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
zelk=$1
screens=$2
# Sends the window a delete request, as a window manager's close button does.
delete_request=$3
scratch_project
window_test_setup
# Other programs' processes the test starts, ended with it.
others=()
cleanup() {
  end_window_and_loops
  for p in "${others[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# Pixels brighter than $2 (a percentage of white) in the box $3 (WxH+X+Y).
bright_pixels() {
  convert "$1" -crop "$3" -colorspace gray -threshold "$2" -format '%[fx:round(mean*w*h)]' info:
}

waiting_script "$project/wait.zelk"
# Computes for hours; as it begins it writes spinning.tsv.
printf 'save(table(column("done", 1)), "spinning.tsv")\nfn fib(n: int) -> int = if n < 2 then n else fib(n - 1) + fib(n - 2)\nfib(80)\n' \
  >"$project/spin.zelk"
# Each save takes a while: a close comes in the middle of one.
cat >"$project/saves.zelk" <<'SCRIPT'
let t = zip(range(0, 300000), range(0, 300000))
len(take(filter(range(0, ∞), save(t, "big.csv") == ""), 1))
SCRIPT
# The file rows, in the order the list shows them.
saves_row=83
spin_row=105
wait_row=127
message_area=620x30+250+365
start_window "$project"

# The page's process is killed during a run that goes on until the test
# opens its gate: the page comes back with the editor's text, its file and
# the message, though the workspace answers only after the run; a line
# typed then is still there once it has answered, and Ctrl+S writes it to
# that file.
click 700 600
click 70 $wait_row
wait_until "$run_deadline" "the run of wait.zelk did not start" exists "$project/started.tsv"
kill_page_process
wait_until "$run_deadline" "the page did not come back with its message while the run went on" \
  warned 22-back-during-run "$message_area"
# It shows at once what the window knew: the folder's name (its title), its
# files in the sidebar, and "Running…" in the status bar, though the
# workspace answers only after the run.
wait_until "$step_deadline" "the page that came back during the run does not name the folder" loaded 2
files_box=240x80+0+72
files_listed() {
  shot 22b-back-shows-the-run
  local text
  text=$(bright_pixels "$screens/22b-back-shows-the-run.png" 50% "$files_box")
  seen="$text light pixels in the list of files"
  ((text > 100))
}
wait_until "$step_deadline" "the page that came back during the run lists no files" files_listed
click 600 200
keys ctrl+End Return
# The line ends where no completion is offered: those asked while typing
# are answered after the run.
xdotool type --delay 40 '// typed while it ran!'
shot 23-typed-during-run
# Ctrl+S writes it while the run goes on: a save needs no evaluation and
# waits for no run.
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S during the run wrote nothing" holds_line "$project/wait.zelk" '// typed while it ran!'
[ ! -f "$project/waited.tsv" ] || fail "the run was over before the save during it was checked"
shot 23b-saved-during-run
open_gate "$project"
wait_until "$run_deadline" "the run did not end once its gate opened" exists "$project/waited.tsv"
wait_until "$step_deadline" "the run carried over to the page loaded again does not show" tomato_shown 24-after-run
click 1100 250
keys ctrl+s
wait_until "$step_deadline" "the line typed while the run went on was not saved to the file put back" \
  holds_line "$project/wait.zelk" '// typed while it ran!'
grep -q '^import "blob" as b$' "$project/wait.zelk" || fail "the text put back is not in its file"

# A close by a delete request, with nothing unsaved, during a run that
# computes for hours.
click 70 $spin_row
wait_until "$run_deadline" "the run of spin.zelk did not start" exists "$project/spinning.tsv"
shot 25-spin-running
close_during_run "a script that computes for hours"

# Started again, and killed while the script saves: what the killed save left
# (its temporary file) goes when the folder opens next, and nothing else
# does: files of the user's and of other programs named as such temporary
# files are, one another program appends to every second, one under
# another program's flock and one under its fcntl lock all stay.
theirs=(
  "$project/.notes.txt.0123456789abcdef.tmp"
  "$project/notes/.budget.xlsx.00000000deadbeef.tmp"
  "$project/.log.txt.00000000000000aa.tmp"
  "$project/.flocked.csv.00000000000000bb.tmp"
  "$project/.fcntl.csv.00000000000000cc.tmp"
)
mkdir -p "$project/notes"
for f in "${theirs[@]}"; do printf 'theirs\n' >"$f"; done
# Each is one process with no child of its own, its output nowhere: ended
# with the test, it leaves nothing running that holds the test's output.
# Once it holds its file it says so by a file of its own beside the project.
hold() {
  python3 -c 'import fcntl, sys, time
f = open(sys.argv[2], "a")
if sys.argv[1] == "flock": fcntl.flock(f, fcntl.LOCK_EX)
if sys.argv[1] == "fcntl": fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[3], "w").close()
while True:
    if sys.argv[1] == "append": f.write("appended\n"); f.flush()
    time.sleep(1)' "$@" "$work/held-$1" >/dev/null 2>&1 &
  others+=($!)
}
hold append "$project/.log.txt.00000000000000aa.tmp"
hold flock "$project/.flocked.csv.00000000000000bb.tmp"
hold fcntl "$project/.fcntl.csv.00000000000000cc.tmp"
# A save of big.csv on its way: its temporary file is there.
saving() {
  local found
  found=$(find "$project" -maxdepth 1 -name '.big.csv.*.tmp' | head -n 1)
  [ -n "$found" ] && return 0
  seen="no temporary file of big.csv"
  return 1
}
# A save of big.csv on its way over one the script finished before.
saving_again() { exists "$project/big.csv" && saving; }
# Once big.csv is written it is listed first, above the scripts.
saves_row_now() { if [ -e "$project/big.csv" ]; then echo $spin_row; else echo $saves_row; fi; }
left_by_a_kill=
for _ in 1 2 3; do
  start_window "$project"
  click 700 600
  click 70 "$(saves_row_now)"
  wait_until "$run_deadline" "the script that saves never began a save of big.csv" saving
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  left_by_a_kill=$(find "$project" -maxdepth 1 -name '.big.csv.*.tmp' | head -n 1)
  [ -n "$left_by_a_kill" ] && break
done
[ -n "$left_by_a_kill" ] || fail "three kills during a save left no temporary file to sweep"
for kind in append flock fcntl; do
  wait_until "$step_deadline" "the other program's $kind never held its file" exists "$work/held-$kind"
done
start_window "$project"
wait_until "$step_deadline" "a temporary file left by a killed save outlived the start" not exists "$left_by_a_kill"
for f in "${theirs[@]}"; do
  [ -f "$f" ] || fail "the start removed $f, which is not the program's own"
done
grep -q appended "$project/.log.txt.00000000000000aa.tmp" || fail "the file another program appends to lost what it wrote"
# Closed while the script is in the middle of writing a file, work in which
# it sees no stop: the file it had written stays whole.
click 700 600
click 70 "$(saves_row_now)"
wait_until "$run_deadline" "the script that saves never began a save of big.csv over a whole one" saving_again
close_during_run "a script that saves a file again and again"
[ "$(wc -l <"$project/big.csv")" -eq 300001 ] && [ "$(tail -n 1 "$project/big.csv")" = "299999,299999" ] ||
  fail "big.csv was torn by the close"
# The save stopped by the close took its temporary file with it.
left=$(find "$project" -name '.big.csv.*.tmp')
[ -z "$left" ] || fail "the close left temporary files behind: $left"
for f in "${theirs[@]}"; do
  [ -f "$f" ] || fail "a save removed $f, which is not the program's own"
done

# Standard error holds only the test build's own lines.
only_own_lines
echo "ok - page process ended during a run, close during a run, sweep after a killed save ($((SECONDS - started)) s)"
