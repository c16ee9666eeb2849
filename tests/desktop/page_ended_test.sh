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
# wait.zelk runs for 20 s (waiting_script).
waiting_script "$project/wait.zelk"
window_test_setup

# The questions titled $1 on the screen, by window.
questions() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
# The page loaded for the $1th time shows the project.
loaded() { [ "$(grep -c 'zelk: page title project — Zelk' "$log")" -ge "$1" ]; }
# The page's process is killed while the question titled $1 is up (the
# page's $2th load): that question goes, and once the page is loaded again
# one question of that title is up, asked anew. Its screen is $3.
asked_again_after_kill() {
  local before after
  wait_for 10 asked "$1" || fail "no question titled $1 before the kill"
  before=$(questions "$1")
  kill_page_process
  wait_for 60 loaded "$2" || fail "the page was not loaded again"
  wait_for 20 asked "$1" || fail "the page loaded again did not ask \"$1\" anew"
  sleep 1
  after=$(questions "$1")
  [ "$(wc -l <<<"$after")" -eq 1 ] || fail "$(wc -l <<<"$after") questions titled $1 after the kill, not one"
  [ "$after" != "$before" ] || fail "the question titled $1 asked by the page that ended stayed on the screen"
  shot "$3"
}

"$zelk" "$project" >"$log" 2>&1 &
pid=$!
window=$(zelk_window) || fail "no window titled Zelk"
wait_for 60 loaded 1 || fail "the page never showed the workspace"
# The file rows, in the order the list shows them; the first press only
# brings the window the focus.
a_row=83
wait_row=127
click 700 600

# wait.zelk opened (its run starts), a line typed, a.zelk clicked: the
# question is up when the page's process is killed. Asked anew, "Keep
# editing" keeps the line, and the run started before the kill shows when
# it ends.
click 70 $wait_row
sleep 2
type_line '// kept through the kill'
click 70 $a_row
wait_for 10 asked 'Unsaved changes' || fail "the click on a.zelk asked nothing"
shot 0-unsaved-asked
asked_again_after_kill 'Unsaved changes' 2 1-unsaved-asked-again
[ ! -f "$project/waited.tsv" ] || fail "the run was over before the question was asked again"
answer 'Unsaved changes' keep
wait_for 60 test -f "$project/waited.tsv" || fail "the long run did not end"
wait_for 20 tomato_shown 2-run-before-the-kill-shown || fail "the run started before the kill does not show"
keys ctrl+s
wait_for 20 holds_line "$project/wait.zelk" '// kept through the kill' ||
  fail "Keep editing asked anew did not keep the line in wait.zelk"

# Again, and this time "Discard": a.zelk, clicked before the kill, opens.
type_line '// dropped for a.zelk'
click 70 $a_row
asked_again_after_kill 'Unsaved changes' 3 3-unsaved-asked-again-discard
answer 'Unsaved changes' write
sleep 2
type_line '// into a.zelk'
keys ctrl+s
wait_for 20 holds_line "$project/a.zelk" '// into a.zelk' || fail "Discard asked anew did not open a.zelk"
if grep -q 'dropped for a.zelk' "$project/wait.zelk" "$project/a.zelk"; then fail "the discarded line was saved"; fi

# Another program changes a.zelk; Ctrl+S asks whether to write over it, and
# the page's process is killed meanwhile. Asked anew, "Overwrite" writes.
printf '// theirs\n' >>"$project/a.zelk"
type_line '// mine over theirs'
keys ctrl+s
asked_again_after_kill 'File changed on disk' 4 4-changed-asked-again
answer 'File changed on disk' write
wait_for 20 holds_line "$project/a.zelk" '// mine over theirs' || fail "Overwrite asked anew wrote nothing"
if holds_line "$project/a.zelk" '// theirs'; then fail "Overwrite asked anew did not write the editor's text"; fi

echo "ok: questions of a page that ended asked anew, a run before the kill shown, $((SECONDS)) s"
