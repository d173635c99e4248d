#!/usr/bin/env bash
# A signal while the tool writes: its staged files go, the old files stay,
# and the exit code is 130 (SIGINT), 143 (SIGTERM) or 129 (SIGHUP, the
# terminal closed). After SIGKILL, the next run in the folder removes what the
# killed run left. A FIFO that nobody
# reads holds the run at its last output while every other output (metafile,
# PDF, SVG, picture) lies written under its staged name in the folder.
# A file size limit fails the write with a message instead of ending the tool.
. "$(dirname "$0")/lib.sh"
W="$TMP/w"
mkdir -p "$W"
cd "$W" || exit 1
cp "$DATA/cli/portrait_160x120.png" in.png
mkfifo hold
staged() { ls -A | grep -c '^\.'; }

for sig in INT TERM HUP; do
  for f in a.png a.pdf a.svg a.emf; do printf 'old' > "$f"; done
  # SIGHUP as from a terminal, even when the tests run under nohup.
  env --default-signal=HUP "$CLI" render --art ascii --picture in.png --seed 1 --set FontSizeBar2=8 \
    --out a.png --pdf a.pdf --svg a.svg --emf a.emf --text-out hold 2>"$TMP/err" &
  pid=$!
  for _ in $(seq 600); do [ "$(staged)" -ge 4 ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  check "SIG$sig: four staged outputs wait for the FIFO" test "$(staged)" -ge 4
  kill -"$sig" "$pid"
  wait "$pid"
  code=$?
  want=$(case $sig in INT) echo 130 ;; TERM) echo 143 ;; HUP) echo 129 ;; esac)
  check "SIG$sig: exit $code, expected $want" test "$code" -eq "$want"
  check "SIG$sig: the message says so" grep -q "glyphmesh-cli: stopped by SIG$sig; unfinished files removed" "$TMP/err"
  check "SIG$sig: no staged file left" test "$(staged)" -eq 0
  for f in a.png a.pdf a.svg a.emf; do
    check "SIG$sig: $f kept" test "$(cat "$f")" = old
  done
done

# SIGKILL leaves the staged files; the next run writing into the folder
# removes those of a process that is gone, and nothing of the user's.
printf 'mine' > .gm-notes
"$CLI" render --art ascii --picture in.png --seed 1 --set FontSizeBar2=8 \
  --out a.png --pdf a.pdf --svg a.svg --emf a.emf --text-out hold 2>"$TMP/err" &
pid=$!
for _ in $(seq 600); do [ "$(staged)" -ge 5 ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -KILL "$pid"
wait "$pid"
check "SIGKILL: the staged outputs are left" test "$(staged)" -ge 5
expect 0 "the next run" -- "$CLI" render --art ascii --picture in.png --seed 1 --set FontSizeBar2=8 --out b.png
check "the next run removed what the killed run left" test "$(ls -A | grep '^\.')" = .gm-notes
check "the killed run's old files kept" test "$(cat a.pdf)" = old
rm -f .gm-notes b.png

# SIGXFSZ at its default would end the tool mid-write; it is ignored, so the
# write fails with EFBIG and the ordinary failure path runs.
printf 'old' > big.pdf
expect 1 "PDF past the file size limit" -- bash -c "trap - XFSZ; ulimit -f 2; exec $CLI render --art ascii --picture in.png --seed 1 --set FontSizeBar2=8 --pdf big.pdf"
check "the write failure is reported" grep -q 'Could not write "big.pdf": File too large' "$TMP/err"
check "big.pdf kept" test "$(cat big.pdf)" = old
check "no staged file left after EFBIG" test "$(staged)" -eq 0
finish
