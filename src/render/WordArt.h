#pragma once
// Word art: the dark areas of the picture filled with whole lines of the
// source text (typically one word a line). Darker places get larger words,
// light places stay empty, and every word claims the rectangle it covers so
// that words do not overlap.

#include "render/AsciiArt.h"

#include <QImage>
#include <QStringList>

#include <optional>

namespace gm {

// Word art needs a source text whose last line index (lines - 1) is at least this.
inline constexpr int kWordArtMinLastLine = 64;

// The message for a source text with too few lines, lastLineIndex = lines - 1:
// "Number of lines (63) too low. Should be larger than 64."
QString wordArtTooFewLinesMessage(int lastLineIndex);

// The grey map: the picture in grey, its contrast changed by `contrast`
// percent (-100..100, 0 leaves it unchanged), and every pixel whose grey is at
// least 255 - threshold made pure white. Opaque ARGB32, grey in all three
// channels. The preview shows this map of the preview-sized picture.
QImage wordArtGreyMap(const QImage &picture, int contrast, int threshold);

// Things the render font carries beyond the project parameters.
struct WordArtInk {
    QRgb colour = 0xFF000000;   // colour of the words
    int probeFontSize = 24;     // size of the render font itself: the height probed for dark runs
};

// A word-art run. source is the picture as loaded (no colour correction),
// sourceText the non-empty lines of the source text. nullopt with a message
// when the text has too few lines, the picture is missing or the canvas
// would be too large. The result has no text or HTML lines.
// pictureSize is the size the result follows (times SizeBar3 / 10); empty
// means source.size(). A preview passes a reduced one. sizedGrey, when
// given, is wordArtSizedGreyMap() of this run (a caller that renders one
// picture often keeps it); otherwise the run makes it.
std::optional<ArtResult> renderWordArt(const QImage &source, const QStringList &sourceText,
                                       const ProjectParameters &params, Random &random,
                                       const ProgressFn &progress, QString *errorMessage,
                                       const WordArtInk &ink = {}, QSize pictureSize = {},
                                       const QImage *sizedGrey = nullptr);

// The grey map a run lays its words on: wordArtGreyMap() of the picture
// with the run's contrast and threshold, resampled to the result size.
// Format_ARGB32; null with a message when it cannot be made.
QImage wordArtSizedGreyMap(const QImage &source, const ProjectParameters &params, QSize resultSize,
                           QString *errorMessage);

} // namespace gm
