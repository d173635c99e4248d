#!/usr/bin/env bash
# The readers of the formats Qt has none for are a module loaded on first
# use: a process that reads only Qt's formats never maps their libraries,
# one that reads such a picture loads the module, and without the module the
# picture is refused with a message naming it while the others still open.
source "$(dirname "$0")/lib.sh"
F="$DATA/formats"
READERS='libglyphmesh-pictures\.so|libMagickCore|libraw_r\.so|libjxrglue\.so|libdcmdata\.so'

# mapped COMMAND...: runs the command with the loader's file log and leaves
# in $TMP/mapped every object the process opened, at start or later.
mapped() {
  rm -f "$TMP"/ld.*
  LD_DEBUG=files LD_DEBUG_OUTPUT="$TMP/ld" "$@" >"$TMP/out" 2>"$TMP/err"
  local rc=$?
  cat "$TMP"/ld.* 2>/dev/null | grep -o 'calling init: [^ ]*' | sed 's/calling init: //' > "$TMP/mapped"
  return $rc
}

while IFS='|' read -r what args; do
  # shellcheck disable=SC2086
  expect 0 "$what" -- mapped "$CLI" $args
  check "$what opens some objects (the log works)" grep -q 'libQt6Core' "$TMP/mapped"
  check "$what maps none of the broad readers" bash -c "! grep -E '$READERS' '$TMP/mapped'"
done <<LIST
--version|--version
info of a PNG|info --picture $F/alpha.png
info of a Qt-read TIFF|info --picture $F/picture.tif
ASCII art of a JPEG|render --art ascii --picture $F/picture.jpg --columns 160 --text-out $TMP/a.txt
LIST

for f in picture.psd:24x16 camera.dng: picture.wdp:24x16 picture.dcm:24x16 grey-alpha.tif: picture.tga:24x16; do
  name=${f%%:*} size=${f#*:}
  expect 0 "info --picture $name" -- mapped "$CLI" info --picture "$F/$name"
  [ -n "$size" ] && check "$name is $size" grep -q "^picture: $size " "$TMP/out"
  check "$name: the reader module is loaded" grep -q 'libglyphmesh-pictures\.so' "$TMP/mapped"
done

# The window: its start with every window drawn maps none of them; a
# Photoshop picture given to it loads the module and opens.
if [ -x "$BIN/glyphmesh" ]; then
  export GLYPHMESH_HOME="$TMP/window-home"
  expect 0 "the window's start and its windows" -- mapped timeout -k 5 120 "$BIN/glyphmesh" --screenshot "$TMP/shots"
  check "the window drew its main window" test -s "$TMP/shots/main-window.png"
  check "the window's start maps none of the broad readers" bash -c "! grep -E '$READERS' '$TMP/mapped'"
  check "nor the Video page's module or the multimedia library" \
    bash -c "! grep -E 'libglyphmesh-video\.so|libQt6Multimedia' '$TMP/mapped'"
  expect 0 "the window with a Photoshop picture" -- \
    mapped timeout -k 5 120 "$BIN/glyphmesh" "$F/picture.psd" --screenshot "$TMP/shots-psd"
  check "the window loads the reader module for it" grep -q 'libglyphmesh-pictures\.so' "$TMP/mapped"
  check "the window reports no picture it could not load" bash -c "! grep -q 'could not be loaded' '$TMP/err'"
  # With the movie feature on, the Video page comes from its module.
  export GLYPHMESH_HOME="$TMP/video-home"
  mkdir -p "$GLYPHMESH_HOME/settings/Settings"
  printf '[settings]\r\nShowVideo=1\r\n' > "$GLYPHMESH_HOME/settings/Settings/Glyphmesh.ini"
  expect 0 "the window with the movie feature on" -- \
    mapped timeout -k 5 120 "$BIN/glyphmesh" --screenshot "$TMP/shots-video"
  check "it loads the Video page's module" grep -q 'libglyphmesh-video\.so' "$TMP/mapped"
  check "and the multimedia library with it" grep -q 'libQt6Multimedia' "$TMP/mapped"
  export GLYPHMESH_HOME="$TMP/home"
fi

# A program without the module beside it or in its module folder.
mkdir -p "$TMP/alone/bin"
cp "$CLI" "$TMP/alone/bin/"
expect 1 "a Photoshop picture without the module" -- "$TMP/alone/bin/glyphmesh-cli" info --picture "$F/picture.psd"
check "the message names the module and where it looked" \
  grep -q "picture reader module libglyphmesh-pictures.so is not installed (looked in $TMP/alone/bin and " "$TMP/err"
expect 0 "a PNG without the module" -- "$TMP/alone/bin/glyphmesh-cli" info --picture "$F/alpha.png"

finish
