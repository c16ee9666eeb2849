#!/usr/bin/env bash
# The real window under a virtual display, driven as a user drives it: the
# page reaches the workspace through "call" (test builds report the page
# title); a click on a CSV file opens it in the grid; a column's menu draws
# its drop-downs and fields dark, with a dim example in the value field, and
# its drop-downs open dark lists;
# Ctrl+S saves the generated script through the name dialog; a typed script
# (Return alone after a line that ends in a text) runs with Ctrl+Enter and
# shows a styled table (colour swatches, a highlighted cell), its keys typed
# while two busy loops share the window's cores and completion pops up
# mid-word, every key reaching the text; Ctrl+S writes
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
# editing" keeps both, "Discard" closes. Files on disk prove each step; the
# screens taken on the way are kept in the given folder. The window writes
# nothing to standard error but the test build's own lines.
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
# Nothing else is set for the window: like a newcomer's session under a
# virtual display, this one has no message bus.
window_test_setup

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

# The status bar's left side past a short text such as "Type: blank".
status_left_tail=70x18+95+819
# The grid's header.
grid_header=1040x38+252+364
# table_drawn NAME: the screen, kept as $screens/NAME.png, shows another
# table than the screen NAME-before did, and not dimmed as the results are
# while a run is on its way: the header's names are drawn bright.
table_drawn() {
  shot "$1"
  differs "$1-before" "$1" "$grid_header" || return 1
  local bright
  bright=$(bright_pixels "$screens/$1.png" 75% "$grid_header")
  seen="$bright bright pixels in the grid's header"
  ((bright > 50))
}

# The window is pinned to two processors, where busy loops join it while a
# script is typed.
start_window "$project"
shot 1-open

# The first press only brings the window the focus: an empty spot of the
# results. Then the first file row, under the "Files" heading: its table
# shows, header and rows.
click 700 600
click 70 83
wait_until "$step_deadline" "the click on orders.csv showed no table" changes_from 1-open 2-grid "$grid_header"
# The column menu of "weight" (tonnage), opened from its header. The toolkit's
# light theme must not draw its drop-downs: no light box anywhere in the menu
# (the page's own text is dimmer than 92 % white), the type's drop-down shows
# its text light on dark, and the value field's example "10t" is dimmer than
# anything typed (the faint colour, under half of white).
menu_box=420x330+700+400
type_select=230x22+778+466
value_field=165x30+842+614
menu_shown() {
  shot 2b-menu
  local light
  light=$(bright_pixels "$screens/2b-menu.png" 70% "$type_select")
  seen="$light light pixels in the type drop-down"
  ((light > 20))
}
click 720 380
wait_until "$step_deadline" "the type drop-down of weight's column menu shows no light text" menu_shown
[ "$(bright_pixels "$screens/2b-menu.png" 92% "$menu_box")" -lt 50 ] ||
  fail "the column menu holds a light box (a drop-down drawn by the toolkit's theme)"
[ "$(bright_pixels "$screens/2b-menu.png" 50% "$value_field")" -eq 0 ] ||
  fail "the value field's example is as bright as a typed value"
# Opened, the type's and the operator's lists are dark as the page is: the
# list covers the menu below its drop-down, and next to nothing in it is
# light (its text only). Escape closes a list and leaves the menu open.
type_list=230x220+740+490
operator_list=100x180+695+645
list_opens_dark() {
  click "$1" "$2"
  wait_until "$step_deadline" "no list opened from the drop-down at $1, $2" changes_from 2b-menu "$3" "$4"
  [ "$(bright_pixels "$screens/$3.png" 60% "$4")" -lt 2000 ] || fail "the drop-down's list at $1, $2 opens light"
  keys Escape
  wait_until "$step_deadline" "Escape did not close the list of the drop-down at $1, $2" \
    not changes_from 2b-menu "$3-closed" "$4"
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
wait_until "$step_deadline" "the CSV's generated script was not saved as orders_view.zelk" \
  holds "$project/orders_view.zelk" "$generated"

# A typed script (brackets and quotes close themselves and are typed over):
# a table of colour swatches with a highlight rule on its numbers, typed
# while two busy loops share the window's two processors. The page then
# takes longer to draw each key than the keys take to come; they wait in
# order, and every one reaches the text. Return after a text is a line
# break; after the alias the completion list offers the alias itself, and
# Escape closes it; in the last line completion pops up in the middle of
# "named", and the rest of the line is typed while the list is open.
# The completion list: the option it selects is tinted.
completion_listed() {
  shot "$1"
  local tint
  tint=$(pixels_of "$screens/$1.png" '#31474A' 3%)
  seen="$tint pixels of the completion list's chosen option"
  ((tint > 500))
}
click 700 120
keys ctrl+a
title_line='let title = "Swatches"'
import_line='import "color" as c'
table_start='table(column("swatch", "#FF8800"::COLOR, "#2266CC"::COLOR), column("n", 1, 2)) |> c::highlight("n", [n] > 1, c::na'
table_rest='med("tomato"))'
table_line=$table_start$table_rest
start_busy_loops
xdotool type --delay 30 "$title_line"
keys Return
xdotool type --delay 30 "$import_line"
wait_until "$step_deadline" "no completion list after the alias" completion_listed 3a-alias-listed
keys Escape
wait_until "$step_deadline" "Escape did not close the completion list" not completion_listed 3b-alias-closed
keys Return
xdotool type --delay 30 "$table_start"
wait_until "$step_deadline" "no completion list in the middle of named" completion_listed 3c-named-listed
xdotool type --delay 30 "$table_rest"
keys ctrl+Return
styled() {
  shot 3-styled
  local orange tomato
  orange=$(pixels_of "$screens/3-styled.png" '#FF8800' 3%)
  tomato=$(pixels_of "$screens/3-styled.png" '#FF6347' 3%)
  seen="$orange orange pixels of 50, $tomato tomato-red pixels of 500"
  ((orange >= 50 && tomato >= 500))
}
wait_until "$run_deadline" "no orange swatch or tomato cell after running the typed script" styled
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S did not write the typed script, every key of it" \
  holds "$project/orders_view.zelk" "$title_line"$'\n'"$import_line"$'\n'"$table_line"
stop_busy_loops

# A new file through Ctrl+N, then a faulty line in it. The new script is
# clean: once the linter has answered for it (the status bar's "Created
# untitled.zelk" gives way to its type, "Type: blank"), it has no underline.
lint_answered() {
  shot 4-new
  local text
  text=$(bright_pixels "$screens/4-new.png" 40% "$status_left_tail")
  seen="$text pixels of the status bar's text past a short word"
  ((text == 0))
}
keys ctrl+n
keys Return
wait_until "$step_deadline" "Ctrl+N did not create untitled.zelk" \
  holds "$project/untitled.zelk" $'// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n'
wait_until "$step_deadline" "the linter did not answer for the new script" lint_answered
[ "$(underline_pixels "$screens/4-new.png")" -eq 0 ] || fail "an underline in a clean new script"
xdotool type --delay 40 'let x = 1 +'
check_underline() {
  shot 5-typed
  local underline
  underline=$(underline_pixels "$screens/5-typed.png")
  seen="$underline pixels of the underline"
  ((underline > 0))
}
wait_until "$run_deadline" "no lint underline after typing a faulty line" check_underline

# Open… with the faulty line unsaved: the question comes first, "Discard"
# lets the folder chooser open, and "Cancel" leaves everything as it was.
click 1145 19
wait_until "$step_deadline" "Open… with an unsaved line asked nothing" asked 'Unsaved changes'
shot 6-ask
answer 'Unsaved changes' write
wait_until "$step_deadline" "Discard did not open the folder chooser" asked 'Open folder'
shot 7-chooser
click 1068 807
wait_until "$step_deadline" "Cancel did not close the folder chooser" not asked 'Open folder'

# Pixels near black (a tooltip) in a box.
dark_pixels() { convert "$screens/$1.png" -crop "$2" +repage -colorspace gray -negate -threshold 97% -format '%[fx:round(mean*w*h)]' info:; }
# run_line SCRIPT NAME CONDITION...: types a script of one line over the
# editor's text and runs it with Ctrl+Enter (the screen before is
# NAME-before); the script saves ran.csv, so the file tells the run is done,
# and CONDITION that its answer is drawn.
run_line() {
  click 700 120
  keys ctrl+a
  rm -f "$project/ran.csv"
  xdotool type --delay 30 "$1"
  shot "$2-before"
  keys ctrl+Return
  wait_until "$run_deadline" "the script did not run: $1" exists "$project/ran.csv"
  wait_until "$step_deadline" "the answer of the script is not shown: $1" "${@:3}"
}

# A holidays.toml broken after the folder opened: the next run says so above
# the tabs, by the file's path in the project; mended, the next run uses it
# (5 March is its one holiday) and the notice goes.
notice_bar=1000x26+250+336
holiday_line='let h = holiday_name(date(2025, 3, 5)); save(table(column("done", 1)), "ran.csv"); h'
printf 'name = \n' >"$project/holidays.toml"
run_line "$holiday_line" 8-calendar-broken warned 8-calendar-broken "$notice_bar"
printf 'name = "Mended"\n[[holiday]]\nname = "Fixed Day"\non = 2025-03-05\n' >"$project/holidays.toml"
run_line "$holiday_line" 9-calendar-mended not warned 9-calendar-mended "$notice_bar"

# wide_csv COLUMNS DIGITS LETTER FILE: a table of COLUMNS columns named c
# and their number of DIGITS digits, and three rows whose cells are LETTER,
# the column's number, r and the row's.
wide_csv() {
  local c r
  {
    printf "c%0${2}d" 1; for c in $(seq 2 "$1"); do printf ",c%0${2}d" "$c"; done; echo
    for r in 1 2 3; do
      printf "$3%0${2}dr%d" 1 "$r"; for c in $(seq 2 "$1"); do printf ",$3%0${2}dr%d" "$c" "$r"; done; echo
    done
  } >"$4"
}
# A table of 40 columns for later, in the list of files before the runs
# that list them again.
wide_csv 40 2 c "$project/wide.csv"

# A million rows (a compressed scroll range) whose pages come slowly: after
# a click on a cell every PageDown moves the rows, and End too.
run_line 'let t = zip(range(0, 1000000), range(0, 1000000)); save(table(column("done", 1)), "ran.csv"); t' 10-million table_drawn 10-million
click 380 520
shot 10-keys-clicked
row_numbers=75x24+250+402
# Three presses of the key $1 (named $2), each moving the row numbers from
# the screen before (the first from screen $4); screens $3-1 …
pages_move() {
  local previous=$4 n
  for n in 1 2 3; do
    xdotool key "$1"
    wait_until "$step_deadline" "$2 $n did not move the grid" changes_from "$previous" "$3-$n" "$row_numbers"
    previous="$3-$n"
  done
}
pages_move Next PageDown 11-keys-pagedown 10-keys-clicked
keys End
wait_until "$step_deadline" "End did not move the grid" changes_from 11-keys-pagedown-3 12-keys-end "$row_numbers"
# From End each PageUp moves the rows too (a page each: its screens show it).
pages_move Prior "PageUp after End" 12b-keys-pageup 12-keys-end

# A table of 40 columns, far wider than the window: Shift with the wheel
# over the rows, then the scroll bar's thumb dragged to its end, move the
# header and the rows sideways together, to the last column; the sidebar
# stays where it is.
run_line 'let w = load("wide.csv"); save(table(column("done", 1)), "ran.csv"); w' 12c-wide table_drawn 12c-wide
wide_rows=1040x70+252+402
sidebar=245x750+0+40
# The header and the rows both differ from the screen $1 (screen $2).
header_and_rows_move() { changes_from "$1" "$2" "$grid_header" && differs "$1" "$2" "$wide_rows"; }
xdotool mousemove 800 600; sleep 0.2; xdotool mousemove 801 600; sleep 0.2
xdotool keydown shift
for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.1; done
xdotool keyup shift
wait_until "$step_deadline" "Shift with the wheel did not move the wide table's header and rows" \
  header_and_rows_move 12c-wide 12d-wide-shift-wheel
# The thumb shows at the grid's bottom edge once the pointer is near it.
xdotool mousemove 600 806; sleep 0.3; xdotool mousemove 600 811; sleep 0.5
xdotool mousedown 1; sleep 0.2
for x in 700 800 900 1000 1100 1200 1300 1390; do xdotool mousemove "$x" 811; sleep 0.1; done
xdotool mouseup 1
wait_until "$step_deadline" "the scroll bar did not move the wide table's header and rows" \
  header_and_rows_move 12d-wide-shift-wheel 12e-wide-scrollbar
if differs 12c-wide 12e-wide-scrollbar "$sidebar"; then fail "scrolling the wide table moved the sidebar"; fi
# A table of 200 columns, far past the window, scrolled well along by Shift
# with the wheel: the header's "#" corner is drawn as before, no column's
# header over it.
wide_csv 200 3 v "$project/wide200.csv"
run_line 'let w = load("wide200.csv"); save(table(column("done", 1)), "ran.csv"); w' 12f-wide200 table_drawn 12f-wide200
corner=26x34+252+366
xdotool mousemove 800 600; sleep 0.2; xdotool mousemove 801 600; sleep 0.2
xdotool keydown shift
for _ in $(seq 1 40); do xdotool click 5; sleep 0.05; done
xdotool keyup shift
wait_until "$step_deadline" "Shift with the wheel did not move the 200-column table" \
  changes_from 12f-wide200 12g-wide200-scrolled "$wide_rows"
# The wheel's last steps may still be on their way: the rows settle first.
settled() {
  shot 12h-wide200-settled
  compare -metric AE "$screens/12g-wide200-scrolled.png" "$screens/12h-wide200-settled.png" null: 2>/dev/null && return 0
  cp "$screens/12h-wide200-settled.png" "$screens/12g-wide200-scrolled.png"
  seen="the rows still moving"
  return 1
}
wait_until "$step_deadline" "the 200-column table went on scrolling" settled
if differs 12f-wide200 12g-wide200-scrolled "$corner"; then fail "the header draws over the # corner of a table scrolled sideways"; fi
rm -f "$project/wide200.csv"

# Saves the editor's text with Ctrl+S and tells whether the file holds $1.
saved_holds() {
  click 600 120
  keys ctrl+s
  sleep 1
  grep -q "$1" "$project/untitled.zelk" && return 0
  last_lines "$project/untitled.zelk"
  return 1
}

# A filter of customer, then "Add to script" in the bar below the grid: the
# bar goes and the new table is drawn under the pointer at rest, and no
# tooltip covers the rows; once the pointer moves onto a header, its tooltip
# shows. The action runs the script without writing its file: the step is
# in the script, and ran.csv is not written again.
rows_box=1040x400+250+395
filter_bar=1040x26+250+784
# The editor's second line, where Add to script puts the step.
second_line=700x18+280+62
run_line 'let data = load("orders.csv"); save(table(column("done", 1)), "ran.csv"); data' 12i-orders table_drawn 12i-orders
click 520 380
wait_until "$step_deadline" "customer's column menu did not open" changes_from 12i-orders 12j-customer-menu "$rows_box"
click 673 630
xdotool type --delay 40 Aalto
keys Return
wait_until "$step_deadline" "the filter shows no bar below the grid" changes_from 12i-orders 12k-filtered "$filter_bar"
rm -f "$project/ran.csv"
click 672 797
wait_until "$step_deadline" "Add to script put no step into the editor" changes_from 12k-filtered 12l-added "$second_line"
# The new table is drawn with the step; a tooltip, were one to come for the
# pointer at rest, comes within a moment of it: none does, over several
# seconds.
for n in 1 2 3 4 5 6; do
  sleep 1
  shot "13-tooltip-after-add-$n"
  [ "$(dark_pixels "13-tooltip-after-add-$n" "$rows_box")" -eq 0 ] || fail "a header's tooltip covers the rows after Add to script"
done
tooltip_shown() {
  shot 14-tooltip-pointed
  local dark
  dark=$(dark_pixels 14-tooltip-pointed "$rows_box")
  seen="$dark near-black pixels over the rows"
  ((dark > 1000))
}
xdotool mousemove 690 384
wait_until "$step_deadline" "no tooltip where the pointer moved onto a header" tooltip_shown
wait_until "$step_deadline" "Add to script did not add the filter to the script" saved_holds '"aalto")'
if [ -e "$project/ran.csv" ]; then fail "Add to script wrote the script's file"; fi

# The window at its minimum, the splitter dragged as low as it goes: the
# column menu of product opens above its header, and its filter is reached
# and added to the script, which Ctrl+S writes.
small_at_minimum() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  seen="the window at ${WIDTH}x${HEIGHT}"
  [ "$WIDTH" -eq 900 ] && [ "$HEIGHT" -eq 560 ]
}
shot 14b-before-small
xdotool windowsize "$window" 900 560
wait_until "$step_deadline" "the window did not take its minimum size" small_at_minimum
wait_until "$step_deadline" "the page was not laid out again at the minimum size" \
  changes_from 14b-before-small 14c-small 900x560+0+0
xdotool mousemove 575 230; sleep 0.2; xdotool mousemove 576 230; sleep 0.2
xdotool mousedown 1; sleep 0.2
xdotool mousemove 576 300; sleep 0.2; xdotool mousemove 576 470; sleep 0.2
xdotool mouseup 1
wait_until "$step_deadline" "the splitter did not move" changes_from 14c-small 15-small-window 650x300+250+200
click 592 462
wait_until "$step_deadline" "product's column menu did not open above its header" \
  changes_from 15-small-window 16-small-menu-above 650x300+250+150
click 762 391
xdotool type --delay 40 coil
keys Return
wait_until "$step_deadline" "the filter in the small window shows no bar below the grid" \
  changes_from 16-small-menu-above 17-small-filtered 650x30+250+505
click 643 517
wait_until "$step_deadline" "the filter chosen in the small window's menu is not in the saved script" \
  saved_holds 'lower(\[product\]), "coil")'
if [ -e "$project/ran.csv" ]; then fail "Add to script wrote the script's file in the small window"; fi

# The page's process is killed: the page comes back with the line typed just
# before, in the same file, and says what happened; Ctrl+S writes it there.
type_kept_line "$project/untitled.zelk" '// kept through a crash' 18a
kill_page_process
wait_until "$run_deadline" "the page was not loaded again" loaded 2
wait_until "$step_deadline" "the page does not say what happened" warned 18-page-back 620x30+250+262
click 600 120
keys ctrl+s
wait_until "$step_deadline" "the text typed before the page's process ended was not saved to its file" \
  holds_text "$project/untitled.zelk" '// kept through a crash!'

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
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S over a link put in place of the script asked nothing" asked 'File replaced by a link'
shot 18c-save-asks-about-the-link
answer 'File replaced by a link' keep
[ -L "$project/untitled.zelk" ] || fail "Keep the link did not keep the link"
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S asked nothing the second time" asked 'File replaced by a link'
shot 18d-save-asks-again
[ -L "$project/untitled.zelk" ] || fail "Keep the link did not keep the link"
[ "$(cat "$project/theirs.zelk")" = "$theirs_before" ] || fail "Keep the link wrote into the file behind the link"
answer 'File replaced by a link' write
overwritten() {
  [ ! -L "$project/untitled.zelk" ] && grep -q '// not through the link' "$project/untitled.zelk" && return 0
  seen="untitled.zelk: $(ls -l "$project/untitled.zelk" 2>&1 | cut -c1-200)"
  return 1
}
wait_until "$step_deadline" "Overwrite did not put the editor's text in place of the link" overwritten
[ "$(cat "$project/theirs.zelk")" = "$theirs_before" ] || fail "Overwrite wrote into the file behind the link"
rm "$project/theirs.zelk"

# A delete request, as the window manager's close button sends, with a line
# unsaved (once the mark of unsaved changes shows, the window knows of it):
# the question; "Keep editing" keeps the window and the line, which Ctrl+S
# then writes. Again with another line: "Discard" closes the window, and
# the line never reaches the file.
click 600 120
keys ctrl+End Return
xdotool type --delay 40 '// asked before closing'
wait_until "$step_deadline" "no mark of unsaved changes after a typed line" marked 19a-unsaved
"$delete_request" "$window"
wait_until "$step_deadline" "the delete request with a line unsaved asked nothing" asked 'Unsaved changes'
shot 19-close-asked
answer 'Unsaved changes' keep
kill -0 "$pid" 2>/dev/null || fail "Keep editing closed the window"
xdotool search --onlyvisible --name '^Zelk$' >/dev/null || fail "Keep editing closed the window"
shot 20-close-kept
# The editor has the keys again: Ctrl+S, with no click first, saves the line.
keys ctrl+s
wait_until "$step_deadline" "after Keep editing at the close question the editor did not have the keys" \
  holds_text "$project/untitled.zelk" '// asked before closing'
keys ctrl+End Return
xdotool type --delay 40 '// dropped at close'
wait_until "$step_deadline" "no mark of unsaved changes after a typed line" marked 21a-unsaved
"$delete_request" "$window"
wait_until "$step_deadline" "the delete request with a line unsaved asked nothing the second time" asked 'Unsaved changes'
shot 21-close-asked-again
answer 'Unsaved changes' write
wait_until "$step_deadline" "Discard did not close the window" ended "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the window ended with status $status"
if grep -q 'dropped at close' "$project/untitled.zelk"; then fail "the discarded line reached the file"; fi

# Standard error holds only the test build's own lines: the chooser's
# settings raised no warnings without a message bus.
only_own_lines
echo "ok - window, grid, column menu and its lists, saving, running, new file, lint underline, open folder, calendar notice," \
  "paging keys, a wide table scrolled sideways, tooltips, menu at the minimum size, page process ended, close question," \
  "save over a link ($((SECONDS - started)) s)"
