#!/usr/bin/env bash
# Writes the pictures of this folder: one small good file per format made from
# reference/picture.png (and reference/alpha.png for the formats with
# opacity), a damaged one beside it, and for each its expected result in
# <file>.expected:
#   picture <reference> <largest channel difference>   decodes like the reference
#   refused                                             refused with a message
# Needs imagemagick, libheif-examples, libjxr-tools and dcmtk.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.expected
find . -maxdepth 1 -type f ! -name 'make-fixtures.*' -delete
mkdir -p reference
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# 24 x 16: a red-to-blue ramp crossed by a green one; the alpha picture has a
# ramp of opacity from opaque at the top to clear at the bottom.
convert -size 24x16 gradient:'#e02020-#2040e0' \( -size 16x24 gradient:'#00ff00-#000000' -rotate 90 \) \
  -compose blend -define compose:args=50 -composite -depth 8 -type TrueColor PNG24:reference/picture.png
convert reference/picture.png \( -size 24x16 gradient:white-black \) -alpha off -compose copy_opacity \
  -composite -depth 8 PNG32:reference/alpha.png
convert reference/picture.png -colorspace gray -depth 8 PNG8:reference/grey.png

good() { # file reference tolerance
  echo "picture $2 $3" > "$1.expected"
}
bad() { # file
  echo "refused" > "$1.expected"
}
# A damaged copy: the first half of the good file.
cut_half() { # good bad
  head -c $(( $(stat -c %s "$1") / 2 )) "$1" > "$2"
  bad "$2"
}

P=reference/picture.png
A=reference/alpha.png
convert $P -quality 95 picture.jpg; good picture.jpg picture.png 12
cp picture.jpg picture.jpeg; good picture.jpeg picture.png 12
cut_half picture.jpg truncated.jpg
cp $A alpha.png; good alpha.png alpha.png 0
cut_half alpha.png truncated.png
convert $P BMP3:picture.bmp; good picture.bmp picture.png 0
cp picture.bmp picture.dib; good picture.dib picture.png 0
convert $P -depth 8 picture.tif; good picture.tif picture.png 0
cp picture.tif picture.tiff; good picture.tiff picture.png 0
convert $P -depth 16 picture-16bit.tif; good picture-16bit.tif picture.png 1
convert $A -depth 16 alpha-16bit.png; good alpha-16bit.png alpha.png 1
convert $P -colorspace cmyk picture-cmyk.tif; good picture-cmyk.tif picture.png 3
# Opacity in the formats that carry it, and grey with opacity.
convert $A -colorspace gray -depth 8 -define png:color-type=4 reference/grey-alpha.png
convert reference/grey-alpha.png grey-alpha.tif; good grey-alpha.tif grey-alpha.png 0
convert $A alpha.tif; good alpha.tif alpha.png 0
convert $A alpha.tga; good alpha.tga alpha.png 0
convert $A -define webp:lossless=true alpha.webp; good alpha.webp alpha.png 0
convert $P \( $P -negate \) -adjoin two-pages.tif; good two-pages.tif picture.png 0
cut_half picture.tif truncated.tif
convert $P picture.gif; good picture.gif picture.png 40
convert $P -define webp:lossless=true picture.webp; good picture.webp picture.png 0
cut_half picture.webp truncated.webp
convert $P -compress none picture.ppm; good picture.ppm picture.png 0
cp picture.ppm picture.pxm; good picture.pxm picture.png 0
cp picture.ppm picture.pnm; good picture.pnm picture.png 0
convert reference/grey.png -compress none grey.pgm; good grey.pgm grey.png 0
convert $P -monochrome picture.pbm; good picture.pbm - -
convert $P -monochrome picture.wbmp; good picture.wbmp - -
convert $A alpha.ico; good alpha.ico alpha.png 0
convert $A alpha.cur 2>/dev/null || { cp alpha.ico alpha.cur; printf '\x02' | dd of=alpha.cur bs=1 seek=2 conv=notrunc 2>/dev/null; }
good alpha.cur alpha.png 0
convert $P picture.psd; good picture.psd picture.png 0
# (The library's writer mattes the merged picture unlike Photoshop, so its
# colours do not come back the same; that it opens with its opacity is tested.)
convert $A alpha.psd; good alpha.psd - -
cut_half picture.psd truncated.psd
# Many layers: only the merged picture is read.
convert $(for i in $(seq 1 70); do echo "-size 4x3 xc:rgb($((i * 3)),100,50)"; done) many-layers.psd
good many-layers.psd - -
convert $P -define psd:version=2 picture.psb 2>/dev/null || convert $P PSB:picture.psb; good picture.psb picture.png 0
convert $P picture.pcx; good picture.pcx picture.png 0
cut_half picture.pcx truncated.pcx
convert $P $P picture.dcx; good picture.dcx picture.png 0
convert $P picture.tga; good picture.tga picture.png 0
# The same with the version 2 footer (no extension or developer area).
cp picture.tga picture-footer.tga
printf '\0\0\0\0\0\0\0\0TRUEVISION-XFILE.\0' >> picture-footer.tga; good picture-footer.tga picture.png 0
cp picture.tga picture.targa; good picture.targa picture.png 0
cut_half picture.tga truncated.tga
convert $A -define dds:compression=none alpha.dds; good alpha.dds alpha.png 0
cut_half alpha.dds truncated.dds
convert $P -define jp2:quality=0 picture.jp2 2>/dev/null; good picture.jp2 picture.png 4
convert $P J2K:picture.j2k; good picture.j2k picture.png 4
cp picture.j2k picture.jpc; good picture.jpc picture.png 4
cut_half picture.jp2 truncated.jp2
heif-enc -q 90 -o picture.heic $P >/dev/null; good picture.heic picture.png 24
cp picture.heic picture.heif; good picture.heif picture.png 24
cut_half picture.heic truncated.heic
heif-enc -A -q 90 -o picture.avif $P >/dev/null; good picture.avif picture.png 24
convert $P -type TrueColor BMP3:"$T/in.bmp"
JxrEncApp -i "$T/in.bmp" -o picture.wdp -q 1 >/dev/null; good picture.wdp picture.png 0
cp picture.wdp picture.hdp; good picture.hdp picture.png 0
cp picture.wdp picture.jxr; good picture.jxr picture.png 0
cut_half picture.wdp truncated.wdp
# DICOM: uncompressed colour, a photograph in its JPEG transfer syntax, and
# 12-bit grey (below).
img2dcm -i BMP "$T/in.bmp" picture.dcm; good picture.dcm picture.png 0
img2dcm -i JPEG picture.jpg picture.dicom; good picture.dicom picture.png 12
cp $P picture.png
convert $P -rotate 90 reference/turned.png
python3 make-fixtures.py
rm picture.png
good turned.png turned.png 0
good turned.jpg turned.png 12
good grey-12bit.dcm - -
cut_half grey-12bit.dcm truncated.dcm
good drawing.wmf - -
# A record longer than the metafile's largest (its library would say so on
# standard output).
{ head -c 60 drawing.wmf; printf '\x40\0\0\0'; } > record-too-long.wmf; bad record-too-long.wmf
good camera.dng - -
cut_half camera.dng truncated.dng
# Suffixes that say nothing true: the content decides.
cp picture.bmp bitmap-named.png; good bitmap-named.png picture.png 0
cp picture.psd layers-named.jpg; good layers-named.jpg picture.png 0
printf 'not a picture at all\n' > text.iev; bad text.iev
cp picture.tga picture.all; bad picture.all
