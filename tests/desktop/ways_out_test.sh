#!/usr/bin/env bash
# The real window on two busy cores (it and two endless loops pinned to the
# same two): saves the window once refused, and keys on their way during a
# click. A script that another program gives a second hard link while it is
# open is saved by Ctrl+S in place, both names holding the text; changed
# through that other name, Ctrl+S asks, and Overwrite writes both. A script
# moved away by another program, a link to it put at its name, is saved
# through the link, which stays. A line typed just before a click on a
# column's name reaches the editor whole, none of it the column menu's.
# Files on disk prove each step; the screens taken on the way are kept in
# the given folder.
# Usage: ways_out_test.sh ZELK_BINARY SCREENS_FOLDER
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
zelk=$1
screens=$2
scratch_project
printf '1 + 1\n' >"$project/a_linked.zelk"
printf 'table(column("n", 1, 2, 3))\n' >"$project/b_table.zelk"
printf '1 + 1\n' >"$project/c_moved.zelk"
mkdir -p "$project/elsewhere"
window_test_setup

# Where the page shows what the test waits for (WxH+X+Y): the grid's header
# and first rows; the column menu's Filter button.
grid_box=80x110+272+365
menu_button_box=60x26+508+645
text_colour='#d7dae0'
table_shown() { shot "$1" && colour_over "$1" "$text_colour" "$grid_box" 40; }
menu_shown() { shot "$1" && colour_over "$1" "$text_colour" "$menu_button_box" 20; }
menu_gone() { shot "$1" && not colour_over "$1" "$text_colour" "$menu_button_box" 0; }
no_save_question() {
  for question in 'File replaced on disk' 'File changed on disk' 'File deleted' 'File replaced by a link'; do
    if asked "$question"; then fail "$1 asked \"$question\""; fi
  done
}
# same_file A B: the two names are one file.
same_file() { [ "$(stat -c %d:%i "$1")" = "$(stat -c %d:%i "$2")" ]; }

open_window_on_busy_cores
# The file rows, in the order the list shows them; the first press only
# brings the window the focus.
linked_row=83
table_row=105
moved_row=127
click 700 600

# a_linked.zelk open; a backup program gives it a second name. Ctrl+S asks
# nothing and writes the file in place: both names hold the line.
shot 0-start
click 70 $linked_row
wait_until "$step_deadline" "a_linked.zelk did not open" changes_from 0-start 1-linked-open "$subtitle_box"
ln "$project/a_linked.zelk" "$project/a_linked.zelk.bak"
type_line '// saved in place'
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S did not save a script with a second hard link" \
  holds_line "$project/a_linked.zelk" '// saved in place'
no_save_question "a save of a file with a second hard link"
holds_line "$project/a_linked.zelk.bak" '// saved in place' || fail "the file's second name does not show the save"
same_file "$project/a_linked.zelk" "$project/a_linked.zelk.bak" || fail "the save cut the second hard link off"

# Another program writes through the second name: Ctrl+S asks, and
# Overwrite writes over it, both names again.
wait_until "$step_deadline" "the mark of unsaved changes stayed after Ctrl+S" not marked 2-saved
printf '// theirs\n' >>"$project/a_linked.zelk.bak"
type_line '// over theirs'
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S after the file was written through its other name asked nothing" \
  asked 'File changed on disk'
shot 3-changed-asked
holds_text "$project/a_linked.zelk" '// theirs' || fail "the question's save wrote before it was answered"
answer 'File changed on disk' write
wait_until "$step_deadline" "Overwrite did not write the file with a second hard link" \
  holds_line "$project/a_linked.zelk" '// over theirs'
holds_line "$project/a_linked.zelk.bak" '// over theirs' || fail "Overwrite's text is not in the file's second name"
same_file "$project/a_linked.zelk" "$project/a_linked.zelk.bak" || fail "Overwrite cut the second hard link off"

# c_moved.zelk open; another program moves it away and puts a link to it at
# its name. Ctrl+S asks nothing and writes through the link, which stays.
wait_until "$step_deadline" "the mark of unsaved changes stayed after Overwrite" not marked 4-saved
click 70 $moved_row
wait_until "$step_deadline" "c_moved.zelk did not open" changes_from 4-saved 5-moved-open "$subtitle_box"
mv "$project/c_moved.zelk" "$project/elsewhere/c_moved.orig"
ln -s elsewhere/c_moved.orig "$project/c_moved.zelk"
type_line '// through the new link'
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S did not save through a link put at the moved file's name" \
  holds_line "$project/elsewhere/c_moved.orig" '// through the new link'
no_save_question "a save through a link to the file the editor opened"
[ -L "$project/c_moved.zelk" ] && [ "$(readlink "$project/c_moved.zelk")" = elsewhere/c_moved.orig ] ||
  fail "the save put a file in place of the link to the moved file"

# b_table.zelk shows its table; a line typed and, while the busy page still
# takes its keys, a click on the column's name: the menu opens, and every
# key of the line reaches the editor, none the menu's Name field. Escape
# closes the menu and Ctrl+S saves the line whole.
wait_until "$step_deadline" "the mark of unsaved changes stayed after saving c_moved.zelk" not marked 6-saved
click 70 $table_row
wait_until "$run_deadline" "b_table.zelk's run did not show its table" table_shown 7-table
type_line '// save 18 typed before the click'
click 300 378
wait_until "$step_deadline" "a click on the column's name did not open its menu" menu_shown 8-column-menu
keys Escape
wait_until "$step_deadline" "Escape did not close the column menu" menu_gone 9-menu-closed
keys ctrl+s
wait_until "$step_deadline" "a line typed before a click on a column's name did not all reach the editor" \
  holds_line "$project/b_table.zelk" '// save 18 typed before the click'
only_own_lines
echo "ok - saves in place through a second hard link and through a link to the moved file, keys typed before" \
  "a click on a column's name, on two busy cores ($((SECONDS - started)) s)"
