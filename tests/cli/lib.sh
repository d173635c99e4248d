# Helpers for the shell tests of glyphmesh-cli. Sourced, not run.
set -u
BIN=${1:?bin dir}
DATA=${2:?data dir}
CLI="$BIN/glyphmesh-cli"
export QT_QPA_PLATFORM=offscreen
TMP=$(mktemp -d)
export GLYPHMESH_HOME="$TMP/home"
trap 'rm -rf "$TMP"' EXIT
FAILS=0
PASSES=0

# expect CODE DESCRIPTION -- COMMAND...: runs the command, checks its exit code.
expect() {
  local want=$1 what=$2; shift 3
  "$@" >"$TMP/out" 2>"$TMP/err"
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $what: exit $got, expected $want"; sed 's/^/  | /' "$TMP/err" | head -5
    FAILS=$((FAILS+1))
  else
    PASSES=$((PASSES+1))
  fi
}

# check DESCRIPTION CONDITION...: a test of its own.
check() {
  local what=$1; shift
  if "$@"; then PASSES=$((PASSES+1)); else echo "FAIL: $what"; FAILS=$((FAILS+1)); fi
}

finish() {
  echo "$PASSES passed, $FAILS failed"
  [ "$FAILS" -eq 0 ]
}
