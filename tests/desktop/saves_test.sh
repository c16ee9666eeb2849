#!/usr/bin/env bash
# The real window under a virtual display: a save writes only the file the
# editor opened, reached by the same folders, and a question's answer holds
# only for what the question showed. A script opened through a link stays a
# link when another program saves the file behind it (a new file renamed
# over it): Ctrl+S asks about that file, "Keep the file" writes nothing, and
# "Overwrite" writes through the link. A script deleted by another program
# asks whether to save it again; a file made at its name while that
# question is up is not written over: "Save" asks about the new file, and
# only its "Overwrite" writes. A script whose folder another program moved
# away, putting a link to its own folder in its place, is not saved into
# that folder's file of the same name; the window says what became of the
# folder. Files on disk prove each step; the screens taken on the way (each
# question as asked) are kept in the given folder.
# Usage: saves_test.sh ZELK_BINARY SCREENS_FOLDER
set -euo pipefail
source "$(dirname "$0")/window_helpers.sh"
under_virtual_display "$@"
zelk=$1
screens=$2
scratch_project
mkdir -p "$project/sub" "$project/zother"
printf '1 + 1\n' >"$project/plain.zelk"
printf '1 + 1\n' >"$project/real.zelk"
ln -s real.zelk "$project/victim.zelk"
printf '1 + 1\n' >"$project/sub/x.zelk"
printf '// theirs\n' >"$project/zother/x.zelk"
window_test_setup

start_window "$project"
# The file rows, in the order the list shows them; the first press only
# brings the window the focus.
plain_row=82
victim_row=170
sub_x_row=148
click 700 600
# open_row ROW NAME: the file at the row opened by a click, its name in the
# title bar (the screen NAME).
open_row() {
  shot "$2-before"
  click 70 "$1"
  wait_until "$step_deadline" "the click on the row at $1 opened no file" changes_from "$2-before" "$2" "$subtitle_box"
}

# Opened through the link victim.zelk; another program saves real.zelk as
# many editors do. Ctrl+S asks about real.zelk, replaced by another file.
open_row $victim_row 0-victim-opened
printf '1 + 1\n// theirs\n' >"$project/real.new"
mv "$project/real.new" "$project/real.zelk"
type_line '// through the link'
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S after the file behind the link was replaced asked no such question" \
  asked 'File replaced on disk'
shot 1-link-file-replaced
answer 'File replaced on disk' keep
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S asked nothing the second time" asked 'File replaced on disk'
holds "$project/real.zelk" $'1 + 1\n// theirs\n' || fail "Keep the file wrote into the file behind the link"
answer 'File replaced on disk' write
wait_until "$step_deadline" "Overwrite did not write through the link" holds_line "$project/real.zelk" '// through the link'
[ -L "$project/victim.zelk" ] && [ "$(readlink "$project/victim.zelk")" = real.zelk ] ||
  fail "Overwrite put a file in place of the link the editor opened"

# plain.zelk deleted by another program: Ctrl+S asks whether to save it
# again; while that question is up the other program makes the file again.
# "Save" writes nothing, and asks about the new file; its "Overwrite" writes.
open_row $plain_row 2-plain-opened
# Held open, the deleted file keeps its inode, so the file made next can't
# take its number and pass for it.
exec 7<"$project/plain.zelk"
rm "$project/plain.zelk"
type_line '// saved again'
keys ctrl+s
wait_until "$step_deadline" "Ctrl+S after the file was deleted asked nothing" asked 'File deleted'
shot 2-deleted
printf '// theirs\n' >"$project/plain.zelk"
answer 'File deleted' write
wait_until "$step_deadline" "Save over a file made while its question was up asked nothing" asked 'File replaced on disk'
shot 3-made-while-asked
holds "$project/plain.zelk" $'// theirs\n' || fail "Save wrote over a file made while its question was up"
exec 7<&-
answer 'File replaced on disk' write
wait_until "$step_deadline" "Overwrite of the new file did not write" holds_line "$project/plain.zelk" '// saved again'

# sub/x.zelk open; another program moves sub away and puts a link to its
# own folder zother, which has an x.zelk, in its place. Ctrl+S asks
# nothing, says what became of sub, and writes into neither file.
open_row $sub_x_row 4-sub-x-opened
mv "$project/sub" "$project/sub.old"
ln -s zother "$project/sub"
type_line '// not into zother'
keys ctrl+s
wait_until "$step_deadline" "the window does not say what became of the folder" warned 4-folder-now-a-link 620x30+250+397
for question in 'File replaced on disk' 'File changed on disk' 'File deleted' 'File replaced by a link'; do
  if asked "$question"; then fail "a save into another folder asked \"$question\""; fi
done
holds "$project/zother/x.zelk" $'// theirs\n' || fail "the save wrote into another folder's file"
holds "$project/sub.old/x.zelk" $'1 + 1\n' || fail "the save wrote into the moved folder"
echo "ok: saves in the window, $((SECONDS - started)) s"
