#pragma once
// JPEG pictures decoded whole, at their own size, straight into the rows of
// the picture the loader keeps, in strips on the thread budget. The pixels
// are those of Qt's JPEG reader (the library's accurate integer transform and
// smooth chroma upsampling, Qt's rows of RGB32 or Grayscale8) without its
// 24-bit row buffer and conversion.
//
// A strip is decoded by a decompressor of its own over the same bytes: it
// reads the entropy-coded data before the strip without making pixels of it
// (the part that cannot be split without restart markers), then decodes its
// rows. The strips shrink down the picture so that they all end together.
// When the file has restart markers at rows of blocks, a strip instead
// starts from the interval that begins there, and the strips are even.

#include <QImage>

#include <optional>
#include <vector>

namespace gm {

enum class JpegGrey {
    Grey8, // a grey picture as Format_Grayscale8, as Qt's reader gives it
    Rgb32, // a grey picture as Format_RGB32 (grey levels in all three colours)
};

// Decodes the JPEG `data` (size bytes) whole. Returns nullopt when it leaves
// the file to the general reader: colours other than YCbCr, RGB or grey
// (CMYK, YCCK), a size outside the picture limits, any warning or error of
// the library (damaged data: the general reader then says what it says), or
// memory running out. RGB32 pixels have 0xFF in their alpha byte.
// `split`, when given, tells how the rows were decoded.
struct JpegSplit {
    int strips = 0;
    bool fromRestarts = false; // strips began at restart intervals
};
std::optional<QImage> decodeJpegRows(const uchar *data, qint64 size, JpegGrey grey = JpegGrey::Grey8,
                                     JpegSplit *split = nullptr);

// The strips, as first rows, that decodeJpegRows splits `height` rows into
// for `threads` threads: rows are handed out in multiples of `step` (the
// decoder's row of blocks). `huffmanShare` is the part of a row's decoding
// time that reading its coded data takes (0..1): every strip reads the data
// of all rows above it. The first strip starts at 0; empty strips are left out.
std::vector<int> jpegStripStarts(int height, int step, int threads, double huffmanShare);

// With restart markers: a strip that starts at row of blocks `startRow`
// decodes from the bytes of the restart interval that begins at row
// `fromRow` (the row before it where an interval begins, or 0), reading the
// rows between for the smoothing of its first rows; its markers are
// numbered again from RST0. Strips start only where an interval begins a row
// of blocks and the marker before it is among the `markers` the file holds;
// they are as near even shares of `blockRows` as those rows allow, for
// `threads` threads. The first strip is {0, 0}.
struct JpegRestartStrip {
    int startRow;
    int fromRow;
    bool operator==(const JpegRestartStrip &) const = default;
};
std::vector<JpegRestartStrip> jpegRestartStrips(int blockRows, int mcusPerRow, int restartInterval, int markers,
                                                int threads);

} // namespace gm
