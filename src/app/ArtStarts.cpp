/*
 * Connects the window's start commands, settings panels and save actions to the three kinds of
 * character art. ASCII and word art copy their inputs on the user-interface thread, render in a
 * job and deliver the picture when the job finishes, while text art renders at once on each
 * relevant edit. ASCII and text art leave their lines in one ResultLines object owned by the
 * window, which the save actions read later. Starts and text-art runs are refused while a render
 * is busy. installArtStarts makes the connections and needs the window's panels to exist.
 */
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
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace gm::app {

namespace {

// Seeds of the renders: one generator for the run of the program, seeded
// from the clock.
uint64_t nextSeed()
{
    // Created at the first call, so the clock is read once and later seeds follow from the
    // generator, even for renders started within the same millisecond.
    static Random seeds(static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()));
    return seeds.next();
}

void showGridSize(MainWindow &w, QSize grid)
{
    if (auto *label = w.findChild<QLabel *>(QStringLiteral("Label2")))
        label->setText(uiText(68) + QStringLiteral(": %1 x %2").arg(grid.width()).arg(grid.height()));
}

// Skips a null image. A failed write goes to the log as a warning and does not interrupt the user.
void keepWorkCopy(MainWindow &w, const QImage &image, const char *name)
{
    QString error;
    if (!image.isNull() && !writeWorkCopy(image, w.folders().workFolder, name, &error))
        qWarning("%s", qPrintable(error));
}

// Makes an art result with the generator it is given; none when it fails,
// with the reason in `error` when there is one.
using ArtRender =
    std::function<std::optional<ArtResult>(Random &, const ProgressFn &, QString *error)>;

// Renders one art type off the user-interface thread with a generator seeded
// for this run. Back on the user-interface thread a failed render reports its
// error; a result goes into the viewer of its tab with its placed characters
// and its grid size, and `show` finishes.
void startArtRender(MainWindow &w, ViewerTab tab, const QString &caption, const QString &label,
                    ArtRender render, std::function<void(ArtResult &)> show)
{
    struct Outcome {
        std::optional<ArtResult> result;
        QString error;
    };
    // Shared by both callbacks: work fills it and finish reads it afterwards, so it has to outlive
    // this function.
    auto outcome = std::make_shared<Outcome>();
    RenderJob job;
    // The seed is drawn here, on the calling thread, when the lambda is created, so the worker
    // never touches the shared seed generator.
    job.work = [outcome, render = std::move(render), seed = nextSeed()](const ProgressFn &p) {
        Random random(seed);
        outcome->result = render(random, p, &outcome->error);
    };
    // Holds the window by reference, so the window must still exist when the job finishes.
    job.finish = [&w, outcome, tab, show = std::move(show)](bool) {
        if (!outcome->result) {
            // A render without a result and without an error text ends silently, leaving the old
            // picture and lines in place.
            if (!outcome->error.isEmpty() && w.showError)
                w.showError(outcome->error);
            return;
        }
        ArtResult &r = *outcome->result;
        w.viewer(tab)->setImage(r.image);
        // The characters are moved out before show runs, so show must not read r.placed; image,
        // text and html are still intact.
        w.placedCharacters() = std::move(r.placed);
        showGridSize(w, r.grid);
        show(r);
    };
    w.startRender(tab, caption, label, std::move(job));
}

void startAsciiArt(MainWindow &w)
{
    if (w.render().renderBusy())
        return;
    // Copies taken now: the worker sees the picture and settings as they were at the start,
    // whatever the user edits meanwhile.
    const QImage source = w.sourceImage();
    const ProjectParameters params = w.params();
    const auto render = [source, params](Random &random, const ProgressFn &p, QString *error) {
        return renderAsciiArt(source, params, random, p, error);
    };
    const auto show = [&w, params](ArtResult &r) {
        // Runs after the new image is in the viewer, so the zoom applies to that picture. The
        // lines are stored for the save actions even when neither file is to be opened.
        ResultLines *lines = ResultLines::of(w);
        lines->text = r.text;
        lines->html = r.html;
        if (params.flag(P::CBBlok))
            w.viewerZoom(1);
        else
            w.setZoom();
        keepWorkCopy(w, r.image, kAsciiWorkCopy);
        openResultFiles(w, r.text, r.html, params.flag(P::CBNote), params.flag(P::CBHTML));
    };
    startArtRender(w, ViewerTab::ASCII, msgText(3),
                   msgText(params.flag(P::CBBlok) ? 12 : 11) + QStringLiteral("..."), render, show);
}

void startWordArt(MainWindow &w)
{
    if (w.render().renderBusy())
        return;
    const QStringList text = w.sourceText().lines;
    // Compares the index of the last line, not the number of lines: three lines count as 2 and an
    // empty text as -1.
    if (text.size() - 1 < kWordArtMinLastLine) {
        if (w.showError)
            w.showError(wordArtTooFewLinesMessage(static_cast<int>(text.size()) - 1));
        return;
    }
    const QImage source = w.sourceImage();
    const ProjectParameters params = w.params();
    const auto render = [source, text, params](Random &random, const ProgressFn &p,
                                               QString *error) {
        return renderWordArt(source, text, params, random, p, error);
    };
    // Unlike the other two kinds this stores no lines, so ResultLines keeps those of the last
    // ASCII or text art.
    startArtRender(w, ViewerTab::Word, msgText(7), msgText(16), render, [&w](ArtResult &r) {
        w.setZoom();
        keepWorkCopy(w, r.image, kWordWorkCopy);
    });
}

// Text art is cheap: it runs on the user-interface thread at every change of
// its text or settings. True when a picture and its lines were made.
bool renderTextArtNow(MainWindow &w)
{
    // Edits made before the window is live or during a render are dropped, not queued.
    if (!w.uiLive() || w.render().renderBusy())
        return false;
    const ControlPanels *panels = w.panels();
    const QString fixed = panels->charEdit ? panels->charEdit->text() : QStringLiteral("x");
    const bool asciiView = panels->asciiViewBox && panels->asciiViewBox->isChecked();
    const TextArtOptions options = textArtOptionsFrom(w.params(), fixed, asciiView);
    // The macro text box writes in the macro font.
    if (QWidget *edit = panels->widget(P::ASCIIText); edit && edit->font().family() != options.macroFont) {
        QFont f = edit->font();
        f.setFamily(options.macroFont);
        edit->setFont(f);
    }
    ArtResult r;
    const TextArtOutcome outcome = renderTextArt(w.params().text(P::ASCIIText), w.params(), options, &r);
    // Leaves before the tab, the lines and the picture are touched, so an earlier result stays as
    // it was.
    if (outcome == TextArtOutcome::NotRun)
        return false;
    w.changeViewerTab(ViewerTab::Text);
    ResultLines *lines = ResultLines::of(w);
    lines->text = r.text;
    lines->html = r.html;
    // An oversize run has already switched the tab and stored its lines. Both sizes go back to 16
    // in the parameters first, and then the panels are told to show them; the viewer keeps its old
    // picture.
    if (outcome == TextArtOutcome::TooLarge) {
        w.params().setValue(P::MacroSizeBar, 16);
        w.params().setValue(P::MicroSizeBar, 16);
        w.panels()->push(P::MacroSizeBar);
        w.panels()->push(P::MicroSizeBar);
        if (w.showError)
            w.showError(textArtTooLargeMessage());
        return false;
    }
    w.viewer(ViewerTab::Text)->setImage(r.image);
    w.placedCharacters() = std::move(r.placed);
    keepWorkCopy(w, r.image, kTextWorkCopy);
    return true;
}

// The "Open in notepad" and "Open in browser" buttons: a fresh run whose
// text or HTML lines are written and opened. An oversize or refused run
// opens nothing.
void openTextArt(MainWindow &w, bool html)
{
    if (!renderTextArtNow(w))
        return;
    const ResultLines *lines = ResultLines::of(w);
    openResultFiles(w, lines->text, lines->html, !html, html);
}

// The preview of word art: the preview-sized picture as the grey map the
// render will search for dark places, fitted into WordArtVw.
void showWordArtPreview(MainWindow &w)
{
    QLabel *view = w.panels()->wordArtView;
    if (!view)
        return;
    const QImage &picture = w.previewCopy();
    if (picture.isNull()) {
        view->clear();
        return;
    }
    // Uses the current contrast and threshold settings, so moving either bar changes what the
    // preview shows.
    const QImage grey = wordArtGreyMap(picture, w.params().value(P::ContrastBar2), w.params().value(P::ThresholdBar));
    if (grey.isNull()) {
        view->clear();
        return;
    }
    QSize box = view->contentsRect().size();
    // A label not laid out yet can have almost no area; the map's own size then serves instead of
    // scaling to nothing.
    if (box.width() < 2 || box.height() < 2)
        box = grey.size();
    view->setPixmap(QPixmap::fromImage(grey).scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool isWordArtTuning(P p)
{
    return p == P::ContrastBar2 || p == P::ThresholdBar || p == P::DensityBar || p == P::LineDistBar2;
}

// Redraws the word-art preview when its view is shown (the word panel is
// docked) or resized.
class WordPreviewFollower : public QObject
{
public:
    WordPreviewFollower(MainWindow &window, QObject *parent)
        : QObject(parent)
        , m_window(window)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            showWordArtPreview(m_window);
        // Passes the event on, so the label still handles its own showing and resizing.
        return QObject::eventFilter(watched, event);
    }

private:
    MainWindow &m_window;
};

// Settings whose edit renders text art anew. The fixed character and the ASCII view box are not
// among them; installArtStarts connects those separately.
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
    // The index depends on the order of the filters above: 0 is text, 1 is HTML.
    dialog.selectNameFilter(dialog.nameFilters().at(html ? 1 : 0));
    dialog.setDefaultSuffix(html ? QStringLiteral("htm") : QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Read after the dialog closes. Events keep running while it is open, so a render that
    // finishes meanwhile is the one saved.
    const ResultLines *lines = ResultLines::of(w);
    QString error;
    if (!writeTextLines(html ? lines->html : lines->text, dialog.selectedFiles().first(), &error) && w.showError)
        w.showError(error);
}

} // namespace

// Keeps a surrogate pair whole, since a character such as U+1F600 takes two QChars and cutting it
// would leave half. Empty text stays empty; a combining mark after the first letter is dropped.
QString firstCharacter(const QString &text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

// Finds the window's store by object name or creates it at first use. The window owns it as a
// child, so callers must not delete it.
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
    // Opens each path that was reported as written, even when an error was logged as well. The
    // desktop chooses the program.
    for (const QString &path : written)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Meant to run once per window, as a second call would connect everything twice and render twice
// per edit. The window is the context of the connections, so they end when it is destroyed.
void installArtStarts(MainWindow &window)
{
    MainWindow *w = &window;
    window.setStartCommand(PanelIndex::ASCII, [w] { startAsciiArt(*w); });
    window.setStartCommand(PanelIndex::Word, [w] { startWordArt(*w); });
    QObject::connect(window.panels(), &ControlPanels::paramEdited, &window, [w](P p) {
        if (isTextArtSetting(p))
            renderTextArtNow(*w);
    });
    ControlPanels *panels = window.panels();
    if (QLineEdit *edit = panels->charEdit) {
        // Trims the initial text too, since the handler below reacts just to typing.
        edit->setText(firstCharacter(edit->text()));
        QObject::connect(edit, &QLineEdit::textEdited, &window, [w, edit](const QString &text) {
            const QString kept = firstCharacter(text);
            // setText does not emit textEdited, so correcting the box does not call this handler
            // again. Typing b after a gives "ab", which is cut back to "a".
            if (kept != text)
                edit->setText(kept);
            renderTextArtNow(*w);
        });
    }
    if (panels->asciiViewBox)
        QObject::connect(panels->asciiViewBox, &QCheckBox::toggled, &window, [w] { renderTextArtNow(*w); });
    if (panels->notePadBtn)
        QObject::connect(panels->notePadBtn, &QPushButton::clicked, &window, [w] { openTextArt(*w, false); });
    if (panels->browserBtn)
        QObject::connect(panels->browserBtn, &QPushButton::clicked, &window, [w] { openTextArt(*w, true); });

    QObject::connect(panels, &ControlPanels::paramEdited, &window, [w](P p) {
        if (isWordArtTuning(p))
            showWordArtPreview(*w);
    });
    // A changed preview picture needs a new grey map even when no setting was touched.
    QObject::connect(&window, &MainWindow::previewUpdated, &window, [w] { showWordArtPreview(*w); });
    if (panels->wordArtView)
        panels->wordArtView->installEventFilter(new WordPreviewFollower(window, panels->wordArtView));
    // First drawing, for a picture that was already there before the connections were made.
    showWordArtPreview(window);

    for (const auto &[name, html] : {std::pair{"Savetext1", false}, std::pair{"SaveHTML1", true}}) {
        if (QAction *action = window.findChild<QAction *>(QLatin1String(name))) {
            // Enabled here, together with its handler; a window without an action of that name is
            // simply skipped.
            action->setEnabled(true);
            QObject::connect(action, &QAction::triggered, &window, [w, html = html] { saveLines(*w, html); });
        }
    }
}

} // namespace gm::app
