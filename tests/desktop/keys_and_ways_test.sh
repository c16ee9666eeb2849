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

# The file's contents are exactly the text given.
holds() { [ -f "$1" ] && [ "$(cat "$1"; echo x)" = "$2x" ]; }
# The file holds the text given anywhere.
holds_text() { [ -f "$1" ] && grep -qF -- "$2" "$1"; }
# Pixels of the page's colour $2 in the box $3 (WxH+X+Y) of the screen $1.
colour_pixels() {
  convert "$screens/$1.png" -crop "$3" +repage -fuzz 8% -fill black +opaque "$2" -fill white -opaque "$2" \
    -format '%[fx:round(mean*w*h)]' info:
}
message_box=1040x100+250+360
error_shown() { shot "$1"; [ "$(colour_pixels "$1" '#ef6b6b' "$message_box")" -gt 100 ]; }
warning_shown() { shot "$1"; [ "$(colour_pixels "$1" '#e0b35c' "$message_box")" -gt 100 ]; }
value_shown() { shot "$1"; [ "$(colour_pixels "$1" '#e0b35c' "$message_box")" -eq 0 ]; }
subtitle_shows() { shot "$1"; differs "$2" "$1" 300x26+60+6; }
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
wait_for 60 error_shown 1-two-marks || fail "a script with two byte-order marks ran: no error shows"

# A column menu's Filter and "Add to script" leave the keys with the
# page: Ctrl+Enter runs the script (its save, which the grid's own runs
# withhold, is written) and Ctrl+S saves the step into the file, with no
# click in the editor.
click 70 $table_row
wait_for 60 test -f "$project/ran.tsv" || fail "b_table.zelk did not run when clicked"
sleep 2
click 300 378
sleep 1
shot 2-column-menu
click 480 629
xdotool type --delay 40 2
click 538 658
sleep 3
shot 3-filtered
rm -f "$project/ran.tsv"
keys ctrl+Return
wait_for 60 test -f "$project/ran.tsv" || fail "Ctrl+Enter after the column menu's Filter did not run the script"
click 300 378
sleep 1
click 480 629
xdotool type --delay 40 2
keys Return
sleep 3
shot 4-filtered-again
rm -f "$project/ran.tsv"
click 522 797
sleep 5
shot 5-added
[ ! -e "$project/ran.tsv" ] || fail "Add to script wrote the script's file"
keys ctrl+s
wait_for 30 holds_text "$project/b_table.zelk" 'filter(' ||
  fail "Ctrl+S after Add to script did not save the step: $(cat "$project/b_table.zelk")"
keys ctrl+Return
wait_for 60 test -f "$project/ran.tsv" || fail "Ctrl+Enter after Add to script did not run the script"

# Unsaved work in c_plain.zelk; Return on the first file row, reached with
# Tab, and a line typed at once, before the question can show: the question
# stays up, no key of that line answers it, and the line is in the editor.
click 70 $plain_row
sleep 3
type_line '// unsaved'
shot 6-before-return
click 31 59
keys Tab Tab
xdotool key Return
xdotool type --delay 12 '// typed at once'
wait_for 30 asked 'Unsaved changes' ||
  fail "no question on screen after Return on a file row with unsaved work (a key typed before it showed answered it?)"
sleep 3
shot 7-question-up
asked 'Unsaved changes' || fail "the unsaved-changes question closed before anyone answered it"
answer 'Unsaved changes' keep
[ "$(questions 'Unsaved changes')" -eq 0 ] || fail "Keep editing left the question up"
keys ctrl+s
wait_for 30 holds_text "$project/c_plain.zelk" '// typed at once' ||
  fail "the line typed before the question showed is not in the editor's text: $(cat "$project/c_plain.zelk")"

# d_victim.zelk → mid.zelk → real.zelk, opened; another program points
# mid.zelk at other.zelk. Ctrl+S asks nothing, says what mid.zelk is now,
# and writes into neither file.
click 70 $victim_row
wait_for 30 subtitle_shows 8-victim-open 7-question-up || fail "d_victim.zelk did not open"
ln -sfn other.zelk "$project/mid.zelk"
type_line '// not into other.zelk'
keys ctrl+s
wait_for 30 warning_shown 9-link-on-the-way || fail "the window does not say what became of mid.zelk"
no_save_question "a save through a link now to another file"
holds "$project/other.zelk" $'// theirs\n' || fail "the save wrote into other.zelk"
holds "$project/real.zelk" $'1 + 1\n' || fail "the save wrote into real.zelk"

# The project folder moved away and a link to another folder, holding its
# own d_victim.zelk, put at its name: Ctrl+S says so and writes nowhere. A
# run first shows its value in place of the last message.
click 700 120
keys ctrl+Return
wait_for 30 value_shown 10-before-move || fail "a run of d_victim.zelk's text did not show its value"
mv "$project" "$work/moved"
ln -s "$other" "$project"
click 700 120
keys ctrl+s
wait_for 30 warning_shown 11-project-moved || fail "the window does not say the project folder was moved"
no_save_question "a save into another project folder"
holds "$other/d_victim.zelk" $'// theirs\n' || fail "the save wrote into the other folder's file"
holds "$work/moved/real.zelk" $'1 + 1\n' || fail "the save wrote into the moved folder"
echo "ok - two marks refused, keys after Add to script, a question seen before it is answered, a way changed" \
  "behind a link and a project folder replaced, on two busy cores ($((SECONDS - started)) s)"
