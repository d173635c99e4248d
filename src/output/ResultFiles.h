#pragma once
// The files an art run leaves beside its viewer: the work copy of the
// picture in the WorkFolder, the mosaic text file, and the text and HTML
// results that the "Open in notepad" and "Open in internet browser" options
// write into the PicturesFolder for the desktop to open. All are written
// atomically with every write checked.

#include <QImage>
#include <QString>
#include <QStringList>

namespace gm {

struct MosaicResult;

inline constexpr char kAsciiWorkCopy[] = "asci32~.bmp";
inline constexpr char kWordWorkCopy[] = "word32~.bmp";
inline constexpr char kTextWorkCopy[] = "text32~.bmp";
inline constexpr char kCrazyWorkCopy[] = "crazyimg~.bmp";
inline constexpr char kNotepadResultFile[] = "TextPadResult.txt";
inline constexpr char kBrowserResultFile[] = "HTMLResult.htm";

// Writes the picture as a 32-bit bitmap file `name` in workFolder (created
// when missing), atomically.
bool writeWorkCopy(const QImage &picture, const QString &workFolder, const char *name,
                   QString *errorMessage);

// Writes "TextPadResult.txt" (text) when withText and "HTMLResult.htm"
// (html) when withHtml into picturesFolder, CR LF line ends. The paths
// written are appended to *written, in that order, for opening.
bool writeResultsToOpen(const QStringList &text, const QStringList &html, bool withText,
                        bool withHtml, const QString &picturesFolder, QStringList *written,
                        QString *errorMessage);

// Writes "Glyphmeshed_text.txt" into `folder` (the pictures folder), replacing
// an earlier file: the lines of mosaicTextLines() with CR LF line ends, as
// UTF-8. False with a message when it cannot be written.
bool writeMosaicTextFile(const MosaicResult &result, const QString &folder,
                         QString *errorMessage);

// Writes the result as the 32-bit BMP "mosa32~.bmp" into `workFolder` (the
// copy the texture tool starts from).
bool writeMosaicWorkCopy(const QImage &image, const QString &workFolder, QString *errorMessage);

} // namespace gm
