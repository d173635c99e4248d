/*
 * Lets the user paint strokes over a faded picture and turns them into characters on demand. Mouse
 * moves paint straight into the drawn-lines layer, while create() renders from a copy of it and
 * puts the result into the text layer when the job finishes. Layers are addressed by their
 * position, so updateDrawLayers() has to add them in the order of the Layer enum, and the other
 * methods check the layer count before they touch one. A new picture, a new grid size or Clear
 * rebuilds the whole stack, which drops the strokes.
 */
#include "app/views/DrawLinesView.h"

#include "app/ui/UiText.h"
#include "app/views/ArtStarts.h"
#include "app/windows/ControlPanels.h"
#include "app/host/AppHost.h"
#include "render/DrawLines.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace gm::app {

DrawLinesView::DrawLinesView(AppHost &window)
    : LayeredArtView(window, artTab(ArtDraw))
    , m_box(new QWidget)
{
    m_box->setObjectName(QStringLiteral("DrawViewBox"));
    auto *v = new QVBoxLayout(m_box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *row = new QHBoxLayout;
    m_clear = new QPushButton(uiText(6), m_box);
    m_clear->setObjectName(QStringLiteral("ClearDrawBtn"));
    m_gridBox = new QCheckBox(QLatin1Char(' ') + uiText(18), m_box);
    m_gridBox->setObjectName(QStringLiteral("CBGridLayer"));
    // Set before the toggled signals are connected, so the starting state does not run
    // showLayers() on a canvas that has no layers yet.
    m_gridBox->setChecked(true);
    m_textBox = new QCheckBox(QLatin1Char(' ') + uiText(25), m_box);
    m_textBox->setObjectName(QStringLiteral("CBTextLayer"));
    m_textBox->setChecked(true);
    row->addWidget(m_clear);
    row->addWidget(m_gridBox);
    row->addWidget(m_textBox);
    row->addStretch(1);
    v->addLayout(row);
    v->addWidget(canvas(), 1);

    connect(m_clear, &QPushButton::clicked, this, [this] { clearDrawnLines(); });
    connect(m_gridBox, &QCheckBox::toggled, this, [this] { showLayers(); });
    connect(m_textBox, &QCheckBox::toggled, this, [this] { showLayers(); });
    connect(canvas(), &LayeredCanvas::pointerPressed, this, &DrawLinesView::pressed);
    connect(canvas(), &LayeredCanvas::pointerMoved, this, &DrawLinesView::moved);
    connect(canvas(), &LayeredCanvas::pointerReleased, this, [this] { m_down = false; });
}

void DrawLinesView::clearDrawnLines()
{
    // The mask has one bit for each art code, so this asks about the drawing alone. A false answer
    // leaves the strokes as they are.
    if (!window().settleUnsavedWork(1u << ArtDraw))
        return;
    updateDrawLayers();
}

QString DrawLinesView::workCopyName() const { return QString::fromLatin1(kDrawWorkCopy); }

void DrawLinesView::installStart()
{
    AppHost &w = window();
    w.setStartCommand(artPanel(ArtDraw), [this] { create(); });
    // ensureLayers() compares picture keys, so a signal that brings the same picture does not wipe
    // the strokes.
    connect(&w, &AppHost::previewUpdated, this, [this] { ensureLayers(); });
    ControlPanels *panels = w.panels();
    connect(&window().context(), &AppContext::paramEdited, this, [this, panels](P p) {
        AppHost &w = window();
        switch (p) {
        case P::DrawFontSizeBar:
            // The pen follows the grid, and a new grid starts a new drawing.
            w.params().setValue(P::PenThickBar, penWidthForGridSize(w.params().value(P::DrawFontSizeBar)));
            panels->push(P::PenThickBar);
            updateDrawLayers();
            break;
        case P::DrawTransBar:
            // The guide exists once the stack holds at least two layers. Before that nothing is
            // lost, because updateDrawLayers() reads the same parameter when it adds the guide.
            if (canvas()->layers().count() > Guide) {
                canvas()->layers().setOpacity(Guide, w.params().value(P::DrawTransBar));
                canvas()->refresh();
            }
            break;
        case P::CBDrawLayer:
            showLayers();
            break;
        default:
            break;
        }
    });
    if (auto *edit = qobject_cast<QLineEdit *>(panels->widget(P::SignEdit))) {
        // The rule compares with the text as it was when the key went down.
        m_signEdit = edit;
        edit->installEventFilter(this);
        // textEdited comes from the user's edits and not from setText(), so correcting the text
        // below does not call this handler again. For the same reason the corrected text is also
        // stored in the parameters by hand.
        connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString &text) {
            const QString kept = editedDrawingString(text, m_signBefore);
            // The accepted text becomes the new reference, so an edit without a key press, such as
            // a paste with the mouse, is compared with the latest text and not with an older one.
            m_signBefore = kept;
            if (kept != text) {
                edit->setText(kept);
                window().params().setText(P::SignEdit, kept);
            }
        });
    }
    // The layers of a page not shown at start are made once the window is up.
    QTimer::singleShot(0, this, &DrawLinesView::ensureLayers);
}

// Rebuilds the layers once for each picture. The cache key changes when the image is replaced or
// modified, while shared copies keep it, so repeated calls from the timer, the signal, a press or
// Create cost nothing and keep the strokes.
void DrawLinesView::ensureLayers()
{
    const QImage &source = window().sourceImage();
    if (source.isNull() || source.cacheKey() == m_pictureKey)
        return;
    m_pictureKey = source.cacheKey();
    updateDrawLayers();
}

void DrawLinesView::updateDrawLayers()
{
    const QImage &source = window().sourceImage();
    LayerStack &layers = canvas()->layers();
    layers.clear();
    if (source.isNull()) {
        canvas()->refresh();
        return;
    }
    const ProjectParameters &params = window().params();
    layers.addLayer(source.size(), Qt::white);
    const int guide = layers.addLayer(source);
    layers.setOpacity(guide, params.value(P::DrawTransBar));
    const DrawGrid grid = BuildDrawGrid(source.size(), drawGridFont(params));
    const int g = layers.addLayer(drawGridLayer(grid));
    layers.setDarken(g, true);
    layers.setOpacity(g, kDrawGridOpacity);
    // White is neutral for a darkening layer, so the empty text and drawn-lines layers hide
    // nothing beneath them.
    const int text = layers.addLayer(source.size(), Qt::white);
    layers.setDarken(text, true);
    const int drawn = layers.addLayer(source.size(), Qt::white);
    layers.setDarken(drawn, true);
    layers.setCurrent(drawn);
    showGridSize(window(), QSize(grid.columns, grid.rows));
    // New layers know nothing of the check boxes, so their visibility is applied last; this also
    // does the refresh.
    showLayers();
}

void DrawLinesView::showLayers()
{
    LayerStack &layers = canvas()->layers();
    // A count above Drawn (4) means that all five layers exist, so one test covers the three
    // indices used here.
    if (layers.count() > Drawn) {
        layers.setVisible(Grid, m_gridBox->isChecked());
        layers.setVisible(Text, m_textBox->isChecked());
        layers.setVisible(Drawn, window().params().flag(P::CBDrawLayer));
    }
    canvas()->refresh();
}

bool DrawLinesView::undoLineDraw() { return undo(); }

bool DrawLinesView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the key before the line edit handles it, so this is still the text without
    // the new character. The event is only observed and goes on to the base class.
    if (watched == m_signEdit && event->type() == QEvent::KeyPress)
        m_signBefore = m_signEdit->text();
    return LayeredArtView::eventFilter(watched, event);
}

void DrawLinesView::showTextured(const QImage &picture)
{
    // The textured text goes into the text layer, whatever was drawn last.
    LayerStack &layers = canvas()->layers();
    if (layers.count() <= Text)
        return;
    // The base class overwrites whichever layer is current, and after a rebuild or a stroke that
    // is the drawn lines. Without this switch the texture would replace the strokes.
    layers.setCurrent(Text);
    LayeredArtView::showTextured(picture);
}

void DrawLinesView::setEraserPointer(bool eraser)
{
    canvas()->setPointerShape(eraser ? PointerShape::Eraser : PointerShape::Pencil);
}

void DrawLinesView::pressed(const QPoint &p, Qt::MouseButton button, Qt::KeyboardModifiers)
{
    if (button != Qt::LeftButton)
        return;
    ensureLayers();
    LayerStack &layers = canvas()->layers();
    if (layers.count() <= Drawn)
        return;
    // The layer is made current before its state is saved, so that undo brings back the strokes
    // and not the text. One state is saved for each press, which makes a whole stroke one undo
    // step.
    layers.setCurrent(Drawn);
    layers.saveUndoState();
    window().markUnsaved(ArtDraw);
    // Drawing into a hidden layer would show nothing, so a press turns the layer on again and
    // updates the panel.
    if (!window().params().flag(P::CBDrawLayer)) {
        window().params().setFlag(P::CBDrawLayer, true);
        window().panels()->push(P::CBDrawLayer);
        showLayers();
    }
    canvas()->setPointerShape(PointerShape::Pencil);
    // Only the starting point is kept here. Painting begins with the first move, so a click
    // without movement leaves no mark.
    m_pen = p;
    m_down = true;
}

void DrawLinesView::moved(const QPoint &p, Qt::MouseButtons)
{
    LayerStack &layers = canvas()->layers();
    // Moves also arrive without a pressed button, and the stack may have been emptied since the
    // press.
    if (!m_down || layers.count() <= Drawn)
        return;
    // Shift (or Ctrl+Shift) paints white: the eraser.
    const bool white = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    const int pen = window().params().value(P::PenThickBar);
    drawLineSegment(layers.image(Drawn), m_pen, p, pen, white);
    // The repainted area is widened by half the pen and two more pixels: a pen of 5 gives 5 / 2 +
    // 2 = 4. normalized() is needed because a stroke going up or left gives a negative size.
    const int reach = pen / 2 + 2;
    canvas()->refresh(QRect(m_pen, p).normalized().adjusted(-reach, -reach, reach, reach));
    m_pen = p;
}

bool DrawLinesView::create()
{
    AppHost &w = window();
    ensureLayers();
    LayerStack &layers = canvas()->layers();
    if (layers.count() <= Drawn)
        return false;
    // A deep copy, so the user can go on drawing while the render reads its own pixels. The
    // parameters are copied for the same reason.
    const QImage drawn = layers.image(Drawn).copy();
    const ProjectParameters params = w.params();
    // Shared by both halves of the job: work fills them and finish reads them, so they have to
    // outlive this call.
    auto outcome = std::make_shared<std::optional<ArtResult>>();
    auto error = std::make_shared<QString>();
    RenderJob job;
    job.work = [drawn, params, outcome, error](const ProgressFn &) {
        *outcome = renderDrawLines(drawn, params, error.get());
    };
    job.finish = [this, outcome, error](bool) {
        AppHost &w = window();
        // The outcome itself decides, not the flag passed to finish. An empty outcome without an
        // error text ends quietly and leaves the text layer unchanged.
        if (!*outcome) {
            if (!error->isEmpty() && w.showError)
                w.showError(*error);
            return;
        }
        ArtResult &r = **outcome;
        LayerStack &layers = canvas()->layers();
        // The text layer is current after Create; Ctrl+Z brings back the one before.
        if (layers.count() > Text) {
            layers.setCurrent(Text);
            layers.saveUndoState();
            layers.setImage(Text, r.image);
        }
        canvas()->refresh();
        ResultLines *lines = ResultLines::of(w);
        lines->text = r.text;
        lines->html = r.html;
        showGridSize(w, r.grid);
        keepWorkCopy(w, r.image, kDrawWorkCopy);
        w.keepPlacedCharacters(std::move(r.placed), ArtDraw);
    };
    return w.startRender(artTab(ArtDraw), QString(), QString(), std::move(job));
}

} // namespace gm::app
