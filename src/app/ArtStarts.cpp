#include "app/ArtStarts.h"

#include "app/ControlPanels.h"
#include "app/MainWindow.h"
#include "app/ScalableViewer.h"
#include "app/UiText.h"
#include "output/Exporter.h"
#include "output/ResultFiles.h"
#include "render/AsciiArt.h"
#include "render/TextArt.h"
#include "render/WordArt.h"

#include <QAction>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QUrl>

#include <memory>

namespace gm::app {

namespace {

// Seeds of the renders: one generator for the run of the program, seeded
// from the clock.
uint64_t nextSeed()
{
    static Random seeds(static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()));
    return seeds.next();
}

void showGridSize(MainWindow &w, QSize grid)
{
    if (auto *label = w.findChild<QLabel *>(QStringLiteral("Label2")))
        label->setText(uiText(68) + QStringLiteral(": %1 x %2").arg(grid.width()).arg(grid.height()));
}

void keepWorkCopy(MainWindow &w, const QImage &image, const char *name)
{
    QString error;
    if (!image.isNull() && !writeWorkCopy(image, w.folders().workFolder, name, &error))
        qWarning("%s", qPrintable(error));
}

struct Outcome {
    std::optional<ArtResult> result;
    QString error;
};

void startAsciiArt(MainWindow &w)
{
    if (w.render().renderBusy())
        return;
    const QImage source = w.sourceImage();
    const ProjectParameters params = w.params();
    const uint64_t seed = nextSeed();
    auto outcome = std::make_shared<Outcome>();

    RenderJob job;
    job.work = [outcome, source, params, seed](const ProgressFn &progress) {
        Random random(seed);
        outcome->result = renderAsciiArt(source, params, random, progress, &outcome->error);
    };
    job.finish = [&w, outcome, params](bool) {
        if (!outcome->result) {
            if (!outcome->error.isEmpty() && w.showError)
                w.showError(outcome->error);
            return;
        }
        ArtResult &r = *outcome->result;
        w.viewer(ViewerTab::ASCII)->setImage(r.image);
        w.placedCharacters() = std::move(r.placed);
        ResultLines *lines = ResultLines::of(w);
        lines->text = r.text;
        lines->html = r.html;
        showGridSize(w, r.grid);
        if (params.flag(P::CBBlok))
            w.viewerZoom(1);
        else
            w.setZoom();
        keepWorkCopy(w, r.image, kAsciiWorkCopy);
        openResultFiles(w, r.text, r.html, params.flag(P::CBNote), params.flag(P::CBHTML));
    };
    w.startRender(ViewerTab::ASCII, msgText(3),
                  msgText(params.flag(P::CBBlok) ? 12 : 11) + QStringLiteral("..."), std::move(job));
}

void startWordArt(MainWindow &w)
{
    if (w.render().renderBusy())
        return;
    const QStringList text = w.sourceText().lines;
    if (text.size() - 1 < kWordArtMinLastLine) {
        if (w.showError)
            w.showError(wordArtTooFewLinesMessage(static_cast<int>(text.size()) - 1));
        return;
    }
    const QImage source = w.sourceImage();
    const ProjectParameters params = w.params();
    const uint64_t seed = nextSeed();
    auto outcome = std::make_shared<Outcome>();

    RenderJob job;
    job.work = [outcome, source, text, params, seed](const ProgressFn &progress) {
        Random random(seed);
        outcome->result = renderWordArt(source, text, params, random, progress, &outcome->error);
    };
    job.finish = [&w, outcome](bool) {
        if (!outcome->result) {
            if (!outcome->error.isEmpty() && w.showError)
                w.showError(outcome->error);
            return;
        }
        ArtResult &r = *outcome->result;
        w.viewer(ViewerTab::Word)->setImage(r.image);
        w.placedCharacters() = std::move(r.placed);
        showGridSize(w, r.grid);
        w.setZoom();
        keepWorkCopy(w, r.image, kWordWorkCopy);
    };
    w.startRender(ViewerTab::Word, msgText(7), msgText(16), std::move(job));
}

// Text art is cheap: it runs on the user-interface thread at every change of
// its text or settings.
void renderTextArtNow(MainWindow &w)
{
    if (!w.uiLive() || w.render().renderBusy())
        return;
    ArtResult r;
    const TextArtOutcome outcome = renderTextArt(w.params().text(P::ASCIIText), w.params(),
                                                 textArtOptionsFrom(w.params()), &r);
    if (outcome == TextArtOutcome::NotRun)
        return;
    w.changeViewerTab(ViewerTab::Text);
    ResultLines *lines = ResultLines::of(w);
    lines->text = r.text;
    lines->html = r.html;
    if (outcome == TextArtOutcome::TooLarge) {
        w.params().setValue(P::MacroSizeBar, 16);
        w.params().setValue(P::MicroSizeBar, 16);
        w.panels()->push(P::MacroSizeBar);
        w.panels()->push(P::MicroSizeBar);
        if (w.showError)
            w.showError(textArtTooLargeMessage());
        return;
    }
    w.viewer(ViewerTab::Text)->setImage(r.image);
    w.placedCharacters() = std::move(r.placed);
    keepWorkCopy(w, r.image, kTextWorkCopy);
}

bool isTextArtSetting(P p)
{
    switch (p) {
    case P::ASCIIText:
    case P::MacroBox:
    case P::MacroSizeBar:
    case P::MicroBox:
    case P::MicroSizeBar:
    case P::CBBold:
    case P::CBItalic:
    case P::OwnChrRadio:
    case P::UseXChrRadio:
        return true;
    default:
        return false;
    }
}

void saveLines(MainWindow &w, bool html)
{
    QFileDialog dialog(&w, QStringLiteral("Save file"), w.folders().picturesFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("HTML files (*.html *.htm)"),
                           QStringLiteral("All files (*)")});
    dialog.selectNameFilter(dialog.nameFilters().at(html ? 1 : 0));
    dialog.setDefaultSuffix(html ? QStringLiteral("htm") : QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const ResultLines *lines = ResultLines::of(w);
    QString error;
    if (!writeTextLines(html ? lines->html : lines->text, dialog.selectedFiles().first(), &error) && w.showError)
        w.showError(error);
}

} // namespace

ResultLines *ResultLines::of(MainWindow &window)
{
    auto *lines = window.findChild<ResultLines *>(QStringLiteral("ResultLines"), Qt::FindDirectChildrenOnly);
    if (!lines) {
        lines = new ResultLines(&window);
        lines->setObjectName(QStringLiteral("ResultLines"));
    }
    return lines;
}

void openResultFiles(MainWindow &window, const QStringList &text, const QStringList &html,
                     bool openText, bool openHtml)
{
    QStringList written;
    QString error;
    if (!writeResultsToOpen(text, html, openText, openHtml, window.folders().picturesFolder, &written, &error))
        qWarning("%s", qPrintable(error));
    for (const QString &path : written)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void installArtStarts(MainWindow &window)
{
    MainWindow *w = &window;
    window.setStartCommand(PanelIndex::ASCII, [w] { startAsciiArt(*w); });
    window.setStartCommand(PanelIndex::Word, [w] { startWordArt(*w); });
    QObject::connect(window.panels(), &ControlPanels::paramEdited, &window, [w](P p) {
        if (isTextArtSetting(p))
            renderTextArtNow(*w);
    });
    for (const auto &[name, html] : {std::pair{"Savetext1", false}, std::pair{"SaveHTML1", true}}) {
        if (QAction *action = window.findChild<QAction *>(QLatin1String(name))) {
            action->setEnabled(true);
            QObject::connect(action, &QAction::triggered, &window, [w, html = html] { saveLines(*w, html); });
        }
    }
}

} // namespace gm::app
