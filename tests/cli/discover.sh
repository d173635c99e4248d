#!/usr/bin/env bash
# A command line people can discover: help for every command, the parameter
# list, options a command would ignore, and messages that say what is wrong.
. "$(dirname "$0")/lib.sh"

PIC="$DATA/cli/portrait_160x120.png"
WORDS="$DATA/cli/words.txt"

# Help: every command, both spellings, exit 0, on standard output; also for
# the movie commands without their tool beside this one.
mkdir "$TMP/alone" && cp "$CLI" "$TMP/alone/"
for cmd in render movie info params project factory-project write-language selftest; do
  for flag in --help -h; do
    expect 0 "$cmd $flag" -- "$TMP/alone/glyphmesh-cli" "$cmd" "$flag"
    check "$cmd $flag: its usage" grep -q "^Usage: glyphmesh-cli $cmd" "$TMP/out"
  done
  expect 0 "help $cmd" -- "$CLI" help "$cmd"
  check "help $cmd: the same text" bash -c "'$CLI' $cmd --help | cmp -s - '$TMP/out'"
done
# Every option the tool's help names is explained in its command's help.
"$CLI" render --help >"$TMP/render-help"
for opt in fast mask verbose canvas quiet columns ansi eol; do
  check "render --$opt explained" grep -q "^  --$opt" "$TMP/render-help"
done
"$CLI" movie --help >"$TMP/movie-help"
for opt in workers bitrate start end; do
  check "movie --$opt explained" grep -q "^  --$opt" "$TMP/movie-help"
done
expect 0 "--help after other options" -- "$CLI" render --art ascii --help
expect 2 "--help as the value of an option" -- "$CLI" render --art ascii --quick-text --help
check "a value that looks like --help is a value" bash -c "! grep -q '^Usage' '$TMP/out'"

# params: the one table, as text and JSON. Its defaults are the factory project's.
expect 0 "params" -- "$CLI" params
check "params lists FontSizeBar" grep -q "^Val057 *FontSizeBar " "$TMP/out"
expect 0 "params --json" -- "$CLI" params --json
cp "$TMP/out" "$TMP/params.json"
"$CLI" factory-project "$TMP/factory.mpr"
check "params --json holds every parameter with the factory default" python3 - "$TMP/params.json" "$TMP/factory.mpr" <<'PY'
import json, sys
params = json.load(open(sys.argv[1]))
factory = dict(l.strip().split("=", 1) for l in open(sys.argv[2], encoding="utf-8") if l.startswith("Val"))
assert [p["key"] for p in params] == ["Val%03d" % n for n in range(1, 104)], "keys"
for p in params:
    assert p["default"] == factory[p["key"]], p
    assert p["kind"] in ("integer", "index", "switch", "colour", "text"), p
    if p["kind"] in ("integer", "index"):
        assert p["minimum"] <= p["maximum"], p
size = next(p for p in params if p["control"] == "FontSizeBar2")
assert (size["minimum"], size["maximum"], size["default"], size["label"]) == (8, 256, "16", "Font size"), size
PY
expect 0 "params --art ascii" -- "$CLI" params --art ascii --json
check "only ASCII art's own and the shared parameters" python3 -c "
import json, sys
controls = {p['control'] for p in json.load(open(sys.argv[1]))}
assert 'FontSizeBar2' in controls and 'ContrastBar' in controls and 'FontSizeBar3' not in controls, controls" "$TMP/out"
expect 2 "params --art bogus" -- "$CLI" params --art bogus
expect 2 "an unknown key points to params" -- "$CLI" project --in Default.mpr --set NoSuch=1 --out "$TMP/p.mpr"
check "the message names params" grep -q "glyphmesh-cli params" "$TMP/err"

# Options the art would pass over are usage errors.
while read -r art extra; do
  expect 2 "--art $art $extra" -- "$CLI" render --art "$art" $extra --out "$TMP/x.png"
  check "--art $art $extra: names the option" grep -q "glyphmesh-cli: --" "$TMP/err"
done <<EOF
crazy --picture $PIC --canvas 10x10
mosaic --picture $PIC --quick-text a --canvas 10x10
ascii --picture $PIC --canvas 10x10
mosaic --picture $PIC --quick-text a --page A4
ascii --picture $PIC --page A4
text --quick-text abc
ascii --picture $PIC --text $WORDS
ascii --picture $PIC --mask $PIC
word --picture $PIC --text $WORDS --fast
mosaic --picture $PIC --quick-text a --columns 10
crazy --picture $PIC --eol lf
EOF
check "art-specific options found no file" test ! -e "$TMP/x.png"

# Clear messages.
expect 2 "--art misspelt" -- "$CLI" render --art asci --picture "$PIC" --text-out "$TMP/x.txt"
check "names the unknown art" grep -q 'unknown art "asci"' "$TMP/err"
printf '[Param]\r\nVal089=zzzzzz\r\n' > "$TMP/badcolour.mpr"
expect 1 "a colour that is not hexadecimal" -- "$CLI" render --art ascii --picture "$PIC" --project "$TMP/badcolour.mpr" --text-out "$TMP/x.txt"
check "names the key" grep -q "Val089=zzzzzz" "$TMP/err"
expect 1 "a picture that is not a project" -- "$CLI" render --art ascii --picture "$PIC" --project "$PIC" --text-out "$TMP/x.txt"
check "says it is not a project" grep -q "is not a project file" "$TMP/err"
mkdir -p "$TMP/folder"
mkfifo "$TMP/fifo"
while read -r what path words; do
  expect 1 "$what as the picture" -- timeout 20 "$CLI" render --art ascii --picture "$path" --text-out "$TMP/x.txt"
  check "$what: $words" grep -q "$words" "$TMP/err"
  expect 1 "$what as the project" -- timeout 20 "$CLI" project --in "$path" --out "$TMP/p.mpr"
  check "$what as the project: $words" grep -q "${words/a device/a device}" "$TMP/err"
done <<EOF
/dev/zero /dev/zero is a device, not a file
folder $TMP/folder is a folder, not a file
missing $TMP/none.png does not exist
EOF
expect 1 "a FIFO as the project" -- timeout 20 "$CLI" project --in "$TMP/fifo" --out "$TMP/p.mpr"
check "a FIFO: is a pipe" grep -q "is a pipe, not a file" "$TMP/err"
if [ "$(id -u)" -ne 0 ]; then
  mkdir -p "$TMP/locked/inner" && cp "$PIC" "$TMP/locked/inner/p.png" && chmod 000 "$TMP/locked"
  expect 1 "a picture in a folder that cannot be entered" -- "$CLI" render --art ascii --picture "$TMP/locked/inner/p.png" --text-out "$TMP/x.txt"
  check "gives the system's reason" grep -q "Permission denied" "$TMP/err"
  expect 1 "write-language into a read-only folder" -- "$CLI" write-language "$TMP/locked/lang"
  check "gives the system's reason" grep -q "Permission denied" "$TMP/err"
  chmod 755 "$TMP/locked"
else
  # As root no folder is closed; a file in the way is the system's reason to give.
  touch "$TMP/plainfile"
  expect 1 "a picture under a file" -- "$CLI" render --art ascii --picture "$TMP/plainfile/p.png" --text-out "$TMP/x.txt"
  check "a path through a file does not exist" grep -q "does not exist" "$TMP/err"
  expect 1 "write-language under a file" -- "$CLI" write-language "$TMP/plainfile/lang"
  check "says what is in the way" grep -q "is not a folder" "$TMP/err"
fi

# Bare project names: the working folder, then the Projects folder, then the
# projects the program ships; Default.mpr is the factory project.
expect 0 "Default.mpr on a fresh home" -- "$CLI" project --in Default.mpr --out "$TMP/d.mpr"
check "it is the factory project" cmp -s "$TMP/d.mpr" "$TMP/factory.mpr"
mkdir -p "$GLYPHMESH_HOME/documents/Projects"
printf '[Param]\r\nVal057=21\r\n' > "$GLYPHMESH_HOME/documents/Projects/Mine.mpr"
expect 0 "a bare name from the Projects folder" -- "$CLI" project --in Mine.mpr --out "$TMP/m.mpr"
check "its values" grep -q "^Val057=21" "$TMP/m.mpr"
expect 0 "a shipped project" -- "$CLI" render --art ascii --picture "$PIC" --project Emboss.mpr --text-out "$TMP/x.txt"
expect 1 "a bare name that is nowhere" -- "$CLI" project --in Nowhere.mpr --out "$TMP/n.mpr"
check "says where it looked" grep -q "Projects folder" "$TMP/err"

finish
