#!/usr/bin/env bash
# The real window on two busy cores (it and two endless loops pinned to the
# same two). A script whose file begins with two byte-order marks is refused
# as zelk-eval and an import refuse it: the first mark is the encoding, the
# second a character. After "Add to script" Ctrl+Enter runs and Ctrl+S saves
# without a click in the editor. Return on a file row while the editor holds
# unsaved work, and a line typed at once: the unsaved-changes question stays
# until it is answered, and the line is in the editor. A script opened
# through a link whose next link now leads to another file is not saved into
# that file; nor is one whose project folder was moved away and a link to
# another folder put in its place: the window says which step changed.
# Files on disk prove each step; the screens taken on the way (each question
# and each message as shown) are kept in the given folder.
# Usage: keys_and_ways_test.sh ZELK_BINARY SCREENS_FOLDER
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
zelk=$1
screens=$2
scratch_project
other="$work/other"
mkdir -p "$other"
printf '\xef\xbb\xbf\xef\xbb\xbf1 + 2\n' >"$project/a_marks.zelk"
printf 'save(table(column("done", 1)), "ran.tsv")\ntable(column("n", 1, 2, 3))\n' >"$project/b_table.zelk"
printf '1 + 1\n' >"$project/c_plain.zelk"
printf '1 + 1\n' >"$project/real.zelk"
ln -s real.zelk "$project/mid.zelk"
ln -s mid.zelk "$project/d_victim.zelk"
printf '// theirs\n' >"$project/other.zelk"
printf '// theirs\n' >"$other/d_victim.zelk"
window_test_setup

# Where the page shows what the test waits for (WxH+X+Y): the message or
# value of a run; the grid's header and first rows; the column menu's
# Filter button; the filter bar's "Add to script".
message_box=1040x100+250+360
grid_box=80x110+272+365
menu_button_box=60x26+508+645
filter_bar_box=110x26+468+784
# The page's colours: an error, and text at full strength (a run on its way
# dims the grid and the value it will replace).
error_colour='#ef6b6b'
text_colour='#d7dae0'

error_shown() { shot "$1" && colour_over "$1" "$error_colour" "$message_box" 100; }
# A run's value in place of the last message: no warning, and the value's
# text drawn at full strength.
value_shown() { not warned "$1" "$message_box" 0 && colour_over "$1" "$text_colour" "$message_box" 5; }
# The grid shows b_table's three rows, not dimmed.
table_shown() { shot "$1" && colour_over "$1" "$text_colour" "$grid_box" 40; }
# The grid shows a row at full strength: a run's table has been drawn.
grid_shown() { shot "$1" && colour_over "$1" "$text_colour" "$grid_box" 5; }
# The column menu is open: its Filter button is drawn.
menu_shown() { shot "$1" && colour_over "$1" "$text_colour" "$menu_button_box" 20; }
# The grid shows the view's filter: the menu closed, the filter bar's
# "Add to script" drawn and the filtered row's value at full strength.
filter_shown() {
  shot "$1" && colour_over "$1" "$text_colour" "$filter_bar_box" 50 && colour_over "$1" "$text_colour" "$grid_box" 5 &&
    not colour_over "$1" "$text_colour" "$menu_button_box" 0
}
# "Add to script" took the filter into the editor's text: the mark of
# unsaved changes shows and the filter bar has gone.
filter_added() { marked "$1" && not colour_over "$1" "$text_colour" "$filter_bar_box" 0; }
questions() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
no_save_question() {
  for question in 'File replaced on disk' 'File changed on disk' 'File deleted' 'File replaced by a link'; do
    if asked "$question"; then fail "$1 asked \"$question\""; fi
  done
}

open_window_on_busy_cores
# The file rows, in the order the list shows them; the first press only
# brings the window the focus.
marks_row=83
table_row=105
plain_row=127
victim_row=149
click 700 600

# Two byte-order marks: the page reads the first as the file's encoding,
# the editor holds the second, and the run refuses it as a character.
shot 0-start
click 70 $marks_row
wait_until "$run_deadline" "a script with two byte-order marks ran: no error shows" error_shown 1-two-marks

# A column menu's Filter and "Add to script" leave the keys with the
# page: Ctrl+Enter runs the script (its save, which the grid's own runs
# withhold, is written) and Ctrl+S saves the step into the file, with no
# click in the editor.
click 70 $table_row
wait_until "$run_deadline" "b_table.zelk did not run when clicked" exists "$project/ran.tsv"
wait_until "$step_deadline" "b_table.zelk's run did not show its table" table_shown 2-table
click 300 378
wait_until "$step_deadline" "a click on the column's header did not open its menu" menu_shown 2-column-menu
click 480 629
xdotool type --delay 40 2
click 538 658
wait_until "$step_deadline" "the column menu's Filter did not filter the grid" filter_shown 3-filtered
rm -f "$project/ran.tsv"
keys ctrl+Return
wait_until "$run_deadline" "Ctrl+Enter after the column menu's Filter did not run the script" exists "$project/ran.tsv"
wait_until "$step_deadline" "the run by Ctrl+Enter did not show its table" grid_shown 3-run
click 300 378
wait_until "$step_deadline" "a second click on the column's header did not open its menu" menu_shown 4-column-menu-again
click 480 629
xdotool type --delay 40 2
keys Return
wait_until "$step_deadline" "Return in the column menu's filter did not filter the grid" filter_shown 4-filtered-again
rm -f "$project/ran.tsv"
click 522 797
wait_until "$step_deadline" "Add to script did not take the filter into the editor's text" filter_added 5-added
# Had Add to script run the script with its save, the file would be
# written by the time the step shows; a few seconds more give a slow
# machine room to write it.
sleep 3
[ ! -e "$project/ran.tsv" ] || fail "Add to script wrote the script's file"
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S after Add to script did not save the step" holds_text "$project/b_table.zelk" 'filter('
keys ctrl+Return
wait_until "$run_deadline" "Ctrl+Enter after Add to script did not run the script" exists "$project/ran.tsv"

# Unsaved work in c_plain.zelk; Return on the first file row, reached with
# Tab, and a line typed at once, before the question can show: the question
# stays up, no key of that line answers it, and the line is in the editor.
wait_until "$step_deadline" "the mark of unsaved changes stayed after Ctrl+S saved b_table.zelk" not marked 5-saved
click 70 $plain_row
wait_until "$step_deadline" "c_plain.zelk did not open" changes_from 5-saved 6-plain-open "$subtitle_box"
type_line '// unsaved'
wait_until "$step_deadline" "the line typed into c_plain.zelk made no unsaved change" marked 6-before-return
click 31 59
keys Tab Tab
xdotool key Return
xdotool type --delay 12 '// typed at once'
wait_until "$step_deadline" \
  "no question on screen after Return on a file row with unsaved work (a key typed before it showed answered it?)" \
  asked 'Unsaved changes'
# The keys typed at once reach the page seconds later on a busy machine:
# the question must outlast them.
sleep 5
shot 7-question-up
asked 'Unsaved changes' || fail "the unsaved-changes question closed before anyone answered it"
answer 'Unsaved changes' keep
[ "$(questions 'Unsaved changes')" -eq 0 ] || fail "Keep editing left the question up"
keys ctrl+s
wait_until "$step_deadline" "the line typed before the question showed is not in the editor's text" \
  holds_text "$project/c_plain.zelk" '// typed at once'

# d_victim.zelk → mid.zelk → real.zelk, opened; another program points
# mid.zelk at other.zelk. Ctrl+S asks nothing, says what mid.zelk is now,
# and writes into neither file.
wait_until "$step_deadline" "the mark of unsaved changes stayed after Ctrl+S saved c_plain.zelk" not marked 7-saved
click 70 $victim_row
wait_until "$step_deadline" "d_victim.zelk did not open" changes_from 7-saved 8-victim-open "$subtitle_box"
ln -sfn other.zelk "$project/mid.zelk"
type_line '// not into other.zelk'
keys ctrl+s
wait_until "$step_deadline" "the window does not say what became of mid.zelk" warned 9-link-on-the-way "$message_box"
no_save_question "a save through a link now to another file"
holds "$project/other.zelk" $'// theirs\n' || fail "the save wrote into other.zelk"
holds "$project/real.zelk" $'1 + 1\n' || fail "the save wrote into real.zelk"

# The project folder moved away and a link to another folder, holding its
# own d_victim.zelk, put at its name: Ctrl+S says so and writes nowhere. A
# run first shows its value in place of the last message.
click 700 120
keys ctrl+Return
wait_until "$step_deadline" "a run of d_victim.zelk's text did not show its value" value_shown 10-before-move
mv "$project" "$work/moved"
ln -s "$other" "$project"
click 700 120
keys ctrl+s
wait_until "$step_deadline" "the window does not say the project folder was moved" warned 11-project-moved "$message_box"
no_save_question "a save into another project folder"
holds "$other/d_victim.zelk" $'// theirs\n' || fail "the save wrote into the other folder's file"
holds "$work/moved/real.zelk" $'1 + 1\n' || fail "the save wrote into the moved folder"
echo "ok - two marks refused, keys after Add to script, a question seen before it is answered, a way changed" \
  "behind a link and a project folder replaced, on two busy cores ($((SECONDS - started)) s)"
