// Crazy characters in the window: a stroke painted with the mouse puts
// characters under its path and Ctrl+Z takes them away again (one stroke
// only); Shift and Ctrl+Shift switch the painting mode; TransBar, Clear; the
// automatic run writes its work copy, and a texture applied twice equals once.
#include "ArtWindowTest.h"

#include "app/windows/ControlPanels.h"
#include "app/views/CrazyView.h"
#include "app/views/DrawLinesView.h"
#include "app/canvas/LayeredCanvas.h"
#include "app/frame/MainWindow.h"
#include "app/ui/UiText.h"
#include "core/Folders.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QSlider>
#include <QTest>

using namespace gm;
using namespace gm::app;

namespace {

class CrazyViewTest : public ArtWindowTest
{
protected:
    void SetUp() override
    {
        ArtWindowTest::SetUp();
        ASSERT_FALSE(window->sourceImage().isNull());
        window->changeTab(artPanel(ArtCrazy));
        window->changeViewerTab(artTab(ArtCrazy));
        view = window->crazyView();
        canvas = view->canvas();
        ASSERT_EQ(canvas->layers().count(), 2);
        canvas->setScale(1.0);
        QApplication::processEvents();
    }
    QImage layer() const { return canvas->layers().image(CrazyView::kDrawingLayer).copy(); }
    QPoint viewPoint(QPoint picture) const { return (canvas->imageOrigin() + QPointF(picture)).toPoint(); }
    // A stroke along a row of the picture. After each move the painting
    // timer gets the time to place a character, however busy the machine.
    void stroke(int y, int x0, int x1)
    {
        QTest::mousePress(canvas->viewport(), Qt::LeftButton, {}, viewPoint({x0, y}));
        for (int x = x0; x <= x1; x += 10) {
            const int before = window->placedCharacters().count();
            QTest::mouseMove(canvas->viewport(), viewPoint({x, y}));
            QTest::qWait(25);
            (void)QTest::qWaitFor([&] { return window->placedCharacters().count() > before; }, 500);
        }
        QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, {}, viewPoint({x1, y}));
    }

    CrazyView *view = nullptr;
    LayeredCanvas *canvas = nullptr;
};

} // namespace

TEST_F(CrazyViewTest, AStrokePaintsUnderItsPathAndCtrlZTakesItAway)
{
    // The picker's colour: with colours from the picture, characters that
    // land on its white background leave no ink, and where they land
    // depends on the timer.
    window->params().setFlag(P::RB1, true);
    window->params().setFlag(P::RB3, false);
    const QImage empty = layer();
    const int y = std::min(40, window->sourceImage().height() - 1);
    const int x1 = std::min(140, window->sourceImage().width() - 1);
    stroke(y, 20, x1);
    const QImage painted = layer();
    ASSERT_NE(painted, empty);
    const PlacedCharacterList &placed = window->placedCharacters();
    ASSERT_GE(placed.count(), 3);
    for (int n = 1; n <= placed.count(); ++n) {
        EXPECT_EQ(placed.y(n), y);
        EXPECT_GE(placed.x(n), 20);
        EXPECT_LE(placed.x(n), x1);
    }
    // Ink lies along the path and not far away from it.
    int near = 0, far = 0;
    for (int py = 0; py < painted.height(); ++py)
        for (int px = 0; px < painted.width(); ++px)
            if (painted.pixel(px, py) != empty.pixel(px, py))
                (std::abs(py - y) <= 40 ? near : far) += 1;
    EXPECT_GT(near, 50);
    EXPECT_EQ(far, 0);

    // A second stroke, then Ctrl+Z twice: only the second stroke goes.
    stroke(std::min(y + 60, window->sourceImage().height() - 1), 20, x1);
    EXPECT_NE(layer(), painted);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layer(), painted);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(layer(), painted);
}

TEST_F(CrazyViewTest, ModeKeysTransparencyAndClear)
{
    QTest::keyPress(window.get(), Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(view->state().mode, CrazyMode::Eraser);
    EXPECT_EQ(canvas->pointerShape(), PointerShape::Eraser);
    QTest::keyRelease(window.get(), Qt::Key_A);
    EXPECT_EQ(view->state().mode, CrazyMode::Characters);
    EXPECT_EQ(canvas->pointerShape(), PointerShape::Pencil);
    QTest::keyPress(window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->state().mode, CrazyMode::Writing);
    EXPECT_EQ(canvas->pointerShape(), PointerShape::TextBeam);
    QTest::keyRelease(window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);

    auto *trans = window->findChild<QSlider *>(QStringLiteral("TransBar"));
    ASSERT_NE(trans, nullptr);
    trans->setValue(40);
    EXPECT_EQ(canvas->layers().layer(CrazyView::kDrawingLayer).opacity, 255 - 102);

    stroke(30, 10, 80);
    EXPECT_GT(window->placedCharacters().count(), 0);
    auto *clearBtn = window->panels()->panel(artPanel(ArtCrazy))->findChild<QPushButton *>(QStringLiteral("ClearBtn"));
    ASSERT_NE(clearBtn, nullptr);
    clearBtn->click();
    EXPECT_EQ(window->placedCharacters().count(), 0);
    const QImage cleared = layer();
    EXPECT_EQ(cleared.pixel(40, 30), cleared.pixel(0, 0));
}

TEST_F(CrazyViewTest, AutomaticRunKeepsItsWorkCopyAndTexturesDoNotStack)
{
    window->params().setValue(P::FontSizeBar4, 16);
    ASSERT_TRUE(window->startButton()->isEnabled());
    window->start();
    ASSERT_TRUE(window->render().waitForIdle(60000));
    EXPECT_GT(window->placedCharacters().count(), 0);
    const QString work = Folders::underRoot(home.path()).workFolder + QStringLiteral("/crazyimg~.bmp");
    ASSERT_TRUE(QFileInfo::exists(work));
    EXPECT_EQ(window->artMode(), ArtCrazy);

    auto applyWith = [&](int size, int transparency) {
        window->params().setValue(P::TextureSizeBar, size);
        window->params().setValue(P::TextureTransBar, transparency);
        window->panels()->textureBtn->click();
        return layer();
    };
    const QImage once = applyWith(20, 100);
    applyWith(10, 200);
    const QImage twice = applyWith(20, 100);
    EXPECT_EQ(once, twice);
    EXPECT_NE(once, QImage(work).convertToFormat(once.format()));
}

// The placed list belongs to crazy characters until another art type fills
// it; a stroke after draw lines starts a list of its own.
TEST_F(CrazyViewTest, AStrokeAfterAnotherArtTypeStartsItsOwnList)
{
    const int y = std::min(40, window->sourceImage().height() - 1);
    const int x1 = std::min(140, window->sourceImage().width() - 1);
    stroke(y, 20, x1);
    EXPECT_EQ(window->placedArt(), int(ArtCrazy));

    auto *draw = qobject_cast<DrawLinesView *>(window->artView(artTab(ArtDraw)));
    window->changeTab(artPanel(ArtDraw));
    window->changeViewerTab(artTab(ArtDraw));
    draw->setScale(1.0);
    QApplication::processEvents();
    const QSize size = draw->canvas()->layers().size();
    drag(draw->canvas(), {QPoint(10, size.height() - 20), QPoint(size.width() - 10, size.height() - 20)});
    window->start();
    ASSERT_TRUE(window->render().waitForIdle(120000));
    ASSERT_EQ(window->placedArt(), int(ArtDraw));
    ASSERT_GT(window->placedCharacters().count(), 3);

    window->changeTab(artPanel(ArtCrazy));
    window->changeViewerTab(artTab(ArtCrazy));
    canvas->setScale(1.0);
    QApplication::processEvents();
    stroke(y, 20, x1);
    EXPECT_EQ(window->placedArt(), int(ArtCrazy));
    const PlacedCharacterList &placed = window->placedCharacters();
    ASSERT_GE(placed.count(), 3);
    for (int n = 1; n <= placed.count(); ++n)
        EXPECT_EQ(placed.y(n), y) << n;
}

// Unsaved painting is asked about before Clear or a new picture discards it:
// Cancel keeps painting and picture, Save saves it (the dialog names the
// art) and then lets the picture in, and after that nothing is asked.
TEST_F(CrazyViewTest, ClearAndANewPictureAskBeforePaintingIsLost)
{
    stroke(30, 10, 80);
    const QImage painted = layer();
    const qint64 sourceKey = window->sourceImage().cacheKey();
    auto *clearBtn = window->panels()->panel(artPanel(ArtCrazy))->findChild<QPushButton *>(QStringLiteral("ClearBtn"));
    ASSERT_NE(clearBtn, nullptr);
    QImage other(120, 90, QImage::Format_RGB32);
    other.fill(Qt::darkCyan);

    unsavedAnswer = MainWindow::UnsavedAnswer::Cancel;
    clearBtn->click();
    EXPECT_FALSE(window->usePicture(other));
    ASSERT_EQ(unsavedQuestions.size(), 2);
    EXPECT_TRUE(unsavedQuestions[0].contains(window->viewerTabs()->tabText(int(artTab(ArtCrazy))).remove(u'&')));
    EXPECT_EQ(layer(), painted);
    EXPECT_EQ(window->sourceImage().cacheKey(), sourceKey);

    unsavedAnswer = MainWindow::UnsavedAnswer::Save;
    const QString path = home.path() + QStringLiteral("/painting.png");
    QString subject;
    window->askSaveFile = [&](const QString &, const QString &, QString *selected) {
        subject = window->saveSubject;
        *selected = QStringLiteral("Portable Network Graphics (*.png)");
        return path;
    };
    EXPECT_TRUE(window->usePicture(other));
    EXPECT_EQ(subject, window->viewerTabs()->tabText(int(artTab(ArtCrazy))).remove(u'&'));
    EXPECT_EQ(QImage(path).size(), painted.size());
    EXPECT_EQ(window->sourceImage().size(), other.size());
    unsavedQuestions.clear();
    clearBtn->click();
    EXPECT_TRUE(unsavedQuestions.isEmpty());
}

// A texture goes on the last automatic run's work copy: the status line says
// so when there is no run yet, and when strokes were painted since it.
TEST_F(CrazyViewTest, TheStatusLineSaysWhereATextureGoes)
{
    ASSERT_GT(window->panels()->combo(P::TextureBox)->count(), 0);
    window->params().setValue(P::TextureBox, 0);
    const QImage before = layer();
    window->panels()->textureBtn->click();
    EXPECT_EQ(window->statusText(1), msgText(339));
    EXPECT_EQ(layer(), before);

    window->params().setValue(P::FontSizeBar4, 16);
    window->start();
    ASSERT_TRUE(window->render().waitForIdle(60000));
    window->showStatus(QString());
    window->panels()->textureBtn->click();
    EXPECT_TRUE(window->statusText(1).isEmpty()) << window->statusText(1).toStdString();
    stroke(30, 10, 80);
    window->panels()->textureBtn->click();
    EXPECT_EQ(window->statusText(1), msgText(340));
}
