#!/usr/bin/env bash
# The real window under a virtual display, driven as a user drives it: the
# page reaches the workspace through "call" (test builds report the page
# title); a click on a CSV file opens it in the grid; a column's menu draws
# its drop-downs and fields dark, with a dim example in the value field;
# Ctrl+S saves the generated script through the name dialog; a typed script
# (Return alone after a line that ends in a text) runs with Ctrl+Enter and
# shows a styled table (colour swatches, a highlighted cell); Ctrl+S writes
# it back; Ctrl+N creates a file; a faulty line typed into it gets its lint
# underline; Open… asks about that unsaved line, then shows the folder
# chooser. Files on disk prove each step; the screens taken on the way are
# kept in the given folder. The window writes nothing to standard error but
# the test build's own lines.
# Usage: window_test.sh ZELK_BINARY EXAMPLES_FOLDER SCREENS_FOLDER
set -euo pipefail
if [ -z "${ZELK_UNDER_XVFB:-}" ]; then
  ZELK_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" "$0" "$@"
fi
zelk=$1
examples=$2
screens=$3
mkdir -p "$screens"
rm -f "$screens"/*.png

work=$(mktemp -d)
project="$work/project"
mkdir -p "$project"
# One data file, so it is the first row of the file list.
cp "$examples/orders.csv" "$project/"
log="$work/zelk.log"
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# GTK keeps allocations alive until exit; only the window's leaks are noise.
# Nothing else is set for the window: like a newcomer's session under a
# virtual display, this one has no message bus.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.2
  done
}

fail() {
  echo "FAIL: $*"
  echo "--- zelk's output"
  cat "$log" || true
  exit 1
}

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

shot() { import -window root "$screens/$1.png"; }

# The file's contents are exactly the text given.
holds() { [ -f "$1" ] && [ "$(cat "$1"; echo x)" = "$2x" ]; }

started=$SECONDS
"$zelk" "$project" >"$log" 2>&1 &
pid=$!

window=$(timeout 60 xdotool search --sync --name '^Zelk$' | head -n 1) || fail "no window titled Zelk"
[ -n "$window" ] || fail "no window titled Zelk"
wait_for 60 grep -q "zelk: page title project — Zelk" "$log" || fail "the page never showed the workspace"
# Points are taken on the screen: without a window manager the window sits
# at its top left corner. The web view takes a press only where the pointer
# has moved in first.
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool mousemove "$(($1 + 1))" "$2"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
keys() { xdotool key --delay 80 "$@"; sleep 0.3; }
shot 1-open

# The first press only brings the window the focus: an empty spot of the
# results. Then the first file row, under the "Files" heading.
click 700 600
click 70 83
sleep 3
shot 2-grid
# The column menu of "weight" (tonnage), opened from its header. The toolkit's
# light theme must not draw its drop-downs: no light box anywhere in the menu
# (the page's own text is dimmer than 92 % white), the type's drop-down shows
# its text light on dark, and the value field's example "10t" is dimmer than
# anything typed (the faint colour, under half of white).
click 720 380
sleep 1
shot 2b-menu
menu_box=420x330+700+400
type_select=230x22+778+466
value_field=165x30+842+614
[ "$(bright_pixels "$screens/2b-menu.png" 92% "$menu_box")" -lt 50 ] ||
  fail "the column menu holds a light box (a drop-down drawn by the toolkit's theme)"
[ "$(bright_pixels "$screens/2b-menu.png" 70% "$type_select")" -gt 20 ] ||
  fail "the type drop-down shows no light text"
[ "$(bright_pixels "$screens/2b-menu.png" 50% "$value_field")" -eq 0 ] ||
  fail "the value field's example is as bright as a typed value"
keys Escape
# The editor fills the upper part of the workbench, right of the sidebar.
click 700 120
keys ctrl+s
# The dialog selects "main" of "main.zelk": typing replaces it.
xdotool type --delay 40 'orders_view'
keys Return
generated=$'let data = load("orders.csv")\ndata\n'
wait_for 30 holds "$project/orders_view.zelk" "$generated" ||
  fail "the CSV's generated script was not saved as orders_view.zelk"

# A typed script (brackets and quotes close themselves and are typed over):
# a table of colour swatches with a highlight rule on its numbers. After
# each line a person's glance (any completion asked for has come); Return
# after a text is a line break; after the alias the completion list offers
# the alias itself, and Escape closes it.
click 700 120
keys ctrl+a
title_line='let title = "Swatches"'
import_line='import "color" as c'
table_line='table(column("swatch", "#FF8800"::COLOR, "#2266CC"::COLOR), column("n", 1, 2)) |> c::highlight("n", [n] > 1, c::named("tomato"))'
xdotool type --delay 30 "$title_line"
sleep 1
keys Return
xdotool type --delay 30 "$import_line"
sleep 1
keys Escape Return
xdotool type --delay 30 "$table_line"
sleep 1
keys ctrl+Return
styled() {
  shot 3-styled
  [ "$(pixels_of "$screens/3-styled.png" '#FF8800' 3%)" -ge 50 ] &&
    [ "$(pixels_of "$screens/3-styled.png" '#FF6347' 3%)" -ge 500 ]
}
wait_for 30 styled || fail "no orange swatch or tomato cell after running the typed script"
keys ctrl+s
wait_for 30 holds "$project/orders_view.zelk" "$title_line"$'\n'"$import_line"$'\n'"$table_line" ||
  fail "Ctrl+S did not write the typed script"

# A new file through Ctrl+N, then a faulty line in it.
keys ctrl+n
keys Return
wait_for 30 holds "$project/untitled.zelk" $'// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n' ||
  fail "Ctrl+N did not create untitled.zelk"
sleep 1.5
shot 4-new
[ "$(underline_pixels "$screens/4-new.png")" -eq 0 ] || fail "an underline in a clean new script"
xdotool type --delay 40 'let x = 1 +'
found=
check_underline() {
  shot 5-typed
  [ "$(underline_pixels "$screens/5-typed.png")" -gt 0 ]
}
wait_for 60 check_underline && found=1
[ -n "$found" ] || fail "no lint underline after typing a faulty line"

# Open… with the faulty line unsaved: the question comes first, "Discard"
# lets the folder chooser open, and "Cancel" leaves everything as it was.
click 1145 19
sleep 2
shot 6-ask
click 758 442
sleep 3
shot 7-chooser
click 1068 807
sleep 1
# Standard error holds only the test build's own lines: the chooser's
# settings raised no warnings without a message bus.
noise=$(grep -v -e '^zelk: page title ' -e '^$' "$log" || true)
[ -z "$noise" ] || fail "the window wrote to standard error: $(head -c 400 <<<"$noise")"
echo "ok - window, grid, column menu, saving, running, new file, lint underline, open folder ($((SECONDS - started)) s)"
