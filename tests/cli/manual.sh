#!/usr/bin/env bash
# The HTML manual the build makes from the README's user guide: its sections,
# tables and code as HTML, and every picture the guide shows beside it.
. "$(dirname "$0")/lib.sh"
MANUAL="$BIN/../share/glyphmesh/manual"
README="$DATA/../../README.md"
PAGE="$MANUAL/index.html"
check "the page is there" test -s "$PAGE"

# The guide's part of the README, and the pictures it shows.
guide=$(sed -n '/^## What it does/,/^## Developer guide/p' "$README")
pictures=$(grep -o '!\[[^]]*\]([^)]*)' <<<"$guide" | sed 's/.*(\(.*\))/\1/' | sort -u)
check "the guide shows pictures" test -n "$pictures"
for p in $pictures; do
  name=$(basename "$p")
  check "$name is beside the page" cmp -s "$MANUAL/images/$name" "$DATA/../../$p"
  check "$name is shown from there" grep -q "<img src=\"images/$name\"" "$PAGE"
done
check "no picture points elsewhere" test -z "$(grep -o '<img src="[^"]*"' "$PAGE" | grep -v 'src="images/')"

while IFS='|' read -r what pattern; do
  check "$what" grep -q -- "$pattern" "$PAGE"
done <<'LIST'
a heading of every section|<h2>User guide</h2>
tables|<td><img
code spans|<code>examples/photo.jpg</code>
lists|<li><strong>Text mosaic</strong>
the page title|<h1>Glyphmesh 7 manual</h1>
LIST
check "no heading marks left in the text" test -z "$(grep -E '^#{1,6} ' "$PAGE")"
check "the developer guide stays out" test -z "$(grep -i 'Developer guide' "$PAGE")"
check "every section of the guide is a heading" test "$(grep -c '^## ' <<<"$guide")" -eq "$(( $(grep -c '<h2>' "$PAGE") + 1 ))"
finish
