#!/usr/bin/env bash
# The real window on two busy cores (it and two endless loops pinned to the
# same two), clicked and typed into as a user does while a script runs for
# 20 s. The last click wins: 01_orders, 02_regions and 01_orders clicked one
# second apart during the run leave 01_orders open once the held answers
# come, a line typed then goes into it. Keys stay with the editor: a line
# typed with a script open and a file clicked at once, or a second after the
# line, stays whole in the editor, one question asks about it, and its
# "Keep editing" shows the run that ended while it was up; a note typed just
# after a data file is clicked is kept whole, in whichever text it reached.
# Ctrl+N in the Save-as dialog starts no new file, and the dialog saves the
# editor's text. Return on a file reached with Tab opens it and hands the
# keys to the editor. Files on disk prove each step; the screens taken on
# the way are kept in the given folder.
# Usage: clicks_and_keys_test.sh ZELK_BINARY EXAMPLES_FOLDER SCREENS_FOLDER
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
zelk=$1
examples=$2
screens=$3
last_click_rounds=3
typing_rounds=4
scratch_project
cp -r "$examples/." "$project"
# wait.zelk runs for 20 s (waiting_script).
waiting_script "$project/wait.zelk"
window_test_setup

# The file holds the text given anywhere.
holds() { [ -f "$1" ] && grep -qF -- "$2" "$1"; }

open_window_on_busy_cores

alive() { kill -0 "$pid" 2>/dev/null; }
# A press with no moment after it: the rounds time their clicks and keys.
click() {
  point "$1" "$2"
  xdotool click 1
}

# The unsaved-changes questions on screen (the ask box's title).
questions() { xdotool search --onlyvisible --name '^Unsaved changes$' 2>/dev/null | wc -l; }
one_question() { [ "$(questions)" -eq 1 ]; }
# Clicks "Keep editing" of the question on screen: the left one of its two
# buttons, which sit side by side at the middle of its bottom edge.
keep_editing() {
  local box
  box=$(xdotool search --onlyvisible --name '^Unsaved changes$' | head -n 1)
  [ -n "$box" ] || fail "no question to answer"
  eval "$(xdotool getwindowgeometry --shell "$box")"
  click $((X + WIDTH / 2 - 99)) $((Y + HEIGHT - 28))
  sleep 1
}
no_question() { [ "$(questions)" -eq 0 ]; }

# The file rows, in the order the list shows them (lib/ and its file open).
row_01=83
row_02=105
row_orders=215
row_wait=237
editor_x=700
editor_y=120
click 700 600

# The last click wins, the first file clicked again included: after the
# run, 01_orders is open, and a line typed then is saved into it.
for round in $(seq 1 "$last_click_rounds"); do
  rm -f "$project/waited.tsv"
  click 70 $row_wait
  sleep 2
  for row in $row_01 $row_02 $row_01; do
    click 70 "$row"
    sleep 1
  done
  [ ! -f "$project/waited.tsv" ] || fail "round $round: the run was over before the files were clicked"
  wait_for 60 test -f "$project/waited.tsv" || fail "round $round: the long run did not end"
  sleep 4
  alive || fail "round $round: the window died once the run ended"
  ((round > 1)) || shot 1-last-click-opened
  click $editor_x $editor_y
  keys ctrl+End Return
  xdotool type --delay 40 "// last click $round"
  sleep 0.5
  keys ctrl+s
  wait_for 20 holds_line "$project/01_orders.zelk" "// last click $round" ||
    fail "round $round: 01_orders.zelk, clicked last, was not the file open after the run"
  if holds "$project/02_regions.zelk" "// last click"; then fail "round $round: the line went into 02_regions.zelk"; fi
done

# Keys stay with the editor, whatever a click does meanwhile.
for round in $(seq 1 "$typing_rounds"); do
  rm -f "$project/waited.tsv"
  click 70 $row_wait
  sleep 2
  click $editor_x $editor_y
  keys ctrl+End Return
  line="// quick typing then a click $round"
  point 70 $row_01
  xdotool type --delay 12 "$line"
  # Every other round the click comes a second after the line.
  ((round % 2)) || sleep 1
  xdotool click 1
  wait_for 30 one_question || fail "round $round: no question after the click on 01_orders.zelk"
  [ ! -f "$project/waited.tsv" ] || fail "round $round: the run was over before the question came"
  # Whatever keys were on their way have landed; still one question.
  sleep 3
  one_question || fail "round $round: $(questions) questions on screen, not one"
  # The run ends while the question is up.
  wait_for 60 test -f "$project/waited.tsv" || fail "round $round: the long run did not end"
  sleep 3
  ((round > 1)) || shot 2-question-after-run
  keep_editing
  no_question || fail "round $round: a question stayed after Keep editing"
  wait_for 20 tomato_shown "3-kept-run-$round" || fail "round $round: the run kept with Keep editing does not show"
  # The editor has the keys: Ctrl+S writes the whole line to wait.zelk.
  keys ctrl+s
  wait_for 20 holds_line "$project/wait.zelk" "$line" ||
    fail "round $round: wait.zelk does not hold the whole line typed before the click: $(tail -n 1 "$project/wait.zelk")"
  if holds "$project/01_orders.zelk" "quick typing"; then fail "round $round: the line went into 01_orders.zelk"; fi

  # A note typed just after a data file is clicked: whether it reached the
  # data file's script or, ahead of the click, the script open before (then
  # asked about, and kept), it is whole in the text Ctrl+S saves.
  note="// note $round"
  point 70 $row_orders
  xdotool click 1
  xdotool type --delay 12 "$note"
  sleep 3
  ((round > 1)) || shot 4-note-after-click
  if one_question; then keep_editing; fi
  no_question || fail "round $round: $(questions) questions on screen after the note"
  keys ctrl+s
  if wait_for 5 holds "$project/wait.zelk" "$note"; then
    echo "round $round: the note reached wait.zelk ahead of the click"
  else
    # The data file's script is untitled: Save as names it, after wait.zelk
    # in the list, so that no row above moves.
    saved="$project/zz_note_$round.zelk"
    xdotool type --delay 40 "zz_note_$round"
    keys Return
    wait_for 20 holds "$saved" "$note" ||
      fail "round $round: the note typed after the click on orders.csv was not kept whole"
    holds "$saved" 'load("orders.csv")' || fail "round $round: the note was saved without the data file's script"
    echo "round $round: the note reached the data file's script"
  fi
  alive || fail "round $round: the window died"
done

# Ctrl+N in the Save-as dialog of an untitled script with a typed line: no
# question, the dialog stays Save as, and saves the editor's text.
click 70 $row_orders
sleep 3
click $editor_x $editor_y
keys ctrl+End
xdotool type --delay 40 '// saved as'
sleep 0.5
keys ctrl+s
sleep 1
keys ctrl+n
sleep 2
shot 5-save-as-after-ctrl-n
no_question || fail "Ctrl+N in the Save-as dialog asked about unsaved changes"
xdotool type --delay 40 'saved_as'
keys Return
wait_for 20 holds "$project/saved_as.zelk" '// saved as' || fail "the Save-as dialog did not save the editor's text after Ctrl+N"
holds "$project/saved_as.zelk" 'load("orders.csv")' || fail "the Save-as dialog saved another text than the editor's"
[ ! -e "$project/untitled.zelk" ] || fail "Ctrl+N in the Save-as dialog created untitled.zelk"
alive || fail "the window died"

# Return on a file reached from the keyboard: a press on the Files heading,
# then Tab past its "+" to the first row, 01_orders.zelk. Return opens it
# and hands the keys to the editor: once its name shows in the title bar,
# a line typed next, spaces and all, is in its text, and Ctrl+S writes it
# there.
subtitle_box=300x26+60+6
shot 6-before-return
click 31 59
sleep 0.3
keys Tab Tab
keys Return
opened() { shot 7-opened-by-return; differs 6-before-return 7-opened-by-return "$subtitle_box"; }
wait_for 30 opened || fail "Return on 01_orders.zelk's row did not open it"
sleep 1
keys ctrl+End Return
xdotool type --delay 40 '// typed after Return'
sleep 0.5
keys ctrl+s
wait_for 20 holds_line "$project/01_orders.zelk" '// typed after Return' ||
  fail "the line typed after Return on a file's row did not reach the file's text"
alive || fail "the window died"
echo "ok - the last click wins ($last_click_rounds rounds), keys stay with the editor and a kept run shows" \
  "($typing_rounds rounds), Ctrl+N in Save as starts nothing, keys after Return on a file reach the editor," \
  "on two busy cores ($((SECONDS - started)) s)"
