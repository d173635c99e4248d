/*
 * Runs a still render as a job, shows its result in the window, and saves or opens the text and
 * HTML lines kept from it. A start packs the renderer and a seed into a job whose work half fills
 * a shared outcome, which the finish half then moves into the viewer and the window. The lines
 * live in one object per window, found or created on demand, so the save actions and other code
 * reach the same copy. The setup call at the end expects the window's views and actions to exist
 * already.
 */
#include "app/views/ArtStarts.h"

#include "app/host/AppHost.h"
#include "app/canvas/ScalableViewer.h"
#include "app/ui/UiText.h"
#include "output/Exporter.h"
#include "output/ResultFiles.h"
#include "render/AsciiArt.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QUrl>

#include <memory>

namespace gm::app {

namespace {

void saveLines(AppHost &w, bool html)
{
    QFileDialog dialog(&w, uiText(251), w.folders().picturesFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({uiText(256), uiText(257),
                           uiText(258)});
    // The index follows the filter order above: 0 for text, 1 for HTML.
    dialog.selectNameFilter(dialog.nameFilters().at(html ? 1 : 0));
    dialog.setDefaultSuffix(html ? QStringLiteral("htm") : QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const ResultLines *lines = ResultLines::of(w);
    QString error;
    if (writeTextLines(html ? lines->html : lines->text, dialog.selectedFiles().first(), &error))
        w.markSaved(w.artMode());
    else if (w.showError)
        w.showError(error);
}

} // namespace

uint64_t nextRenderSeed()
{
    // The clock seeds this generator once; later calls continue its sequence, so two starts in the
    // same millisecond still draw successive values.
    static Random seeds(static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()));
    return seeds.next();
}

void showGridSize(AppHost &w, QSize grid)
{
    if (auto *label = w.findChild<QLabel *>(QStringLiteral("Label2")))
        label->setText(uiText(68) + QStringLiteral(": %1 x %2").arg(grid.width()).arg(grid.height()));
}

void keepWorkCopy(AppHost &w, const QImage &image, const char *name)
{
    QString error;
    if (!image.isNull() && !writeWorkCopy(image, w.folders().workFolder, name, &error))
        qWarning("%s", qPrintable(error));
}

void startArtRender(AppHost &w, ViewerTab tab, const QString &caption, const QString &label,
                    ArtRender render, std::function<void(ArtResult &)> show)
{
    struct Outcome {
        std::optional<ArtResult> result;
        QString error;
    };
    // Shared because both halves of the job use it after this function has returned.
    auto outcome = std::make_shared<Outcome>();
    RenderJob job;
    // The seed is drawn here, when the job is built, not when the work runs.
    job.work = [outcome, render = std::move(render), seed = nextRenderSeed()](const ProgressFn &p) {
        Random random(seed);
        outcome->result = render(random, p, &outcome->error);
    };
    job.finish = [&w, outcome, tab, show = std::move(show)](bool) {
        // No result and no error text ends quietly, with the viewer left unchanged.
        if (!outcome->result) {
            if (!outcome->error.isEmpty() && w.showError)
                w.showError(outcome->error);
            return;
        }
        ArtResult &r = *outcome->result;
        w.viewer(tab)->setImage(r.image);
        // Moved out before show runs, so show must not read r.placed.
        w.placedCharacters() = std::move(r.placed);
        showGridSize(w, r.grid);
        show(r);
    };
    w.startRender(tab, caption, label, std::move(job));
}

QString firstCharacter(const QString &text)
{
    // A character beyond U+FFFF takes two QChars: U+1F600 is D83D DE00, so two units are returned.
    // Empty text gives an empty string.
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

ResultLines *ResultLines::of(AppHost &window)
{
    auto *lines = window.findChild<ResultLines *>(QStringLiteral("ResultLines"), Qt::FindDirectChildrenOnly);
    if (!lines) {
        // The window is the parent and deletes it, so callers never get null and must not delete
        // it.
        lines = new ResultLines(&window);
        lines->setObjectName(QStringLiteral("ResultLines"));
    }
    return lines;
}

void openResultFiles(AppHost &window, const QStringList &text, const QStringList &html,
                     bool openText, bool openHtml)
{
    QStringList written;
    QString error;
    if (!writeResultsToOpen(text, html, openText, openHtml, window.folders().picturesFolder, &written, &error))
        qWarning("%s", qPrintable(error));
    // Runs even after a failure, opening whatever paths were listed as written.
    for (const QString &path : written)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void installArtStarts(AppHost &window)
{
    for (int t = 0; t < kArtViewCount; ++t)
        if (ArtView *view = window.artView(static_cast<ViewerTab>(t)))
            view->installStart();

    AppHost *w = &window;
    for (const auto &[name, html] : {std::pair{"Savetext1", false}, std::pair{"SaveHTML1", true}}) {
        if (QAction *action = window.findChild<QAction *>(QLatin1String(name))) {
            action->setEnabled(true);
            // html is copied into the lambda because the loop variable is gone by the time the
            // action fires.
            QObject::connect(action, &QAction::triggered, &window, [w, html = html] { saveLines(*w, html); });
        }
    }
}

} // namespace gm::app
