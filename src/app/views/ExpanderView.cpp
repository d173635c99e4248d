/*
 * Lays text along strokes drawn with the mouse. Each move extends the line model and paints the
 * same segment into the pattern layer; layoutText() then works from the model, not from the
 * painted pixels, and fills the text layer. The two radio buttons choose whether the text covers
 * the pattern. The placed characters are handed to the window, and the page to be saved is
 * rendered from them, not from the canvas. ensureCanvas() has to run before a layer is used, since
 * the canvas starts without any.
 */
#include "app/views/ExpanderView.h"

#include "app/ui/UiText.h"
#include "app/views/ArtStarts.h"
#include "app/windows/ControlPanels.h"
#include "app/host/AppHost.h"
#include "output/ExpanderPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace gm::app {

namespace {

// The settings whose change lays the text out again.
bool relaysOut(P p)
{
    switch (p) {
    case P::RBExp0:
    case P::RBExp90:
    case P::RBExp180:
    case P::CBRepeatTxt:
    case P::CBNoSpaces:
    case P::ExpKernBar:
        return true;
    default:
        return false;
    }
}

} // namespace

ExpanderView::ExpanderView(AppHost &window)
    : LayeredArtView(window, artTab(ArtExpand))
    , m_box(new QWidget)
{
    m_box->setObjectName(QStringLiteral("ExpandViewBox"));
    auto *v = new QVBoxLayout(m_box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *row = new QHBoxLayout;
    m_erase = new QPushButton(uiText(224), m_box);
    m_erase->setObjectName(QStringLiteral("ExpEraseBtn"));
    m_remove = new QPushButton(uiText(259), m_box);
    m_remove->setObjectName(QStringLiteral("ExpRemoveBtn"));
    m_showPattern = new QRadioButton(uiText(226), m_box);
    m_showPattern->setObjectName(QStringLiteral("RBShowExpPat"));
    m_showText = new QRadioButton(uiText(227), m_box);
    m_showText->setObjectName(QStringLiteral("RBShowExpText"));
    // Checked before the connections are made, so showTextLayer() is not called while the canvas
    // has no layers.
    m_showPattern->setChecked(true);
    for (QWidget *w : {static_cast<QWidget *>(m_erase), static_cast<QWidget *>(m_remove),
                       static_cast<QWidget *>(m_showPattern), static_cast<QWidget *>(m_showText)})
        row->addWidget(w);
    row->addStretch(1);
    v->addLayout(row);
    v->addWidget(canvas(), 1);

    connect(m_erase, &QPushButton::clicked, this, [this] { eraseAll(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeLastLine(); });
    // The two radio buttons share a parent and exclude each other, so this one signal covers both
    // directions: choosing the pattern unchecks the text button and hides its layer.
    connect(m_showText, &QRadioButton::toggled, this, [this](bool on) { showTextLayer(on); });
    connect(canvas(), &LayeredCanvas::pointerPressed, this,
            [this](const QPoint &p, Qt::MouseButton b, Qt::KeyboardModifiers) { pressed(p, b); });
    connect(canvas(), &LayeredCanvas::pointerMoved, this, [this](const QPoint &p, Qt::MouseButtons) { moved(p); });
    connect(canvas(), &LayeredCanvas::pointerReleased, this, [this] { released(); });
    m_viewport = canvas()->viewport();
    // The filter sits on the viewport because its size, without frame or scroll bars, is the size
    // of the canvas.
    m_viewport->installEventFilter(this);
}

void ExpanderView::installStart()
{
    AppHost &w = window();
    w.setStartCommand(artPanel(ArtExpand), [this] { layoutText(); });
    ControlPanels *panels = w.panels();
    connect(&window().context(), &AppContext::paramEdited, this, [this, panels](P p) {
        // A preset changes settings and moves their bars, but lays nothing out: strokes already
        // drawn keep their shape, and the next press reads the new growth.
        if (p == P::ExpPresetBox) {
            Random random(nextRenderSeed());
            applyExpanderPreset(window().params(), window().params().value(P::ExpPresetBox), random);
            for (P bar : {P::ExtStartBar, P::ExpPulsationBar, P::ExpandBar})
                panels->push(bar);
        } else if (relaysOut(p) && !m_drawing.lines().empty()) {
            // The kerning bar lays the text out at the end of a drag, not at
            // every step of it.
            auto *kern = qobject_cast<QSlider *>(panels->widget(P::ExpKernBar));
            // While the slider is held, the layout waits for sliderReleased below. A change by key
            // or wheel does not hold the slider down, so it is laid out at once.
            if (p == P::ExpKernBar && kern && kern->isSliderDown())
                return;
            layoutText();
        }
    });
    if (auto *kern = qobject_cast<QSlider *>(panels->widget(P::ExpKernBar)))
        connect(kern, &QSlider::sliderReleased, this, [this] {
            if (!m_drawing.lines().empty())
                layoutText();
        });
    // The canvas of a page not shown at start is made once the window is up.
    QTimer::singleShot(0, this, &ExpanderView::ensureCanvas);
}

QSize ExpanderView::canvasSize() const { return canvas()->layers().size(); }

void ExpanderView::ensureCanvas()
{
    // The canvas is as large as the view; growing keeps the drawing at the
    // top left and adds white.
    const QSize view = canvas()->viewport()->size().expandedTo(QSize(1, 1));
    LayerStack &layers = canvas()->layers();
    // The first call adds the pattern as layer 0 and the text as layer 1, matching the Layer enum.
    // The text layer is white and would cover the pattern, so it starts hidden.
    if (layers.isEmpty()) {
        layers.addLayer(view, Qt::white);
        const int text = layers.addLayer(view, Qt::white);
        layers.setVisible(text, false);
        layers.setCurrent(Pattern);
    } else if (layers.size() != view) {
        layers.resize(view, Qt::white);
    } else {
        return;
    }
    canvas()->refresh();
}

bool ExpanderView::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport already has its new size when this event arrives, so ensureCanvas() can read it
    // directly.
    if (event->type() == QEvent::Resize && watched == m_viewport)
        ensureCanvas();
    return LayeredArtView::eventFilter(watched, event);
}

void ExpanderView::pressed(const QPoint &p, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    ensureCanvas();
    // With the text in view, the new stroke would be painted beneath it unseen. The layer is
    // hidden without touching the radio button, so layoutText() can bring the text back after the
    // stroke.
    if (!m_showPattern->isChecked() && window().params().flag(P::CBExpAlwaysShow)) {
        canvas()->layers().setVisible(TextLayer, false);
        canvas()->refresh();
    }
    canvas()->layers().setCurrent(Pattern);
    canvas()->setPointerShape(PointerShape::Pencil);
    window().markUnsaved(ArtExpand);
    // The growth settings are read here, once for each stroke, so moving a bar affects the next
    // line and not the earlier ones.
    m_drawing.beginLine(p, ExpanderGrowth::from(window().params()));
}

void ExpanderView::moved(const QPoint &p)
{
    // Moves without a stroke in progress are ignored, as is a release in released().
    if (!m_drawing.drawing())
        return;
    const ExpanderDrawing::Segment seg = m_drawing.moveTo(p, canvasSize());
    paintExpanderSegment(canvas()->layers().image(Pattern), seg);
    // Half the pen plus two pixels on each side, from this segment's own width, since a stroke can
    // widen as it goes: a width of 9 gives 9 / 2 + 2 = 6.
    const int reach = seg.penWidth / 2 + 2;
    canvas()->refresh(QRect(seg.from, seg.to).normalized().adjusted(-reach, -reach, reach, reach));
}

void ExpanderView::released()
{
    if (!m_drawing.drawing())
        return;
    m_drawing.endLine();
    canvas()->setPointerShape(PointerShape::Arrow);
    // Without automatic drawing the finished line stays in the model until Create or a changed
    // layout setting lays it out.
    if (window().params().flag(P::CBExpAutoDraw))
        layoutText();
}

void ExpanderView::layoutText()
{
    AppHost &w = window();
    ensureCanvas();
    // Nothing is laid out while a render runs. The lines stay in the model, so a later call still
    // includes them.
    if (w.render().renderBusy())
        return;
    canvas()->setPointerShape(PointerShape::Busy);
    // Runs within this call, so the view waits for it; the busy pointer is set around it for that
    // reason.
    ExpanderLayout layout = LayoutExpanderText(m_drawing.lines(), m_drawing.totalLength(), canvasSize(),
                                               w.sourceText().lines, w.params());
    canvas()->setPointerShape(PointerShape::Arrow);
    LayerStack &layers = canvas()->layers();
    if (layout.status == ExpanderLayoutStatus::NoLines) {
        // This class makes no layer but the pattern current, so this wipes the strokes once the
        // last line has been removed.
        layers.fill(layers.current(), Qt::white);
        canvas()->refresh();
        return;
    }
    if (layout.status == ExpanderLayoutStatus::NoText) {
        // Nothing to write: the pattern stays in view and the status line says why.
        m_showPattern->setChecked(true);
        w.statusBar()->showMessage(expanderNoTextMessage(), 5000);
        return;
    }
    layers.setImage(TextLayer, layout.text);
    w.keepPlacedCharacters(std::move(layout.placed), ArtExpand);
    m_laidOut = true;
    // setChecked() on a button that is already checked emits nothing. If a press hid the text
    // while its button stayed checked, only the direct call shows the layer again; otherwise
    // checking the button does it through toggled.
    if (m_showText->isChecked())
        showTextLayer(true);
    else
        m_showText->setChecked(true);
}

void ExpanderView::eraseAll()
{
    m_drawing.clear();
    // An empty list replaces the characters of the last layout, and with m_laidOut cleared,
    // result() returns a null image until the next one.
    window().keepPlacedCharacters(PlacedCharacterList(), ArtExpand);
    m_laidOut = false;
    m_showPattern->setChecked(true);
    LayerStack &layers = canvas()->layers();
    if (!layers.isEmpty()) {
        // Hidden directly as well, because checking a pattern button that was already checked
        // sends no signal.
        layers.setVisible(TextLayer, false);
        layers.fill(Pattern, Qt::white);
        layers.fill(TextLayer, Qt::white);
        layers.setCurrent(Pattern);
    }
    canvas()->refresh();
}

void ExpanderView::removeLastLine()
{
    // False means there was no line to remove, so the layout is left alone. Removing the only line
    // leads to the NoLines branch of layoutText().
    if (m_drawing.removeLastLine())
        layoutText();
}

void ExpanderView::showTextLayer(bool show)
{
    LayerStack &layers = canvas()->layers();
    if (layers.count() > TextLayer)
        layers.setVisible(TextLayer, show);
    canvas()->refresh();
}

QImage ExpanderView::result() const
{
    if (!m_laidOut)
        return {};
    QString error;
    // Drawn afresh at the chosen print size, so the strokes, the view's zoom and the visible layer
    // do not affect the page.
    return RenderExpanderPage(window().placedCharacters(), canvasSize(), window().params().value(P::ExpSizeBox),
                              &error);
}

ArtView::PictureWriter ExpanderView::pictureWriter() const
{
    // The writer captures nothing, so it can be used independently of this view.
    return [](const QImage &page, const QString &path, QString *error) { return writeExpanderPage(page, path, error); };
}

} // namespace gm::app
