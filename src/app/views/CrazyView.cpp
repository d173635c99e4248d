/*
 * Paints characters on a layer above the source picture, by hand or in an automatic run. A left
 * press saves an undo step and starts a timer; mouse moves only store the position, and the ticks
 * paint until the button is let go. The automatic run works on a copy of the layer in a render job
 * and puts it back at the end. Both paths add to the window's list of placed characters while
 * crazy art owns it. HsvBox supplies a selectable colour, and m_layerSaved and m_paintedSinceRun
 * record how the saved work copy relates to the layer on show.
 */
#include "app/views/CrazyView.h"

#include "app/views/ArtStarts.h"
#include "app/windows/ControlPanels.h"
#include "app/windows/PopUpWindow.h"
#include "app/host/AppHost.h"
#include "app/views/LivePreview.h"
#include "app/ui/UiText.h"
#include "core/Numeric.h"
#include "output/ResultFiles.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace gm::app {

// ---------------------------------------------------------------------------
// HsvBox

HsvBox::HsvBox(QWidget *parent)
    : QWidget(parent)
    , m_colour(defaultCrazySelectColour())
{
    setObjectName(QStringLiteral("HSVBox"));
    setFixedSize(100, 100);
    setCursor(Qt::CrossCursor);
    layoutPanels();
}

// Ignores an invalid colour and the one already chosen, so colourChanged goes out only on a real
// change and no automatic run is scheduled for nothing.
void HsvBox::setColour(const QColor &colour)
{
    if (!colour.isValid() || colour == m_colour)
        return;
    m_colour = colour;
    update();
    Q_EMIT colourChanged(m_colour);
}

void HsvBox::setLimits(int lumLimit, int satLimit, bool invert)
{
    m_lum = lumLimit;
    m_sat = satLimit;
    m_invert = invert;
    layoutPanels();
    update();
}

// Percentages become pixels, rounded half to even. At height 100 with limits of value 80 and
// saturation 60, the normal panel is x 0, y 20, 60 wide and 80 high, the lower left corner;
// inverted, the second panel is x 60, y 20, 40 wide and 80 high.
void HsvBox::layoutPanels()
{
    // x = saturation, y = value from the bottom; s = height / 100.
    const double s = height() / 100.0;
    const int lv = m_lum, ls = m_sat;
    if (!m_invert) {
        m_panels[0] = QRect(0, roundHalfEven((100 - lv) * s), roundHalfEven(ls * s), roundHalfEven(lv * s));
        m_panels[1] = QRect(0, 0, 0, 0);
    } else {
        m_panels[0] = QRect(0, 0, 0, roundHalfEven((100 - lv) * s));
        m_panels[1] = QRect(roundHalfEven(ls * s), roundHalfEven((100 - lv) * s), roundHalfEven((100 - ls) * s),
                            roundHalfEven(lv * s));
    }
}

void HsvBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

void HsvBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width(), h = height();
    const int hue = std::max(m_colour.hsvHue(), 0);
    QImage box(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            box.setPixel(x, y, QColor::fromHsv(hue, x * 255 / std::max(w - 1, 1), (h - 1 - y) * 255 / std::max(h - 1, 1)).rgb());
    p.drawImage(0, 0, box);
    // The places the limits keep out are shaded.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    for (const QRect &r : m_panels)
        if (r.width() > 0 && r.height() > 0)
            p.drawRect(r);
    // The chosen colour.
    const int mx = m_colour.hsvSaturation() * (w - 1) / 255;
    const int my = h - 1 - m_colour.value() * (h - 1) / 255;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m_colour.value() > 128 ? Qt::black : Qt::white, 1.5));
    p.drawEllipse(QPoint(mx, my), 4, 4);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 0, w - 1, h - 1);
}

void HsvBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pick(event->position().toPoint());
}

void HsvBox::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        pick(event->position().toPoint());
}

// A drag can leave the box while the button is held, so the position is clamped first. In a 100
// pixel box x 140 becomes 99 and gives saturation 255; x 50 gives 50 * 255 / 99 = 128. The hue
// stays as it was.
void HsvBox::pick(const QPoint &pos)
{
    const int w = width(), h = height();
    const int x = std::clamp(pos.x(), 0, w - 1), y = std::clamp(pos.y(), 0, h - 1);
    setColour(QColor::fromHsv(std::max(m_colour.hsvHue(), 0), x * 255 / std::max(w - 1, 1),
                              (h - 1 - y) * 255 / std::max(h - 1, 1)));
}

// ---------------------------------------------------------------------------
// CrazyView

CrazyView::CrazyView(AppHost &window)
    : LayeredArtView(window, artTab(ArtCrazy))
    , m_timer(new QTimer(this))
    , m_random(nextRenderSeed())
{
    m_timer->setInterval(20);
    connect(m_timer, &QTimer::timeout, this, &CrazyView::tick);
    connect(canvas(), &LayeredCanvas::pointerPressed, this,
            [this](const QPoint &p, Qt::MouseButton b, Qt::KeyboardModifiers) { pressed(p, b); });
    connect(canvas(), &LayeredCanvas::pointerMoved, this, [this](const QPoint &p, Qt::MouseButtons) { moved(p); });
    connect(canvas(), &LayeredCanvas::pointerReleased, this,
            [this](const QPoint &, Qt::MouseButton b) { released(b); });
    connect(&window.context(), &AppContext::pictureChanged, this, &CrazyView::updateLayers);
    canvas()->setPointerShape(PointerShape::Pencil);
    m_state.face = window.params().font.name;
    buildPanelControls();
}

// Leaves m_hsv null when the art type has no panel, which is why updateLimits() and settings()
// test it.
void CrazyView::buildPanelControls()
{
    ControlPanels *panels = window().panels();
    QWidget *panel = panels->panel(artPanel(ArtCrazy));
    if (!panel)
        return;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("CrazyColorRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 0);
    m_hsv = new HsvBox(row);
    auto *dialogBtn = new QPushButton(QStringLiteral("\u2026"), row);
    dialogBtn->setObjectName(QStringLiteral("HSVDialogBtn"));
    dialogBtn->setFixedWidth(28);
    m_clearBtn = new QPushButton(uiText(6), row);
    m_clearBtn->setObjectName(QStringLiteral("ClearBtn"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(dialogBtn);
    buttons->addStretch();
    buttons->addWidget(m_clearBtn);
    h->addWidget(m_hsv);
    h->addLayout(buttons);
    h->addStretch();
    // Into the colour-source group when there is one, else below the panel.
    QWidget *home = panel->findChild<QGroupBox *>(QStringLiteral("CrazyColorGroup"));
    if (!home)
        home = panel;
    if (auto *grid = qobject_cast<QGridLayout *>(home->layout()))
        grid->addWidget(row, grid->rowCount(), 0, 1, std::max(grid->columnCount(), 1));
    else if (auto *box = qobject_cast<QBoxLayout *>(home->layout()))
        box->addWidget(row);
    connect(dialogBtn, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_hsv->colour(), &window());
        if (c.isValid())
            m_hsv->setColour(c);
    });
    connect(m_clearBtn, &QPushButton::clicked, this, &CrazyView::clear);
    // The picker's colour is not a project setting, but the automatic run
    // paints with it when "Color select" is the colour source.
    connect(m_hsv, &HsvBox::colourChanged, this, [this] {
        if (window().params().flag(P::RB1))
            if (LivePreview *live = window().livePreview())
                live->schedule();
    });
    connect(&window().context(), &AppContext::paramEdited, this, [this](P p) {
        if (p == P::LumLimitBar || p == P::SatLimitBar || p == P::CBInvert)
            updateLimits();
    });
    // paramEdited tells only of later edits, so the limits in force now are set once here.
    updateLimits();
}

void CrazyView::updateLimits()
{
    const ProjectParameters &params = window().params();
    if (m_hsv)
        m_hsv->setLimits(params.value(P::LumLimitBar), params.value(P::SatLimitBar), params.flag(P::CBInvert));
}

void CrazyView::installStart()
{
    window().setStartCommand(artPanel(ArtCrazy), [this] { start(); });
}

CrazySettings CrazyView::settings() const
{
    CrazySettings s = crazySettingsFrom(window().params(), m_hsv ? m_hsv->colour() : QColor());
    return s;
}

// Rebuilds the canvas from scratch: the source as layer 0 and a layer of the same size filled with
// BackShape above it. Both run flags drop, because a work copy on disk belongs to the earlier
// picture and start() must not carry on from it. Without a picture no layers are left, and the
// layer count tests elsewhere then refuse painting and runs.
void CrazyView::updateLayers()
{
    AppHost &w = window();
    LayerStack &layers = canvas()->layers();
    layers.clear();
    m_layerSaved = false;
    m_paintedSinceRun = false;
    const QImage &source = w.sourceImage();
    if (source.isNull()) {
        canvas()->refresh();
        return;
    }
    layers.addLayer(source);
    layers.addLayer(source.size(), w.params().colour(P::BackShape));
    layers.setCurrent(kDrawingLayer);
    int position = 75;
    if (auto *bar = w.findChild<QSlider *>(QStringLiteral("TransBar")))
        position = bar->value();
    // Position 75 gives 2.55 * 75 = 191.25, rounded to 191, so an opacity of 64 out of 255.
    layers.setOpacity(kDrawingLayer, 255 - roundHalfEven(2.55 * position));
    canvas()->refresh();
    const double fit = canvas()->fitScale(1.0);
    // The scale is 95 percent of the fitting one, rounded to whole percents: a fit of 0.6 gives
    // 0.57.
    if (fit > 0)
        canvas()->setScale(roundHalfEven(0.95 * fit * 100) / 100.0);
    if (w.activeArtView() == this)
        w.setZoom();
}

void CrazyView::setTransparency(int position)
{
    LayerStack &layers = canvas()->layers();
    if (layers.count() <= kDrawingLayer)
        return;
    layers.setOpacity(kDrawingLayer, 255 - roundHalfEven(2.55 * position));
    canvas()->refresh();
}

void CrazyView::pressed(const QPoint &p, Qt::MouseButton button)
{
    AppHost &w = window();
    LayerStack &layers = canvas()->layers();
    if (button != Qt::LeftButton || layers.count() <= kDrawingLayer || w.render().renderBusy())
        return;
    // The list belongs to crazy characters from the first stroke on, until
    // another art type fills it.
    if (w.placedArt() != ArtCrazy) {
        w.keepPlacedCharacters(PlacedCharacterList(), ArtCrazy);
        m_fullReported = false;
    }
    // Kept in a member because the ticks of the stroke paint from it. A change to the parameters
    // it is made from shows with the next stroke, while settings() is read afresh at each tick.
    m_colourPicture = crazyColourPicture(w.sourceImage(), w.params(), false);
    layers.setCurrent(kDrawingLayer);
    // Saved before the painter opens, so undo() brings back the layer without any of this stroke.
    layers.saveUndoState();
    w.markUnsaved(ArtCrazy);
    m_paintedSinceRun = true;
    QPainter painter(&layers.image(kDrawingLayer));
    CrazyCanvas c{&painter, &m_colourPicture, &m_random, &w.placedCharacters(), {}};
    beginCrazyStroke(c, settings(), m_state, p);
    canvas()->setSmoothing(w.settings().highQPreview);
    m_timer->start();
}

// Only notes the position; tick() does the painting, so the pace follows the timer and not the
// number of mouse events.
void CrazyView::moved(const QPoint &p) { m_state.pointer = p; }

void CrazyView::tick()
{
    AppHost &w = window();
    LayerStack &layers = canvas()->layers();
    // The layers can be rebuilt for another picture while the timer runs, and may then be gone.
    if (layers.count() <= kDrawingLayer)
        return;
    // The touched area is carried out of the block below so that the painter has ended before the
    // canvas redraws from the same image.
    QRect touched;
    {
        QPainter painter(&layers.image(kDrawingLayer));
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        CrazyCanvas c{&painter, &m_colourPicture, &m_random, &w.placedCharacters(), {}};
        crazyTick(c, settings(), m_state);
        touched = c.touched;
    }
    if (!touched.isEmpty())
        canvas()->refresh(touched);
    if (m_state.listFull)
        reportListFull();
}

// Shown once for each list: the flag is dropped by clear() and when pressed() takes the list over
// from another art type.
void CrazyView::reportListFull()
{
    if (m_fullReported)
        return;
    m_fullReported = true;
    window().showStatus(msgText(106));
}

void CrazyView::released(Qt::MouseButton button)
{
    // An active timer means that pressed() accepted the stroke; a release after a refused press
    // must not move the text on.
    if (button != Qt::LeftButton || !m_timer->isActive())
        return;
    m_timer->stop();
    endCrazyStroke(m_state);
    canvas()->setPointerShape(PointerShape::Pencil);
    const QStringList &lines = window().sourceText().lines;
    // Each stroke moves on to the next source line and wraps: with three lines the index goes 0,
    // 1, 2, 0. With no lines it becomes 0 and setWordEditLine() returns at once.
    m_textLine = m_textLine + 1 > int(lines.size()) - 1 ? 0 : m_textLine + 1;
    setWordEditLine(m_textLine);
}

void CrazyView::setWordEditLine(int index)
{
    AppHost &w = window();
    const QStringList &lines = w.sourceText().lines;
    if (index < 0 || index >= lines.size())
        return;
    w.params().setText(P::WordEdit, lines.at(index));
    w.panels()->push(P::WordEdit);
}

void CrazyView::keyPressed(QKeyEvent *event)
{
    m_state.mode = CrazyMode::Characters;
    canvas()->setPointerShape(PointerShape::Pencil);
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int last = int(window().sourceText().lines.size()) - 1;
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // The page keys stop at the first and last line instead of wrapping. max(last, 0) keeps
        // the upper bound from falling below the lower one when there is no text, which std::clamp
        // does not allow.
        m_textLine = std::clamp(m_textLine + (event->key() == Qt::Key_PageUp ? -1 : 1), 0, std::max(last, 0));
        setWordEditLine(m_textLine);
    }
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    if (shift && !ctrl) {
        m_state.mode = CrazyMode::Eraser;
        canvas()->setPointerShape(PointerShape::Eraser);
    }
    if (ctrl && shift) {
        m_state.mode = CrazyMode::Writing;
        canvas()->setPointerShape(PointerShape::TextBeam);
    }
}

void CrazyView::keyReleased(QKeyEvent *)
{
    m_state.mode = CrazyMode::Characters;
    canvas()->setPointerShape(PointerShape::Pencil);
}

void CrazyView::undo()
{
    if (canvas()->layers().undo())
        canvas()->refresh();
    if (m_textLine > 0)
        --m_textLine;
}

// Changes nothing unless settleUnsavedWork() agrees. The work copy file is not touched, but
// dropping m_layerSaved makes the next run start from the emptied layer instead of that file.
void CrazyView::clear()
{
    AppHost &w = window();
    if (!w.settleUnsavedWork(1u << ArtCrazy))
        return;
    w.keepPlacedCharacters(PlacedCharacterList(), ArtCrazy);
    m_layerSaved = false;
    m_paintedSinceRun = false;
    m_fullReported = false;
    LayerStack &layers = canvas()->layers();
    if (layers.count() > kDrawingLayer) {
        layers.fill(kDrawingLayer, w.params().colour(P::BackShape));
        canvas()->refresh();
    }
}

QString CrazyView::textureNote() const
{
    if (!m_layerSaved)
        return msgText(339);
    return m_paintedSinceRun ? msgText(340) : QString();
}

// Copies what the job needs, lets the job paint on the copy, and leaves it to the finish step to
// put the result back. m_runGuard holds off a second start from here until that step, or until
// startRender() refuses the job.
void CrazyView::start()
{
    AppHost &w = window();
    LayerStack &layers = canvas()->layers();
    if (w.render().renderBusy() || m_runGuard || layers.count() <= kDrawingLayer || !w.context().picture)
        return;
    // Strokes painted since the last run are lost: the run starts from the
    // layer that run saved.
    QImage layer = layers.image(kDrawingLayer);
    if (m_layerSaved) {
        const QImage saved(w.folders().workFolder + QLatin1Char('/') + QLatin1String(kCrazyWorkCopy));
        // A copy that could not be written or read, or that has another size, is passed over, and
        // the run goes on from the layer on the canvas.
        if (!saved.isNull() && saved.size() == layer.size())
            layer = saved.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // The placed list carries on while crazy characters own it.
    PlacedCharacterList placed;
    if (w.placedArt() == ArtCrazy)
        placed = w.placedCharacters();
    layers.setCurrent(kDrawingLayer);
    // Taken while the canvas still has the hand strokes, so undo() after the run can bring them
    // back.
    layers.saveUndoState();

    struct Shared {
        QImage layer;
        PlacedCharacterList placed;
        GridOutcome outcome;
        bool listFull = false;
    };
    auto shared = std::make_shared<Shared>();
    shared->layer = layer;
    shared->placed = std::move(placed);
    const QImage source = w.context().picture->source;
    const QImage alpha = w.context().picture->alpha;
    const ProjectParameters params = w.params();
    const CrazySettings s = settings();
    const uint64_t seed = nextRenderSeed();
    const QString face = m_state.face;
    m_runGuard = true;

    // The progress window says when the effect filter runs, then goes back
    // to placing the characters.
    const bool filtered = params.value(P::FilterBox) != 0;
    const QString filterLabel = msgText(9) + QStringLiteral("...");
    const QString placeLabel = msgText(14) + QStringLiteral("...");
    QPointer<PopUpWindow> popUp = w.popUp();
    const auto showLabel = [popUp](const QString &label) {
        // Queued to the progress window's thread, because widgets may be touched only from the
        // user-interface thread.
        QMetaObject::invokeMethod(popUp, [popUp, label] {
            if (popUp)
                popUp->setProgressLabel(label);
        }, Qt::QueuedConnection);
    };

    RenderJob job;
    job.work = [shared, source, alpha, params, s, seed, face, filtered, filterLabel, placeLabel,
                showLabel](const ProgressFn &progress) {
        if (filtered)
            showLabel(filterLabel);
        const QImage colours = crazyColourPicture(source, params, true);
        if (filtered)
            showLabel(placeLabel);
        Random random(seed);
        // A state of its own keeps the run from disturbing m_state, which the mouse and key
        // handlers can change meanwhile.
        CrazyState state;
        state.face = face;
        QPainter painter(&shared->layer);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        CrazyCanvas c{&painter, &colours, &random, &shared->placed, {}};
        shared->outcome = GridPlacement(c, s, state, alpha, progress);
        shared->listFull = state.listFull;
    };
    job.finish = [this, shared](bool) {
        AppHost &w = window();
        m_runGuard = false;
        LayerStack &layers = canvas()->layers();
        // The canvas may have got another picture during the run; a layer of a different size
        // isn't put on it.
        if (layers.count() > kDrawingLayer && layers.size() == shared->layer.size()) {
            layers.setImage(kDrawingLayer, shared->layer);
            canvas()->refresh();
        }
        w.keepPlacedCharacters(std::move(shared->placed), ArtCrazy);
        keepWorkCopy(w, shared->layer.convertToFormat(QImage::Format_RGB32), kCrazyWorkCopy);
        m_layerSaved = true;
        m_paintedSinceRun = false;
        if (!shared->outcome.message.isEmpty())
            w.showStatus(shared->outcome.message);
        if (shared->listFull)
            reportListFull();
    };
    // The finish step is what takes the guard off, so when the job isn't accepted it is dropped
    // here; otherwise each later start() would return at once.
    if (!w.startRender(artTab(ArtCrazy), msgText(6), placeLabel, std::move(job)))
        m_runGuard = false;
}

} // namespace gm::app
