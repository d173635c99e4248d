// The window keeps what the user made: the expander's page saved with its
// transparency (or on white), a texture over draw lines that lands on the text
// layer and goes again with Ctrl+Z (as does Create), and a quit that asks
// before a drawing is lost and brings the window back where it was.
#include "ArtWindowTest.h"

#include "app/views/DrawLinesView.h"
#include "app/views/ExpanderView.h"
#include "app/frame/BackgroundSave.h"
#include "app/frame/MainWindow.h"
#include "app/windows/ControlPanels.h"
#include "core/Folders.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

using namespace gm;
using namespace gm::app;

namespace {

class WorkKeptTest : public ArtWindowTest
{
protected:
    // File > Save picture into `path` with the filter of its format, to the end.
    void savePicture(const QString &path, const QString &filter)
    {
        window->askSaveFile = [path, filter](const QString &, const QString &, QString *selected) {
            *selected = filter;
            return path;
        };
        window->findChild<QAction *>(QStringLiteral("Save1"))->trigger();
        ASSERT_TRUE(window->pictureSaver()->waitForIdle(60000));
    }
    DrawLinesView *showDrawLines()
    {
        auto *view = qobject_cast<DrawLinesView *>(window->artView(artTab(ArtDraw)));
        window->changeTab(artPanel(ArtDraw));
        window->changeViewerTab(artTab(ArtDraw));
        view->setScale(1.0);
        QCoreApplication::processEvents();
        return view;
    }
    void create()
    {
        window->start();
        ASSERT_TRUE(window->render().waitForIdle(120000));
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }
    void ctrlZ() { QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier); }
};

} // namespace

TEST_F(WorkKeptTest, ExpanderPageIsSavedWithItsTransparencyOrOnWhite)
{
    auto *view = qobject_cast<ExpanderView *>(window->artView(artTab(ArtExpand)));
    window->changeTab(artPanel(ArtExpand));
    window->changeViewerTab(artTab(ArtExpand));
    window->resize(1200, 900);
    QCoreApplication::processEvents();
    const QSize size = view->canvasSize();
    drag(view->canvas(), {QPoint(20, size.height() / 2), QPoint(size.width() - 20, size.height() / 2)});
    ASSERT_GT(window->placedCharacters().count(), 3);

    struct Case { const char *file; const char *filter; bool alpha; };
    const Case cases[] = {
        {"page.png", "Portable Network Graphics (*.png)", true},
        {"page.bmp", "Bitmaps (*.bmp)", false},
        {"page.jpg", "Jpg files (*.jpg)", false},
    };
    for (const Case &c : cases) {
        const QString path = home.path() + QLatin1Char('/') + QLatin1String(c.file);
        savePicture(path, QLatin1String(c.filter));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        const QImage page = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(page.size(), QSize(3508, 2472)) << c.file;
        // Paper where nothing is written, black ink where the characters are.
        const QRgb corner = page.pixel(0, 0);
        if (c.alpha)
            EXPECT_EQ(qAlpha(corner), 0) << c.file;
        else
            EXPECT_GE(qGray(corner), 245) << c.file;
        int ink = 0, paper = 0;
        for (int y = 0; y < page.height(); y += 3)
            for (int x = 0; x < page.width(); x += 3) {
                const QRgb p = page.pixel(x, y);
                if (qAlpha(p) > 200 && qGray(p) < 60)
                    ++ink;
                else if (c.alpha ? qAlpha(p) == 0 : qGray(p) > 245)
                    ++paper;
            }
        EXPECT_GT(ink, 500) << c.file;
        EXPECT_GT(paper, ink) << c.file;
    }
}

TEST_F(WorkKeptTest, DrawLinesTextureLandsOnTheTextLayerAndCtrlZTakesBackTextureAndCreate)
{
    DrawLinesView *view = showDrawLines();
    LayerStack &layers = view->canvas()->layers();
    const QSize size = layers.size();
    const int y = size.height() / 2;
    drag(view->canvas(), {QPoint(20, y), QPoint(size.width() - 20, y)});
    const QImage drawn = layers.image(DrawLinesView::Drawn).copy();
    const QImage blank = layers.image(DrawLinesView::Text).copy();

    // Create leaves the text layer current; Ctrl+Z takes the Create back.
    create();
    EXPECT_EQ(layers.current(), int(DrawLinesView::Text));
    const QImage created = layers.image(DrawLinesView::Text).copy();
    ASSERT_NE(created, blank);
    ctrlZ();
    EXPECT_EQ(layers.image(DrawLinesView::Text), blank);
    create();
    const int characters = window->placedCharacters().count();
    ASSERT_GT(characters, 5);

    // Tools > Textures > Apply blends the text layer only, and Ctrl+Z takes it back.
    ASSERT_GT(window->panels()->combo(P::TextureBox)->count(), 0);
    window->params().setValue(P::TextureBox, 0);
    window->panels()->textureBtn->click();
    EXPECT_NE(layers.image(DrawLinesView::Text), created);
    EXPECT_EQ(layers.image(DrawLinesView::Drawn), drawn);
    ctrlZ();
    EXPECT_EQ(layers.image(DrawLinesView::Text), created);

    // With the texture on, the next Create still sees the drawn line only.
    window->panels()->textureBtn->click();
    create();
    EXPECT_EQ(window->placedCharacters().count(), characters);
}

TEST_F(WorkKeptTest, QuittingWithADrawingAsksAndTheWindowComesBackWhereItWas)
{
    DrawLinesView *view = showDrawLines();
    const QSize size = view->canvas()->layers().size();
    drag(view->canvas(), {QPoint(20, 30), QPoint(size.width() - 20, 40)});
    window->setGeometry(QRect(20, 30, 760, 480));
    QCoreApplication::processEvents();

    QStringList asked;
    auto answer = MainWindow::UnsavedAnswer::Cancel;
    window->askUnsavedWork = [&](const QString &question) {
        asked << question;
        return answer;
    };
    // Cancel: neither the close box nor File > Exit quits.
    window->close();
    window->findChild<QAction *>(QStringLiteral("Exit1"))->trigger();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(window->isVisible());
    // Save, but the file dialog is cancelled: still there.
    answer = MainWindow::UnsavedAnswer::Save;
    window->askSaveFile = [](const QString &, const QString &, QString *) { return QString(); };
    asked.clear();
    window->close();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(window->isVisible());
    // Save into a file: written, then the window goes.
    const QString path = home.path() + QStringLiteral("/drawing.png");
    window->askSaveFile = [path](const QString &, const QString &, QString *selected) {
        *selected = QStringLiteral("Portable Network Graphics (*.png)");
        return path;
    };
    window->close();
    EXPECT_EQ(QImage(path).size(), size);
    EXPECT_FALSE(window->isVisible());

    // The next window takes the place and size of this one.
    MainWindow next;
    next.restorePlacement();
    EXPECT_EQ(next.geometry().size(), QSize(760, 480));
}

// Drawn lines are asked about before a new picture clears them: Discard lets
// them go, and with them gone nothing is asked again.
TEST_F(WorkKeptTest, ANewPictureAsksBeforeDrawnLinesGo)
{
    DrawLinesView *view = showDrawLines();
    LayerStack &layers = view->canvas()->layers();
    const QSize size = layers.size();
    drag(view->canvas(), {QPoint(20, size.height() / 2), QPoint(size.width() - 20, size.height() / 2)});
    const QImage drawn = layers.image(DrawLinesView::Drawn).copy();
    QImage other(160, 100, QImage::Format_RGB32);
    other.fill(Qt::white);

    unsavedAnswer = MainWindow::UnsavedAnswer::Cancel;
    view->clearButton()->click();
    EXPECT_FALSE(window->usePicture(other));
    EXPECT_EQ(unsavedQuestions.size(), 2);
    EXPECT_EQ(layers.image(DrawLinesView::Drawn), drawn);

    unsavedAnswer = MainWindow::UnsavedAnswer::Discard;
    EXPECT_TRUE(window->usePicture(other));
    QCoreApplication::processEvents();
    EXPECT_EQ(unsavedQuestions.size(), 3);
    EXPECT_EQ(layers.size(), other.size());
    EXPECT_TRUE(window->usePicture(other));
    EXPECT_EQ(unsavedQuestions.size(), 3);
}
