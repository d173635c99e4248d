#pragma once
// The result as an enhanced metafile of text records: every placed character
// is written again with its own colour, size, position and angle, so the file
// scales without loss in vector programs.
//
// The metafile is W + 2F by H + 2F pixels (W x H the result, F the text
// mosaic's font size; the margin lies to the right and below). Its
// description reads "Created with Glyphmesh 7" and "Text Mosaic". Unless
// "Apply background" is ticked the whole of it is filled with the
// background colour. Every record is written in the render font's face and
// style at the record's size; a record with an angle, and every record of
// crazy characters, is turned about its centre by the rounding rule of
// rotated text, the others have their top-left corner at (X, Y).

#include <QString>

namespace gm {

struct ExportSource;

inline constexpr char kMetafileCreator[] = "Created with Glyphmesh 7";
inline constexpr char kMetafileTitle[] = "Text Mosaic";

// Writes the metafile to `path` as it stands, atomically.
bool writeMetafile(const ExportSource &source, const QString &path, QString *errorMessage);

} // namespace gm
