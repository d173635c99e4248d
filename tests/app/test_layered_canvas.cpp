// The layered canvas: how layers are drawn together, the one-step undo list,
// resizing, and the pointer in picture pixels at any zoom and scroll.
#include "app/canvas/LayeredCanvas.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace gm::app;

namespace {

QRgb at(const LayerStack &s, int x, int y) { return s.composite().pixel(x, y) & 0xFFFFFF; }

} // namespace

TEST(LayerStackTest, OpacityVisibilityAndDarkenDecideWhatShows)
{
    LayerStack s;
    const QColor grey(100, 100, 100);
    s.addLayer(QSize(4, 4), grey);
    const int top = s.addLayer(QSize(4, 4), QColor(200, 0, 50));
    EXPECT_EQ(s.size(), QSize(4, 4));
    EXPECT_EQ(at(s, 0, 0), 0xC80032u); // opaque top layer

    s.setOpacity(top, 0);
    EXPECT_EQ(at(s, 0, 0), 0x646464u);
    s.setOpacity(top, 128); // about half of each
    const QRgb half = at(s, 1, 1);
    EXPECT_NEAR(qRed(half), 150, 2);
    EXPECT_NEAR(qGreen(half), 50, 2);
    EXPECT_NEAR(qBlue(half), 75, 2);

    s.setOpacity(top, 255);
    s.setDarken(top, true); // the smaller of the two per channel
    EXPECT_EQ(at(s, 2, 2), 0x640032u);

    s.setVisible(top, false);
    EXPECT_EQ(at(s, 3, 3), 0x646464u);
}

TEST(LayerStackTest, UndoGoesBackOneStepAndEmptiesTheList)
{
    LayerStack s;
    s.addLayer(QSize(2, 2), Qt::white);
    const int ink = s.addLayer(QSize(2, 2), Qt::white);
    s.setCurrent(ink);
    const QColor steps[] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor &c : steps) {
        s.saveUndoState();
        s.fill(ink, c);
    }
    EXPECT_EQ(s.undoCount(), 3);
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(s.image(ink).pixel(0, 0), QColor(Qt::green).rgba()); // the state before the last stroke
    EXPECT_EQ(s.undoCount(), 0);
    EXPECT_FALSE(s.undo()); // a second undo does nothing
    EXPECT_EQ(s.image(ink).pixel(0, 0), QColor(Qt::green).rgba());

    // The list keeps the ten newest states.
    for (int i = 0; i < 15; ++i)
        s.saveUndoState();
    EXPECT_EQ(s.undoCount(), LayerStack::kUndoLimit);

    // A state goes back into the layer it was saved from.
    s.clearUndo();
    s.setCurrent(0);
    s.saveUndoState();
    s.fill(0, Qt::black);
    s.setCurrent(ink);
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(s.image(0).pixel(1, 1), QColor(Qt::white).rgba());
}

TEST(LayerStackTest, ResizeKeepsTheTopLeftAndFillsTheNewArea)
{
    LayerStack s;
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    s.addLayer(picture);
    s.saveUndoState();
    s.resize(QSize(5, 4), Qt::white);
    EXPECT_EQ(s.size(), QSize(5, 4));
    EXPECT_EQ(at(s, 2, 1), 0xFF0000u);
    EXPECT_EQ(at(s, 4, 3), 0xFFFFFFu);
    EXPECT_EQ(s.undoCount(), 0); // states of the old size are gone
    // A picture of another size is fitted to the stack.
    s.setImage(0, picture);
    EXPECT_EQ(s.image(0).size(), QSize(5, 4));
    s.removeLayersFrom(0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(s.size(), QSize());
}

TEST(LayeredCanvasTest, PointerIsInPicturePixelsAtAnyZoomAndScroll)
{
    LayeredCanvas canvas;
    canvas.resize(300, 200);
    canvas.show();
    canvas.layers().addLayer(QSize(1000, 800), Qt::white);
    canvas.refresh();

    // Zoom 50 %: the 500 x 400 picture is larger than the view, so it starts
    // at the scroll position.
    canvas.setScale(0.5);
    canvas.horizontalScrollBar()->setValue(40);
    canvas.verticalScrollBar()->setValue(10);
    EXPECT_EQ(canvas.imageOrigin(), QPointF(-40, -10));
    // round((view + scroll) / zoom), halves to even
    EXPECT_EQ(canvas.toPicture(QPointF(0, 0)), QPoint(80, 20));
    EXPECT_EQ(canvas.toPicture(QPointF(10.25, 0.75)), QPoint(100, 22)); // 100.5 -> 100, 21.5 -> 22

    QSignalSpy pressed(&canvas, &LayeredCanvas::pointerPressed);
    QSignalSpy moved(&canvas, &LayeredCanvas::pointerMoved);
    QSignalSpy released(&canvas, &LayeredCanvas::pointerReleased);
    QTest::mousePress(canvas.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 30));
    QTest::mouseMove(canvas.viewport(), QPoint(60, 30));
    QTest::mouseRelease(canvas.viewport(), Qt::LeftButton, {}, QPoint(60, 30));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toPoint(), QPoint(120, 80));
    EXPECT_EQ(pressed.at(0).at(2).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
    ASSERT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last().at(0).toPoint(), QPoint(200, 80));
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(canvas.pointer(), QPoint(200, 80));

    // A picture smaller than the view is centred.
    canvas.setScale(0.1);
    const QPointF o = canvas.imageOrigin();
    EXPECT_EQ(canvas.toPicture(o + QPointF(5, 5)), QPoint(50, 50));
    EXPECT_GT(canvas.fitScale(1.0), 0.0);
}

TEST(LayeredCanvasTest, ShowsTheLayersAndTakesThePointerShapes)
{
    LayeredCanvas canvas;
    canvas.resize(120, 120);
    EXPECT_TRUE(canvas.picture().isNull());
    LayerStack &s = canvas.layers();
    s.addLayer(QSize(10, 10), Qt::black);
    const int top = s.addLayer(QSize(10, 10), Qt::white);
    canvas.refresh();
    EXPECT_EQ(canvas.picture().pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    // Drawing and a partial refresh: only the area given is composed again.
    s.image(top).setPixel(2, 2, qRgb(0, 0, 255));
    s.image(top).setPixel(8, 8, qRgb(0, 255, 0));
    canvas.refresh(QRect(0, 0, 4, 4));
    EXPECT_EQ(canvas.picture().pixel(2, 2) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(canvas.picture().pixel(8, 8) & 0xFFFFFF, 0xFFFFFFu);
    canvas.refresh();
    EXPECT_EQ(canvas.picture().pixel(8, 8) & 0xFFFFFF, 0x00FF00u);

    for (PointerShape shape : {PointerShape::Pencil, PointerShape::Eraser, PointerShape::TextBeam}) {
        canvas.setPointerShape(shape);
        EXPECT_EQ(canvas.pointerShape(), shape);
    }
    canvas.setPointerShape(PointerShape::Pencil);
    EXPECT_EQ(canvas.viewport()->cursor().shape(), Qt::BitmapCursor);
    canvas.setPointerShape(PointerShape::TextBeam);
    EXPECT_EQ(canvas.viewport()->cursor().shape(), Qt::IBeamCursor);
}
