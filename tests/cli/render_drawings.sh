#!/usr/bin/env bash
# "render ... --emf --pdf --pdf-pages --svg": the placed characters drawn again
# as a metafile, PDF pages and an SVG, for each art kind that places them.
. "$(dirname "$0")/lib.sh"
PIC="$DATA/cli/portrait_160x120.png"
WORDS="$DATA/cli/words.txt"
seq 1 80 | sed 's/^/word/' > "$TMP/w80.txt"
M=("$CLI" render --art mosaic --picture "$PIC" --text "$WORDS" --seed 2 --set FontSizeBar=10)

expect 0 "mosaic as metafile, PDF and SVG only" -- "${M[@]}" --emf "$TMP/m.wmf" --pdf "$TMP/m" --pdf-pages 2x3 --svg "$TMP/m.svg"
# The tool writes exactly the names it is given; the option names the format.
check "metafile at the name given" test -s "$TMP/m.wmf"
check "no other name written" test ! -e "$TMP/m.emf" -a ! -e "$TMP/m.pdf"
check "metafile signature" bash -c "head -c 44 '$TMP/m.wmf' | tail -c 4 | grep -q ' EMF'"
cp "$TMP/m" "$TMP/m.pdf"
check "pdf at the name given" test -s "$TMP/m"
check "six pages" bash -c "pdfinfo '$TMP/m.pdf' | grep -Eq '^Pages: +6$'"
check "title" bash -c "pdfinfo '$TMP/m.pdf' | grep -q '^Title: *Glyphmesh 7 document page 1/6$'"
check "fonts embedded" bash -c "pdffonts '$TMP/m.pdf' | tail -n +3 | awk '{print \$(NF-4)}' | grep -qvx no"
check "text on the pages" bash -c "pdftotext '$TMP/m.pdf' - | grep -q '[A-Za-z]'"
check "svg text elements" grep -q '<text ' "$TMP/m.svg"
check "no picture asked, none written" bash -c "! ls '$TMP'/*.png 2>/dev/null | grep -q ."

for art in ascii word; do
  T=(); [ "$art" = word ] && T=(--text "$TMP/w80.txt")
  expect 0 "$art as PDF and SVG" -- "$CLI" render --art "$art" --picture "$PIC" "${T[@]}" --seed 1 \
    --pdf "$TMP/$art.pdf" --svg "$TMP/$art.svg"
  check "$art pdf has one page" bash -c "pdfinfo '$TMP/$art.pdf' | grep -Eq '^Pages: +1$'"
  check "$art svg has text" grep -q '<text ' "$TMP/$art.svg"
done
expect 0 "text art as metafile" -- "$CLI" render --art text --set "ASCIIText=Hi" --emf "$TMP/t.emf"
check "text art metafile" test -s "$TMP/t.emf"

for bad in 0x1 26x1 2 2x ax3; do
  expect 2 "--pdf-pages $bad refused" -- "${M[@]}" --pdf "$TMP/bad.pdf" --pdf-pages "$bad"
done
check "no file after a refusal" test ! -e "$TMP/bad.pdf"
expect 2 "--pdf-pages without --pdf" -- "${M[@]}" --out "$TMP/x.png" --pdf-pages 2x2
expect 1 "unwritable PDF" -- "${M[@]}" --pdf "$TMP/no/such/folder/a.pdf"
check "the reason is given" grep -q "Could not write" "$TMP/err"

# The PDF and metafile writers are a module of their own, loaded only when one
# of those files is asked for: without it the other outputs still work.
mkdir -p "$TMP/alone"
cp "$CLI" "$TMP/alone/"
for opt in --pdf --emf; do
  expect 1 "$opt without the writer module" -- "$TMP/alone/glyphmesh-cli" render --art ascii --picture "$PIC" \
    "$opt" "$TMP/alone/out"
  check "$opt: the missing module is named" grep -q "libglyphmesh-vector.so is not installed" "$TMP/err"
  check "$opt: nothing written" test ! -e "$TMP/alone/out"
done
expect 0 "text output without the writer module" -- "$TMP/alone/glyphmesh-cli" render --art ascii --picture "$PIC" \
  --text-out "$TMP/alone/a.txt"
finish
