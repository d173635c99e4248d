#!/usr/bin/env bash
# Art for the terminal: --columns, --ansi, block art as text, line ends and
# standard input.
. "$(dirname "$0")/lib.sh"

PIC="$DATA/cli/portrait_160x120.png"
unset COLORTERM
# A plain red picture: every cell of its ASCII art has the same colour.
python3 - "$TMP/red.png" <<'PY'
import struct, sys, zlib
w, h = 64, 48
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
raw = (b"\0" + b"\xff\x00\x00" * w) * h
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
A=("$CLI" render --art ascii --seed 1)
# The printed width of each line once the escape sequences are taken out.
widths() { sed 's/\x1b\[[0-9;]*m//g' "$1" | python3 -c 'import sys; print(" ".join(sorted({str(len(l.rstrip("\r\n"))) for l in sys.stdin})))'; }

# Columns: the grid is as wide as asked, for the text and the block variant.
for cols in 1 37 120; do
  expect 0 "ascii at $cols columns" -- "${A[@]}" --picture "$PIC" --columns "$cols" --text-out "$TMP/c.txt"
  check "every line $cols wide" test "$(widths "$TMP/c.txt")" = "$cols"
  expect 0 "blocks at $cols columns" -- "${A[@]}" --picture "$PIC" --set CBBlok=1 --columns "$cols" --text-out "$TMP/b.txt"
  check "block lines $cols wide" test "$(widths "$TMP/b.txt")" = "$cols"
done
check "block text is block characters" bash -c "grep -q '[░▒▓█▄▀]' '$TMP/b.txt' && ! grep -q '[A-Za-z]' '$TMP/b.txt'"
COLUMNS=33 "${A[@]}" --picture "$PIC" --columns auto --text-out "$TMP/auto.txt" >/dev/null 2>&1
check "auto takes COLUMNS off a terminal" test "$(widths "$TMP/auto.txt")" = 33
# On a terminal, standard output fits it without being asked.
if script -qc true /dev/null >/dev/null 2>&1; then
  script -qc "stty cols 50 rows 20; '$CLI' render --art ascii --seed 1 --picture '$PIC' --text-out - 2>/dev/null" /dev/null >"$TMP/tty.txt"
  check "a terminal of 50 columns gets 50" test "$(widths "$TMP/tty.txt")" = 50
fi
W=("$CLI" render --art word --picture "$PIC" --text "$DATA/cli/words.txt" --seed 1)
for i in $(seq 70); do echo "word$i"; done > "$TMP/words70.txt"
W=("$CLI" render --art word --picture "$PIC" --text "$TMP/words70.txt" --seed 1)
expect 0 "word art at 40 columns" -- "${W[@]}" --columns 40 --out "$TMP/w40.png"
w40=$(sed -n 's/^word: \([0-9]*\)x.*/\1/p' "$TMP/out")
expect 0 "word art at 80 columns" -- "${W[@]}" --columns 80 --out "$TMP/w80.png"
w80=$(sed -n 's/^word: \([0-9]*\)x.*/\1/p' "$TMP/out")
check "word art twice the columns is twice as wide ($w40, $w80)" test "$((w40 * 2))" -eq "$w80"
for bad in 0 2001 x -3; do
  expect 2 "--columns $bad" -- "${A[@]}" --picture "$PIC" --columns "$bad" --text-out "$TMP/x.txt"
done

# Line ends: LF on standard output, CR LF in a file, --eol decides.
"${A[@]}" --picture "$PIC" --columns 20 --text-out - >"$TMP/lf.txt" 2>/dev/null
check "standard output ends lines with LF" bash -c "! grep -q $'\r' '$TMP/lf.txt' && test \$(wc -l < '$TMP/lf.txt') -gt 3"
"${A[@]}" --picture "$PIC" --columns 20 --text-out "$TMP/crlf.txt" --html-out "$TMP/crlf.htm" >/dev/null 2>&1
check "a file ends lines with CR LF" test "$(grep -c $'\r$' "$TMP/crlf.txt")" -eq "$(wc -l < "$TMP/crlf.txt")"
check "the HTML file too" test "$(grep -c $'\r$' "$TMP/crlf.htm")" -eq "$(wc -l < "$TMP/crlf.htm")"
"${A[@]}" --picture "$PIC" --columns 20 --eol lf --text-out "$TMP/lf2.txt" --html-out "$TMP/lf2.htm" >/dev/null 2>&1
check "--eol lf in files" bash -c "! grep -q $'\r' '$TMP/lf2.txt' '$TMP/lf2.htm'"
"${A[@]}" --picture "$PIC" --columns 20 --eol crlf --text-out - >"$TMP/crlf2.txt" 2>/dev/null
check "--eol crlf on standard output" test "$(grep -c $'\r$' "$TMP/crlf2.txt")" -eq "$(wc -l < "$TMP/crlf2.txt")"
expect 2 "--eol other" -- "${A[@]}" --picture "$PIC" --eol cr --text-out "$TMP/x.txt"

# Colours of a text file: each cell's colour in the mode asked for, the
# background at the start of each line, a reset at its end; the same
# characters as without. (Standard output is terminal art: terminal_art.sh.)
while read -r mode colorterm fg bg; do
  [ "$mode" = none ] && mode=
  COLORTERM=$colorterm "${A[@]}" --picture "$TMP/red.png" --columns 12 --ansi$mode --eol lf --text-out "$TMP/a.txt" >/dev/null 2>&1
  check "--ansi$mode (COLORTERM=$colorterm): red ink $fg" grep -q $'\e\['"$fg"'m' "$TMP/a.txt"
  check "--ansi$mode: white background $bg opens every line" \
    test "$(grep -c '^'$'\e\['"$bg"'m' "$TMP/a.txt")" -eq "$(wc -l < "$TMP/a.txt")"
  check "--ansi$mode: every line ends in a reset" test "$(grep -c $'\e\[0m$' "$TMP/a.txt")" -eq "$(wc -l < "$TMP/a.txt")"
  check "--ansi$mode: 12 columns" test "$(widths "$TMP/a.txt")" = 12
done <<'EOF2'
=truecolor - 38;2;255;0;0 48;2;255;255;255
=256 - 38;5;196 48;5;231
=16 - 91 107
none truecolor 38;2;255;0;0 48;2;255;255;255
none xterm 38;5;196 48;5;231
EOF2
"${A[@]}" --picture "$PIC" --columns 30 --ansi --eol lf --text-out "$TMP/coloured.txt" >/dev/null 2>&1
sed 's/\x1b\[[0-9;]*m//g' "$TMP/coloured.txt" >"$TMP/stripped.txt"
"${A[@]}" --picture "$PIC" --columns 30 --eol lf --text-out "$TMP/plainfile.txt" >/dev/null 2>&1
check "colours change no character" cmp -s "$TMP/stripped.txt" "$TMP/plainfile.txt"
"${A[@]}" --picture "$PIC" --columns 30 --text-out - >"$TMP/plain.txt" 2>/dev/null
"${A[@]}" --picture "$TMP/red.png" --set CBBlok=1 --columns 8 --ansi=256 --text-out - >"$TMP/ab.txt" 2>/dev/null
check "coloured block art" bash -c "grep -q $'\e\[38;5;196m[░▒▓█]' '$TMP/ab.txt'"
"$CLI" render --art text --set ASCIIText=Hi --set HTMLShape=0000FF --ansi=truecolor --text-out - >"$TMP/t.txt" 2>/dev/null
check "text art in its ink" grep -q $'\e\[38;2;0;0;255m' "$TMP/t.txt"
expect 2 "--ansi without --text-out" -- "${A[@]}" --picture "$PIC" --ansi --out "$TMP/x.png"
expect 2 "--ansi=bogus" -- "${A[@]}" --picture "$PIC" --ansi=bogus --text-out "$TMP/x.txt"

# Standard input and pipes: the same result as from the file.
"${A[@]}" --picture - --columns 30 --text-out - <"$PIC" >"$TMP/stdin.txt" 2>/dev/null
check "--picture - reads standard input" cmp -s "$TMP/stdin.txt" "$TMP/plain.txt"
mkfifo "$TMP/fifo"
(cat "$PIC" >"$TMP/fifo" &)
expect 0 "a named pipe is read whole" -- "${A[@]}" --picture "$TMP/fifo" --columns 30 --text-out "$TMP/fifo.txt"
printf 'Hi\n' | "$CLI" render --art text --text - --text-out - >"$TMP/hi.txt" 2>/dev/null
"$CLI" render --art text --set ASCIIText=Hi --text-out - >"$TMP/hi2.txt" 2>/dev/null
check "--text - gives text art its text" bash -c "test -s '$TMP/hi.txt' && cmp -s '$TMP/hi.txt' '$TMP/hi2.txt'"
expect 0 "info reads standard input" -- bash -c "'$CLI' info --json --picture - <'$PIC'"
check "info --json" python3 -c "import json,sys; d=json.load(open(sys.argv[1])); assert d['picture']['width']==160 and d['picture']['height']==120" "$TMP/out"
expect 1 "an empty standard input" -- bash -c "'$CLI' render --art ascii --picture - --text-out - </dev/null"
expect 2 "both from standard input" -- "$CLI" info --picture - --text -

# --quiet: nothing but the result; --verbose shows what the libraries say.
expect 0 "quiet" -- "${A[@]}" --picture "$PIC" --columns 20 --text-out - --quiet
check "quiet writes nothing on standard error" test ! -s "$TMP/err"
BAD="$DATA/bad/picture-unreadable/png-bad-crc-everywhere.png"
expect 1 "a damaged picture" -- "${A[@]}" --picture "$BAD" --text-out "$TMP/x.txt"
check "its one line is the tool's" bash -c "test \$(wc -l < '$TMP/err') -eq 1 && grep -q '^glyphmesh-cli: The picture' '$TMP/err'"
expect 1 "a damaged picture, verbose" -- "${A[@]}" --picture "$BAD" --text-out "$TMP/x.txt" --verbose
check "verbose shows the library's line" grep -q '^glyphmesh-cli: library: libpng' "$TMP/err"

finish
