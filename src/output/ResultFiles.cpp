#include "output/ResultFiles.h"

#include "output/Exporter.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

namespace gm {

namespace {

bool ensureFolder(const QString &folder, QString *errorMessage)
{
    if (QDir().mkpath(folder))
        return true;
    if (errorMessage)
        *errorMessage = QStringLiteral("Could not create the folder \"%1\".").arg(folder);
    return false;
}

} // namespace

bool writeWorkCopy(const QImage &picture, const QString &workFolder, const char *name,
                   QString *errorMessage)
{
    const QString path = workFolder + QLatin1Char('/') + QLatin1String(name);
    if (picture.isNull()) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Could not write \"%1\": the result is empty.").arg(path);
        return false;
    }
    if (!ensureFolder(workFolder, errorMessage))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, "bmp");
    if (!writer.write(picture.convertToFormat(QImage::Format_ARGB32)) || !file.commit()) {
        if (errorMessage)
            *errorMessage = QStringLiteral("Could not write \"%1\": %2")
                                .arg(path, writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                                        : file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

bool writeResultsToOpen(const QStringList &text, const QStringList &html, bool withText,
                        bool withHtml, const QString &picturesFolder, QStringList *written,
                        QString *errorMessage)
{
    if (!withText && !withHtml)
        return true;
    if (!ensureFolder(picturesFolder, errorMessage))
        return false;
    if (withText) {
        const QString path = picturesFolder + QLatin1Char('/') + QLatin1String(kNotepadResultFile);
        if (!writeTextLines(text, path, errorMessage))
            return false;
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

} // namespace gm
