#!/usr/bin/env bash
# The install tree: cmake --install into a scratch prefix, the installed
# programs run from there (glyphmesh-cli finds its movie half in libexec),
# and the desktop files pass their validators where those are installed.
. "$(dirname "$0")/lib.sh"
BUILD="$(cd "$BIN/.." && pwd)"
P="$TMP/prefix"
expect 0 "cmake --install" -- cmake --install "$BUILD" --prefix "$P"
(cd "$P" && find . -type f -o -type l | sort) > "$TMP/files"
while read -r f; do
  check "installed: $f" grep -qx "./$f" "$TMP/files"
done <<'LIST'
bin/glyphmesh
bin/glyphmesh-cli
libexec/glyphmesh/glyphmesh-cli-movie
share/man/man1/glyphmesh-cli.1
share/bash-completion/completions/glyphmesh-cli
share/zsh/vendor-completions/_glyphmesh-cli
share/fish/vendor_completions.d/glyphmesh-cli.fish
share/applications/org.glyphmesh.Glyphmesh.desktop
share/metainfo/org.glyphmesh.Glyphmesh.metainfo.xml
share/mime/packages/org.glyphmesh.Glyphmesh.xml
share/icons/hicolor/scalable/apps/org.glyphmesh.Glyphmesh.svg
share/glyphmesh/manual/index.html
share/glyphmesh/examples/photo.jpg
share/glyphmesh/examples/words.txt
share/doc/glyphmesh/LICENSE
LIST
check "nothing but the programs in bin" test "$(ls "$P/bin" | tr '\n' ' ')" = "glyphmesh glyphmesh-cli "

# The installed programs, from the prefix.
ICLI="$P/bin/glyphmesh-cli"
expect 0 "installed glyphmesh-cli --version" -- "$ICLI" --version
check "its version" grep -q "^glyphmesh-cli 7" "$TMP/out"
expect 0 "installed glyphmesh --version" -- "$P/bin/glyphmesh" --version
check "the window's version" grep -q "^glyphmesh 7" "$TMP/out"
expect 0 "installed render" -- "$ICLI" render --art ascii --picture "$P/share/glyphmesh/examples/photo.jpg" --columns 30 --text-out "$TMP/a.txt"
expect 2 "installed movie reaches the movie half in libexec" -- "$ICLI" movie --art ascii
check "the movie command's own message" grep -q "movie needs --in FILE" "$TMP/err"

# The manual page formats without warnings; the completions parse.
if command -v groff >/dev/null; then
  groff -man -Tutf8 -ww -z "$P/share/man/man1/glyphmesh-cli.1" 2>"$TMP/groff"
  check "the manual page formats without warnings" test ! -s "$TMP/groff"
fi
man_has_commands() {
  local c
  for c in render movie info params project factory-project write-language selftest; do
    grep -qF ".SS \"${c//-/\\-} " "$1" || { echo "  no section for $c"; return 1; }
  done
}
check "the manual page has a section for every command" man_has_commands "$P/share/man/man1/glyphmesh-cli.1"
check "bash completion parses" bash -n "$P/share/bash-completion/completions/glyphmesh-cli"
complete_words() {
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _glyphmesh_cli; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$P/share/bash-completion/completions/glyphmesh-cli" "$@"
}
check "bash completes commands" bash -c "$(declare -f complete_words); P='$P'; complete_words glyphmesh-cli re | grep -qx render"
check "bash completes --art values" bash -c "$(declare -f complete_words); P='$P'; complete_words glyphmesh-cli render --art as | grep -qx ascii"
check "bash completes options" bash -c "$(declare -f complete_words); P='$P'; complete_words glyphmesh-cli render --col | grep -qx -- --columns"
if command -v zsh >/dev/null; then check "zsh completion parses" zsh -n "$P/share/zsh/vendor-completions/_glyphmesh-cli"; fi
if command -v fish >/dev/null; then check "fish completion parses" fish -n "$P/share/fish/vendor_completions.d/glyphmesh-cli.fish"; fi

# Desktop integration files.
check "desktop-file-validate" desktop-file-validate "$P/share/applications/org.glyphmesh.Glyphmesh.desktop"
check "the desktop file opens projects" grep -q "^MimeType=.*application/x-glyphmesh-project" "$P/share/applications/org.glyphmesh.Glyphmesh.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$P/share/metainfo/org.glyphmesh.Glyphmesh.metainfo.xml"
mkdir -p "$TMP/mime/packages" && cp "$P/share/mime/packages/org.glyphmesh.Glyphmesh.xml" "$TMP/mime/packages/"
check "the MIME type compiles" bash -c "update-mime-database '$TMP/mime' >/dev/null 2>&1"
check ".mpr is a Glyphmesh project" grep -q "application/x-glyphmesh-project:\*\.mpr" "$TMP/mime/globs2"
check "the icon is an SVG" grep -q "<svg" "$P/share/icons/hicolor/scalable/apps/org.glyphmesh.Glyphmesh.svg"

finish
