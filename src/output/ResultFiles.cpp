/*
 * Writes pictures and text lines into files in a given folder, returning false with an optional
 * message on failure. Bitmaps pass through writeWorkCopy, which checks the picture, makes the
 * folder, then opens, fills and commits an AtomicFile; writeMosaicWorkCopy supplies the name and
 * its own null check. Text goes to writeTextLines, for which writeResultsToOpen makes the folder
 * first.
 */
#include "output/ResultFiles.h"

#include "base/SafeFile.h"
#include "lang/LanguageTable.h"
#include "output/Bmp32.h"
#include "output/Exporter.h"
#include "render/TextMosaic.h"

#include <QDir>

namespace gm {

namespace {

bool ensureFolder(const QString &folder, QString *errorMessage)
{
    // mkpath also succeeds when the folder already exists, so repeated runs pass here.
    if (QDir().mkpath(folder))
        return true;
    if (errorMessage)
        *errorMessage = langMessage(247).arg(folder);
    return false;
}

} // namespace

bool writeWorkCopy(const QImage &picture, const QString &workFolder, const char *name,
                   QString *errorMessage)
{
    const QString path = workFolder + QLatin1Char('/') + QLatin1String(name);
    if (picture.isNull()) {
        if (errorMessage)
            *errorMessage = langMessage(248).arg(path);
        return false;
    }
    if (!ensureFolder(workFolder, errorMessage))
        return false;
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorMessage)
            *errorMessage = file.errorMessage();
        return false;
    }
    QString why;
    // The file's own error takes precedence; `why` is used only when the bitmap writer fails and
    // the file reports nothing.
    if (!writeBmp32(picture, &file, &why) || file.failed()) {
        if (errorMessage)
            *errorMessage = file.failed() ? file.errorMessage() : writeErrorMessage(path, why);
        file.discard();
        return false;
    }
    if (!file.commit()) {
        if (errorMessage)
            *errorMessage = file.errorMessage();
        return false;
    }
    return true;
}

bool writeResultsToOpen(const QStringList &text, const QStringList &html, bool withText,
                        bool withHtml, const QString &picturesFolder, QStringList *written,
                        QString *errorMessage)
{
    // With neither option set this succeeds without creating the folder or touching *written.
    if (!withText && !withHtml)
        return true;
    if (!ensureFolder(picturesFolder, errorMessage))
        return false;
    if (withText) {
        const QString path = picturesFolder + QLatin1Char('/') + QLatin1String(kNotepadResultFile);
        if (!writeTextLines(text, path, errorMessage))
            return false;
        // Appended only once the file is written: if the HTML then fails, the call returns false
        // but *written still holds the text path.
        if (written)
            written->append(path);
    }
    if (withHtml) {
        const QString path = picturesFolder + QLatin1Char('/') + QLatin1String(kBrowserResultFile);
        if (!writeTextLines(html, path, errorMessage))
            return false;
        if (written)
            written->append(path);
    }
    return true;
}

bool writeMosaicTextFile(const MosaicResult &result, const QString &folder, QString *errorMessage)
{
    return writeTextLines(mosaicTextLines(result), QDir(folder).filePath(mosaicTextFileName()), errorMessage);
}

bool writeMosaicWorkCopy(const QImage &image, const QString &workFolder, QString *errorMessage)
{
    if (image.isNull()) {
        if (errorMessage)
            *errorMessage = langMessage(249);
        return false;
    }
    // Owns the characters that constData() points to, so it must outlive the call below.
    const QByteArray name = mosaicWorkCopyName().toLatin1();
    return writeWorkCopy(image, workFolder, name.constData(), errorMessage);
}

} // namespace gm
