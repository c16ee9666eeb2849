#!/usr/bin/env bash
# Every character beyond ASCII in the page's own texts (its markup, style
# sheets and scripts, comments included) is covered by an installed font,
# so the window never draws an empty box in its place. Marks the style
# sheets draw need no font. Lists each character no font covers.
# Usage: page_glyphs.sh FRONTEND_DIR
set -euo pipefail
frontend=$1
mapfile -t files < <(find "$frontend/index.html" "$frontend/style.css" "$frontend/src" -type f \
  \( -name '*.html' -o -name '*.css' -o -name '*.js' \) | sort)
mapfile -t points < <(perl -CSD -ne 'printf "%04x\n", ord for /[^\x00-\x7F]/g' "${files[@]}" | sort -u)
((${#points[@]} > 0)) || { echo "FAIL: no character beyond ASCII found in $frontend"; exit 1; }
missing=()
for point in "${points[@]}"; do
  [ -n "$(fc-list ":charset=$point" family)" ] || missing+=("U+${point^^} ($(perl -CS -e "print chr(0x$point)"))")
done
if ((${#missing[@]})); then
  echo "FAIL: no installed font covers ${missing[*]}"
  exit 1
fi
echo "ok - every one of the page's ${#points[@]} characters beyond ASCII has a font"
