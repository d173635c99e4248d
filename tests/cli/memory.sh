#!/usr/bin/env bash
# Running out of memory is a message: under an address-space limit, a large
# mosaic saved as BMP, TIFF or PNG is written whole or refused with exit 1
# and a reason, never a crash or a wait without end.
. "$(dirname "$0")/lib.sh"
BIG="$DATA/cli/blocks_6000x4500.png"
W="$TMP/w"
mkdir -p "$W"
cd "$W" || exit 1
# The sanitizers reserve more address space than the limit allows.
if ldd "$CLI" | grep -q 'libasan\|libtsan'; then
  echo "skipped under a sanitizer"
  exit 0
fi

refused=0
while read -r size ext; do
  out="big_$size.$ext"
  ( ulimit -c 0; ulimit -v 1000000
    exec timeout 300 "$CLI" render --art mosaic --picture "$BIG" --quick-text abc --seed 1 \
      --set FontSizeBar=8 --set SizeBar="$size" --out "$out" ) >"$TMP/out" 2>"$TMP/err"
  code=$?
  case $code in
    0) check "size $size .$ext: written whole" bash -c "file -b '$out' | grep -qi 'bitmap\|tiff\|png'" ;;
    1) refused=$((refused+1))
       check "size $size .$ext: the reason is memory" grep -qi "memory" "$TMP/err"
       check "size $size .$ext: nothing left behind" test ! -e "$out" ;;
    *) echo "FAIL: size $size .$ext: exit $code (124: it hung; 134/139: it crashed)"; sed 's/^/  | /' "$TMP/err" | head -3
       FAILS=$((FAILS+1)) ;;
  esac
  rm -f "$out"
done <<'LIST'
8 bmp
11 bmp
13 bmp
14 bmp
20 bmp
13 tiff
14 png
LIST
check "the limit was reached at least once" test "$refused" -gt 0
finish
