#!/usr/bin/env bash
# "movie": every format this machine can encode, read back with ffprobe;
# the section, the sizes, the name rule, the sound and the refusals.
. "$(dirname "$0")/lib.sh"
cd "$TMP"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=160x120:rate=25:duration=8 \
  -f lavfi -i sine=frequency=440:duration=8 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4 || exit 1
echo "Glyphmesh writes every frame" > words.txt

# probe FILE STREAM ENTRY: one value.
probe() { ffprobe -v quiet -select_streams "$2" -count_frames -show_entries "$3" -of default=nw=1:nk=1 "$1"; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }

M=("$CLI" movie --in clip.mp4 --seed 7 --set FontSizeBar2=8 --verbose)
# format  video  audio  extension  frames of the 2.5..7 s section
while read -r fmt vcodec acodec ext frames; do
  rm -f clip_\(new\).*
  expect 0 "format $fmt" -- "${M[@]}" --art ascii --format "$fmt" --start 2.5 --end 7
  out="clip_(new).$ext"
  check "format $fmt file" test -s "$out"
  check "format $fmt video codec" test "$(probe "$out" v:0 stream=codec_name)" = "$vcodec"
  check "format $fmt audio codec" test "$(probe "$out" a:0 stream=codec_name)" = "$acodec"
  check "format $fmt keeps the size" test "$(probe "$out" v:0 stream=width,height | tr '\n' x)" = "160x120x"
  check "format $fmt frames" test "$(probe "$out" v:0 stream=nb_read_frames)" = "$frames"
  check "format $fmt section of 4.5 s" near "$(probe "$out" v:0 format=duration)" 4.5 0.15
  check "format $fmt option text" grep -q "^OO:  -b:v 1500k -ss 2.5 -t 4.5 .*-sn" err
  [ "$ext" = mov ] && check "ProRes HQ" test "$(probe "$out" v:0 stream=profile)" = "HQ"
  [ "$ext" = avi ] && check "DivX tag" test "$(probe "$out" v:0 stream=codec_tag_string)" = "DIVX"
done <<'TABLE'
0 h264 aac mp4 112
2 prores aac mov 112
3 wmv2 wmav2 wmv 112
4 mpeg4 mp3 avi 68
6 vp8 vorbis webm 112
TABLE

# Moving art as animated pictures: the format by the extension of --out (a
# GIF with one palette) or by its number; the sound is dropped with a note.
while read -r fmt vcodec ext; do
  out="anim$fmt.$ext"
  if [ "$fmt" = - ]; then
    expect 0 "animated $ext by --out" -- "${M[@]}" --art ascii --start 2.5 --end 7 --out "$out"
  else
    expect 0 "format $fmt" -- "${M[@]}" --art ascii --format "$fmt" --start 2.5 --end 7 --out "$out"
  fi
  check "$out video codec" test "$(probe "$out" v:0 stream=codec_name)" = "$vcodec"
  check "$out has no sound" test -z "$(probe "$out" a stream=codec_name)"
  check "$out says the sound is left out" grep -q "The sound is left out" err
  if [ "$vcodec" = webp ]; then
    # The video tools here read no animated WebP: its canvas (VP8X, sides
    # less one in 24 bits each) and its frames (ANMF chunks) from the file.
    read -r a b c d e f < <(od -An -tu1 -j24 -N6 "$out")
    check "$out keeps the size" test "$((a + 256 * b + 65536 * c + 1))x$((d + 256 * e + 65536 * f + 1))" = 160x120
    check "$out frames" test "$(grep -ao ANMF "$out" | wc -l)" = 112
  else
    check "$out keeps the size" test "$(probe "$out" v:0 stream=width,height | tr '\n' x)" = "160x120x"
    check "$out frames" test "$(probe "$out" v:0 stream=nb_read_frames)" = 112
  fi
  [ "$vcodec" = gif ] && check "$out lasts the section" near "$(probe "$out" v:0 format=duration)" 4.5 0.15
  [ "$vcodec" = gif ] && check "$out loops" grep -qa "NETSCAPE2.0" "$out"
done <<'TABLE'
- gif gif
8 gif gif
9 webp webp
10 apng apng
TABLE
rm -f anim*

# Quick Sync needs its hardware; without it the run ends with a message.
"${M[@]}" --art ascii --format 1 --out qsv.mp4 >out 2>err
if [ $? -ne 0 ]; then
  check "no Quick Sync: message" grep -q "h264_qsv" err
  check "no Quick Sync: no file" test ! -e qsv.mp4
fi

# The whole clip as a mosaic, scaled, muted; the name rule skips existing files.
rm -f clip_\(new\).*
touch "clip_(new).mp4" "clip_(new_1).mp4"
expect 0 "mosaic, whole clip" -- "${M[@]}" --art mosaic --text words.txt --size 18 --mute
check "name rule picks _(new_2)" test -s "clip_(new_2).mp4"
check "untouched older outputs" test ! -s "clip_(new).mp4"
check "mosaic frames" test "$(probe 'clip_(new_2).mp4' v:0 stream=nb_read_frames)" = 200
check "mosaic size 320x200" test "$(probe 'clip_(new_2).mp4' v:0 stream=width,height | tr '\n' x)" = "320x200x"
check "muted: no sound" test -z "$(probe 'clip_(new_2).mp4' a stream=codec_name)"
check "summary" grep -Eq '^movie: \./clip_\(new_2\)\.mp4, 320x200, 200 frames' out
check "size option" grep -q 'scale=320:200' err

# Refusals: nothing written, exit 1 (or 2 for a wrong command line).
ffmpeg -hide_banner -loglevel error -f lavfi -i sine=duration=1 -c:a aac tone.m4a
expect 1 "no video stream" -- "$CLI" movie --in tone.m4a --art ascii --out tone.mp4
check "no video: message" grep -q "no video stream" err
check "no video: no file" test ! -e tone.mp4
echo "mine" > taken.mp4
expect 1 "existing --out" -- "${M[@]}" --art ascii --out taken.mp4
check "existing file kept" test "$(cat taken.mp4)" = mine
expect 1 "source as --out" -- "${M[@]}" --art ascii --out clip.mp4
check "source kept" test "$(probe clip.mp4 v:0 stream=nb_read_frames)" = 200
expect 1 "missing movie" -- "$CLI" movie --in nothere.mp4 --art ascii
check "missing movie message" grep -q "does not exist" err
mkfifo pipe.ts
expect 1 "a pipe for a movie" -- "$CLI" movie --in pipe.ts --art ascii --out pipe.mp4
check "a pipe for a movie: says so" grep -q "pipe.ts is a pipe, not a file" err
rm -f pipe.ts
mkdir folder.mp4
expect 1 "a folder for a movie" -- "$CLI" movie --in folder.mp4 --art ascii --out f.mp4
check "a folder for a movie: says so" grep -q "folder.mp4 is a folder, not a file" err
rmdir folder.mp4
expect 2 "mosaic without text" -- "$CLI" movie --in clip.mp4 --art mosaic
expect 2 "wrong extension" -- "${M[@]}" --art ascii --format 3 --out x.mp4
expect 2 "bad format" -- "${M[@]}" --art ascii --format 11
expect 2 "end before start" -- "${M[@]}" --art ascii --start 5 --end 2
# Ten microseconds is the shortest section, for the command line and the
# option text alike: one frame, never the whole movie; nine is refused.
expect 0 "a section of 10 microseconds" -- "${M[@]}" --art ascii --start 1 --end 1.00001 --out short.mp4
check "a section of 10 microseconds holds one frame" test "$(probe short.mp4 v:0 stream=nb_read_frames)" = 1
expect 2 "a section of 9 microseconds" -- "${M[@]}" --art ascii --start 1 --end 1.000009 --out short9.mp4
rm -f short.mp4
expect 2 "a start past the end of the movie" -- "${M[@]}" --art ascii --start 100
check "says the start is past the end, not that --end must come after it" \
  bash -c "grep -q -- '--start 100 is not before the end of the movie (8.00 s)' '$TMP/err' && ! grep -q -- '--end must' '$TMP/err'"
# Movies whose sound changes midway (stereo to mono): encoded with their sound.
for f in "$DATA"/bad/movie-sound-changes/*; do
  expect 0 "$(basename "$f")" -- "$CLI" movie --in "$f" --art ascii --out changes.mp4
  check "$(basename "$f"): with its sound" test "$(probe changes.mp4 a:0 stream=codec_name)" = aac
  rm -f changes.mp4
done

# --project: one lookup and one check for movie and render alike. A name is
# found in the Projects folder; an empty file or any other file is no
# project; a file too large says so.
mkdir -p "$GLYPHMESH_HOME/documents/Projects"
"$CLI" factory-project "$GLYPHMESH_HOME/documents/Projects/Mine.mpr"
: > empty.mpr
head -c 5000000 /dev/zero | tr '\0' 'x' > huge.mpr
while read -r project code message; do
  expect "$code" "movie --project $project" -- "${M[@]}" --art ascii --end 0.2 --project "$project" --out proj.mp4
  [ -n "$message" ] && check "movie --project $project: says \"$message\"" grep -q "$message" err
  expect "$code" "render --project $project" -- "$CLI" render --art ascii --picture "$DATA/cli/portrait_160x120.png" \
    --project "$project" --out proj.png
  [ -n "$message" ] && check "render --project $project: says \"$message\"" grep -q "$message" err
  rm -f proj.mp4 proj.png
done <<'TABLE'
Mine.mpr 0
empty.mpr 1 is not a project file: it has no \[Param\] section
huge.mpr 1 is too large
nothere.mpr 1 does not exist
TABLE
rm -f empty.mpr huge.mpr

# A signal while encoding: the run stops at its next frame, the staged movie
# goes, the exit code is 130 / 143, and the same --out works afterwards. A
# file size limit fails the write with a message instead of ending the tool.
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25:duration=60 -c:v libx264 \
  -preset ultrafast -pix_fmt yuv420p long.mp4 || exit 1
mkdir sig
for sig in INT TERM; do
  "$CLI" movie --in long.mp4 --art ascii --workers 1 --out sig/a.mp4 2>"$TMP/err" &
  pid=$!
  for _ in $(seq 600); do [ -s "$(ls -d sig/.gm* 2>/dev/null | head -1)" ] && break; sleep 0.05; done
  kill -"$sig" "$pid"
  wait "$pid"
  code=$?
  want=$([ "$sig" = INT ] && echo 130 || echo 143)
  check "SIG$sig during a movie: exit $code, expected $want" test "$code" -eq "$want"
  check "SIG$sig during a movie: message" grep -q "stopped by SIG$sig; unfinished files removed" "$TMP/err"
  check "SIG$sig during a movie: nothing left" test -z "$(ls -A sig)"
done
expect 0 "the same --out after a stop" -- "${M[@]}" --art ascii --end 1 --out sig/a.mp4
check "complete movie under the name" test "$(probe sig/a.mp4 v:0 stream=nb_read_frames)" = 25
expect 1 "movie past the file size limit" -- bash -c "trap - XFSZ; ulimit -f 20; exec ${M[*]} --art ascii --out sig/b.mp4"
check "the write failure is reported" grep -q "File too large" "$TMP/err"
check "nothing left after the size limit" test "$(ls -A sig)" = a.mp4
rm -rf sig long.mp4

check "nothing else written" test -z "$(ls | grep -v -e '^clip' -e '^words.txt$' -e '^tone.m4a$' -e '^taken.mp4$' -e '^out$' -e '^err$' -e '^home$')"
finish
