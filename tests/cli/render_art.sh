#!/usr/bin/env bash
# "render --art ascii|word|text": pictures, text and HTML results, refusals.
. "$(dirname "$0")/lib.sh"
PIC="$DATA/cli/portrait_160x120.png"
A=("$CLI" render --art ascii --picture "$PIC" --set FontSizeBar2=8 --seed 3)

expect 0 "ascii text variant" -- "${A[@]}" --out "$TMP/a.png" --text-out "$TMP/a.txt" --html-out "$TMP/a.htm"
check "ascii summary" grep -Eq "^ascii: 160x120, [1-9][0-9]* characters, [0-9.]+ s$" "$TMP/out"
check "picture written" test -s "$TMP/a.png"
check "nothing written but the outputs named" test ! -e "$GLYPHMESH_HOME"
check "text lines end in CR LF" grep -q $'\r$' "$TMP/a.txt"
check "text has ink characters" grep -q '[!-~]' "$TMP/a.txt"
check "html page frame" bash -c "head -1 '$TMP/a.htm' | grep -q '^<html>' && tail -1 '$TMP/a.htm' | grep -q '^</html>'"
check "html colour tags" grep -q '<font color=[0-9A-F]\{6\}>' "$TMP/a.htm"

expect 0 "same seed again, text and HTML alone" -- "${A[@]}" --text-out "$TMP/b.txt" --html-out "$TMP/b.htm"
check "same seed gives the same text" cmp -s "$TMP/a.txt" "$TMP/b.txt"
check "the picture left undrawn changes no character" cmp -s "$TMP/a.htm" "$TMP/b.htm"
check "the summary gives the size all the same" grep -Eq "^ascii: 160x120, [1-9][0-9]* characters" "$TMP/out"
check "and does not call it empty" bash -c "! grep -q 'nothing was drawn' '$TMP/err'"

expect 0 "browser-safe characters" -- "${A[@]}" --set CBHTML=1 --set CBNote=1 --set CoverBar=50 --text-out "$TMP/c.txt"
check "no angle brackets in the text" bash -c "! grep -q '[<>]' '$TMP/c.txt'"
check "no page for a browser or editor from the command line" test ! -e "$GLYPHMESH_HOME"

expect 0 "block variant" -- "${A[@]}" --set CBBlok=1 --out "$TMP/k.bmp" --text-out "$TMP/k.txt" --html-out "$TMP/k.htm"
check "block entities" grep -q '&#96[01][0-9];' "$TMP/k.htm"
check "block variant writes block characters" grep -q '[░▒▓█▄▀]' "$TMP/k.txt"

seq 1 65 | sed 's/^/word/' > "$TMP/w65.txt"
seq 1 64 | sed 's/^/word/' > "$TMP/w64.txt"
W=("$CLI" render --art word --picture "$PIC" --set FontSizeBar3=8 --seed 1)
expect 0 "word art with 65 lines" -- "${W[@]}" --text "$TMP/w65.txt" --out "$TMP/w.png"
check "word summary" grep -Eq "^word: 160x120, [0-9]+ characters" "$TMP/out"
expect 1 "word art with 64 lines" -- "${W[@]}" --text "$TMP/w64.txt" --out "$TMP/w2.png"
check "too few lines message" grep -q "Number of lines (63) too low. Should be larger than 64." "$TMP/err"
check "no picture after the refusal" test ! -e "$TMP/w2.png"

T=("$CLI" render --art text)
expect 0 "text art" -- "${T[@]}" --set "ASCIIText=Hi" --out "$TMP/t.png" --text-out "$TMP/t.txt" --html-out "$TMP/t.htm"
check "micro characters" grep -q 'x' "$TMP/t.txt"
check "no work copies" test ! -e "$GLYPHMESH_HOME"
expect 1 "text art of 256 characters" -- "${T[@]}" --set "ASCIIText=$(printf 'a%.0s' $(seq 1 256))" --text-out "$TMP/t2.txt"
expect 1 "text art too large" -- "${T[@]}" --set "ASCIIText=$(printf 'W%.0s' $(seq 1 120))" --set MacroSizeBar=64 --set MicroSizeBar=24 --text-out "$TMP/t3.txt"
check "too large message" grep -q "Bitmap is too large." "$TMP/err"
for empty in "" "$(printf '\u0301\u0301')"; do
  expect 1 "text art of an empty text" -- "${T[@]}" --set "ASCIIText=$empty" --out "$TMP/t5.png"
  check "the message says the text is empty" grep -q "is empty" "$TMP/err"
  check "no picture of an empty text" test ! -e "$TMP/t5.png"
done
expect 2 "text art takes no picture" -- "${T[@]}" --picture "$PIC" --set "ASCIIText=Hi" --out "$TMP/t4.png"

finish
