#!/usr/bin/env bash
# Terminal art: ASCII art on standard output with the defaults of a terminal
# (its shape and size, its colours, no background painted), and playing an
# animation with the terminal given back on a signal.
. "$(dirname "$0")/lib.sh"

unset COLORTERM NO_COLOR COLUMNS LINES
export TERM=xterm-256color
# Pictures: NAME W H then one pixel rule (x, y -> r, g, b, a) in Python.
picture() {
  python3 - "$TMP/$1.png" "$2" "$3" "$4" <<'PY'
import struct, sys, zlib
path, w, h, rule = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
px = eval("lambda x, y: " + rule)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
raw = b"".join(b"\0" + b"".join(bytes(px(x, y)) for x in range(w)) for y in range(h))
open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                       + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
}
picture wide 160 100 '(x * 255 // 159, y * 255 // 99, 128, 255)'
picture tall 10 200 '(200, 200, 200, 255)'
# A red square on a transparent page, and a half transparent red.
picture spot 64 64 '(255, 0, 0, 255) if 24 <= x < 40 and 24 <= y < 40 else (255, 255, 255, 0)'
picture halfred 16 16 '(255, 0, 0, 128)'
picture grey 16 16 '(x * 16, x * 16, x * 16, 255)'
R=("$CLI" render --art ascii)
strip() { sed 's/\x1b\[[0-9;]*m//g' "$1"; }
# The grid printed: columns x rows, once the escapes are out.
grid() { strip "$1" | python3 -c 'import sys; l=[x.rstrip("\r\n") for x in sys.stdin]; print("%sx%d" % ("/".join(sorted({str(len(x)) for x in l})), len(l)))'; }

# Shape and fit: cells are half as wide as high, so a 1.6 : 1 picture at 80
# columns has 25 rows; the options choose the grid, the picture's shape kept.
while read -r want args; do
  expect 0 "grid $args" -- "${R[@]}" --picture "$TMP/wide.png" --text-out - $args
  check "$args gives $want" test "$(grid "$TMP/out")" = "$want"
done <<'EOF2'
80x25 --columns 80
32x10 --rows 10
100x31 --size 100x40
64x20 --size 100x20
100x40 --size 100x40 --stretch
80x50 --columns 80 --cell-ratio 1:1
1x1 --columns 1
40x12 --columns 40 --rows 12
EOF2
COLUMNS=40 LINES=100 "${R[@]}" --picture "$TMP/wide.png" --text-out - >"$TMP/env.txt" 2>/dev/null
check "COLUMNS off a terminal" test "$(grid "$TMP/env.txt")" = 40x12
expect 2 "--stretch alone" -- "${R[@]}" --picture "$TMP/wide.png" --text-out - --columns 40 --stretch
expect 2 "--size and --columns" -- "${R[@]}" --picture "$TMP/wide.png" --text-out - --size 4x4 --columns 3
expect 2 "--size without rows" -- "${R[@]}" --picture "$TMP/wide.png" --text-out - --size 40
expect 2 "--symbols for a file" -- "${R[@]}" --picture "$TMP/wide.png" --text-out "$TMP/x.txt" --symbols half
# Large grids need no size multiplier; too large ones name the size asked for.
expect 0 "2000 columns of a wide picture" -- "${R[@]}" --picture "$TMP/wide.png" --text-out - --columns 1600
check "are 1600 wide" test "$(grid "$TMP/out")" = 1600x500
expect 1 "2000 columns of a tall picture" -- "${R[@]}" --picture "$TMP/tall.png" --text-out - --columns 2000
check "the message names the grid" grep -q -- '--columns 2000 makes the art 2000 x 20000 characters' "$TMP/err"
check "and no size multiplier" bash -c "! grep -q multiplier '$TMP/err'"
# Text files of the project's settings: any width the text can hold needs no
# size multiplier; too large, the message names --columns.
expect 0 "2000 columns into a text file" -- "${R[@]}" --picture "$TMP/wide.png" --columns 2000 --text-out "$TMP/wide.txt"
expect 1 "2000 columns of a tall picture into a text file" -- "${R[@]}" --picture "$TMP/tall.png" --columns 2000 --text-out "$TMP/tall.txt"
check "names the columns and the grid" grep -q -- '--columns 2000 makes the ASCII art 2000 x [0-9]* characters' "$TMP/err"
expect 1 "1500 columns as a picture" -- "${R[@]}" --picture "$TMP/wide.png" --columns 1500 --out "$TMP/wide.png.png"
check "names the columns and the picture's size" grep -q -- '--columns 1500 makes the ASCII-art picture' "$TMP/err"

# Colour by environment: none off a terminal unless --ansi asks for it.
"${R[@]}" --picture "$TMP/wide.png" --text-out - --columns 20 >"$TMP/pipe.txt" 2>/dev/null
check "no colour into a pipe" bash -c "! grep -q $'\e' '$TMP/pipe.txt'"
while read -r ansi want; do
  [ "$ansi" = bare ] && ansi=
  COLORTERM=truecolor "${R[@]}" --picture "$TMP/wide.png" --text-out - --columns 20 --ansi$ansi >"$TMP/c.txt" 2>/dev/null
  check "--ansi$ansi gives $want" grep -q $'\e\['"$want" "$TMP/c.txt"
done <<'EOF2'
=16 4[0-7]m
=256 48;5;
=truecolor 48;2;
bare 48;2;
EOF2
if script -qc true /dev/null >/dev/null 2>&1; then
  # On a terminal: fits its width and height, in the colours it offers.
  onterm() { script -qec "stty cols $1 rows $2; $3" /dev/null >"$TMP/tty.txt" 2>&1; }
  onterm 100 21 "'$CLI' render --art ascii --picture '$TMP/wide.png'"
  check "bare render on a terminal prints the art" test -s "$TMP/tty.txt"
  check "fits 100 x 21 (one line for the prompt): 64 x 20" test "$(grid "$TMP/tty.txt" | tr -d '\r')" = 64x20
  check "nothing but the art (no summary, no progress)" bash -c "! grep -q -e 'ascii:' -e '%' '$TMP/tty.txt'"
  while read -r want env; do
    onterm 40 40 "env -u COLORTERM $env '$CLI' render --art ascii --picture '$TMP/wide.png'"
    case $want in
      none) check "$env: no colour" bash -c "! grep -q $'\e\[' '$TMP/tty.txt'" ;;
      *) check "$env: $want" grep -q $'\e\['"$want" "$TMP/tty.txt" ;;
    esac
  done <<'EOF2'
48;2; TERM=xterm-256color COLORTERM=truecolor
48;5; TERM=xterm-256color
4[0-7]m TERM=xterm
none TERM=dumb
none TERM=xterm-256color NO_COLOR=1
EOF2
fi

# The terminal's background stays: transparency and a black page are not
# painted, half transparency goes onto black; --bg paints its colour.
"${R[@]}" --picture "$TMP/spot.png" --text-out - --columns 16 --ansi=truecolor >"$TMP/spot.txt" 2>/dev/null
check "the transparent rows carry no colour" bash -c "head -3 '$TMP/spot.txt' | grep -qv $'\e' && ! head -3 '$TMP/spot.txt' | grep -q $'\e'"
check "the square is red" grep -q '2;255;0;0m' "$TMP/spot.txt"
check "no white page" bash -c "! grep -q '48;2;255;255;255' '$TMP/spot.txt'"
"${R[@]}" --picture "$TMP/spot.png" --text-out - --columns 16 --ansi=truecolor --bg 102030 >"$TMP/bg.txt" 2>/dev/null
check "--bg paints the transparent rows" bash -c "head -1 '$TMP/bg.txt' | grep -q '48;2;16;32;48m'"
"${R[@]}" --picture "$TMP/halfred.png" --text-out - --columns 2 --ansi=truecolor >"$TMP/half.txt" 2>/dev/null
check "half transparent red on black" grep -q '2;12[6-9];0;0m' "$TMP/half.txt"

# --chars: the ramp of your own, least ink first; --invert turns it round.
"${R[@]}" --picture "$TMP/grey.png" --text-out - --size 16x1 --stretch --chars ' .o@' >"$TMP/ramp.txt" 2>/dev/null
check "--chars ramp from dark to light" test "$(tr -s ' .o@' <"$TMP/ramp.txt")" = ' .o@'
"${R[@]}" --picture "$TMP/grey.png" --text-out - --size 16x1 --stretch --chars ' .o@' --invert >"$TMP/inv.txt" 2>/dev/null
check "--invert for a light terminal" test "$(tr -s ' .o@' <"$TMP/inv.txt")" = '@o. '
# The same art every time, no seed needed.
"${R[@]}" --picture "$TMP/wide.png" --text-out - --columns 30 >"$TMP/once.txt" 2>/dev/null
"${R[@]}" --picture "$TMP/wide.png" --text-out - --columns 30 >"$TMP/twice.txt" 2>/dev/null
check "no randomness" cmp -s "$TMP/once.txt" "$TMP/twice.txt"
for s in ascii half blocks quadrants sextants braille all blocks+sextants; do
  expect 0 "--symbols $s" -- "${R[@]}" --picture "$TMP/wide.png" --text-out - --columns 20 --symbols $s --ansi=256 --dither diffusion
done
expect 2 "--symbols other" -- "${R[@]}" --picture "$TMP/wide.png" --text-out - --symbols squares
expect 2 "--dither other" -- "${R[@]}" --picture "$TMP/wide.png" --text-out - --dither lots

# Damaged JPEGs are refused as the picture loader refuses them, a photograph
# cut short too (terminal art decodes a JPEG on its own).
PHOTO="$(cd "$DATA/../.." && pwd)/examples/photo.jpg"
head -c 9000 "$PHOTO" >"$TMP/cut.jpg"
for f in "$DATA"/bad/picture-unreadable/jpg-*.jpg "$TMP/cut.jpg"; do
  expect 1 "terminal art of $(basename "$f")" -- "${R[@]}" --picture "$f" --text-out - --columns 10
  check "$(basename "$f"): the loader's message" grep -q "could not be loaded" "$TMP/err"
done

# --quiet: nothing but the art and errors, for files too.
expect 0 "quiet into a file" -- "${R[@]}" --picture "$TMP/wide.png" --columns 20 --text-out "$TMP/q.txt" --quiet
check "quiet prints no summary" test ! -s "$TMP/out"

# Playing: an animated GIF on the alternate screen, the cursor hidden; a
# signal ends it with the terminal given back.
python3 - "$TMP/anim.gif" <<'PY'
import struct, sys
w, h = 32, 16
palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255)] + [(0, 0, 0)] * 125
out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF6, 0, 0) + b"".join(bytes(c) for c in palette)
out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
for colour in range(3):
    out += b"\x21\xf9\x04\x04" + struct.pack("<H", 5) + b"\x00\x00"
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x07"
    # 8-bit codes: a clear code every 126 pixels keeps the code width.
    codes = bytearray()
    pixels = [colour] * (w * h)
    for i in range(0, len(pixels), 126):
        codes += bytes([128]) + bytes(pixels[i:i + 126])
    codes += bytes([129])
    for i in range(0, len(codes), 255):
        block = codes[i:i + 255]
        out += bytes([len(block)]) + block
    out += b"\x00"
open(sys.argv[1], "wb").write(out + b"\x3b")
PY
expect 0 "the GIF reads as a picture" -- "$CLI" info --picture "$TMP/anim.gif"
expect 0 "an animation into a pipe" -- "${R[@]}" --picture "$TMP/anim.gif" --text-out - --columns 8 --ansi=256
check "is its first picture, red" bash -c "grep -q '48;5;196m' '$TMP/out' && ! grep -q $'\e\[?1049h' '$TMP/out'"
if script -qc true /dev/null >/dev/null 2>&1; then
  script -qec "stty cols 40 rows 12; '$CLI' play --frames 4 --ansi=256 '$TMP/anim.gif'" /dev/null >"$TMP/play.txt" 2>&1
  check "--frames 4 ends by itself" test $? -eq 0
  check "alternate screen, cursor hidden" grep -q $'\e\[?1049h\e\[?25l' "$TMP/play.txt"
  check "frames in red, green and blue" bash -c "grep -q '48;5;196m' '$TMP/play.txt' && grep -q '48;5;46m' '$TMP/play.txt' && grep -q '48;5;21m' '$TMP/play.txt'"
  check "the terminal given back at the end" bash -c "tail -c 40 '$TMP/play.txt' | grep -q $'\e\[0m\e\[?25h\e\[?1049l'"
  # render of an animated picture on a terminal plays it once; into a file it
  # is its first picture.
  script -qec "stty cols 40 rows 12; '$CLI' render --art ascii --picture '$TMP/anim.gif' --ansi=256" /dev/null >"$TMP/rplay.txt" 2>&1
  check "render on a terminal plays an animation" bash -c "grep -q $'\e\[?1049h' '$TMP/rplay.txt' && grep -q '48;5;21m' '$TMP/rplay.txt' && tail -c 40 '$TMP/rplay.txt' | grep -q $'\e\[?1049l'"
  while read -r sig code; do
    rm -f "$TMP/pid"
    script -qefc "stty cols 40 rows 12; echo \$\$ >'$TMP/pid'; exec '$CLI' play --loop '$TMP/anim.gif'" /dev/null >"$TMP/sig.txt" 2>&1 &
    spid=$!
    for _ in $(seq 300); do grep -q $'\e\[?1049h' "$TMP/sig.txt" 2>/dev/null && break; sleep 0.1; done
    kill -$sig "$(cat "$TMP/pid")"
    wait $spid
    got=$?
    check "SIG$sig ends playing with $code (got $got)" test "$got" -eq "$code"
    check "SIG$sig gives the terminal back" bash -c "grep -q $'\e\[0m\e\[?25h\e\[?1049l' '$TMP/sig.txt'"
  done <<'EOF2'
INT 130
TERM 143
HUP 129
EOF2
  # The window made smaller while playing: the frames after it fit it.
  cat >"$TMP/resize.sh" <<EOF2
count() { grep -o \$'\\e\\[H' '$TMP/win.txt' | wc -l; }
stty cols 40 rows 12
'$CLI' play --loop '$TMP/anim.gif' &
p=\$!
for _ in \$(seq 300); do [ "\$(count)" -ge 2 ] && break; sleep 0.1; done
stty cols 30 rows 10
n=\$(count)
for _ in \$(seq 300); do [ "\$(count)" -ge \$((n + 3)) ] && break; sleep 0.1; done
kill -INT \$p
wait \$p
EOF2
  script -qefc "bash '$TMP/resize.sh'" /dev/null >"$TMP/win.txt" 2>&1
  last=$(python3 -c 'import re,sys; t=open(sys.argv[1],encoding="utf-8",errors="replace").read(); f=t.split("\x1b[H")[-1].split("\x1b[0m\x1b[?25h")[0]; l=[len(x) for x in re.sub(r"\x1b\[[0-9;?]*[A-Za-z]","",f).replace("\r", "").split("\n") if x]; print("%dx%d" % (max(l), len(l)))' "$TMP/win.txt")
  check "after the window shrank to 30 x 10 the frames are 30 x 8 (got $last)" test "$last" = 30x8
fi
# A movie plays through the movie tool, at its own frame rate.
CLIP="$(cd "$DATA/../.." && pwd)/examples/clip.mp4"
expect 0 "a movie plays" -- "$CLI" play --frames 3 --columns 24 --ansi=256 --verbose "$CLIP"
check "three frames of it" grep -q '^play: 3 frames' "$TMP/err"
check "24 columns of colour, the terminal given back" bash -c "grep -q $'\e\[48;5;' '$TMP/out' && tail -c 30 '$TMP/out' | grep -q $'\e\[?1049l'"
expect 2 "play needs a file" -- "$CLI" play
expect 1 "play of a missing file" -- "$CLI" play "$TMP/none.gif"

finish
