#!/usr/bin/env bash
# gm-make-changelog: CHANGELOG.md sections into Debian changelog entries, and
# the CHANGELOG.md files it refuses.
. "$(dirname "$0")/lib.sh"
MK="$BIN/gm-make-changelog"
WHO="Glyphmesh developers <developers@glyphmesh.invalid>"

cat > "$TMP/good.md" <<'MD'
# Changelog

Text before the first version is left out.

## 2.1 (2027-01-03)

- First change, long enough to be wrapped: one two three four five six seven eight nine ten
  eleven twelve, its continuation line joined to it.
- Second change.

## 2.0 (2026-12-15)

- The first version.
MD
expect 0 "a well-formed changelog" -- "$MK" "$TMP/good.md" pkg 2.1 "$WHO" "$TMP/changelog"
check "the newest entry first, in Debian's form" grep -qx "pkg (2.1) unstable; urgency=medium" <(head -1 "$TMP/changelog")
check "one entry per version" test "$(grep -c '^pkg (' "$TMP/changelog")" = 2
check "the date of the section, with its weekday" grep -qxF " -- $WHO  Sun, 03 Jan 2027 12:00:00 +0000" "$TMP/changelog"
check "continuation lines joined and the change rewrapped" \
  grep -qx "    eight nine ten eleven twelve, its continuation line joined to it." "$TMP/changelog"
check "no change line over 80 columns" bash -c "! grep -v '^ -- ' '$TMP/changelog' | grep -q '.\{81\}'"
check "the text before the first version is left out" bash -c "! grep -q 'before the first' '$TMP/changelog'"
if command -v dpkg-parsechangelog >/dev/null; then
  check "dpkg reads both entries" \
    test "$(dpkg-parsechangelog -l "$TMP/changelog" --all --format rfc822 | grep -c '^Version: ')" = 2
fi

# Refused: nothing is written, the message names the problem.
while IFS='|' read -r what version text message; do
  printf '%b' "$text" > "$TMP/bad.md"
  rm -f "$TMP/out-changelog"
  expect 1 "$what" -- "$MK" "$TMP/bad.md" pkg "$version" "$WHO" "$TMP/out-changelog"
  check "$what: says so" grep -q "$message" "$TMP/err"
  check "$what: writes nothing" test ! -e "$TMP/out-changelog"
done <<'CASES'
the version built has no section|2.2|## 2.1 (2027-01-03)\n\n- A change.\n|no section for version 2.2
the newest section is not the version built|2.0|## 2.1 (2027-01-03)\n\n- A change.\n\n## 2.0 (2026-12-15)\n\n- Old.\n|no section for version 2.0
a heading without its date|2.1|## 2.1\n\n- A change.\n|YYYY-MM-DD
a date that does not exist|2.1|## 2.1 (2027-02-30)\n\n- A change.\n|YYYY-MM-DD
a version without changes|2.1|## 2.1 (2027-01-03)\n\nNothing listed.\n|lists no changes
CASES
finish
