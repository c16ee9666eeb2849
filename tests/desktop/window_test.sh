#!/usr/bin/env bash
# The real window under a virtual display, driven as a user drives it: the
# page reaches the workspace through "call" (test builds report the page
# title); a click on a CSV file opens it in the grid; a column's menu draws
# its drop-downs and fields dark, with a dim example in the value field, and
# its drop-downs open dark lists;
# Ctrl+S saves the generated script through the name dialog; a typed script
# (Return alone after a line that ends in a text) runs with Ctrl+Enter and
# shows a styled table (colour swatches, a highlighted cell); Ctrl+S writes
# it back; Ctrl+N creates a file; a faulty line typed into it gets its lint
# underline; Open… asks about that unsaved line, then shows the folder
# chooser. Then: a broken holidays.toml is said above the tabs until it is
# mended, and the mended file is in force at the next run; on a million rows
# every PageDown, End and PageUp moves the grid after a click on a cell; a
# table of 40 columns scrolls sideways, header with rows, by Shift with the
# wheel and by its scroll bar; after "Add to script" (in the bar below the
# grid) no tooltip covers the rows until the pointer moves; in
# the window at its 900 × 560 minimum, with the splitter dragged low, the
# column menu opens above its header and its filter is reached; a page
# whose process is killed comes back with the editor's text and file; a
# save over a link another program put in place of the script asks, saying
# so, and Overwrite replaces the link, never the file behind it; a
# close of the window by a delete request asks about unsaved work, "Keep
# editing" keeps both, "Discard" closes. Started again on a folder of long
# scripts: a page killed during a run comes back before the run is done,
# and keeps what is typed then; a close during a run that computes, and one
# during a run that is writing a file, end the program and its web
# processes within 1 s, the file left whole; what a save killed with the
# program left is removed at the next start, and files only named like it
# (the user's, other programs' held open or locked) are not. Files on disk
# prove each step; the screens taken on the way are kept in the given
# folder. The window
# writes nothing to standard error but the test build's own lines.
# Usage: window_test.sh ZELK_BINARY EXAMPLES_FOLDER SCREENS_FOLDER DELETE_REQUEST
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
zelk=$1
examples=$2
screens=$3
# Sends the window a delete request, as a window manager's close button does.
delete_request=$4
scratch_project
# One data file, so it is the first row of the file list.
cp "$examples/orders.csv" "$project/"
pid=
# Other programs' processes the test starts, ended with it.
others=()
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  for p in "${others[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# GTK keeps allocations alive until exit; only the window's leaks are noise.
# Nothing else is set for the window: like a newcomer's session under a
# virtual display, this one has no message bus.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Pixels of one colour (give or take) in a screen.
pixels_of() {
  convert "$1" -fuzz "$3" -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:round(mean*w*h)]' info:
}
underline_pixels() { pixels_of "$1" '#dd1111' 12%; }
# Pixels brighter than $2 (a percentage of white) in the box $3 (WxH+X+Y).
bright_pixels() {
  convert "$1" -crop "$3" -colorspace gray -threshold "$2" -format '%[fx:round(mean*w*h)]' info:
}

# The file's contents are exactly the text given.
holds() { [ -f "$1" ] && [ "$(cat "$1"; echo x)" = "$2x" ]; }

# Every log the window wrote, for the check of its standard error at the end.
logs=()
# Starts the window on the folder $1, its output going to $log, and waits
# for the page to show that folder's workspace.
start_window() {
  logs+=("$log")
  "$zelk" "$1" >"$log" 2>&1 &
  pid=$!
  window=$(zelk_window) || fail "no window titled Zelk"
  wait_for 60 grep -q "zelk: page title $(basename "$1") — Zelk" "$log" || fail "the page never showed the workspace"
}

started=$SECONDS
start_window "$project"
shot 1-open

# The first press only brings the window the focus: an empty spot of the
# results. Then the first file row, under the "Files" heading.
click 700 600
click 70 83
sleep 3
shot 2-grid
# The column menu of "weight" (tonnage), opened from its header. The toolkit's
# light theme must not draw its drop-downs: no light box anywhere in the menu
# (the page's own text is dimmer than 92 % white), the type's drop-down shows
# its text light on dark, and the value field's example "10t" is dimmer than
# anything typed (the faint colour, under half of white).
click 720 380
sleep 1
shot 2b-menu
menu_box=420x330+700+400
type_select=230x22+778+466
value_field=165x30+842+614
[ "$(bright_pixels "$screens/2b-menu.png" 92% "$menu_box")" -lt 50 ] ||
  fail "the column menu holds a light box (a drop-down drawn by the toolkit's theme)"
[ "$(bright_pixels "$screens/2b-menu.png" 70% "$type_select")" -gt 20 ] ||
  fail "the type drop-down shows no light text"
[ "$(bright_pixels "$screens/2b-menu.png" 50% "$value_field")" -eq 0 ] ||
  fail "the value field's example is as bright as a typed value"
# Opened, the type's and the operator's lists are dark as the page is: the
# list covers the menu below its drop-down, and next to nothing in it is
# light (its text only). Escape closes a list and leaves the menu open.
type_list=230x220+740+490
operator_list=100x180+695+645
list_opens_dark() {
  click "$1" "$2"
  sleep 1
  shot "$3"
  differs 2b-menu "$3" "$4" || fail "no list opened from the drop-down at $1, $2"
  [ "$(bright_pixels "$screens/$3.png" 60% "$4")" -lt 2000 ] || fail "the drop-down's list at $1, $2 opens light"
  keys Escape
}
list_opens_dark 852 476 2c-type-list "$type_list"
list_opens_dark 745 630 2d-operator-list "$operator_list"
keys Escape
# The editor fills the upper part of the workbench, right of the sidebar.
click 700 120
keys ctrl+s
# The dialog selects "main" of "main.zelk": typing replaces it.
xdotool type --delay 40 'orders_view'
keys Return
generated=$'let data = load("orders.csv")\ndata\n'
wait_for 30 holds "$project/orders_view.zelk" "$generated" ||
  fail "the CSV's generated script was not saved as orders_view.zelk"

# A typed script (brackets and quotes close themselves and are typed over):
# a table of colour swatches with a highlight rule on its numbers. After
# each line a person's glance (any completion asked for has come); Return
# after a text is a line break; after the alias the completion list offers
# the alias itself, and Escape closes it.
click 700 120
keys ctrl+a
title_line='let title = "Swatches"'
import_line='import "color" as c'
table_line='table(column("swatch", "#FF8800"::COLOR, "#2266CC"::COLOR), column("n", 1, 2)) |> c::highlight("n", [n] > 1, c::named("tomato"))'
xdotool type --delay 30 "$title_line"
sleep 1
keys Return
xdotool type --delay 30 "$import_line"
sleep 1
keys Escape Return
xdotool type --delay 30 "$table_line"
sleep 1
keys ctrl+Return
styled() {
  shot 3-styled
  [ "$(pixels_of "$screens/3-styled.png" '#FF8800' 3%)" -ge 50 ] &&
    [ "$(pixels_of "$screens/3-styled.png" '#FF6347' 3%)" -ge 500 ]
}
wait_for 30 styled || fail "no orange swatch or tomato cell after running the typed script"
keys ctrl+s
wait_for 30 holds "$project/orders_view.zelk" "$title_line"$'\n'"$import_line"$'\n'"$table_line" ||
  fail "Ctrl+S did not write the typed script"

# A new file through Ctrl+N, then a faulty line in it.
keys ctrl+n
keys Return
wait_for 30 holds "$project/untitled.zelk" $'// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n' ||
  fail "Ctrl+N did not create untitled.zelk"
sleep 1.5
shot 4-new
[ "$(underline_pixels "$screens/4-new.png")" -eq 0 ] || fail "an underline in a clean new script"
xdotool type --delay 40 'let x = 1 +'
found=
check_underline() {
  shot 5-typed
  [ "$(underline_pixels "$screens/5-typed.png")" -gt 0 ]
}
wait_for 60 check_underline && found=1
[ -n "$found" ] || fail "no lint underline after typing a faulty line"

# Open… with the faulty line unsaved: the question comes first, "Discard"
# lets the folder chooser open, and "Cancel" leaves everything as it was.
click 1145 19
sleep 2
shot 6-ask
click 758 442
sleep 3
shot 7-chooser
click 1068 807
sleep 1

# Pixels near black (a tooltip) in a box.
dark_pixels() { convert "$screens/$1.png" -crop "$2" +repage -colorspace gray -negate -threshold 97% -format '%[fx:round(mean*w*h)]' info:; }
# Types a script of one line over the editor's text and runs it with
# Ctrl+Enter; the script saves ran.csv, so the file tells the run is done.
run_line() {
  click 700 120
  keys ctrl+a
  rm -f "$project/ran.csv"
  xdotool type --delay 30 "$1"
  sleep 1
  keys ctrl+Return
  wait_for 180 test -f "$project/ran.csv" || fail "the script did not run: $1"
  sleep 2
}

# A holidays.toml broken after the folder opened: the next run says so above
# the tabs, by the file's path in the project; mended, the next run uses it
# (5 March is its one holiday) and the notice goes.
notice_bar=1000x26+250+336
holiday_line='let h = holiday_name(date(2025, 3, 5)); save(table(column("done", 1)), "ran.csv"); h'
printf 'name = \n' >"$project/holidays.toml"
run_line "$holiday_line"
shot 8-calendar-broken
[ "$(warning_pixels 8-calendar-broken "$notice_bar")" -gt 100 ] || fail "no notice of the broken holidays.toml"
printf 'name = "Mended"\n[[holiday]]\nname = "Fixed Day"\non = 2025-03-05\n' >"$project/holidays.toml"
run_line "$holiday_line"
shot 9-calendar-mended
[ "$(warning_pixels 9-calendar-mended "$notice_bar")" -eq 0 ] || fail "the notice stayed after holidays.toml was mended"

# A million rows (a compressed scroll range) whose pages come slowly: after
# a click on a cell every PageDown, 1.5 s apart, moves the rows, and End too.
run_line 'let t = zip(range(0, 1000000), range(0, 1000000)); save(table(column("done", 1)), "ran.csv"); t'
click 380 520
shot 10-keys-clicked
row_numbers=75x24+250+402
# Three presses of the key $1 (named $2), 1.5 s apart, each moving the row
# numbers from the screen before (the first from screen $4); screens $3-1 …
pages_move() {
  local previous=$4 n
  for n in 1 2 3; do
    xdotool key "$1"
    sleep 1.5
    shot "$3-$n"
    differs "$previous" "$3-$n" "$row_numbers" || fail "$2 $n did not move the grid"
    previous="$3-$n"
  done
}
pages_move Next PageDown 11-keys-pagedown 10-keys-clicked
keys End
sleep 1.5
shot 12-keys-end
differs 11-keys-pagedown-3 12-keys-end "$row_numbers" || fail "End did not move the grid"
# From End each PageUp moves the rows too (a page each: its screens show it).
pages_move Prior "PageUp after End" 12b-keys-pageup 12-keys-end

# A table of 40 columns, far wider than the window: Shift with the wheel
# over the rows, then the scroll bar's thumb dragged to its end, move the
# header and the rows sideways together, to the last column; the sidebar
# stays where it is.
{
  printf 'c01'; for c in $(seq 2 40); do printf ',c%02d' "$c"; done; echo
  for r in 1 2 3; do
    printf 'c01r%d' "$r"; for c in $(seq 2 40); do printf ',c%02dr%d' "$c" "$r"; done; echo
  done
} >"$project/wide.csv"
run_line 'let w = load("wide.csv"); save(table(column("done", 1)), "ran.csv"); w'
shot 12c-wide
wide_header=1040x38+252+364
wide_rows=1040x70+252+402
sidebar=245x750+0+40
xdotool mousemove 800 600; sleep 0.2; xdotool mousemove 801 600; sleep 0.2
xdotool keydown shift
for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.1; done
xdotool keyup shift
sleep 1
shot 12d-wide-shift-wheel
differs 12c-wide 12d-wide-shift-wheel "$wide_header" || fail "Shift with the wheel did not move the wide table's header"
differs 12c-wide 12d-wide-shift-wheel "$wide_rows" || fail "Shift with the wheel did not move the wide table's rows"
# The thumb shows at the grid's bottom edge once the pointer is near it.
xdotool mousemove 600 806; sleep 0.3; xdotool mousemove 600 811; sleep 0.5
xdotool mousedown 1; sleep 0.2
for x in 700 800 900 1000 1100 1200 1300 1390; do xdotool mousemove "$x" 811; sleep 0.1; done
xdotool mouseup 1
sleep 1
shot 12e-wide-scrollbar
differs 12d-wide-shift-wheel 12e-wide-scrollbar "$wide_header" || fail "the scroll bar did not move the wide table's header"
differs 12d-wide-shift-wheel 12e-wide-scrollbar "$wide_rows" || fail "the scroll bar did not move the wide table's rows"
if differs 12c-wide 12e-wide-scrollbar "$sidebar"; then fail "scrolling the wide table moved the sidebar"; fi
# A table of 200 columns, far past the window, scrolled well along by Shift
# with the wheel: the header's "#" corner is drawn as before, no column's
# header over it.
{
  printf 'c001'; for c in $(seq 2 200); do printf ',c%03d' "$c"; done; echo
  for r in 1 2 3; do
    printf 'v001r%d' "$r"; for c in $(seq 2 200); do printf ',v%03dr%d' "$c" "$r"; done; echo
  done
} >"$project/wide200.csv"
run_line 'let w = load("wide200.csv"); save(table(column("done", 1)), "ran.csv"); w'
shot 12f-wide200
corner=26x34+252+366
xdotool mousemove 800 600; sleep 0.2; xdotool mousemove 801 600; sleep 0.2
xdotool keydown shift
for _ in $(seq 1 40); do xdotool click 5; sleep 0.05; done
xdotool keyup shift
sleep 2
shot 12g-wide200-scrolled
differs 12f-wide200 12g-wide200-scrolled "$wide_rows" || fail "Shift with the wheel did not move the 200-column table"
if differs 12f-wide200 12g-wide200-scrolled "$corner"; then fail "the header draws over the # corner of a table scrolled sideways"; fi
rm -f "$project/wide200.csv"

# Saves the editor's text with Ctrl+S and tells whether the file holds $1.
saved_holds() {
  click 600 120
  keys ctrl+s
  sleep 1
  grep -q "$1" "$project/untitled.zelk"
}

# A filter of customer, then "Add to script" in the bar below the grid: the
# bar goes and the new table is drawn under the pointer at rest, and no
# tooltip covers the rows; once the pointer moves onto a header, its tooltip
# shows. The action runs the script without writing its file: the step is
# in the script, and ran.csv is not written again.
rows_box=1040x400+250+395
run_line 'let data = load("orders.csv"); save(table(column("done", 1)), "ran.csv"); data'
click 520 380
sleep 1
click 673 630
xdotool type --delay 40 Aalto
keys Return
sleep 3
rm -f "$project/ran.csv"
click 672 797
sleep 8
shot 13-tooltip-after-add
[ "$(dark_pixels 13-tooltip-after-add "$rows_box")" -eq 0 ] || fail "a header's tooltip covers the rows after Add to script"
xdotool mousemove 690 384
sleep 2
shot 14-tooltip-pointed
[ "$(dark_pixels 14-tooltip-pointed "$rows_box")" -gt 1000 ] || fail "no tooltip where the pointer moved onto a header"
wait_for 60 saved_holds '"aalto")' || fail "Add to script did not add the filter to the script"
if [ -e "$project/ran.csv" ]; then fail "Add to script wrote the script's file"; fi

# The window at its minimum, the splitter dragged as low as it goes: the
# column menu of product opens above its header, and its filter is reached
# and added to the script, which Ctrl+S writes.
xdotool windowsize "$window" 900 560
sleep 2
xdotool mousemove 575 230; sleep 0.2; xdotool mousemove 576 230; sleep 0.2
xdotool mousedown 1; sleep 0.2
xdotool mousemove 576 300; sleep 0.2; xdotool mousemove 576 470; sleep 0.2
xdotool mouseup 1; sleep 1
shot 15-small-window
click 592 462
sleep 1
shot 16-small-menu-above
click 762 391
xdotool type --delay 40 coil
keys Return
sleep 3
shot 17-small-filtered
click 643 517
wait_for 60 saved_holds 'lower(\[product\]), "coil")' ||
  fail "the filter chosen in the small window's menu is not in the saved script"
if [ -e "$project/ran.csv" ]; then fail "Add to script wrote the script's file in the small window"; fi

# The page's process is killed: the page comes back with the line typed just
# before, in the same file, and says what happened; Ctrl+S writes it there.
click 600 200
keys ctrl+End Return
xdotool type --delay 40 '// kept through a crash'
sleep 1
kill_page_process
loaded_again() { [ "$(grep -c 'zelk: page title project — Zelk' "$log")" -ge 2 ]; }
wait_for 60 loaded_again || fail "the page was not loaded again"
sleep 2
shot 18-page-back
[ "$(warning_pixels 18-page-back 620x30+250+262)" -gt 100 ] || fail "the page does not say what happened"
click 600 120
keys ctrl+s
wait_for 30 grep -q '// kept through a crash' "$project/untitled.zelk" ||
  fail "the text typed before the page's process ended was not saved to its file"

# Another program puts a link to its own file in place of the open script,
# that file holding exactly what the editor last saved there. Ctrl+S asks,
# saying the name is now a link to it; "Keep the link" writes nothing;
# asked again, "Overwrite" puts the editor's text in place of the link, and
# the other program's file keeps what it held.
cp "$project/untitled.zelk" "$project/theirs.zelk"
rm "$project/untitled.zelk"
ln -s theirs.zelk "$project/untitled.zelk"
theirs_before=$(cat "$project/theirs.zelk")
click 600 120
keys ctrl+End Return
xdotool type --delay 40 '// not through the link'
sleep 1
shot 18b-typed-over-a-link
keys ctrl+s
sleep 2
shot 18c-save-asks-about-the-link
question_box=530x110+185+225
differs 18b-typed-over-a-link 18c-save-asks-about-the-link "$question_box" || fail "Ctrl+S over a link put in place of the script asked nothing"
click 315 320
sleep 1
[ -L "$project/untitled.zelk" ] || fail "Keep the link did not keep the link"
[ "$(cat "$project/theirs.zelk")" = "$theirs_before" ] || fail "Keep the link wrote into the file behind the link"
keys ctrl+s
sleep 2
shot 18d-save-asks-again
differs 18b-typed-over-a-link 18d-save-asks-again "$question_box" || fail "Ctrl+S asked nothing the second time"
click 583 320
overwritten() { [ ! -L "$project/untitled.zelk" ] && grep -q '// not through the link' "$project/untitled.zelk"; }
wait_for 30 overwritten || fail "Overwrite did not put the editor's text in place of the link"
[ "$(cat "$project/theirs.zelk")" = "$theirs_before" ] || fail "Overwrite wrote into the file behind the link"
rm "$project/theirs.zelk"

# A delete request, as the window manager's close button sends, with a line
# unsaved: the question; "Keep editing" keeps the window and the line, which
# Ctrl+S then writes. Again with another line: "Discard" closes the window,
# and the line never reaches the file.
click 600 120
keys ctrl+End Return
xdotool type --delay 40 '// asked before closing'
sleep 1
"$delete_request" "$window"
sleep 2
shot 19-close-asked
click 350 302
sleep 1
kill -0 "$pid" 2>/dev/null || fail "Keep editing closed the window"
xdotool search --onlyvisible --name '^Zelk$' >/dev/null || fail "Keep editing closed the window"
shot 20-close-kept
# The editor has the keys again: Ctrl+S, with no click first, saves the line.
keys ctrl+s
wait_for 30 grep -q '// asked before closing' "$project/untitled.zelk" ||
  fail "after Keep editing at the close question the editor did not have the keys"
click 600 120
keys ctrl+s
wait_for 30 grep -q '// asked before closing' "$project/untitled.zelk" || fail "the line kept at the close question was not saved"
keys ctrl+End Return
xdotool type --delay 40 '// dropped at close'
sleep 1
"$delete_request" "$window"
sleep 2
shot 21-close-asked-again
click 548 302
closed() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 30 closed || fail "Discard did not close the window"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the window ended with status $status"
if grep -q 'dropped at close' "$project/untitled.zelk"; then fail "the discarded line reached the file"; fi

# A second start, on a folder of scripts that run long. The page's
# process is killed 3 s into a 25-second run: the page comes back before
# the run is done, with the editor's text, its file and the message, though
# the workspace answers only after the run; a line typed then is still
# there once it has answered, and Ctrl+S writes it to that file.
later="$work/later"
mkdir -p "$later"
# Each element the wait looks at costs some work, so that a fast build
# stays far below the elements a take looks at before it gives up.
cat >"$later/wait.zelk" <<'SCRIPT'
// Runs for 25 seconds, then writes waited.csv.
let until = now() + 25s
let waited = len(take(filter(range(0, ∞), reduce(range(0, 10000), 0, [acc] + [_]) > 0 and now() >= until), 1))
save(table(column("done", waited)), "waited.csv")
SCRIPT
printf 'fn fib(n: int) -> int = if n < 2 then n else fib(n - 1) + fib(n - 2)\nfib(80)\n' >"$later/spin.zelk"
# Each save takes a while: a close comes in the middle of one.
cat >"$later/saves.zelk" <<'SCRIPT'
let t = zip(range(0, 300000), range(0, 300000))
len(take(filter(range(0, ∞), save(t, "big.csv") == ""), 1))
SCRIPT
# The file rows, in the order the list shows them.
saves_row=83
spin_row=105
wait_row=127
message_area=620x30+250+365
log="$work/later.log"
start_window "$later"
click 700 600
click 70 $wait_row
sleep 3
kill_page_process
back_at_once() {
  shot 22-back-during-run
  [ "$(warning_pixels 22-back-during-run "$message_area")" -gt 100 ]
}
wait_for 20 back_at_once || fail "the page did not come back with its message while the run went on"
[ ! -f "$later/waited.csv" ] || fail "the run was over before the page came back"
# It shows at once what the window knew: the folder's name (its title), its
# files in the sidebar, and "Running…" in the status bar, though the
# workspace answers only after the run.
title_back() { [ "$(grep -c 'zelk: page title later — Zelk' "$log")" -ge 2 ]; }
wait_for 10 title_back || fail "the page that came back during the run does not name the folder"
shot 22b-back-shows-the-run
files_box=240x80+0+72
[ "$(bright_pixels "$screens/22b-back-shows-the-run.png" 50% "$files_box")" -gt 100 ] ||
  fail "the page that came back during the run lists no files"
[ ! -f "$later/waited.csv" ] || fail "the run was over before the page's folder was checked"
click 600 200
keys ctrl+End Return
# The line ends where no completion is offered: those asked while typing
# are answered after the run.
xdotool type --delay 40 '// typed while it ran!'
sleep 1
shot 23-typed-during-run
# Ctrl+S writes it at once: a save needs no evaluation and waits for no run.
keys ctrl+s
wait_for 10 grep -q '^// typed while it ran!$' "$later/wait.zelk" || fail "Ctrl+S during the run wrote nothing"
[ ! -f "$later/waited.csv" ] || fail "the run was over before the save during it was checked"
shot 23b-saved-during-run
wait_for 120 test -f "$later/waited.csv" || fail "the 25-second run did not end"
answered() { [ "$(grep -c 'zelk: page title later — Zelk' "$log")" -ge 2 ]; }
wait_for 60 answered || fail "the page loaded again never showed the workspace"
sleep 2
shot 24-after-run
click 1100 250
keys ctrl+s
wait_for 30 grep -q '^// typed while it ran!$' "$later/wait.zelk" ||
  fail "the line typed while the run went on was not saved to the file put back"
grep -q '^// Runs for 25 seconds' "$later/wait.zelk" || fail "the text put back is not in its file"

# True once every process given has ended (a zombie has), when that is
# within $1 seconds.
gone_within() {
  local deadline=$((${EPOCHREALTIME/./} + $1 * 1000000)) p state left
  shift
  for (( ; ; )); do
    left=
    for p in "$@"; do
      state=$(ps -o stat= -p "$p" 2>/dev/null) && [[ $state != Z* ]] && left=1
    done
    [ -z "$left" ] && return 0
    ((${EPOCHREALTIME/./} < deadline)) || return 1
    sleep 0.05
  done
}
# Closes the window by a delete request, with nothing unsaved, during a
# run that goes on for hours: the program and its web processes end
# within 1 s, and the program ends well.
close_during_run() {
  local children status=0
  children=$(pgrep -P "$pid") || fail "no web processes under the window"
  "$delete_request" "$window"
  # shellcheck disable=SC2086
  gone_within 1 "$pid" $children || fail "the program or its web processes outlived the closed window: $1"
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "the window closed during a run ended with status $status: $1"
}
click 70 $spin_row
sleep 3
shot 25-spin-running
close_during_run "a script that computes for hours"

# A third start, killed while the script saves: what the killed save left
# (its temporary file) goes when the folder opens next, and nothing else
# does: files of the user's and of other programs named as such temporary
# files are, one another program appends to every second, one under
# another program's flock and one under its fcntl lock all stay.
log="$work/killed.log"
theirs=(
  "$later/.notes.txt.0123456789abcdef.tmp"
  "$later/notes/.budget.xlsx.00000000deadbeef.tmp"
  "$later/.log.txt.00000000000000aa.tmp"
  "$later/.flocked.csv.00000000000000bb.tmp"
  "$later/.fcntl.csv.00000000000000cc.tmp"
)
mkdir -p "$later/notes"
for f in "${theirs[@]}"; do printf 'theirs\n' >"$f"; done
# Each is one process with no child of its own, its output nowhere: ended
# with the test, it leaves nothing running that holds the test's output.
hold() {
  python3 -c 'import fcntl, sys, time
f = open(sys.argv[2], "a")
if sys.argv[1] == "flock": fcntl.flock(f, fcntl.LOCK_EX)
if sys.argv[1] == "fcntl": fcntl.lockf(f, fcntl.LOCK_EX)
while True:
    if sys.argv[1] == "append": f.write("appended\n"); f.flush()
    time.sleep(1)' "$@" >/dev/null 2>&1 &
  others+=($!)
}
hold append "$later/.log.txt.00000000000000aa.tmp"
hold flock "$later/.flocked.csv.00000000000000bb.tmp"
hold fcntl "$later/.fcntl.csv.00000000000000cc.tmp"
# Once big.csv is written it is listed first, above the scripts.
saves_row_now() { if [ -e "$later/big.csv" ]; then echo $spin_row; else echo $saves_row; fi; }
left_by_a_kill=
for _ in 1 2 3; do
  start_window "$later"
  click 700 600
  click 70 "$(saves_row_now)"
  wait_for 120 test -f "$later/big.csv" || fail "the script that saves never wrote big.csv"
  sleep 1.5
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  left_by_a_kill=$(find "$later" -maxdepth 1 -name '.big.csv.*.tmp' | head -n 1)
  [ -n "$left_by_a_kill" ] && break
done
[ -n "$left_by_a_kill" ] || fail "three kills during a save left no temporary file to sweep"
# Each of the others holds its file by now.
sleep 1
log="$work/saves.log"
start_window "$later"
wait_for 10 test ! -e "$left_by_a_kill" || fail "a temporary file left by a killed save outlived the start"
for f in "${theirs[@]}"; do
  [ -f "$f" ] || fail "the start removed $f, which is not the program's own"
done
grep -q appended "$later/.log.txt.00000000000000aa.tmp" || fail "the file another program appends to lost what it wrote"
# Closed while the script is in the middle of writing a file, work in which
# it sees no stop: the file it had written stays whole.
click 700 600
click 70 "$(saves_row_now)"
wait_for 120 test -f "$later/big.csv" || fail "the script that saves never wrote big.csv"
sleep 1
close_during_run "a script that saves a file again and again"
[ "$(wc -l <"$later/big.csv")" -eq 300001 ] && [ "$(tail -n 1 "$later/big.csv")" = "299999,299999" ] ||
  fail "big.csv was torn by the close"
# The save stopped by the close took its temporary file with it.
left=$(find "$later" -name '.big.csv.*.tmp')
[ -z "$left" ] || fail "the close left temporary files behind: $left"
for f in "${theirs[@]}"; do
  [ -f "$f" ] || fail "a save removed $f, which is not the program's own"
done

# Standard error holds only the test build's own lines: the chooser's
# settings raised no warnings without a message bus.
noise=$(cat "${logs[@]}" | grep -v -e '^zelk: page title ' -e '^$' || true)
[ -z "$noise" ] || fail "the window wrote to standard error: $(head -c 400 <<<"$noise")"
echo "ok - window, grid, column menu and its lists, saving, running, new file, lint underline, open folder, calendar notice," \
  "paging keys, a wide table scrolled sideways, tooltips, menu at the minimum size, page process ended, close question," \
  "save over a link, page process ended during a run, close during a run, sweep after a killed save" \
  "($((SECONDS - started)) s)"
