#!/usr/bin/env bash
# "render --threads N": every art type gives the same bytes in every output on
# one thread and on eight, on a picture large enough to be split many ways.
. "$(dirname "$0")/lib.sh"
WORDS="$DATA/cli/words.txt"
seq 1 80 | sed 's/^/word/' > "$TMP/w80.txt"
printf '{"strokes": [{"mode": "characters", "points": [[10, 10], [900, 300], [200, 900], [1200, 950]]}]}\n' \
  > "$TMP/strokes.json"

# The picture: the small portrait made larger by the mosaic itself.
cp "$DATA/cli/portrait_160x120.png" "$TMP/p0.png"
for i in 1 2 3; do
  expect 0 "a larger picture ($i)" -- "$CLI" render --art mosaic --picture "$TMP/p$((i-1)).png" --text "$WORDS" \
    --seed 1 --set SizeBar=20 --set FontSizeBar=6 --out "$TMP/p$i.png"
done
PIC="$TMP/p3.png"
check "the picture is large" bash -c "file '$PIC' | grep -q '1280 x 960'"

# The same bytes, but for the clock's second in a PDF's dates.
same() {
  LC_ALL=C cmp -s <(LC_ALL=C sed -E 's/\(D:[0-9]{14}[^)]*\)/(D:)/g' "$1") \
    <(LC_ALL=C sed -E 's/\(D:[0-9]{14}[^)]*\)/(D:)/g' "$2")
}

# art, its own options (OPTION=VALUE joined by |) and the outputs it writes;
# each line its own folders.
n=0
while read -r art opts outputs; do
  n=$((n+1)); case="$art.$n"
  for threads in 1 8; do
    d="$TMP/$case-$threads"; mkdir -p "$d"
    IFS='|' read -ra parts <<< "$opts"
    args=()
    for p in "${parts[@]}"; do args+=("${p%%=*}" "${p#*=}"); done
    for o in $outputs; do
      case $o in
        text) args+=(--text-out "$d/r.txt") ;;
        html) args+=(--html-out "$d/r.htm") ;;
        emf) args+=(--emf "$d/r.emf") ;;
        pdf) args+=(--pdf "$d/r.pdf") ;;
        svg) args+=(--svg "$d/r.svg") ;;
      esac
    done
    expect 0 "$case on $threads threads" -- "$CLI" render --art "$art" --seed 5 --threads "$threads" \
      --out "$d/r.png" "${args[@]}"
    expect 0 "$case on $threads threads as JPEG" -- "$CLI" render --art "$art" "${args[@]:0:${#parts[@]}*2}" \
      --seed 5 --threads "$threads" --out "$d/r.jpg"
  done
  for f in "$TMP/$case-1"/*; do
    check "$case: $(basename "$f") the same on 1 and 8 threads" same "$f" "$TMP/$case-8/$(basename "$f")"
  done
done <<LIST
mosaic --picture=$PIC|--text=$WORDS|--set=SizeBar=20|--set=FontSizeBar=8 text emf pdf svg
mosaic --picture=$PIC|--text=$WORDS|--set=CBCirc=1|--set=FontSizeBar=8 emf pdf svg
ascii --picture=$PIC|--set=FontSizeBar2=8 text html emf pdf svg
ascii --picture=$PIC|--set=FontSizeBar2=8|--set=CBBlok=1 text html
word --picture=$PIC|--text=$TMP/w80.txt|--set=FontSizeBar3=8 emf pdf svg
text --set=ASCIIText=Hi|--set=MacroSizeBar=40 text html emf pdf svg
text --set=ASCIIText=Rows_of_letters_made_of_letters,_in_bands<&>|--set=MacroSizeBar=48|--set=MicroSizeBar=8|--set=UseXChrRadio=0 text html svg
drawlines --picture=$PIC|--strokes=$TMP/strokes.json text html emf pdf svg
expander --text=$WORDS|--strokes=$TMP/strokes.json emf pdf svg
crazy --picture=$PIC|--set=FontSizeBar4=12|--set=AngleVariationBar=100 emf pdf svg
LIST

expect 2 "--threads 0 refused" -- "$CLI" render --art ascii --picture "$PIC" --threads 0 --out "$TMP/x.png"
check "the range is named" grep -q -- "--threads takes a number from 1 to" "$TMP/err"
check "nothing written after a refusal" test ! -e "$TMP/x.png"
finish
