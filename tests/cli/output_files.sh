#!/usr/bin/env bash
# The files a run writes: exactly the names given, never an input, never cut
# short, and on failure nothing new at all. Full disks are real: a file size
# limit (ulimit -f) everywhere, and a tiny tmpfs where this machine lets the
# test mount one.
. "$(dirname "$0")/lib.sh"
PIC="$DATA/cli/portrait_160x120.png"
W="$TMP/w"
mkdir -p "$W"
cd "$W" || exit 1
cp "$PIC" in.png
seq 1 80 | sed 's/^/word/' > words.txt
MOSAIC=("$CLI" render --art mosaic --picture in.png --quick-text "abc" --seed 1 --set FontSizeBar=8)
ASCII=("$CLI" render --art ascii --picture in.png --seed 1 --set FontSizeBar2=8)

# limited BLOCKS COMMAND...: runs with the file size limit, SIGXFSZ ignored,
# so that a write past it fails with "File too large".
limited() { local blocks=$1; shift; ( trap '' XFSZ; ulimit -f "$blocks"; exec "$@" ); }

# --- A failed write is reported and the old file kept --------------------
"$CLI" factory-project big.mpr
cp big.mpr keep.mpr
printf 'mine\r\n' > mine.mpr
expect 1 "project onto a file-size limit" -- limited 1 "$CLI" project --in big.mpr --set FontSizeBar=20 --out mine.mpr
check "the message names the file given, not a scratch file" grep -q "Could not write \"mine.mpr\": File too large" "$TMP/err"
check "the reason is given" grep -q "File too large" "$TMP/err"
check "mine.mpr is untouched" test "$(cat mine.mpr)" = $'mine\r'
check "no temporary file left" test "$(ls -A | grep -c '^\.')" -eq 0
expect 1 "factory-project onto a file-size limit" -- limited 1 "$CLI" factory-project small.mpr
check "no cut-off factory project" test ! -e small.mpr
printf 'old\r\n' > old.txt
expect 1 "render --text-out onto a file-size limit" -- limited 1 "${ASCII[@]}" --set SizeBar2=30 --text-out old.txt
check "old text kept" test "$(cat old.txt)" = $'old\r'
# The drawing outputs of a poster (several pieces each) give the system's reason.
BIG=("$CLI" render --art mosaic --picture "$DATA/cli/blocks_6000x4500.png" --quick-text abc --seed 1 --set FontSizeBar=8)
for ext in emf svg pdf; do
  printf 'old' > "old.$ext"
  expect 1 "--$ext of a poster onto a file-size limit" -- limited 20 "${BIG[@]}" "--$ext" "old.$ext"
  check "--$ext: the reason is the size limit" grep -q "Could not write \"old.$ext\": File too large" "$TMP/err"
  check "--$ext: the old file kept" test "$(cat "old.$ext")" = old
done
check "no temporary file left by the drawings" test "$(ls -A | grep -c '^\.')" -eq 0
expect 0 "project writes through without a limit" -- "$CLI" project --in big.mpr --set FontSizeBar=20 --out mine.mpr
check "the new project is whole" grep -q '^\[Font\]' mine.mpr

# --- An output that names an input is refused before rendering -----------
ln -s in.png link.png
cp words.txt w.txt
for case in "--out in.png" "--out ./in.png" "--out link.png" "--out sub/../in.png"; do
  mkdir -p sub
  expect 2 "$case names the picture" -- "${MOSAIC[@]}" $case
  check "$case: the picture is intact" cmp -s in.png "$PIC"
done
expect 2 "--text-out names the text" -- "$CLI" render --art mosaic --picture in.png --text w.txt --seed 1 --out m.png --text-out w.txt
check "the text is intact" cmp -s w.txt words.txt
check "nothing rendered" test ! -e m.png
expect 2 "two outputs name one file" -- "${ASCII[@]}" --out same.png --text-out same.png
check "neither written" test ! -e same.png
expect 2 "project --out names --in through a link" -- bash -c "ln -sf big.mpr big-link.mpr && '$CLI' project --in big.mpr --out big-link.mpr"
check "the project read is intact" cmp -s big.mpr keep.mpr

# --- Exactly the path given, format from the extension in any case --------
printf 'unrelated' > r.jpg
while read -r name format; do
  expect 0 "--out $name" -- "${MOSAIC[@]}" --out "$name"
  check "$name written as $format" bash -c "file -b '$name' | grep -qi '$format'"
done <<'LIST'
r.jpeg JPEG
R.PNG PNG
r.tif TIFF
r.Bmp bitmap
LIST
check "r.jpg is untouched" test "$(cat r.jpg)" = unrelated
check "no r.tiff, no R.png" test ! -e r.tiff -a ! -e R.png
for bad in x.gif noextension dir.png/; do
  expect 2 "--out $bad refused" -- "${MOSAIC[@]}" --out "$bad"
done
check "nothing written for refused names" test ! -e x.gif -a ! -e noextension

# --- Devices, pipes, standard output, folders and links -------------------
expect 0 "--text-out /dev/null" -- "${ASCII[@]}" --text-out /dev/null
check "/dev/null is still a device" test -c /dev/null
"${ASCII[@]}" --text-out - --html-out page.htm >stdout.txt 2>stderr.txt
check "- writes the text to standard output" bash -c "test \$(wc -l < stdout.txt) -gt 3 && ! grep -q 'ascii:' stdout.txt"
check "the summary then goes to standard error" grep -q "^ascii: " stderr.txt
mkfifo pipe
timeout 60 cat pipe > from-pipe.txt &
expect 0 "--text-out into a pipe" -- "${ASCII[@]}" --text-out pipe
wait
check "the pipe carried the text" test -s from-pipe.txt
check "the pipe is still a pipe" test -p pipe
expect 2 "--out - refused for pictures" -- "${MOSAIC[@]}" --out -
mkdir folder.png
expect 1 "a folder as --out" -- "${MOSAIC[@]}" --out folder.png
check "the folder stays" test -d folder.png
printf 'x' > target.png
ln -s target.png points.png
expect 0 "a link as --out" -- "${MOSAIC[@]}" --out points.png
check "the link stays a link" test -L points.png
check "its target holds the picture" bash -c "file -b target.png | grep -q PNG"
ln -s target.mpr points.mpr
expect 0 "a dangling link as project --out" -- "$CLI" project --in big.mpr --out points.mpr
check "the link's target is made" test -s target.mpr -a -L points.mpr

# --- A failed run leaves nothing new ---------------------------------------
expect 1 "an output in a missing folder" -- "${MOSAIC[@]}" --out part.png --text-out no/dir/x.txt
check "part.png not written" test ! -e part.png
check "the message names the folder" grep -q "no/dir" "$TMP/err"
# The run fails while writing (not before): the other output is taken back.
expect 1 "one output too large for the limit" -- limited 20 "${MOSAIC[@]}" --set SizeBar=20 --text-out small.txt --out large.bmp
check "the message names the file" grep -q "large.bmp" "$TMP/err"
check "the other output is taken back" test ! -e small.txt -a ! -e large.bmp
check "no staged file left" test "$(ls -A | grep -c '^\.')" -eq 0

if [ "$(id -u)" = 0 ] && mkdir -p tiny && mount -t tmpfs -o size=64k tmpfs tiny 2>/dev/null; then
  trap 'umount "$W/tiny" 2>/dev/null; rm -rf "$TMP"' EXIT
  printf 'earlier' > tiny/keep.bmp
  expect 1 "a full disk" -- "${MOSAIC[@]}" --set SizeBar=20 --text-out ok.txt --out tiny/keep.bmp
  check "no space is the reason" grep -q "No space left on device" "$TMP/err"
  check "the earlier file is intact" test "$(cat tiny/keep.bmp)" = earlier
  check "the other output is taken back" test ! -e ok.txt
  check "the disk holds nothing new" test "$(ls -A tiny)" = keep.bmp
  mount -o remount,ro tiny
  expect 1 "a read-only disk is refused before rendering" -- "${MOSAIC[@]}" --out tiny/new.png
  check "read-only is the reason" grep -q "Read-only file system" "$TMP/err"
  umount tiny
else
  echo "note: no tmpfs could be mounted here; the file size limit cases stand for a full disk"
fi

# --- Options an art cannot honour are usage errors ------------------------
expect 2 "mosaic --html-out" -- "${MOSAIC[@]}" --text-out m.txt --html-out m.htm
check "the message names the option" grep -q -- "--html-out" "$TMP/err"
check "nothing written" test ! -e m.txt -a ! -e m.htm
expect 2 "word art --text-out" -- "$CLI" render --art word --picture in.png --text words.txt --seed 1 --text-out w2.txt
expect 2 "word art --html-out" -- "$CLI" render --art word --picture in.png --text words.txt --seed 1 --html-out w2.htm
expect 2 "circular mosaic --text-out" -- "${MOSAIC[@]}" --set CBCirc=1 --text-out c.txt
expect 0 "mosaic --text-out alone" -- "${MOSAIC[@]}" --text-out m.txt
check "the mosaic text file is written there" grep -q "^Number of characters: " m.txt

# --- Messages ---------------------------------------------------------------
expect 0 "a default run" -- "${MOSAIC[@]}" --out quiet.png
check "no font note without --verbose" test ! -s "$TMP/err"
expect 0 "a verbose run" -- "${MOSAIC[@]}" --out loud.png --verbose
if grep -q "was drawn with" "$TMP/err"; then
  check "the font note is marked as a note" grep -q '^glyphmesh-cli: note: the font' "$TMP/err"
fi
expect 1 "--project naming a folder" -- "${MOSAIC[@]}" --project "$W" --out p.png
check "says it is a folder" grep -q "is a folder" "$TMP/err"

finish
