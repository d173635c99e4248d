#!/usr/bin/env bash
# Pictures as the command line reads them: the content chooses the reader,
# damage is refused alike in every format, and an SVG drawing with text is
# drawn with fonts instead of ending the program.
source "$(dirname "$0")/lib.sh"
F="$DATA/formats"

# Content over suffix.
for f in bitmap-named.png:24x16 layers-named.jpg:24x16 picture.dib:24x16 picture.psd:24x16 \
         picture.heic:24x16 camera.dng: picture.wdp:24x16 picture.dcm:24x16 picture.tga:24x16; do
  name=${f%%:*} size=${f#*:}
  expect 0 "info --picture $name" -- "$CLI" info --picture "$F/$name"
  [ -n "$size" ] && check "$name is $size" grep -q "^picture: $size " "$TMP/out"
done

# A JPEG cut short is refused as a PNG cut short is: one message, without
# --verbose, naming the file and the damage.
for f in truncated.jpg truncated.png truncated.psd; do
  expect 1 "info --picture $f" -- "$CLI" info --picture "$F/$f"
  check "$f: one message line" test "$(wc -l < "$TMP/err")" -eq 1
  check "$f: it says the data is damaged" grep -q "$f.*damaged" "$TMP/err"
done
# A damaged metafile: refused, and nothing of its library's on standard output.
expect 1 "info --picture record-too-long.wmf" -- "$CLI" info --picture "$F/record-too-long.wmf"
check "record-too-long.wmf: standard output stays empty" test ! -s "$TMP/out"
expect 1 "a file of a format without a reader" -- "$CLI" info --picture "$F/text.iev"
check "says it is not a picture it can read" grep -q "not a picture in a format this program can read" "$TMP/err"

# SVG text: drawn with the platform's fonts by the commands that otherwise run without them.
cat > "$TMP/words.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40"><rect width="120" height="40" fill="white"/>
<text x="4" y="34" font-size="36" font-family="DejaVu Sans" fill="black">WWW</text></svg>
SVG
expect 0 "info of an SVG picture with text" -- "$CLI" info --picture "$TMP/words.svg"
expect 0 "ASCII art of an SVG picture with text" -- \
  "$CLI" render --art ascii --picture "$TMP/words.svg" --text-out "$TMP/words.txt"
check "the text is drawn" grep -q '[^ ]' "$TMP/words.txt"
# From a pipe the kind of picture is known only once read: refused with a message.
expect 1 "an SVG picture with text on standard input" -- bash -c "'$CLI' info --picture - < '$TMP/words.svg'"
check "says why" grep -q "SVG picture" "$TMP/err"

finish
