#!/usr/bin/env bash
# "render --art drawlines|expander": art from a stroke file, and refusals.
. "$(dirname "$0")/lib.sh"
PIC="$DATA/cli/portrait_160x120.png"
SPIRAL="$DATA/strokes/spiral.json"
SIGN="$DATA/strokes/signature.json"
D=("$CLI" render --art drawlines --picture "$PIC" --canvas 1200x800)

expect 0 "draw lines from a signature" -- "${D[@]}" --strokes "$SIGN" --out "$TMP/d.png" --text-out "$TMP/d.txt" --html-out "$TMP/d.htm"
check "draw lines summary" grep -Eq "^drawlines: 1200x800, [1-9][0-9]* characters" "$TMP/out"
check "one text line per grid row" test "$(wc -l < "$TMP/d.txt")" -eq 22
check "lines end in CR LF" grep -q $'\r$' "$TMP/d.txt"
check "line characters in the text" grep -q '[-_|/\\]' "$TMP/d.txt"
check "html page frame" bash -c "head -1 '$TMP/d.htm' | grep -q '^<html>' && tail -1 '$TMP/d.htm' | grep -q '^</html>'"
check "picture of the canvas size" bash -c "file '$TMP/d.png' | grep -q '1200 x 800'"
check "no work copy from the command line" test ! -e "$GLYPHMESH_HOME/work/drawimg~.bmp"

expect 0 "default canvas is the picture" -- "$CLI" render --art drawlines --picture "$PIC" --strokes "$SIGN" --set DrawFontSizeBar=6 --text-out "$TMP/s.txt"
check "small grid" grep -Eq "^drawlines: 160x120," "$TMP/out"

printf '{"strokes": []}' > "$TMP/none.json"
expect 0 "nothing drawn" -- "${D[@]}" --strokes "$TMP/none.json" --text-out "$TMP/n.txt"
check "nothing drawn gives blank lines" test "$(tr -d " \r\n" < "$TMP/n.txt" | wc -c)" -eq 0

T=(--quick-text "Round and round the garden like a teddy bear")
E=("$CLI" render --art expander --strokes "$SPIRAL" "${T[@]}")
expect 0 "expander on the default canvas" -- "${E[@]}" --out "$TMP/e.png"
check "expander summary" grep -Eq "^expander: 1200x800, 45 characters" "$TMP/out"
expect 0 "expander page A4" -- "${E[@]}" --page A4 --out "$TMP/p.png"
check "A4 page size" bash -c "file '$TMP/p.png' | grep -q '3508 x 2472, 8-bit/color RGBA'"
expect 0 "expander as SVG only" -- "${E[@]}" --svg "$TMP/e.svg"
check "SVG of the placed characters" grep -q '<text' "$TMP/e.svg"
expect 2 "page without --out" -- "${E[@]}" --page A4 --svg "$TMP/e2.svg"
expect 0 "expander on a small canvas" -- "${E[@]}" --canvas 800x600 --page a5 --out "$TMP/p5.png"
check "A5 page size" bash -c "file '$TMP/p5.png' | grep -q '2480 x 1748'"

expect 2 "expander needs strokes" -- "$CLI" render --art expander "${T[@]}" --out "$TMP/x.png"
expect 2 "expander needs text" -- "$CLI" render --art expander --strokes "$SPIRAL" --out "$TMP/x.png"
expect 2 "expander takes no picture" -- "${E[@]}" --picture "$PIC" --out "$TMP/x.png"
expect 2 "expander writes no text" -- "${E[@]}" --text-out "$TMP/x.txt"
expect 2 "unknown page" -- "${E[@]}" --page A1 --out "$TMP/x.png"
expect 2 "bad canvas" -- "${E[@]}" --canvas 12x0 --out "$TMP/x.png"
expect 2 "huge canvas" -- "${E[@]}" --canvas 99999x99999 --out "$TMP/x.png"
check "a canvas has the limits and words of a picture" grep -q "The canvas is 99999 x 99999 pixels; at most 30000 pixels are allowed on each side" "$TMP/err"
expect 2 "page belongs to the expander" -- "${D[@]}" --strokes "$SIGN" --page A4 --out "$TMP/x.png"
expect 1 "expander without strokes in the file" -- "$CLI" render --art expander --strokes "$TMP/none.json" "${T[@]}" --out "$TMP/x.png"
printf '{"strokes": [{"points": [[1, "2"]]}]}' > "$TMP/bad.json"
expect 1 "bad stroke file" -- "${E[@]/$SPIRAL/$TMP/bad.json}" --out "$TMP/x.png"
check "bad stroke file message" grep -q "bad.json: Stroke 1, point 1" "$TMP/err"
expect 1 "missing stroke file" -- "${D[@]}" --strokes "$TMP/missing.json" --out "$TMP/x.png"
check "nothing written after refusals" test ! -e "$TMP/x.png"

finish
