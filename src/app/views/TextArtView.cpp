/*
 * Renders the text art at once, within the call, whenever its text, fonts, sizes or options are
 * edited. installStart ties the Start button, the parameter edits and the panel's own controls to
 * renderNow, which reads the settings afresh, renders, and hands the picture, the placed
 * characters and the text lines to the window. openResult runs renderNow first and then opens the
 * lines it left in ResultLines.
 */
#include "app/views/TextArtView.h"

#include "app/views/ArtStarts.h"
#include "app/windows/ControlPanels.h"
#include "app/host/AppHost.h"
#include "app/canvas/ScalableViewer.h"
#include "output/ResultFiles.h"
#include "render/TextArt.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace gm::app {

namespace {

// The parameters whose edit starts a new run; a setting missing here changes the picture only at
// the next run.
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

} // namespace

TextArtView::TextArtView(AppHost &window)
    : ScalableArtView(window, artTab(ArtText))
{
}

void TextArtView::installStart()
{
    AppHost &w = window();
    ControlPanels *panels = w.panels();
    // Text art renders as the user types; the Start button, shown under the
    // tools panel with "Create Text Art", renders it too.
    w.setStartCommand(artPanel(ArtText), [this] { renderNow(); });
    connect(&window().context(), &AppContext::paramEdited, this, [this](P p) {
        if (isTextArtSetting(p))
            renderNow();
    });
    if (QLineEdit *edit = panels->charEdit) {
        edit->setText(firstCharacter(edit->text()));
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
            const QString kept = firstCharacter(text);
            // setText emits no textEdited, so cutting the text back to one character does not call
            // this handler again.
            if (kept != text)
                edit->setText(kept);
            renderNow();
        });
    }
    if (panels->asciiViewBox)
        connect(panels->asciiViewBox, &QCheckBox::toggled, this, [this] { renderNow(); });
    if (panels->notePadBtn)
        connect(panels->notePadBtn, &QPushButton::clicked, this, [this] { openResult(false); });
    if (panels->browserBtn)
        connect(panels->browserBtn, &QPushButton::clicked, this, [this] { openResult(true); });
}

bool TextArtView::renderNow()
{
    AppHost &w = window();
    // Refused while the window is not live or a background render is busy; false tells openResult
    // that there are no fresh lines.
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
    if (outcome == TextArtOutcome::NotRun)
        return false;
    w.changeViewerTab(artTab(ArtText));
    // The lines are replaced before the size is judged, so an oversize run does not leave the
    // older lines behind.
    ResultLines *lines = ResultLines::of(w);
    lines->text = r.text;
    lines->html = r.html;
    if (outcome == TextArtOutcome::TooLarge) {
        // The run stopped: a later PDF, SVG or metafile must not carry the
        // characters of the text art before it.
        w.keepPlacedCharacters(PlacedCharacterList(), ArtText);
        // Both sizes fall back to 16 in the model first; push then reads them from there and moves
        // the bars without reporting an edit.
        w.params().setValue(P::MacroSizeBar, 16);
        w.params().setValue(P::MicroSizeBar, 16);
        w.panels()->push(P::MacroSizeBar);
        w.panels()->push(P::MicroSizeBar);
        if (w.showError)
            w.showError(textArtTooLargeMessage());
        return false;
    }
    viewer()->setImage(r.image);
    w.keepPlacedCharacters(std::move(r.placed), ArtText);
    keepWorkCopy(w, r.image, kTextWorkCopy);
    return true;
}

void TextArtView::openResult(bool html)
{
    if (!renderNow())
        return;
    const ResultLines *lines = ResultLines::of(window());
    // Exactly one of the two flags is true, so one kind of file is opened.
    openResultFiles(window(), lines->text, lines->html, !html, html);
}

} // namespace gm::app
