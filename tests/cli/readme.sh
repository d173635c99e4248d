#!/usr/bin/env bash
# Every glyphmesh-cli example of the README runs as printed, in an empty
# folder holding the shipped example files.
. "$(dirname "$0")/lib.sh"
SRC="$(cd "$DATA/../.." && pwd)"
WORK="$TMP/work"
mkdir -p "$WORK" && cp "$SRC"/examples/* "$WORK"/
# The command lines of the shell blocks: continuation lines joined, comments
# and the lines for other tools (package managers, ffmpeg) left out.
python3 - "$SRC/README.md" >"$TMP/commands" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
for block in re.findall(r"```sh\n(.*?)```", text, re.S):
    block = block.replace("\\\n", " ")
    for line in block.splitlines():
        line = re.sub(r"\s+#.*$", "", line).strip()
        if not line or line.startswith(("sudo", "make", "cmake", "cd ")) or re.search(r"\b(ffmpeg|ffprobe)\b", line):
            continue
        if "glyphmesh-cli" in line or line.startswith(("mkdir", "cp ")):
            print(line)
PY
check "the README has examples" test "$(wc -l < "$TMP/commands")" -ge 20
n=0
while IFS= read -r line; do
  n=$((n + 1))
  cmd=${line//glyphmesh-cli/\"$CLI\"}
  (cd "$WORK" && timeout 300 bash -c "$cmd" </dev/null >"$TMP/out" 2>"$TMP/err")
  code=$?
  if [ "$code" -ne 0 ]; then
    echo "FAIL: README example $n (exit $code): $line"; sed 's/^/  | /' "$TMP/err" | tail -3
    FAILS=$((FAILS + 1))
  else
    PASSES=$((PASSES + 1))
  fi
done < "$TMP/commands"
finish
