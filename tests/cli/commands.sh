#!/usr/bin/env bash
# The command-line tool's commands other than render: exit codes, outputs, errors.
. "$(dirname "$0")/lib.sh"

expect 0 "help" -- "$CLI" --help
check "help lists render" grep -q "render --art" "$TMP/out"
expect 0 "version" -- "$CLI" --version
check "version text" grep -q "glyphmesh-cli 7" "$TMP/out"
expect 2 "no command" -- "$CLI"
expect 2 "unknown command" -- "$CLI" frobnicate
expect 2 "unknown option" -- "$CLI" info --bogus x

# factory-project and project
expect 0 "factory project" -- "$CLI" factory-project "$TMP/f.mpr"
check "factory header" grep -q "^\[Param\]" "$TMP/f.mpr"
check "factory first value" grep -q "^Val001=75" "$TMP/f.mpr"
check "factory font" grep -q "^Name=Segoe UI" "$TMP/f.mpr"
expect 0 "project set by control name and key" -- "$CLI" project --in "$TMP/f.mpr" --set FontSizeBar=20 --set Val004=FF0000 --out "$TMP/g.mpr"
check "font size written" grep -q "^Val057=20" "$TMP/g.mpr"
check "colour written" grep -q "^Val004=FF0000" "$TMP/g.mpr"
expect 2 "value out of range" -- "$CLI" project --in "$TMP/f.mpr" --set FontSizeBar=99 --out "$TMP/h.mpr"
check "range named in message" grep -q "between 5 and 32" "$TMP/err"
expect 2 "unknown key" -- "$CLI" project --in "$TMP/f.mpr" --set NoSuchBar=1 --out "$TMP/h.mpr"
expect 2 "bad colour" -- "$CLI" project --in "$TMP/f.mpr" --set BackShape=XYZ --out "$TMP/h.mpr"
expect 2 "bad switch" -- "$CLI" project --in "$TMP/f.mpr" --set CBCirc=maybe --out "$TMP/h.mpr"
check "nothing written on error" test ! -e "$TMP/h.mpr"
expect 1 "missing project" -- "$CLI" project --in "$TMP/none.mpr" --out "$TMP/h.mpr"
expect 2 "project without --out" -- "$CLI" project --in "$TMP/f.mpr"

# write-language
expect 0 "write language" -- "$CLI" write-language "$TMP/lang"
check "English.lan written" test -s "$TMP/lang/English.lan"
check "interface section" grep -q "^\[interface\]" "$TMP/lang/English.lan"

# info
expect 1 "info on a missing picture" -- "$CLI" info --picture "$TMP/none.png"
printf 'not a picture' > "$TMP/fake.jpg"
expect 1 "info on a fake picture" -- "$CLI" info --picture "$TMP/fake.jpg"
check "message names the file" grep -q "fake.jpg" "$TMP/err"

expect 0 "info on a picture with alpha and a text" -- "$CLI" info --picture "$DATA/cli/rgba_40x30.png" --text "$DATA/cli/words.txt"
check "picture line" grep -qx "picture: 40x30 alpha=yes" "$TMP/out"
check "text line without blank lines" grep -qx "text: 3 lines, 32 characters" "$TMP/out"

# Start-up loads what the command needs: the movie libraries only in
# glyphmesh-cli-movie, which glyphmesh-cli starts for "movie" and "selftest".
check "glyphmesh-cli links no movie library" bash -c "! ldd '$CLI' | grep -q libav"
check "glyphmesh-cli-movie does" bash -c "ldd '$BIN/glyphmesh-cli-movie' | grep -q libavcodec"
if [ -x "$BIN/glyphmesh" ]; then
  check "the window maps the movie libraries only through its module" \
    bash -c "! ldd '$BIN/glyphmesh' | grep -q libavcodec && ldd '$BIN/libglyphmesh-movie.so' | grep -q libavcodec"
  check "the window maps the multimedia library only through the Video page's module" \
    bash -c "! ldd '$BIN/glyphmesh' | grep -q libQt6Multimedia && ldd '$BIN/libglyphmesh-video.so' | grep -q libQt6Multimedia"
fi
expect 2 "movie through glyphmesh-cli-movie" -- "$CLI" movie --art ascii
check "the movie command's own message" grep -q "movie needs --in FILE" "$TMP/err"
mkdir "$TMP/alone"
cp "$CLI" "$TMP/alone/"
expect 1 "movie without glyphmesh-cli-movie beside it" -- "$TMP/alone/glyphmesh-cli" movie --art ascii
check "says what cannot be started" grep -q "cannot start .*glyphmesh-cli-movie" "$TMP/err"
expect 0 "render without glyphmesh-cli-movie" -- "$TMP/alone/glyphmesh-cli" render --art ascii --picture "$DATA/cli/portrait_160x120.png" --text-out "$TMP/alone.txt"

finish
