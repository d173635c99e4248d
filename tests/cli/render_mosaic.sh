#!/usr/bin/env bash
# "render --art mosaic": outputs, reproducibility, refusals.
. "$(dirname "$0")/lib.sh"
PIC="$DATA/cli/portrait_160x120.png"
R=("$CLI" render --art mosaic --picture "$PIC" --set FontSizeBar=8 --set LineDistBar=10)

expect 0 "mosaic from a text file" -- "${R[@]}" --text "$DATA/cli/words.txt" --seed 5 --out "$TMP/a.png" --text-out "$TMP/a.txt"
check "summary line" grep -Eq "^mosaic: 160x120, [1-9][0-9]* characters, [0-9.]+ s$" "$TMP/out"
check "mosaic text file where --text-out puts it" test -s "$TMP/a.txt"
check "no text file or work copy of its own" test ! -e "$GLYPHMESH_HOME"
check "summary counts what the text file counts" test "$(sed -E 's/.*, ([0-9]+) characters.*/\1/' "$TMP/out")" = \
  "$(sed -n 's/^Number of characters: \([0-9]*\).*/\1/p' "$TMP/a.txt")"
mkdir "$TMP/only"
expect 0 "text file alone, no picture" -- "${R[@]}" --text "$DATA/cli/words.txt" --seed 5 --text-out "$TMP/only/a.txt"
check "only the text file" test "$(ls -A "$TMP/only")" = a.txt
check "the same text file" cmp -s "$TMP/a.txt" "$TMP/only/a.txt"
expect 0 "same seed again" -- "${R[@]}" --text "$DATA/cli/words.txt" --seed 5 --out "$TMP/b.png"
check "same seed gives the same picture" cmp -s "$TMP/a.png" "$TMP/b.png"
expect 0 "circular, jpg" -- "${R[@]}" --quick-text "Round and round" --set CBCirc=1 --seed 1 --out "$TMP/c.jpg"
check "jpeg written" test -s "$TMP/c.jpg"
for engine in 1 2; do
  for type in EngineBlend EngineEmboss; do
    expect 0 "match engine $engine with $type" -- "${R[@]}" --quick-text "abc def" --set MatchBox=$engine --set $type=1 --out "$TMP/e$engine$type.bmp"
  done
done
printf 'x' > "$TMP/mask.txt"
expect 1 "density mask that is no picture" -- "${R[@]}" --quick-text "abc" --set MatchBox=3 --mask "$TMP/mask.txt" --out "$TMP/m.png"

printf '\n\n\n' > "$TMP/empty.txt"
expect 1 "empty source text" -- "${R[@]}" --text "$TMP/empty.txt" --out "$TMP/x.png"
check "no picture on error" test ! -e "$TMP/x.png"
expect 1 "missing picture" -- "$CLI" render --art mosaic --picture "$TMP/none.png" --quick-text "a" --out "$TMP/x.png"
expect 2 "unknown picture format" -- "${R[@]}" --quick-text "a" --out "$TMP/x.xyz"
expect 2 "no art" -- "$CLI" render --picture "$PIC" --quick-text "a" --out "$TMP/x.png"
expect 2 "no text" -- "$CLI" render --art mosaic --picture "$PIC" --out "$TMP/x.png"
expect 2 "both texts" -- "${R[@]}" --text "$DATA/cli/words.txt" --quick-text "a" --out "$TMP/x.png"
expect 2 "bad seed" -- "${R[@]}" --quick-text "a" --seed x --out "$TMP/x.png"
expect 1 "result too large" -- "$CLI" render --art mosaic --picture "$DATA/cli/portrait_160x120.png" --quick-text "a" --set SizeBar=20 --set FontSizeBar=5 --project "$TMP/none.mpr" --out "$TMP/x.png"

# A picture too small for the size multiplier: an empty result, not an error.
expect 0 "result of no pixels" -- "$CLI" render --art mosaic --picture "$DATA/cli/tiny_4x4.png" --quick-text "abc" --set SizeBar=1 --out "$TMP/empty.png" --text-out "$TMP/empty.txt"
check "empty summary" grep -Eq "^mosaic: 0x0, 0 characters, [0-9.]+ s$" "$TMP/out"
check "says nothing was drawn" grep -q "nothing was drawn" "$TMP/err"
check "no picture for no pixels" test ! -e "$TMP/empty.png"
check "text file of no rows" grep -q "^Number of rows: 0" "$TMP/empty.txt"
expect 0 "ascii result of no pixels" -- "$CLI" render --art ascii --picture "$DATA/cli/tiny_4x4.png" --set SizeBar2=1 --out "$TMP/empty.png"
check "empty ascii summary" grep -Eq "^ascii: 0x0, 0 characters, [0-9.]+ s$" "$TMP/out"

finish
