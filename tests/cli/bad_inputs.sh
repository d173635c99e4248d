#!/usr/bin/env bash
# Hostile and damaged input files: every one is refused with exit code 1 and
# a single "glyphmesh-cli:" line naming the file, or read with the documented
# fallbacks; never a crash, a hang or a result file written on failure.
. "$(dirname "$0")/lib.sh"
BAD="$DATA/bad"
PIC="$DATA/cli/portrait_160x120.png"
ARTS=$("$CLI" --help | sed -n 's/^ *render --art \([a-z|]*\) .*/\1/p' | head -n 1 | tr '|' ' ')
[ -n "$ARTS" ] || ARTS=mosaic
# Text art draws the project's own text and takes no picture; draw lines
# and the expander start from strokes, and the expander takes no picture.
picture_for() {
  case $1 in
    text) PIC_ARGS=() ;;
    expander) PIC_ARGS=(--strokes "$DATA/strokes/spiral.json") ;;
    drawlines) PIC_ARGS=(--picture "$PIC" --strokes "$DATA/strokes/signature.json") ;;
    *) PIC_ARGS=(--picture "$PIC") ;;
  esac
}
# Word art wants more than 64 lines.
WORDS="$TMP/words.txt"
seq 1 80 | sed 's/^/word/' > "$WORDS"

# The art's own options that keep a render of the good picture small.
# The source text, for the arts that write with one.
text_args() {
  case $1 in mosaic|word|expander) echo "--text $WORDS" ;; *) echo "" ;; esac
}

art_args() {
  case $1 in
    mosaic) echo "--set FontSizeBar=8 --set LineDistBar=10" ;;
    ascii) echo "--set FontSizeBar2=8" ;;
    *) echo "" ;;
  esac
}

# refused FILE DESCRIPTION -- COMMAND...: exit 1 within 60 s, exactly one line
# of the tool's own on stderr that names the file, and no result written.
refused() {
  local file=$1 what=$2; shift 3
  rm -f "$TMP"/result.*
  expect 1 "$what" -- timeout 60 "$@"
  # The decoder libraries' own notes stay off standard error (--verbose
  # shows them): the tool's message is the one line.
  check "$what: one message line" test "$(wc -l < "$TMP/err")" -eq 1
  check "$what: the message ends stderr and names the file" \
    bash -c "tail -n 1 '$TMP/err' | grep -q '^glyphmesh-cli: ' && tail -n 1 '$TMP/err' | grep -qF '$(basename "$file")'"
  check "$what: nothing written" bash -c "! ls '$TMP'/result.* >/dev/null 2>&1"
}

# Pictures that no reader can decode, or that are too large to decode: every
# file of their folders, and the binary text given as a picture.
for f in "$BAD"/picture-unreadable/* "$BAD"/picture-too-large/* "$BAD"/text-binary/*; do
  refused "$f" "info --picture $(basename "$f")" -- "$CLI" info --picture "$f"
  refused "$f" "render --picture $(basename "$f")" -- \
    "$CLI" render --art mosaic --picture "$f" --quick-text "abc" --seed 1 --out "$TMP/result.png"
done
# Every art reads its picture the same way; a few files per art show it.
for art in $ARTS; do
  case $art in text|expander) continue ;; esac
  # Each art with every output it can write.
  case $art in
    mosaic) OUTS=(--text-out "$TMP/result.txt") ;;
    word|crazy) OUTS=() ;;
    *) OUTS=(--text-out "$TMP/result.txt" --html-out "$TMP/result.htm") ;;
  esac
  for f in png-truncated-idat.png bmp-negative-height.bmp tiff-huge-strip.tif; do
    refused "$f" "render --art $art --picture $f" -- \
      "$CLI" render --art "$art" --picture "$BAD/picture-unreadable/$f" $(text_args "$art") --seed 1 \
      --out "$TMP/result.png" "${OUTS[@]}"
  done
done

# Damage the readers tolerate: what can be decoded is shown (a partial or
# garbled picture), as other viewers do. Either outcome is fine; a crash or a
# hang is not.
for path in "$BAD"/picture-damaged-but-shown/*; do
  f=$(basename "$path")
  timeout 60 "$CLI" info --picture "$path" >"$TMP/out" 2>"$TMP/err"
  code=$?
  check "info --picture $f: a picture or a refusal (exit $code)" test "$code" -le 1
  if [ "$code" -eq 1 ]; then
    check "$f: the message names the file" grep -qF "$f" "$TMP/err"
  fi
done

# Density masks that are not pictures.
for f in picture-unreadable/mask-not-a-picture.jpg picture-unreadable/png-truncated-idat.png picture-too-large/png-header-100000x100000.png; do
  refused "$BAD/$f" "render --mask $f" -- "$CLI" render --art mosaic --picture "$PIC" $(art_args mosaic) \
    --quick-text "abc" --set MatchBox=3 --mask "$BAD/$f" --out "$TMP/result.png"
done

# Texts. Binary files are refused; odd encodings and blank-only files load.
for art in $ARTS; do
  case $art in mosaic|word) ;; *) continue ;; esac
  refused text-binary-nul-bytes.txt "render --art $art with a binary text" -- \
    "$CLI" render --art "$art" --picture "$PIC" $(art_args "$art") --text "$BAD/text-binary/text-binary-nul-bytes.txt" --out "$TMP/result.png"
done
expect 0 "UTF-16 without byte-order mark is recognised" -- "$CLI" info --text "$BAD/text-odd-encoding/text-utf16-without-bom.txt"
check "UTF-16 text decoded" grep -qx "text: 2 lines, 64 characters" "$TMP/out"
expect 0 "invalid UTF-8 reads as 8-bit text" -- "$CLI" info --text "$BAD/text-odd-encoding/text-bad-utf8.txt"
check "8-bit text keeps every byte" grep -qx "text: 1 lines, 22 characters" "$TMP/out"
# One line of 5 MB and a file above the size limit (sparse, no disk used).
python3 -c "import sys; open(sys.argv[1], 'w').write('many words ' * 500000)" "$TMP/one-huge-line.txt"
expect 0 "one huge line" -- timeout 60 "$CLI" info --text "$TMP/one-huge-line.txt"
check "huge line counted" grep -qx "text: 1 lines, 5500000 characters" "$TMP/out"
expect 0 "mosaic from one huge line" -- timeout 60 "$CLI" render --art mosaic --picture "$PIC" $(art_args mosaic) \
  --text "$TMP/one-huge-line.txt" --seed 2 --out "$TMP/huge-line.png"
truncate -s 65M "$TMP/text-too-large.txt"
refused text-too-large.txt "text above the size limit" -- "$CLI" info --text "$TMP/text-too-large.txt"
for art in $ARTS; do
  case $art in mosaic|word) ;; *) continue ;; esac
  rm -f "$TMP"/result.*
  timeout 60 "$CLI" render --art "$art" --picture "$PIC" $(art_args "$art") --text "$BAD/text-odd-encoding/text-only-blank-lines.txt" \
    --seed 1 --out "$TMP/result.png" >"$TMP/out" 2>"$TMP/err"
  code=$?
  check "render --art $art with a blank-only text ends (exit $code)" test "$code" -le 1
done

# Projects: the reader is lenient by design. Unknown lines are skipped,
# missing or malformed numbers take their defaults, numbers out of range
# (even beyond the range of int) clamp. A file without a project's sections
# is not taken for one, and a six-character colour that is not hexadecimal
# stops the read with a message naming the key.
printf '[Param]\r\n' > "$TMP/empty.mpr"
expect 0 "empty project" -- "$CLI" project --in "$TMP/empty.mpr" --out "$TMP/defaults.mpr"
for path in "$BAD"/not-a-project/*; do
  f=$(basename "$path")
  refused "$f" "$f is not a project" -- timeout 60 "$CLI" project --in "$path" --out "$TMP/$f.out"
  check "$f: says so" grep -q "is not a project file" "$TMP/err"
done
refused project-colour-not-hex.mpr "colour that is not hexadecimal" -- "$CLI" project --in "$BAD/project-odd-values/project-colour-not-hex.mpr" --out "$TMP/colour.mpr"
check "the message names the key and the value" grep -q "Val004=GGHHII" "$TMP/err"
expect 0 "huge values" -- "$CLI" project --in "$BAD/project-odd-values/project-huge-values.mpr" --out "$TMP/huge.mpr"
while read -r key value why; do
  check "$key: $why" grep -qx "$key=$value"$'\r' "$TMP/huge.mpr"
done <<'EOF'
Val057 32 above the maximum clamps
Val058 8 below the minimum clamps
Val001 100 beyond int clamps to the maximum
Val002 0 beyond -int clamps to the minimum
Val004 FFFFFF twelve-digit colour is white
EOF
refused project-garbage.mpr "render with a garbage project" -- "$CLI" render --art mosaic --picture "$PIC" \
  --project "$BAD/not-a-project/project-garbage.mpr" --text "$WORDS" --seed 1 --out "$TMP/result.png"
# Every value of a project at once beyond int, both ways: each art renders
# with the clamped extremes or refuses plainly.
"$CLI" factory-project "$TMP/factory.mpr"
for v in 99999999999 -99999999999; do
  sed -E "s/^(Val[0-9]+)=.*\r\$/\1=$v\r/" "$TMP/factory.mpr" > "$TMP/extreme.mpr"
  check "every value set to $v" test "$(grep -c "=$v" "$TMP/extreme.mpr")" -ge 100
  for art in $ARTS; do
    rm -f "$TMP"/result.*
    picture_for "$art"
    timeout 120 "$CLI" render --art "$art" "${PIC_ARGS[@]}" --project "$TMP/extreme.mpr" $(text_args "$art") --seed 1 \
      --out "$TMP/result.png" >"$TMP/out" 2>"$TMP/err"
    code=$?
    check "render --art $art with every value at $v (exit $code)" test "$code" -le 1
    if [ "$code" -eq 1 ]; then
      check "$art at $v: the refusal is one line" test "$(grep -c '^glyphmesh-cli: ' "$TMP/err")" -eq 1
    fi
  done
done
refused "$BAD" "a folder given as project" -- "$CLI" project --in "$BAD" --out "$TMP/result.mpr"
truncate -s 5M "$TMP/project-too-large.mpr"
refused project-too-large.mpr "project above the size limit" -- "$CLI" project --in "$TMP/project-too-large.mpr" --out "$TMP/result.mpr"

# Results too large to hold name the art, the size multiplier and the result
# size, not the picture; a result of no pixels names the multiplier too.
python3 - "$TMP/big_4000x3200.png" <<'PY'
import struct, sys, zlib
w, h = 4000, 3200
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
raw = (b"\0" + b"\x80" * (3 * w)) * h
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
PY
for case in "ascii SizeBar2=160 ASCII 16.0 64000" "word SizeBar3=40 word 4.0 16000"; do
  set -- $case
  rm -f "$TMP"/result.*
  expect 1 "$1 art too large" -- timeout 60 "$CLI" render --art "$1" --picture "$TMP/big_4000x3200.png" $(text_args "$1") \
    --set "$2" --out "$TMP/result.png"
  check "$1 art too large: names the size multiplier and the size, not the picture" \
    grep -q "The $3 art would be $5 x [0-9]* pixels at size multiplier $4, .*Choose a smaller size multiplier" "$TMP/err"
  check "$1 art too large: nothing written" test ! -e "$TMP/result.png"
done
expect 0 "word art of no pixels" -- "$CLI" render --art word --picture "$DATA/cli/tiny_4x4.png" --text "$WORDS" --set SizeBar3=1 --out "$TMP/result.png"
check "word art of no pixels names the multiplier and the picture" \
  grep -q "nothing was drawn: the result has no pixels: size multiplier 0.1 of the 4 x 4 pixels picture is too small" "$TMP/err"

# A picture, mask or texture that cannot be opened gives the system's reason.
# Root reads every file, so the run drops to an unprivileged user for it.
LOCKED=$(mktemp -d)
chmod 777 "$LOCKED"
cp "$PIC" "$LOCKED/locked.png"
chmod 000 "$LOCKED/locked.png"
AS_USER=()
if [ "$(id -u)" -eq 0 ]; then
  if command -v setpriv >/dev/null; then AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups); else AS_USER=(skip); fi
fi
if [ "${AS_USER[0]:-}" != skip ]; then
  for what in "picture --picture $LOCKED/locked.png" "mask --picture $PIC --mask $LOCKED/locked.png"; do
    set -- $what
    expect 1 "unreadable $1" -- env GLYPHMESH_HOME="$LOCKED/home" "${AS_USER[@]}" "$CLI" render --art mosaic "$2" "$3" ${4:+"$4"} ${5:+"$5"} \
      --quick-text abc --out "$LOCKED/result.png"
    check "unreadable $1: the system's reason is given" grep -q "locked.png.*Permission denied\|Permission denied.*locked" <(tr '\n' ' ' < "$TMP/err")
  done
fi
rm -rf "$LOCKED"

# Runs that would end with an empty result say so and fail, writing nothing.
printf '   \n \t \n' > "$TMP/blanks.txt"
printf '{"strokes": [{"points": [[10, 10]]}, {"points": [[50, 50]]}]}' > "$TMP/points.json"
printf 'P6\n1 1\n255\n\200\200\200' > "$TMP/one.ppm"
while IFS='|' read -r what message args; do
  rm -f "$TMP"/empty.*
  eval "set -- $args"
  expect 1 "$what" -- "$CLI" render "$@"
  check "$what: says \"$message\"" grep -qF "$message" "$TMP/err"
  check "$what: nothing written" test -z "$(ls "$TMP" | grep '^empty\.')"
done <<TABLE
text art of blanks|holds no character that can be drawn|--art text --set 'ASCIIText=   ' --out $TMP/empty.png --text-out $TMP/empty.txt
mosaic of blanks|holds only blanks|--art mosaic --picture $PIC --text $TMP/blanks.txt --out $TMP/empty.png
word art of blanks|holds only blanks|--art word --picture $PIC --text $TMP/blanks.txt --out $TMP/empty.png
expander of single points|needs two points or more|--art expander --strokes $TMP/points.json --quick-text abc --out $TMP/empty.png
ASCII art of one pixel|the grid has 0 columns and 0 rows|--art ascii --picture $TMP/one.ppm --out $TMP/empty.png --text-out $TMP/empty.txt
TABLE

# The desktop program on a home with garbage settings, an unusable language
# file chosen in them and a binary Default.mpr starts with its fallbacks.
if [ -x "$BIN/glyphmesh" ]; then
  H="$TMP/garbage-home"
  mkdir -p "$H/settings/Settings" "$H/languages" "$H/documents/Projects"
  { cat "$BAD/not-a-project/settings-garbage.ini"; printf '\n[Settings]\nLanguage=garbage\n'; } > "$H/settings/Settings/Glyphmesh.ini"
  cp "$BAD/not-a-project/language-garbage.lan" "$H/languages/garbage.lan"
  cp "$BAD/not-a-project/project-binary.mpr" "$H/documents/Projects/Default.mpr"
  GLYPHMESH_HOME="$H" timeout 120 "$BIN/glyphmesh" --screenshot "$TMP/shots" >"$TMP/out" 2>"$TMP/err"
  code=$?
  check "desktop program on a garbage home starts (exit $code)" test "$code" -eq 0
  check "desktop program drew its main window" test -s "$TMP/shots/main-window.png"
fi

finish
