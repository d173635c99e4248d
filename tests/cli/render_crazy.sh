#!/usr/bin/env bash
# "render --art crazy": the automatic run (same seed, same bytes; limits that
# keep everything out), and painting replayed from a stroke file.
. "$(dirname "$0")/lib.sh"
PIC="$DATA/cli/portrait_160x120.png"
C=("$CLI" render --art crazy --picture "$PIC" --set FontSizeBar4=12 --set AngleVariationBar=100 --set SizeVariationBar=50)

expect 0 "automatic run" -- "${C[@]}" --seed 4 --out "$TMP/a.png"
check "summary names crazy" grep -q '^crazy: 160x120, [1-9][0-9]* characters' "$TMP/out"
check "no work copy from the command line" test ! -e "$GLYPHMESH_HOME"
expect 0 "again with the same seed" -- "${C[@]}" --seed 4 --out "$TMP/b.png"
check "same seed, same bytes" cmp -s "$TMP/a.png" "$TMP/b.png"
expect 0 "another seed" -- "${C[@]}" --seed 5 --out "$TMP/c.png"
check "another seed, another picture" bash -c "! cmp -s '$TMP/a.png' '$TMP/c.png'"

expect 0 "inverted limits at 0 place nothing" -- "${C[@]}" --seed 4 --set CBInvert=1 --out "$TMP/none.png"
check "no characters" grep -q '^crazy: 160x120, 0 characters' "$TMP/out"
expect 0 "a grid of no columns" -- "$CLI" render --art crazy --picture "$DATA/cli/rgba_40x30.png" \
  --set FontSizeBar4=128 --set AmountBar=5 --out "$TMP/empty.png"
check "says why nothing was placed" grep -q 'grid has 0 columns' "$TMP/err"

cat > "$TMP/strokes.json" <<'JSON'
{"strokes": [
  {"mode": "characters", "points": [[20, 20], [30, 25], [40, 30], [50, 35], [60, 40]]},
  {"mode": "writing", "points": [[10, 90], [30, 90], [60, 90], [90, 90], [120, 90], [150, 90]]},
  {"mode": "eraser", "points": [[0, 0], [159, 0]]}
]}
JSON
S=("$CLI" render --art crazy --picture "$PIC" --set "WordEdit=Hi" --strokes "$TMP/strokes.json" --svg "$TMP/s.svg")
expect 0 "painting from a stroke file" -- "${S[@]}" --seed 1 --out "$TMP/s1.png"
check "five characters recorded" grep -q '^crazy: 160x120, 5 characters' "$TMP/out"
check "svg of the placed characters" test "$(grep -o '<text ' "$TMP/s.svg" | wc -l)" -eq 5
expect 0 "the same painting again" -- "${S[@]}" --seed 1 --out "$TMP/s2.png"
check "replay is reproducible" cmp -s "$TMP/s1.png" "$TMP/s2.png"

echo '{"strokes": [{"mode": "spray", "points": [[1, 2]]}]}' > "$TMP/bad.json"
expect 1 "a bad stroke file" -- "$CLI" render --art crazy --picture "$PIC" --strokes "$TMP/bad.json" --out "$TMP/x.png"
check "the message names the fault" grep -q 'mode must be' "$TMP/err"
check "nothing written" test ! -e "$TMP/x.png"
expect 2 "--strokes with another art type" -- "$CLI" render --art ascii --picture "$PIC" --strokes "$TMP/strokes.json" --out "$TMP/y.png"
finish
