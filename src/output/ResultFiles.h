#pragma once
// The files an art run leaves beside its viewer: the work copy of the
// picture in the WorkFolder, and the text and HTML results that the "Open in
// notepad" and "Open in internet browser" options write into the
// PicturesFolder for the desktop to open.

#include <QImage>
#include <QString>
#include <QStringList>

namespace gm {

inline constexpr char kAsciiWorkCopy[] = "asci32~.bmp";
inline constexpr char kWordWorkCopy[] = "word32~.bmp";
inline constexpr char kTextWorkCopy[] = "text32~.bmp";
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

} // namespace gm
