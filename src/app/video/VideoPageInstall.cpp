/*
 * Puts the video page into a holder widget of the window, wires it up, and exports a table through
 * which a loader reaches that code. Page signals go out to the log, the status panel, the picture
 * loader and the stored result lines, while the window answers with its folder, its language
 * changes and the settings for each encoding. The install call returns the page itself, and that
 * pointer is what the table's open call expects back.
 */
#include "app/video/VideoPageEntry.h"

#include "app/frame/MainWindow.h"
#include "app/views/MosaicInputs.h"
#include "app/video/VideoPage.h"
#include "app/views/ArtStarts.h"
#include "app/windows/ControlPanels.h"
#include "app/views/MaskView.h"
#include "core/DiagnosticLog.h"
#include "core/SourceText.h"
#include "prep/DensityMask.h"
#include "render/TextMosaic.h"

#include <QAction>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollArea>

namespace gm::app {

QWidget *installVideoPageHere(MainWindow &w, QWidget *holder)
{
    QLayout *layout = holder->layout();
    // A layout item does not own its widget, so both are deleted. The holder must already have a
    // layout.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // On a small screen the page scrolls instead of holding the window large.
    auto *scroll = new QScrollArea(holder);
    scroll->setObjectName(QStringLiteral("VideoScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *page = new VideoPage;
    scroll->setWidget(page);
    layout->addWidget(scroll);
    page->setPicturesFolder(w.context().folders.picturesFolder);
    QObject::connect(page, &VideoPage::logLine, page, [](const QString &line) { gm::logLine(line); });
    QObject::connect(page, &VideoPage::statusText, &w, &MainWindow::setProgressPanelText);
    // The movie's frames went through the renderers after the last still
    // result: Save text and Save HTML no longer have its lines to write.
    QObject::connect(page, &VideoPage::encodingEnded, &w, [&w](bool ok, const QString &) {
        // A failed encoding leaves the stored lines as they were.
        if (!ok)
            return;
        ResultLines *lines = ResultLines::of(w);
        lines->text.clear();
        lines->html.clear();
    });
    // Comes after the logLine connection, so lines sent during this call already reach the log.
    page->takeLibraryLog();
    QObject::connect(&w, &AppHost::textsApplied, page, &VideoPage::retranslate);
    QObject::connect(page, &VideoPage::frameToSource, &w, [&w](const QString &path) {
        AppContext &ctx = w.context();
        const bool live = ctx.uiLive;
        // Off only while the picture loads, then back to its earlier value, which may itself have
        // been false.
        ctx.uiLive = false;
        w.openPictureFile(path);
        ctx.uiLive = live;
    });
    page->setArtSettingsProvider([&w] {
        AppContext &ctx = w.context();
        movie::MovieArtSettings s;
        s.params = ctx.params;
        MosaicInputs inputs = gatherMosaicInputs(w);
        s.text = std::move(inputs.text);
        s.highQuality = inputs.highQuality;
        s.densityMask = std::move(inputs.densityMask);
        // Each call advances the window's generator, so successive encodings get successive seeds.
        s.seed = ctx.random.next();
        return s;
    });
    if (auto *open = w.findChild<QAction *>(QStringLiteral("OpenVideoFileBtn"))) {
        open->setEnabled(true);
        QObject::connect(open, &QAction::triggered, page, &VideoPage::openMovieSource);
    }
    return page;
}

void openMovieOnPageHere(QWidget *page, const QString &path)
{
    // The cast gives null for a null pointer or another kind of widget, and the call then does
    // nothing.
    if (auto *video = qobject_cast<VideoPage *>(page))
        video->openMovie(path);
}

namespace {

const VideoPageTable kTable{kVideoPageModuleVersion, &installVideoPageHere, &openMovieOnPageHere};

} // namespace

} // namespace gm::app

// C linkage keeps the name unmangled, so it must stay equal to kVideoPageModuleEntry for a lookup
// by name.
extern "C" __attribute__((visibility("default"))) const gm::app::VideoPageTable *glyphmesh_video_page()
{
    return &gm::app::kTable;
}
