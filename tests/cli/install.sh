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
share/man/man1/glyphmesh-cli.1.gz
share/man/man1/glyphmesh.1.gz
lib/glyphmesh/modules/libglyphmesh-vector.so
lib/glyphmesh/modules/libglyphmesh-pictures.so
lib/glyphmesh/modules/libglyphmesh-video.so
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
share/doc/glyphmesh/copyright
share/doc/glyphmesh/changelog.gz
LIST
check "nothing but the programs in bin" test "$(ls "$P/bin" | tr '\n' ' ')" = "glyphmesh glyphmesh-cli "

# The installed programs, from the prefix.
ICLI="$P/bin/glyphmesh-cli"
expect 0 "installed glyphmesh-cli --version" -- "$ICLI" --version
check "its version" grep -q "^glyphmesh-cli 7" "$TMP/out"
expect 0 "installed glyphmesh --version" -- "$P/bin/glyphmesh" --version
check "the window's version" grep -q "^glyphmesh 7" "$TMP/out"
expect 0 "installed render" -- "$ICLI" render --art ascii --picture "$P/share/glyphmesh/examples/photo.jpg" --columns 30 --text-out "$TMP/a.txt"
expect 0 "installed info of a Photoshop picture finds the reader module" -- "$ICLI" info --picture "$DATA/formats/picture.psd"
check "its size" grep -q "^picture: 24x16 " "$TMP/out"
expect 2 "installed movie reaches the movie half in libexec" -- "$ICLI" movie --art ascii
check "the movie command's own message" grep -q "movie needs --in FILE" "$TMP/err"

# The manual pages format without warnings; the completions parse.
for page in glyphmesh glyphmesh-cli; do
  zcat "$P/share/man/man1/$page.1.gz" > "$TMP/$page.1"
  check "the manual page of $page is gzipped roff" grep -q "^\.TH " "$TMP/$page.1"
  if command -v groff >/dev/null; then
    groff -man -Tutf8 -ww -z "$TMP/$page.1" 2>"$TMP/groff"
    check "the manual page of $page formats without warnings" test ! -s "$TMP/groff"
  fi
done
check "the window's manual page names GLYPHMESH_HOME" grep -q "^\.B GLYPHMESH_HOME" "$TMP/glyphmesh.1"
man_has_commands() {
  local c
  for c in render movie info params project factory-project write-language selftest; do
    grep -qF ".SS \"${c//-/\\-} " "$1" || { echo "  no section for $c"; return 1; }
  done
}
check "the manual page has a section for every command" man_has_commands "$TMP/glyphmesh-cli.1"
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
META="$P/share/metainfo/org.glyphmesh.Glyphmesh.metainfo.xml"
check "appstreamcli validate --pedantic" appstreamcli validate --pedantic --no-net "$META"
# Without a web site of the project, the metainfo names none; appstream-util's
# strict mode wants one, its relaxed mode checks the rest.
if command -v appstream-util >/dev/null; then
  check "appstream-util validate-relax" appstream-util validate-relax --nonet "$META"
fi
check "the metainfo names no placeholder address" bash -c "! grep -qi 'example\.\(org\|com\|net\)' '$META'"
mkdir -p "$TMP/mime/packages" && cp "$P/share/mime/packages/org.glyphmesh.Glyphmesh.xml" "$TMP/mime/packages/"
check "the MIME type compiles" bash -c "update-mime-database '$TMP/mime' >/dev/null 2>&1"
check ".mpr is a Glyphmesh project" grep -q "application/x-glyphmesh-project:\*\.mpr" "$TMP/mime/globs2"
check "the icon is an SVG" grep -q "<svg" "$P/share/icons/hicolor/scalable/apps/org.glyphmesh.Glyphmesh.svg"
for size in 16 24 32 48 64 128 256 512; do
  check "the ${size}px icon is a PNG of that size" bash -c \
    "file '$P/share/icons/hicolor/${size}x$size/apps/org.glyphmesh.Glyphmesh.png' | grep -q 'PNG image data, $size x $size,'"
done

# The package changelog: Debian's format, newest entry this version.
zcat "$P/share/doc/glyphmesh/changelog.gz" > "$TMP/changelog"
VERSION="$(sed -n 's/^glyphmesh-cli //p' <("$ICLI" --version))"
check "the changelog starts with this version" grep -qx "glyphmesh ($VERSION) unstable; urgency=medium" <(head -1 "$TMP/changelog")
if command -v dpkg-parsechangelog >/dev/null; then
  check "dpkg reads the changelog" test "$(dpkg-parsechangelog -l "$TMP/changelog" -S Version)" = "$VERSION"
  check "dpkg reads every entry" test "$(dpkg-parsechangelog -l "$TMP/changelog" --all --format rfc822 | grep -c '^Version: ')" = \
    "$(grep -c '^## ' "$(dirname "$0")/../../CHANGELOG.md")"
fi
check "no change is wider than 80 columns" bash -c "! grep -v '^ -- ' '$TMP/changelog' | grep -q '.\{81\}'"

finish
