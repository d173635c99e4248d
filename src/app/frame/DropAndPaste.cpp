// The main window's dropping, pasting and copying: files, pictures and texts
// dropped onto the window or pasted from the clipboard open as their menu
// commands would open them; Copy puts the shown result on the clipboard.

#include "app/frame/MainWindow.h"

#include "app/frame/Sources.h"

#include "app/ui/UiText.h"
#include "app/frame/VideoPageInstall.h"
#include "app/views/LivePreview.h"
#include "core/DiagnosticLog.h"
#include "core/PictureFormats.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace gm::app {

namespace {

// The suffixes of the movies the Video page opens.
const QStringList &movieSuffixes()
{
    // Lower case and without the dot, as fileKind() prepares the suffix it looks up.
    static const QStringList suffixes = {
        QStringLiteral("3gp"), QStringLiteral("asf"),  QStringLiteral("avi"), QStringLiteral("avm"),
        QStringLiteral("avs"), QStringLiteral("dat"),  QStringLiteral("flv"), QStringLiteral("mkv"),
        QStringLiteral("mov"), QStringLiteral("mp4"),  QStringLiteral("mpeg"), QStringLiteral("mpg"),
        QStringLiteral("nsv"), QStringLiteral("ogm"),  QStringLiteral("rm"),  QStringLiteral("rmvb"),
        QStringLiteral("tp"),  QStringLiteral("ts"),   QStringLiteral("vob"), QStringLiteral("wmv"),
        QStringLiteral("webm")};
    return suffixes;
}

// Web links are skipped, so a drop holding nothing else yields an empty list and its picture or
// text is tried instead.
QStringList localFiles(const QMimeData &data)
{
    QStringList files;
    if (!data.hasUrls())
        return files;
    for (const QUrl &url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    return files;
}

// Tests for the same three kinds that takeMimeData() opens; keep both in step, or a drag is
// refused that could be opened, or accepted for nothing.
bool takesSomething(const QMimeData &data)
{
    return !localFiles(data).isEmpty() || data.hasImage() || (data.hasText() && !data.text().trimmed().isEmpty());
}

} // namespace

// Project and movie are told by suffix alone, case ignored, so Clip.MP4 is a movie whatever it
// holds. The file is read only when no suffix list matches, and one that cannot be opened counts
// as text.
MainWindow::FileKind MainWindow::fileKind(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mpr"))
        return FileKind::Project;
    if (movieSuffixes().contains(suffix))
        return FileKind::Movie;
    // A picture by its suffix, or by its content as the picture reader tells it.
    if (pictureDialogSuffixes().contains(suffix))
        return FileKind::Picture;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)
        && detectPictureFormat(file.read(kPictureSniffBytes), suffix).decoder != PictureDecoder::None)
        return FileKind::Picture;
    return FileKind::Text;
}

bool MainWindow::openDroppedFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        showError(msgText(100).arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const QString file = info.absoluteFilePath();
    switch (fileKind(file)) {
    case FileKind::Picture:
        return m_sources->openChosenFile(true, file);
    case FileKind::Text:
        return m_sources->openChosenFile(false, file);
    case FileKind::Project: {
        // A project of the projects folder is opened from the list; one from
        // elsewhere is read into the controls and stays where it is.
        const int index = static_cast<int>(m_ctx.projects.entries().indexOf(info.fileName()));
        // The folder must match as well as the name, since a file elsewhere may be called the same
        // as a listed project.
        if (index >= 0 && info.absolutePath() == QFileInfo(m_ctx.folders.projectsFolder).absoluteFilePath())
            return openProject(index);
        // Tested before reading, so a file without project sections leaves the current parameters
        // untouched.
        if (!hasProjectSections(file)) {
            showError(msgText(101).arg(QDir::toNativeSeparators(file)));
            return false;
        }
        QString error;
        QStringList notes;
        // Switched off while the parameters are filled, then set back to its earlier value rather
        // than to true. That happens before the error return, so a failed read leaves it as it
        // was.
        const bool live = m_ctx.uiLive;
        m_ctx.uiLive = false;
        const bool ok = readProjectFile(file, &m_ctx.params, &error, &notes);
        m_ctx.uiLive = live;
        for (const QString &n : std::as_const(notes))
            logLine(n);
        if (!ok) {
            showError(error);
            return false;
        }
        projectLoaded();
        return true;
    }
    case FileKind::Movie:
        // Tested before the tab changes, so without a video page the user stays on the current
        // tab.
        if (!m_videoPage) {
            showError(msgText(102)
                          .arg(QDir::toNativeSeparators(file)));
            return false;
        }
        changeViewerTab(ViewerTab::Video);
        openMovieOnPage(m_videoPage, file);
        return true;
    }
    return false;
}

bool MainWindow::usePicture(const QImage &image, QString *errorMessage)
{
    return m_sources->usePicture(image, errorMessage);
}

void MainWindow::useText(const QString &text) { m_sources->useText(text); }

// Files win over a picture, and a picture over text, because file managers commonly offer a copied
// file's name as text too. Once there are local files the result is theirs alone: if none opens,
// picture and text are not tried.
bool MainWindow::takeMimeData(const QMimeData &data)
{
    const QStringList files = localFiles(data);
    if (!files.isEmpty()) {
        bool any = false;
        // The call stands left of || so that each file is opened even after one succeeded; with
        // the operands swapped the first success would skip the rest.
        for (const QString &file : files)
            any = openDroppedFile(file) || any;
        return any;
    }
    if (data.hasImage()) {
        // A picture that does not convert comes out null, and the text is tried next.
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull())
            return usePicture(image);
    }
    if (data.hasText() && !data.text().trimmed().isEmpty()) {
        useText(data.text());
        return true;
    }
    return false;
}

void MainWindow::pasteClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !takeMimeData(*data))
        showStatus(msgText(103));
}

void MainWindow::copyResult()
{
    const QImage result = currentResult();
    if (result.isNull()) {
        showStatus(msgText(104));
        return;
    }
    QGuiApplication::clipboard()->setImage(result);
    showStatus(msgText(105));
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData() && takesSomething(*event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    if (!event->mimeData())
        return;
    // A file dialog or message box opened by the drop must not run inside
    // the drag and drop loop of the windowing system.
    auto *copy = new QMimeData;
    // The event's data is valid only during the drop, so the queued call gets its own copy and
    // deletes it when done.
    for (const QString &format : event->mimeData()->formats())
        copy->setData(format, event->mimeData()->data(format));
    // The picture is held as a variant rather than as plain bytes, so it is set separately.
    if (event->mimeData()->hasImage())
        copy->setImageData(event->mimeData()->imageData());
    if (event->mimeData()->hasUrls())
        copy->setUrls(event->mimeData()->urls());
    // Accepted before anything is opened, so the drag source is not told whether opening worked.
    event->acceptProposedAction();
    QMetaObject::invokeMethod(
        this,
        [this, copy] {
            takeMimeData(*copy);
            delete copy;
        },
        Qt::QueuedConnection);
}

} // namespace gm::app
