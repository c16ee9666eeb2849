# Sourced by the window tests.
#
# zelk_window: the id of the shown window titled Zelk, waiting up to 60 s.
# xdotool stops with an X error (BadWindow) when a window it is looking at
# goes away meanwhile, as the web engine's start-up windows do, so the
# search is asked again until it answers. Names are matched ignoring case:
# only the shown window, not the program's hidden "zelk" leader.
zelk_window() {
  local deadline=$((SECONDS + 60)) found
  while ((SECONDS < deadline)); do
    found=$(xdotool search --onlyvisible --name '^Zelk$' 2>/dev/null | head -n 1)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
