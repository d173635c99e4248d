/*
 * Turns the window's current result into files and printouts. A drawing command refuses while a
 * write is running, collects an ExportSource from the window, asks for a file name and hands a
 * self-contained job to the window's BackgroundSave. When the job ends, exportFinished carries the
 * path or the error. savePicture takes a similar route but keeps the pixels and marks the art
 * saved itself. The File menu entries have to exist before the constructor runs, because it finds
 * them by object name and enables them.
 */
#include "app/frame/ExportCommands.h"

#include "app/frame/BackgroundSave.h"
#include "app/host/AppHost.h"
#include "app/views/ArtView.h"
#include "app/windows/PopUpWindow.h"
#include "app/windows/PrintOptionsWindow.h"
#include "app/ui/UiText.h"
#include "render/toolkit/PlacedCharacterList.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QThread>
#include <QUrl>

#include <memory>

namespace gm::app {

ExportCommands::ExportCommands(AppHost &window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("ExportCommands"));
    m_printOptions = new PrintOptionsWindow(&window);
    connect(&window, &AppHost::textsApplied, m_printOptions, &PrintOptionsWindow::retranslate);
    m_printOptions->showError = [this](const QString &message) { m_window.showError(message); };
    // Print work goes through the same saver as the file exports. False comes back when the window
    // has no saver or start() returns false.
    m_printOptions->runInBackground = [this](const QString &label, PrintOptionsWindow::PrintWork work,
                                             std::function<void(bool, const QString &)> done) {
        BackgroundSave *saver = m_window.pictureSaver();
        return saver && saver->start(uiText(130), label, std::move(work), std::move(done));
    };

    askSaveFile = [this](const QString &filter, const QString &folder) {
        return QFileDialog::getSaveFileName(&m_window, uiText(251), folder, filter);
    };
    openFile = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    // One File menu entry per drawing format of the registry (see
    // addDrawingMenuItems), then Print.
    for (const Exporter *format : ExporterRegistry::instance().ofKind(ExportKind::Drawing)) {
        // A format without an entry in the menu is skipped. The connection keeps the format
        // pointer, so it relies on the registry's exporters staying in place.
        if (QAction *a = window.findChild<QAction *>(drawingMenuItem(*format).control)) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [this, format] { saveAsDrawing(*format); });
        }
    }
    if (QAction *a = window.findChild<QAction *>(QStringLiteral("Print1"))) {
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, &ExportCommands::print);
    }
    // Second half of the PDF command: saveAsPdf() ends by showing the divisions panel, and
    // accepting it continues in createPdf().
    connect(window.popUp(), &PopUpWindow::pdfDivisionsAccepted, this, &ExportCommands::createPdf);
}

ExportCommands::~ExportCommands() = default;

bool ExportCommands::busy() const
{
    // Without a saver nothing counts as running; startWrite() then returns without writing.
    const BackgroundSave *saver = m_window.pictureSaver();
    return saver && saver->busy();
}

QString ExportCommands::artKindName() const
{
    // Panels that have no art row give an empty name, which saveAsPdf() leaves out of its
    // question.
    const ArtRow *art = artOfPanel(int(m_window.dockedPanel()));
    return art ? uiText(art->kindText) : QString();
}

ExportSource ExportCommands::currentSource() const
{
    ExportSource source;
    source.picture = m_window.currentResult();
    // Only a pointer to the window's live list. It is good for checks on this thread; startWrite()
    // swaps it for a copy before the worker starts.
    source.placed = &m_window.placedCharacters();
    source.drawing = drawingSettingsFrom(m_window.params(), static_cast<ArtCode>(m_window.artMode()),
                                         source.picture.size());
    source.drawing.placedArt = static_cast<ArtCode>(m_window.placedArt());
    // A screen that reports no usable resolution is taken as 96 pixels per inch.
    source.drawing.pixelsPerInch = m_window.logicalDpiX() > 0 ? m_window.logicalDpiX() : 96;
    // The page grid as it stands in the pop-up window; createPdf() overwrites both values with the
    // ones the user accepted.
    source.drawing.pagesAcross = m_window.popUp()->horizontalDivisions();
    source.drawing.pagesDown = m_window.popUp()->verticalDivisions();
    return source;
}

// Fills *source in either case and returns whether it can be drawn. An empty text from
// drawingProblem() means no problem; any other text is shown to the user.
bool ExportCommands::haveResult(ExportSource *source) const
{
    *source = currentSource();
    const QString problem = drawingProblem(*source);
    if (problem.isEmpty())
        return true;
    m_window.showError(problem);
    return false;
}

void ExportCommands::saveAsMetafile()
{
    ExportSource source;
    if (busy() || !haveResult(&source))
        return;
    const QString path = askSaveFile(dialogFilters(QStringLiteral("emf")), m_window.folders().documentsFolder);
    if (path.isEmpty())
        return;
    // The question comes after the file dialog, so answering No drops the chosen path. For a text
    // mosaic it reads: interface text 50, then : "Text mosaic". and message 32 on the next line.
    const QString question = uiText(50) + QStringLiteral(": \"") + artKindName() + QStringLiteral("\".\n")
                           + msgText(32);
    if (!m_window.askYesNo(question))
        return;
    startWrite(QStringLiteral("emf"), path, source, false);
}

// Writes nothing itself: it checks, asks for confirmation and opens the divisions panel, from
// which createPdf() takes over.
void ExportCommands::saveAsPdf()
{
    ExportSource source;
    if (busy() || !haveResult(&source))
        return;
    const QString name = artKindName();
    QString question = uiText(98);
    if (!name.isEmpty())
        question += QStringLiteral(": \"") + name + QStringLiteral("\".");
    question += QLatin1Char('\n') + msgText(32);
    if (!m_window.askYesNo(question))
        return;
    m_window.popUp()->showPanel(PopUpWindow::Panel::PdfDivisions, uiText(106));
}

void ExportCommands::createPdf(int across, int down)
{
    m_window.popUp()->hide();
    // The panel may have been open for a while, so the checks are repeated and the source is
    // collected afresh instead of being carried over from saveAsPdf().
    ExportSource source;
    if (busy() || !haveResult(&source))
        return;
    source.drawing.pagesAcross = across;
    source.drawing.pagesDown = down;
    const QString path = askSaveFile(dialogFilters(QStringLiteral("pdf")), m_window.folders().documentsFolder);
    if (path.isEmpty())
        return;
    // The viewer is asked to open the document only once it is written.
    startWrite(QStringLiteral("pdf"), path, source, true);
}

void ExportCommands::saveAsSvg() { saveAsDrawing(*ExporterRegistry::instance().find(QStringLiteral("svg"))); }

void ExportCommands::saveAsDrawing(const Exporter &format)
{
    // The metafile asks first; the PDF asks for its page grid.
    if (format.name() == QLatin1String("emf"))
        return saveAsMetafile();
    if (format.name() == QLatin1String("pdf"))
        return saveAsPdf();
    ExportSource source;
    if (busy() || !haveResult(&source))
        return;
    const QString path = askSaveFile(dialogFilters(format), m_window.folders().picturesFolder);
    if (path.isEmpty())
        return;
    startWrite(format.name(), path, source, false);
}

QString ExportCommands::dialogFilters(const Exporter &format)
{
    // A positive number names an interface text that already holds the complete filter list.
    // Otherwise the list is joined here with ";;", the separator Qt expects between filters.
    if (format.filtersText() > 0)
        return uiText(format.filtersText());
    return format.nameFilter() + QStringLiteral(";;") + uiText(258);
}

QString ExportCommands::dialogFilters(const QString &formatName)
{
    return dialogFilters(*ExporterRegistry::instance().find(formatName));
}

// Both addDrawingMenuItems() and the constructor get the control name from here, which is how the
// action created by one is found by the other. "svg" gives SaveasSVG1 with interface text 244; a
// format called "abc", not in the table, would give Saveasabc and text 281 with its name filter
// filled in.
ExportCommands::DrawingMenuItem ExportCommands::drawingMenuItem(const Exporter &format)
{
    // The entries the language files name; a format without one is listed
    // under its filter.
    static const struct {
        const char *format, *control;
        int text; // interface text
    } known[] = {{"emf", "Saveasmetafile1", 50}, {"pdf", "SaveasPDF1", 98}, {"svg", "SaveasSVG1", 244}};
    for (const auto &k : known)
        if (format.name() == QLatin1String(k.format))
            return {QLatin1String(k.control), uiText(k.text)};
    return {QStringLiteral("Saveas%1").arg(format.name()), uiText(281).arg(format.nameFilter())};
}

void ExportCommands::addDrawingMenuItems(QMenu *menu)
{
    for (const Exporter *format : ExporterRegistry::instance().ofKind(ExportKind::Drawing)) {
        const DrawingMenuItem item = drawingMenuItem(*format);
        QAction *a = menu->addAction(item.text);
        a->setObjectName(item.control);
        a->setEnabled(false);
    }
}

void ExportCommands::print()
{
    if (!m_window.context().resultReady)
        return;
    const QImage picture = m_window.currentResult();
    // The options window opens as soon as a result is ready, even if there is no picture to hand
    // over; in that case initiate() is skipped. A window already open gets the new picture and
    // comes to the front.
    if (!m_printOptions->isVisible())
        m_printOptions->show();
    if (picture.isNull() || picture.width() == 0)
        return;
    m_printOptions->initiate(picture);
    m_printOptions->raise();
}

void ExportCommands::startWrite(const QString &format, const QString &path, ExportSource source, bool openWhenDone)
{
    const Exporter *exporter = ExporterRegistry::instance().find(format);
    BackgroundSave *saver = m_window.pictureSaver();
    if (!exporter || !saver)
        return;
    // The writer works on its own copy: a new render may empty the window's list meanwhile.
    auto placed = std::make_shared<PlacedCharacterList>(source.placed ? *source.placed : PlacedCharacterList());
    // The source holds a plain pointer into the shared copy. The job below captures the shared
    // pointer too, which keeps the list alive as long as the job.
    source.placed = placed.get();
    source.picture = QImage(); // the drawing formats do not read the pixels
    // The chosen name's extension is replaced by the format's (art.wmf is saved as art.emf).
    const QString target = exporter->targetPath(path);
    // The hook is copied now, so replacing beforeWriting later does not touch a job already
    // created.
    auto write = [exporter, source, target, placed, hold = beforeWriting](const ProgressFn &progress, QString *error) {
        if (hold)
            hold();
        // Captured values are constant inside the job, so the progress function goes into a copy.
        ExportSource s = source;
        s.progress = progress;
        return exporter->write(s, target, error);
    };
    const QString label = msgText(300).arg(QFileInfo(target).fileName());
    saver->start(uiText(255), label, std::move(write),
                 [this, target, openWhenDone](bool ok, const QString &error) {
                     if (!ok) {
                         // Cancel leaves the earlier file as it was; that is no error.
                         if (error != exportCancelledMessage())
                             m_window.showError(error);
                         // The signal is sent after a cancel as well, with an empty path, so
                         // listeners hear of every ended write.
                         Q_EMIT exportFinished(QString(), error);
                         return;
                     }
                     if (openWhenDone && openFile)
                         openFile(target);
                     Q_EMIT exportFinished(target, QString());
                 });
}

void ExportCommands::savePicture()
{
    // QImage shares its pixels until one side changes them, so holding the result for the worker
    // costs no immediate copy.
    const QImage result = m_window.currentResult();
    if (result.isNull()) {
        if (m_window.showInfo)
            m_window.showInfo(msgText(316));
        return;
    }
    if (m_window.pictureSaver()->busy()) {
        if (m_window.showInfo)
            m_window.showInfo(msgText(317));
        return;
    }
    ExporterRegistry &reg = ExporterRegistry::instance();
    QString filter;
    const QString path = m_window.askSaveFile(m_window.folders().picturesFolder, reg.nameFilters(ExportKind::Picture), &filter);
    if (path.isEmpty())
        return;
    // The format is looked up by the chosen filter, then by the extension typed, then as PNG. With
    // an unmatched filter, "art.bmp" asks the registry for "bmp".
    const Exporter *ex = reg.byNameFilter(filter);
    if (!ex)
        ex = reg.find(QFileInfo(path).suffix());
    if (!ex)
        ex = reg.find(QStringLiteral("png"));
    if (!ex)
        return;
    // The chosen filter decides the format and the extension. A large
    // result takes seconds to encode: the worker writes its own copy while
    // the window stays live.
    const QString target = ex->targetPath(path);
    ArtView *view = m_window.currentArtView();
    // A view may supply its own writer, fetched here before the job starts. An empty one leaves
    // the work to the exporter, which also gets the progress function.
    auto write = [ex, result, target, own = view ? view->pictureWriter() : ArtView::PictureWriter()](
                     const ProgressFn &progress, QString *error) {
        if (own)
            return own(result, target, error);
        ExportSource src;
        src.picture = result;
        src.progress = progress;
        return ex->write(src, target, error);
    };
    const QString label = msgText(324).arg(QFileInfo(target).fileName());
    // Noted now because the user can change the art mode while the file is being written; the work
    // marked saved must be the one that was written.
    const int art = m_window.artMode();
    // The label goes to the status line only if the job was accepted. At the end the standing text
    // returns first, then success marks the art saved; a cancel is passed over silently.
    if (m_window.pictureSaver()->start(uiText(133), label, std::move(write), [this, art](bool ok, const QString &error) {
            m_window.showStatus(msgText(27));
            if (ok)
                m_window.markSaved(art);
            else if (error != exportCancelledMessage())
                m_window.showError(error);
        }))
        m_window.showStatus(label);
}

ExportCommands *installExportCommands(AppHost &window)
{
    // A second call finds the object made by the first, so the menu actions are not connected
    // twice.
    if (auto *existing = window.findChild<ExportCommands *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto *commands = new ExportCommands(window);
    // A drawing written keeps the work of its art type.
    QObject::connect(commands, &ExportCommands::exportFinished, &window, [&window](const QString &path) {
        if (!path.isEmpty())
            window.markSaved(window.artMode());
    });
    return commands;
}

} // namespace gm::app
