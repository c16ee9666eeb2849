#!/usr/bin/env bash
# The real window on two busy cores (it and two endless loops pinned to the
# same two), clicked and typed into as a user does while a script runs. The
# last click wins: 01_orders, 02_regions and 01_orders clicked one second
# apart during the run leave 01_orders open once the held answers come, a
# line typed then goes into it. Keys stay with the editor: a line typed
# with a script open and a file clicked at once, or a second after the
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
# wait.zelk runs until the test opens its gate (waiting_script).
waiting_script "$project/wait.zelk"
# 01_orders tells by the file it writes that it was opened and run.
printf '\nsave(table(column("done", 1)), "ran.tsv")\n' >>"$project/01_orders.zelk"
window_test_setup

open_window_on_busy_cores

alive() { kill -0 "$pid" 2>/dev/null; }
# A press with no moment after it: the rounds time their clicks and keys.
click() {
  point "$1" "$2"
  xdotool click 1
}

# The unsaved-changes questions on screen (the ask box's title).
questions() { xdotool search --onlyvisible --name '^Unsaved changes$' 2>/dev/null | wc -l; }
one_question() {
  local n
  n=$(questions)
  seen="$n questions on the screen"
  [ "$n" -eq 1 ]
}
no_question() { [ "$(questions)" -eq 0 ]; }
# Clicks "Keep editing" of the question on screen: the left one of its two
# buttons, which sit side by side at the middle of its bottom edge.
keep_editing() {
  local box
  box=$(xdotool search --onlyvisible --name '^Unsaved changes$' | head -n 1)
  [ -n "$box" ] || fail "no question to answer"
  eval "$(xdotool getwindowgeometry --shell "$box")"
  click $((X + WIDTH / 2 - 99)) $((Y + HEIGHT - 28))
  wait_until "$step_deadline" "round $round: the question stayed after Keep editing" gone_window "$box"
}

# The file rows, in the order the list shows them (lib/ and its file open).
row_01=83
row_02=105
row_orders=215
row_wait=237
editor_x=700
editor_y=120
click 700 600

# Opens wait.zelk by a click on its row, and waits until its run has begun.
start_waiting() {
  close_gate "$project"
  click 70 $row_wait
  wait_until "$run_deadline" "round $round: the run of wait.zelk did not start" exists "$project/started.tsv"
}

# The last click wins, the first file clicked again included: after the
# run, 01_orders is open (its run writes ran.tsv), and a line typed then is
# saved into it.
for round in $(seq 1 "$last_click_rounds"); do
  rm -f "$project/ran.tsv"
  start_waiting
  for row in $row_01 $row_02 $row_01; do
    click 70 "$row"
    sleep 1
  done
  open_gate "$project"
  wait_until "$run_deadline" "round $round: the long run did not end" exists "$project/waited.tsv"
  wait_until "$run_deadline" "round $round: 01_orders.zelk, clicked last, was not opened and run after the run" \
    exists "$project/ran.tsv"
  alive || fail "round $round: the window died once the run ended"
  ((round > 1)) || shot 1-last-click-opened
  click $editor_x $editor_y
  keys ctrl+End Return
  xdotool type --delay 40 "// last click $round"
  keys ctrl+s
  wait_until "$step_deadline" "round $round: 01_orders.zelk, clicked last, was not the file open after the run" \
    holds_line "$project/01_orders.zelk" "// last click $round"
  if holds_text "$project/02_regions.zelk" "// last click"; then fail "round $round: the line went into 02_regions.zelk"; fi
done

# The click on a data file's row and the note typed after it have settled:
# a question is up (the note's first keys reached the open script ahead of
# the click), or the data file's script shows its table in place of the
# tomato-red run.
note_settled() { one_question || ! tomato_shown "4-note-after-click-$round"; }

# Keys stay with the editor, whatever a click does meanwhile.
for round in $(seq 1 "$typing_rounds"); do
  start_waiting
  click $editor_x $editor_y
  # The new line makes the text one with unsaved changes before the line
  # and the click race each other: the click asks about it.
  keys ctrl+End Return
  wait_until "$step_deadline" "round $round: Return in the editor made no unsaved change" marked "2-return-$round"
  line="// quick typing then a click $round"
  point 70 $row_01
  xdotool type --delay 12 "$line"
  # Every other round the click comes a second after the line.
  ((round % 2)) || sleep 1
  xdotool click 1
  wait_until "$step_deadline" "round $round: no question after the click on 01_orders.zelk" one_question
  # The run ends while the question is up; its answer asks nothing more.
  open_gate "$project"
  wait_until "$run_deadline" "round $round: the long run did not end" exists "$project/waited.tsv"
  one_question || fail "round $round: $(questions) questions on screen once the run ended, not one"
  ((round > 1)) || shot 2-question-after-run
  keep_editing
  wait_until "$step_deadline" "round $round: the run kept with Keep editing does not show" tomato_shown "3-kept-run-$round"
  # The editor has the keys: Ctrl+S, after every key typed, writes the
  # whole line to wait.zelk, and no key on its way asked anything more.
  keys ctrl+s
  wait_until "$step_deadline" "round $round: wait.zelk does not hold the whole line typed before the click" \
    holds_line "$project/wait.zelk" "$line"
  no_question || fail "round $round: $(questions) questions on screen after the line was saved"
  if holds_text "$project/01_orders.zelk" "quick typing"; then fail "round $round: the line went into 01_orders.zelk"; fi

  # A note typed just after a data file is clicked: whether it reached the
  # data file's script or, ahead of the click, the script open before (then
  # asked about, and kept), it is whole in the text Ctrl+S saves.
  note="// note $round"
  point 70 $row_orders
  xdotool click 1
  xdotool type --delay 12 "$note"
  wait_until "$step_deadline" "round $round: neither a question nor the data file's table after the click on orders.csv" \
    note_settled
  if one_question; then
    keep_editing
    no_question || fail "round $round: $(questions) questions on screen after the note"
    keys ctrl+s
    wait_until "$step_deadline" "round $round: the note typed before the click on orders.csv was not kept whole" \
      holds_text "$project/wait.zelk" "$note"
    echo "round $round: the note reached wait.zelk ahead of the click"
  else
    # The data file's script is untitled: Save as names it, after wait.zelk
    # in the list, so that no row above moves.
    keys ctrl+s
    saved="$project/zz_note_$round.zelk"
    xdotool type --delay 40 "zz_note_$round"
    keys Return
    wait_until "$step_deadline" "round $round: the note typed after the click on orders.csv was not kept whole" \
      holds_text "$saved" "$note"
    holds_text "$saved" 'load("orders.csv")' || fail "round $round: the note was saved without the data file's script"
    no_question || fail "round $round: $(questions) questions on screen after the note"
    echo "round $round: the note reached the data file's script"
  fi
  alive || fail "round $round: the window died"
done

# Ctrl+N in the Save-as dialog of an untitled script with a typed line: no
# question, the dialog stays Save as, and saves the editor's text. The
# keys reach the page in order: Ctrl+N comes to the dialog Ctrl+S opened.
shot 5-before-orders
click 70 $row_orders
wait_until "$step_deadline" "the click on orders.csv did not open its script" changes_from 5-before-orders 5-orders "$subtitle_box"
click $editor_x $editor_y
keys ctrl+End
xdotool type --delay 40 '// saved as'
keys ctrl+s
keys ctrl+n
xdotool type --delay 40 'saved_as'
keys Return
wait_until "$step_deadline" "the Save-as dialog did not save the editor's text after Ctrl+N" \
  holds_text "$project/saved_as.zelk" '// saved as'
shot 5-saved-as-after-ctrl-n
no_question || fail "Ctrl+N in the Save-as dialog asked about unsaved changes"
holds_text "$project/saved_as.zelk" 'load("orders.csv")' || fail "the Save-as dialog saved another text than the editor's"
[ ! -e "$project/untitled.zelk" ] || fail "Ctrl+N in the Save-as dialog created untitled.zelk"
alive || fail "the window died"

# Return on a file reached from the keyboard: a press on the Files heading,
# then Tab past its "+" to the first row, 01_orders.zelk. Return opens it
# and hands the keys to the editor: once its name shows in the title bar,
# a line typed next, spaces and all, is in its text, and Ctrl+S writes it
# there.
shot 6-before-return
click 31 59
sleep 0.3
keys Tab Tab
keys Return
wait_until "$step_deadline" "Return on 01_orders.zelk's row did not open it" \
  changes_from 6-before-return 7-opened-by-return "$subtitle_box"
keys ctrl+End Return
xdotool type --delay 40 '// typed after Return'
keys ctrl+s
wait_until "$step_deadline" "the line typed after Return on a file's row did not reach the file's text" \
  holds_line "$project/01_orders.zelk" '// typed after Return'
alive || fail "the window died"
echo "ok - the last click wins ($last_click_rounds rounds), keys stay with the editor and a kept run shows" \
  "($typing_rounds rounds), Ctrl+N in Save as starts nothing, keys after Return on a file reach the editor," \
  "on two busy cores ($((SECONDS - started)) s)"
