// Draw lines and the expander in the window: lines drawn with the mouse
// become characters along them.
#include "ArtWindowTest.h"

#include "app/windows/ControlPanels.h"
#include "app/views/CrazyView.h"
#include "app/views/DrawLinesView.h"
#include "app/views/ExpanderView.h"
#include "app/frame/MainWindow.h"
#include "core/Folders.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace gm;
using namespace gm::app;

namespace {

class DrawExpViewTest : public ArtWindowTest
{
};

} // namespace

TEST_F(DrawExpViewTest, LinesDrawnWithTheMouseBecomeLineCharacters)
{
    auto *view = qobject_cast<DrawLinesView *>(window->artView(artTab(ArtDraw)));
    ASSERT_NE(view, nullptr);
    window->changeTab(artPanel(ArtDraw));
    window->changeViewerTab(artTab(ArtDraw));
    view->setScale(1.0);
    QCoreApplication::processEvents();
    LayeredCanvas *canvas = view->canvas();
    ASSERT_EQ(canvas->layers().count(), 5);
    const QSize size = canvas->layers().size();
    ASSERT_GT(size.width(), 200);
    const int y = size.height() / 2;
    drag(canvas, {QPoint(20, y), QPoint(size.width() - 20, y)});
    // The stroke is on the drawn-lines layer, in black.
    EXPECT_EQ(qGray(canvas->layers().image(DrawLinesView::Drawn).pixel(size.width() / 2, y)), 0);

    window->start();
    ASSERT_TRUE(window->render().waitForIdle(120000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const QStringList text = ResultLines::of(*window)->text;
    ASSERT_FALSE(text.isEmpty());
    int dashes = 0, others = 0;
    for (const QString &line : text)
        for (QChar c : line)
            if (c == u'-' || c == u'_')
                ++dashes;
            else if (c != u' ')
                ++others;
    EXPECT_GT(dashes, 5);
    EXPECT_LE(others, dashes / 3);
    EXPECT_GT(window->placedCharacters().count(), 5);
    EXPECT_TRUE(QFileInfo::exists(Folders::underRoot(home.path()).workFolder + QStringLiteral("/drawimg~.bmp")));

    // Shift paints white: the eraser takes the middle of the line away.
    drag(canvas, {QPoint(size.width() / 2, y - 20), QPoint(size.width() / 2, y + 20)}, Qt::ShiftModifier);
    // Undo goes back one step, a second undo does nothing.
    EXPECT_TRUE(view->undoLineDraw());
    EXPECT_FALSE(view->undoLineDraw());
    EXPECT_EQ(qGray(canvas->layers().image(DrawLinesView::Drawn).pixel(size.width() / 2, y)), 0);

    // A new grid size sets the pen to a quarter of it and clears the lines.
    window->params().setValue(P::DrawFontSizeBar, 16);
    Q_EMIT window->panels()->paramEdited(P::DrawFontSizeBar);
    EXPECT_EQ(window->params().value(P::PenThickBar), 4);
    EXPECT_EQ(canvas->layers().image(DrawLinesView::Drawn).pixel(size.width() / 2, y) | 0xFF000000u, 0xFFFFFFFFu);
}

// The painting keys act while draw lines is the art mode, as they do for
// crazy characters: Shift shows the eraser on both views, Page Up and Down
// step the line of text that Ctrl+Shift writes, Ctrl+Z takes the last line away.
TEST_F(DrawExpViewTest, PaintingKeysActInDrawLines)
{
    auto *view = qobject_cast<DrawLinesView *>(window->artView(artTab(ArtDraw)));
    ASSERT_NE(view, nullptr);
    window->changeTab(artPanel(ArtDraw));
    window->changeViewerTab(artTab(ArtDraw));
    ASSERT_EQ(window->artMode(), ArtDraw);
    view->setScale(1.0);
    QCoreApplication::processEvents();
    LayeredCanvas *canvas = view->canvas();
    LayeredCanvas *crazy = window->crazyView()->canvas();
    EXPECT_EQ(canvas->pointerShape(), PointerShape::Pencil); // the Draw button gives its view the pencil

    QTest::keyPress(window.get(), Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(canvas->pointerShape(), PointerShape::Eraser);
    EXPECT_EQ(crazy->pointerShape(), PointerShape::Eraser);
    QTest::keyRelease(window.get(), Qt::Key_A);
    EXPECT_EQ(canvas->pointerShape(), PointerShape::Pencil);
    EXPECT_EQ(crazy->pointerShape(), PointerShape::Pencil);

    const QStringList lines = window->sourceText().lines;
    ASSERT_GE(lines.size(), 3);
    const int line = window->crazyView()->textLineIndex();
    ASSERT_LT(line + 1, lines.size());
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    EXPECT_EQ(window->crazyView()->textLineIndex(), line + 1);
    EXPECT_EQ(window->params().text(P::WordEdit), lines.at(line + 1));
    QTest::keyClick(window.get(), Qt::Key_PageUp);
    EXPECT_EQ(window->params().text(P::WordEdit), lines.at(line));

    const QSize size = canvas->layers().size();
    drag(canvas, {QPoint(20, size.height() / 3), QPoint(size.width() - 20, size.height() / 3)});
    const QImage one = canvas->layers().image(DrawLinesView::Drawn).copy();
    drag(canvas, {QPoint(20, size.height() * 2 / 3), QPoint(size.width() - 20, size.height() * 2 / 3)});
    ASSERT_NE(canvas->layers().image(DrawLinesView::Drawn), one);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->layers().image(DrawLinesView::Drawn), one);

    // In another art mode the keys leave the views alone.
    window->changeViewerTab(artTab(ArtMosaic));
    QTest::keyPress(window.get(), Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(canvas->pointerShape(), PointerShape::Pencil);
    QTest::keyRelease(window.get(), Qt::Key_A);
}

TEST_F(DrawExpViewTest, ExpanderWritesTheTextAlongADrawnLine)
{
    auto *view = qobject_cast<ExpanderView *>(window->artView(artTab(ArtExpand)));
    ASSERT_NE(view, nullptr);
    window->changeTab(artPanel(ArtExpand));
    window->changeViewerTab(artTab(ArtExpand));
    window->resize(1200, 900);
    QCoreApplication::processEvents();
    LayeredCanvas *canvas = view->canvas();
    const QSize size = view->canvasSize();
    ASSERT_EQ(size, canvas->viewport()->size());
    ASSERT_GT(size.width(), 300);
    ASSERT_FALSE(window->sourceText().lines.isEmpty());

    const int y = size.height() / 2;
    drag(canvas, {QPoint(20, y), QPoint(size.width() - 20, y)});
    ASSERT_EQ(view->drawing().lines().size(), 1u);
    // Auto layout at release: characters along the line, the text shown.
    const PlacedCharacterList &placed = window->placedCharacters();
    ASSERT_GT(placed.count(), 3);
    for (int n = 1; n <= placed.count(); ++n)
        EXPECT_NEAR(placed.y(n), y, 2) << n;
    EXPECT_TRUE(view->textRadio()->isChecked());
    EXPECT_TRUE(canvas->layers().layer(ExpanderView::TextLayer).visible);

    // Save picture takes the A4 page.
    EXPECT_EQ(view->result().size(), QSize(3508, 2472));

    // A second line, then removed again; Erase all empties everything.
    drag(canvas, {QPoint(40, 60), QPoint(size.width() - 40, 80)});
    EXPECT_EQ(view->drawing().lines().size(), 2u);
    view->removeButton()->click();
    EXPECT_EQ(view->drawing().lines().size(), 1u);
    view->eraseButton()->click();
    EXPECT_TRUE(view->drawing().lines().empty());
    EXPECT_EQ(window->placedCharacters().count(), 0);
    EXPECT_TRUE(view->patternRadio()->isChecked());
    EXPECT_TRUE(view->result().isNull());
}

// The pages not shown at start make their layers once the window is up: a
// press that comes first makes them itself, and later pictures still reach them.
TEST(DrawExpViewsMadeLate, TheLayersFollowThePictureAndAFirstPressMakesThem)
{
    gmtest::TestHome home;
    MainWindow window;
    QStringList errors;
    window.showError = [&errors](const QString &m) { errors << m; };
    window.askUnsavedWork = [](const QString &) { return MainWindow::UnsavedAnswer::Discard; };
    installArtStarts(window);
    auto *draw = qobject_cast<DrawLinesView *>(window.artView(artTab(ArtDraw)));
    auto *expander = qobject_cast<ExpanderView *>(window.artView(artTab(ArtExpand)));
    ASSERT_NE(draw, nullptr);
    ASSERT_NE(expander, nullptr);
    // A press before the window has shown: the view makes its layers then.
    QTest::mousePress(draw->canvas()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(draw->canvas()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(draw->canvas()->layers().count(), 5);

    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(draw->canvas()->layers().size(), window.sourceImage().size());
    EXPECT_EQ(expander->canvasSize(), expander->canvas()->viewport()->size());

    // A new picture: the drawing page takes its size.
    const QString path = home.file(QStringLiteral("wide.png"));
    QImage wide(320, 90, QImage::Format_RGB32);
    wide.fill(Qt::darkGreen);
    ASSERT_TRUE(wide.save(path));
    ASSERT_TRUE(window.openPictureFile(path));
    QCoreApplication::processEvents();
    EXPECT_EQ(draw->canvas()->layers().size(), QSize(320, 90));
    EXPECT_EQ(draw->canvas()->layers().count(), 5);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}
