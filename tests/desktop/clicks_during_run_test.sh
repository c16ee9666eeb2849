#!/usr/bin/env bash
# The real window on two busy cores (it and two endless loops pinned to the
# same two), driven as a user drives it: a script that runs for 26 s is
# clicked, then three example scripts one second apart while it runs; the
# answers held back meanwhile come once the run ends, long after the page
# last said anything, and the last script clicked is opened and run. Ten
# times over, the window alive after each. Then a close during a run ends
# the program and its web processes at once. The screens taken on the way
# are kept in the given folder.
# Usage: clicks_during_run_test.sh ZELK_BINARY EXAMPLES_FOLDER SCREENS_FOLDER DELETE_REQUEST
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
zelk=$1
examples=$2
screens=$3
delete_request=$4
rounds=10
scratch_project
cp -r "$examples/." "$project"
# The long script: it writes started.tsv as it begins, waits 26 s whatever
# the machine's speed, then writes waited.tsv (kinds of file the list of
# files leaves out, so no row moves). Long enough for the web view to have
# let go of the script context it read the clicks' messages in (it does
# some 10 to 20 s after the last message): answers made in that context
# once crashed the window within two rounds, where a wait of 18 s let it
# live through twenty.
cat >"$project/wait.zelk" <<'SCRIPT'
save(table(column("done", 1)), "started.tsv")
let until = now() + 26s
let waited = len(take(filter(range(0, ∞), reduce(range(0, 10000), 0, [acc] + [_]) > 0 and now() >= until), 1))
save(table(column("done", waited)), "waited.tsv")
SCRIPT
# The last script clicked tells it ran by the file it writes, and that its
# answer reached the page by the tomato-red cell it shows.
cat >>"$project/03_quantities.zelk" <<'SCRIPT'

save(table(column("done", 1)), "ran.tsv")
import "color" as c
table(column("n", 1, 2)) |> c::highlight("n", [n] > 1, c::named("tomato"))
SCRIPT
window_test_setup

open_window_on_busy_cores

# A press with no moment after it: the rounds time their clicks.
click() {
  point "$1" "$2"
  xdotool click 1
}
alive() { kill -0 "$pid" 2>/dev/null; }
# The file $2 is there; a window that died meanwhile fails round $1 at once.
written() {
  alive || fail "round $1: the window died (it was alive when the round began)"
  exists "$2"
}

# The file rows, in the order the list shows them (lib/ and its file open).
row_01=83
row_02=105
row_03=127
row_wait=237
click 700 600
for round in $(seq 1 "$rounds"); do
  rm -f "$project/started.tsv" "$project/waited.tsv" "$project/ran.tsv"
  click 70 $row_wait
  wait_until "$run_deadline" "round $round: the long run did not start" written "$round" "$project/started.tsv"
  for row in $row_01 $row_02 $row_03; do
    click 70 "$row"
    sleep 1
  done
  ((round > 1)) || shot 1-clicked-during-run
  wait_until "$run_deadline" "round $round: the long run did not end" written "$round" "$project/waited.tsv"
  # The held answers come now; the last click's script opens and runs, and
  # its answer is drawn.
  wait_until "$run_deadline" "round $round: the last script clicked did not run" written "$round" "$project/ran.tsv"
  wait_until "$step_deadline" "round $round: the last script clicked does not show" tomato_shown "2-round-$round"
  alive || fail "round $round: the window died once the run ended"
done
shot 2-after-rounds

# A close during a run, on the same busy cores: the program and its web
# processes end, and the program ends well.
rm -f "$project/started.tsv"
click 70 $row_wait
wait_until "$run_deadline" "the long run before the close did not start" written close "$project/started.tsv"
close_during_run "a run on two busy cores"
echo "ok - $rounds rounds of three clicks during a run on two busy cores, the window alive after each;" \
  "a close during a run ends the program and its web processes ($((SECONDS - started)) s)"
