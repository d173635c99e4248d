#pragma once
// The text mosaic: the picture redrawn as rows of running text, each
// character in the average colour of the patch it covers and, by the match
// engine, in a size that follows the picture's lightness ("Luminance"), the
// free space above it ("Dynamic"), nothing ("Fixed") or a painted density
// mask ("Density mask"). The engine type draws the characters in colour
// (Normal), in black with exaggerated sizes (Emboss), or mixes them with the
// picture afterwards (Blend).
//
// The same functions serve the window, the movie pipeline and the command
// line. The spiral layout is in CircularMosaic.h; renderMosaic() picks one of
// the two by the "Apply circular text" box.

#include "core/Random.h"
#include "render/MosaicTypes.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace gm {

// The whole run: sizes the result to SizeBar/10 times the picture, fills it
// with the background colour, resamples the picture to that size, corrects
// its colours, lays the text out (rows, or the spiral when CBCirc is set),
// draws it and, with the Blend engine type, mixes it with the picture.
MosaicResult renderMosaic(const MosaicInput &input, Random &random, const ProgressFn &progress);

// The row layout alone (CBCirc is ignored). Progress is reported after every
// row as (y, H - LD); when the callback returns false the run stops after
// that row and returns the rows drawn so far, marked cancelled, without
// statistics (the blend pass still mixes what was drawn).
MosaicResult renderTextMosaic(const MosaicInput &input, Random &random,
                              const ProgressFn &progress);

// Opens the faces a row mosaic with these settings measures and draws its
// first face with, at every size its engine can give, and makes their masks
// of the printable ASCII characters, so that a render that follows finds
// them in the program-wide glyph cache. Safe on any thread, beside other
// work (a picture being decoded); the render's result does not depend on it.
void prepareMosaicFaces(const ProjectParameters &params, bool highQuality);

// The result size for a picture: round(SM/10 x width) by round(SM/10 x height).
QSize mosaicResultSize(QSize pictureSize, int sizeBar);
// False with a message when a result of this size cannot be rendered (a
// negative side, a side above 65535, or more than kMaxMosaicPixels). A side
// of 0 is allowed: the result is empty.
bool mosaicSizeAllowed(QSize resultSize, QString *errorMessage);

// The text a run writes: the quick-text lines when `useQuickText` is on and
// they hold a non-empty line, otherwise the file's lines; empty lines are
// dropped. *quickTextCleared is set when the quick text was asked for but
// empty (the caller unticks the box, as the window does).
QStringList chooseMosaicText(bool useQuickText, const QStringList &quickLines,
                             const QStringList &fileLines, bool *quickTextCleared = nullptr);

// columns = round(characters / rows), halves to even; 0 when there are no rows.
int mosaicColumns(int characters, int rows);

// The lines of the mosaic text file: three counts, then one line per row.
QStringList mosaicTextLines(const MosaicResult &result);

// The names of the mosaic text file in the pictures folder and of the work
// copy in the work folder (written by output/ResultFiles).
inline QString mosaicTextFileName() { return QStringLiteral("Glyphmeshed_text.txt"); }
inline QString mosaicWorkCopyName() { return QStringLiteral("mosa32~.bmp"); }

// The estimate shown before a run, "columns x rows": columns =
// round(SM/10 x width / (width of "M" + MosKernBar) - 1), rows =
// round(SM/10 x height / LD - 1), with "M" in the project font at FontSizeBar
// points and the kerning bar taken as pixels.
QString mosaicEstimate(const ProjectParameters &params, QSize pictureSize);

} // namespace gm
