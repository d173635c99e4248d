#!/usr/bin/env bash
# "selftest": every art type over the shipped example projects, the log, and
# a project that makes one render fail.
. "$(dirname "$0")/lib.sh"
PROJECTS="$(cd "$DATA/../../resources/projects" && pwd)"
OUT="$TMP/results"

expect 0 "self test over the shipped projects" -- "$CLI" selftest --projects "$PROJECTS" --out "$OUT"
LOG="$OUT/selftest.csv"
check "log header" bash -c "head -1 '$LOG' | grep -q '^project,art,width,height,characters,milliseconds,result'\$'\r''\$'"
NPROJ=$(ls "$PROJECTS"/*.mpr | wc -l)
NART=$(tail -n +2 "$LOG" | cut -d, -f2 | sort -u | wc -l)
check "at least the four still art types" test "$NART" -ge 4
check "one line per project and art type" test "$(tail -n +2 "$LOG" | wc -l)" -eq $((NPROJ * NART))
check "every render ok" bash -c "! tail -n +2 '$LOG' | grep -qv ',ok'\$'\r''\$'"
check "sizes filled in" bash -c "! tail -n +2 '$LOG' | awk -F, '\$3 < 1 || \$4 < 1' | grep -q ."
check "characters counted (movies aside)" bash -c "! tail -n +2 '$LOG' | awk -F, '\$2 !~ /^movie/ && \$5 < 1' | grep -q ."
# The movies: one second each, read back with ffprobe.
for m in "$OUT"/*_movie-*.mp4; do
  [ -e "$m" ] || continue
  frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$m")
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$m")
  check "$(basename "$m"): frames ($frames) over one second ($duration s)" \
    bash -c "[ '${frames:-0}' -ge 5 ] && awk 'BEGIN{exit !($duration >= 0.8 && $duration <= 1.3)}'"
done
missing=0
while IFS=, read -r project art rest; do
  [ -s "$OUT/${project}_${art}.png" ] || { echo "  no picture for $project $art"; missing=1; }
done < <(tail -n +2 "$LOG")
check "a picture per render" test $missing -eq 0
check "pictures are PNG" bash -c "head -c 8 '$OUT/Circles_ascii.png' | grep -q PNG"
check "only the out folder is written" test ! -e "$GLYPHMESH_HOME"
check "summary names the log" grep -q "renders, 0 failed; log: $LOG" "$TMP/out"

# A project whose text-art text is too long: that render fails, the others run.
mkdir -p "$TMP/projects"
"$CLI" factory-project "$TMP/Base.mpr"
cp "$TMP/Base.mpr" "$TMP/projects/Good.mpr"
"$CLI" project --in "$TMP/Base.mpr" --set "ASCIIText=$(printf 'a%.0s' $(seq 1 300))" --out "$TMP/projects/Long text.mpr"
seq 1 80 | sed 's/^/word/' > "$TMP/words.txt"
expect 1 "a failing render fails the self test" -- "$CLI" selftest --projects "$TMP/projects" --out "$TMP/results2" \
  --picture "$DATA/cli/portrait_160x120.png" --text "$TMP/words.txt"
check "the failure is named" grep -q "self test: Long text text failed: the text (ASCIIText) must be shorter than 256 characters" "$TMP/err"
check "only that render is named" test "$(grep -c 'failed:' "$TMP/err")" -eq 1
check "the failure is logged" grep -q '^Long text,text,0,0,0,0,the text (ASCIIText) must be shorter than 256 characters' "$TMP/results2/selftest.csv"
check "no picture for the failed render" test ! -e "$TMP/results2/Long text_text.png"
check "the other renders of that project ran" test -s "$TMP/results2/Long text_ascii.png"
check "the given picture is used" grep -q '^Good,ascii,160,120,' "$TMP/results2/selftest.csv"
check "the good project passes" bash -c "grep '^Good,' '$TMP/results2/selftest.csv' | grep -c ',ok' | grep -qx $NART"

# A project link that points nowhere is logged, not passed over.
mkdir -p "$TMP/linked"
cp "$TMP/Base.mpr" "$TMP/linked/Good.mpr"
ln -s "$TMP/nowhere.mpr" "$TMP/linked/Gone.mpr"
expect 1 "a dangling project link fails the self test" -- "$CLI" selftest --projects "$TMP/linked" --out "$TMP/results4" \
  --picture "$DATA/cli/portrait_160x120.png" --text "$TMP/words.txt"
check "the dangling link has its lines in the log" grep -q '^Gone,ascii,.*points to .*nowhere.mpr, which does not exist' "$TMP/results4/selftest.csv"
# An empty file is no project, here as for render: its renders fail.
: > "$TMP/linked/Empty.mpr"
rm "$TMP/linked/Gone.mpr"
expect 1 "an empty project fails the self test" -- "$CLI" selftest --projects "$TMP/linked" --out "$TMP/results5" \
  --picture "$DATA/cli/portrait_160x120.png" --text "$TMP/words.txt"
check "the empty project is refused in the log" grep -q '^Empty,ascii,.*Empty.mpr is not a project file: it has no \[Param\] section' "$TMP/results5/selftest.csv"

# Refusals: nothing to run, a missing picture, usage.
mkdir -p "$TMP/empty"
expect 1 "a folder without projects" -- "$CLI" selftest --projects "$TMP/empty" --out "$TMP/results3"
check "no projects message" grep -q "no project file" "$TMP/err"
expect 1 "a missing picture" -- "$CLI" selftest --projects "$PROJECTS" --out "$TMP/results3" --picture "$TMP/none.png"
check "nothing written after a refusal" test ! -e "$TMP/results3"
expect 2 "--out is needed" -- "$CLI" selftest --projects "$PROJECTS"
expect 1 "--out must be a folder" -- "$CLI" selftest --projects "$PROJECTS" --out "$TMP/Base.mpr"

finish
