#!/usr/bin/env bash
# The real window under a virtual display: a question goes with the page
# that asked it. The page's process is killed while the unsaved-changes
# question about a click on another file is up: the question closes with
# its page, and the page loaded again asks it anew; its "Keep editing"
# keeps the text, and the run started before the kill shows when it ends;
# asked again, its "Discard" opens the file clicked. Killed while a save
# asks whether to write over another program's change, the page loaded
# again asks that anew and its "Overwrite" writes. Files on disk prove each
# step; the screens taken on the way (each question as asked again) are
# kept in the given folder.
# Usage: page_ended_test.sh ZELK_BINARY SCREENS_FOLDER
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
zelk=$1
screens=$2
scratch_project
printf '1 + 1\n' >"$project/a.zelk"
printf '2 + 2\n' >"$project/b.zelk"
# wait.zelk runs until the test opens its gate (waiting_script).
waiting_script "$project/wait.zelk"
window_test_setup

# The questions titled $1 on the screen, by window.
questions() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
# One question titled $1 is on the screen, and it is not the window $2.
asked_anew() {
  local now
  now=$(questions "$1")
  seen="questions titled $1: ${now:-none} (the one before the kill: $2)"
  [ -n "$now" ] && [ "$(wc -l <<<"$now")" -eq 1 ] && [ "$now" != "$2" ]
}
# The page's process is killed while the question titled $1 is up (the
# page's $2th load): that question goes, and once the page is loaded again
# one question of that title is up, asked anew. Its screen is $3.
asked_again_after_kill() {
  local before
  wait_until "$step_deadline" "no question titled $1 before the kill" asked "$1"
  before=$(questions "$1")
  kill_page_process
  wait_until "$run_deadline" "the page was not loaded again" loaded "$2"
  wait_until "$step_deadline" "the page loaded again did not ask \"$1\" anew, or not once" asked_anew "$1" "$before"
  shot "$3"
}

start_window "$project"
# The file rows, in the order the list shows them; the first press only
# brings the window the focus.
a_row=83
wait_row=127
click 700 600

# wait.zelk opened (its run starts), a line typed and kept by the window,
# a.zelk clicked: the question is up when the page's process is killed.
# Asked anew, "Keep editing" keeps the line, and the run started before the
# kill shows when it ends.
click 70 $wait_row
wait_until "$run_deadline" "the run of wait.zelk did not start" exists "$project/started.tsv"
type_kept_line "$project/wait.zelk" '// kept through the kill' 0-kept
click 70 $a_row
wait_until "$step_deadline" "the click on a.zelk asked nothing" asked 'Unsaved changes'
shot 0-unsaved-asked
asked_again_after_kill 'Unsaved changes' 2 1-unsaved-asked-again
[ ! -f "$project/waited.tsv" ] || fail "the run was over before the question was asked again"
answer 'Unsaved changes' keep
open_gate "$project"
wait_until "$run_deadline" "the long run did not end" exists "$project/waited.tsv"
wait_until "$step_deadline" "the run started before the kill does not show" tomato_shown 2-run-before-the-kill-shown
keys ctrl+s
wait_until "$step_deadline" "Keep editing asked anew did not keep the line in wait.zelk" \
  holds_line "$project/wait.zelk" '// kept through the kill!'

# Again, and this time "Discard": a.zelk, clicked before the kill, opens
# (the mark of unsaved changes goes with wait.zelk's text).
type_line '// dropped for a.zelk'
click 70 $a_row
asked_again_after_kill 'Unsaved changes' 3 3-unsaved-asked-again-discard
answer 'Unsaved changes' write
wait_until "$step_deadline" "Discard asked anew did not put a.zelk in place of the unsaved text" not marked 3b-a-opened
type_line '// into a.zelk'
keys ctrl+s
wait_until "$step_deadline" "Discard asked anew did not open a.zelk" holds_line "$project/a.zelk" '// into a.zelk'
if grep -q 'dropped for a.zelk' "$project/wait.zelk" "$project/a.zelk"; then fail "the discarded line was saved"; fi

# Another program changes a.zelk; Ctrl+S asks whether to write over it, and
# the page's process is killed meanwhile. Asked anew, "Overwrite" writes.
printf '// theirs\n' >>"$project/a.zelk"
type_line '// mine over theirs'
keys ctrl+s
asked_again_after_kill 'File changed on disk' 4 4-changed-asked-again
answer 'File changed on disk' write
wait_until "$step_deadline" "Overwrite asked anew wrote nothing" holds_line "$project/a.zelk" '// mine over theirs'
if holds_line "$project/a.zelk" '// theirs'; then fail "Overwrite asked anew did not write the editor's text"; fi

echo "ok: questions of a page that ended asked anew, a run before the kill shown, $((SECONDS - started)) s"
