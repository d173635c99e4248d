// The live preview in the window (it follows the settings and leaves the
// result, its placed characters, ResultReady and every file alone), and
// dropping, pasting and copying pictures, texts and files.
#include "ArtWindowTest.h"

#include "app/canvas/LayeredCanvas.h"
#include "app/canvas/ScalableViewer.h"
#include "app/views/CrazyView.h"
#include "app/views/LivePreview.h"
#include "app/windows/ControlPanels.h"
#include "core/Folders.h"
#include "core/ProjectFile.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>

using namespace gm;
using namespace gm::app;

namespace {

QImage stripes(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ((x / 8 + y / 8) % 2) ? qRgb(30, 60, 200) : qRgb(240, 220, 40));
    return img;
}

class LivePreviewTest : public ArtWindowTest
{
protected:
    // Every file below the program's folders, with its time and size.
    QStringList filesState() const
    {
        QStringList state;
        const Folders f = Folders::underRoot(home.path());
        for (const QString &folder : {f.workFolder, f.picturesFolder}) {
            for (const QFileInfo &i : QDir(folder).entryInfoList(QDir::Files))
                state << i.fileName() + QLatin1Char(' ') + QString::number(i.size()) + QLatin1Char(' ')
                             + QString::number(i.lastModified().toMSecsSinceEpoch());
        }
        return state;
    }

    // Moves a slider as the mouse would and waits for the preview it asks for.
    void moveSliderAndWait(P p, int value)
    {
        QSlider *slider = window->panels()->slider(p);
        ASSERT_NE(slider, nullptr);
        slider->setValue(value);
        waitForPreview();
    }

    void waitForPreview()
    {
        LivePreview *live = window->livePreview();
        QElapsedTimer t;
        t.start();
        // The request goes out once the change's events have run.
        while (t.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (live->worker().latest() > 0 && live->worker().waitForIdle(60000)
                && live->shownNumber() == live->worker().latest())
                return;
        }
        FAIL() << "no preview arrived";
    }

    // Drops the data onto the window as the windowing system would.
    void drop(QMimeData *data)
    {
        const QPointF at(window->width() / 2.0, window->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &dropped);
        QCoreApplication::processEvents();
        delete data;
    }
};

} // namespace

TEST_F(LivePreviewTest, FollowsTheSettingsAndLeavesTheResultItsCharactersAndTheFilesAlone)
{
    ASSERT_TRUE(window->usePicture(stripes(320, 200)));
    window->changeTab(artPanel(ArtMosaic));
    ScalableViewer *viewer = window->viewer(artTab(ArtMosaic));

    // Before any result: a preview, and still nothing made or written.
    const QStringList filesBefore = filesState();
    ASSERT_NO_FATAL_FAILURE(moveSliderAndWait(P::FontSizeBar, 10));
    EXPECT_TRUE(viewer->showsLivePreview());
    EXPECT_EQ(viewer->shownSize(), QSize(320, 200));
    EXPECT_TRUE(viewer->image().isNull());
    EXPECT_FALSE(window->render().resultReady());
    EXPECT_EQ(window->placedCharacters().count(), 0);
    EXPECT_EQ(filesState(), filesBefore);
    const QImage firstPreview = viewer->livePreview();

    // Start makes the result, which takes the preview's place.
    window->start();
    ASSERT_TRUE(window->render().waitForIdle(120000));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(viewer->showsLivePreview());
    const QImage result = viewer->image();
    const int placed = window->placedCharacters().count();
    ASSERT_FALSE(result.isNull());
    ASSERT_GT(placed, 0);
    const QStringList filesAfterStart = filesState();

    // A new setting shows a new preview; the result stays what Save takes.
    ASSERT_NO_FATAL_FAILURE(moveSliderAndWait(P::FontSizeBar, 24));
    EXPECT_TRUE(viewer->showsLivePreview());
    EXPECT_NE(viewer->livePreview(), firstPreview);
    EXPECT_EQ(viewer->image(), result);
    EXPECT_EQ(window->currentResult(), result);
    EXPECT_EQ(window->placedCharacters().count(), placed);
    EXPECT_TRUE(window->render().resultReady());
    EXPECT_EQ(filesState(), filesAfterStart);

    // Switched off, the result comes back and changes show no preview.
    window->panels()->swLivePreview->setChecked(false);
    EXPECT_FALSE(window->settings().livePreview);
    EXPECT_FALSE(viewer->showsLivePreview());
    window->panels()->slider(P::FontSizeBar)->setValue(12);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->livePreview()->worker().waitForIdle(60000));
    EXPECT_FALSE(viewer->showsLivePreview());
}

TEST_F(LivePreviewTest, CrazyCharactersPreviewTheirRunWithoutPaintingTheLayer)
{
    ASSERT_TRUE(window->usePicture(stripes(300, 200)));
    window->changeTab(artPanel(ArtCrazy));
    LayeredCanvas *canvas = window->crazyView()->canvas();
    const QImage layer = canvas->layers().image(CrazyView::kDrawingLayer).copy();
    const QStringList files = filesState();

    ASSERT_NO_FATAL_FAILURE(moveSliderAndWait(P::FontSizeBar4, 20));
    ASSERT_TRUE(canvas->showsLivePreview());
    EXPECT_EQ(canvas->layers().image(CrazyView::kDrawingLayer), layer);
    EXPECT_EQ(window->placedCharacters().count(), 0);
    EXPECT_EQ(filesState(), files);
    // The composed picture differs from the layers alone: characters are on it.
    const QImage shown = canvas->picture();
    EXPECT_NE(canvas->livePreview().scaled(shown.size()).convertToFormat(QImage::Format_RGB32), shown);

    // With "Color select" as the colour source, the picker's colour alone
    // asks for a new preview, painted in that colour.
    auto *select = qobject_cast<QRadioButton *>(window->panels()->widget(P::RB1));
    ASSERT_NE(select, nullptr);
    select->click();
    ASSERT_NO_FATAL_FAILURE(waitForPreview());
    const QImage before = canvas->livePreview();
    const quint64 asked = window->livePreview()->worker().latest();
    window->crazyView()->hsvBox()->setColour(QColor(250, 10, 10));
    ASSERT_NO_FATAL_FAILURE(waitForPreview());
    EXPECT_GT(window->livePreview()->worker().latest(), asked);
    EXPECT_NE(canvas->livePreview(), before);

    // A change of the layers (a stroke, a run) takes the preview's place.
    canvas->refresh();
    EXPECT_FALSE(canvas->showsLivePreview());
}

TEST_F(LivePreviewTest, ZoomedInThePreviewCoversThePartInView)
{
    ASSERT_TRUE(window->usePicture(stripes(1200, 900)));
    window->changeTab(artPanel(ArtASCII));
    ASSERT_NO_FATAL_FAILURE(moveSliderAndWait(P::FontSizeBar2, 12));
    ScalableViewer *viewer = window->viewer(artTab(ArtASCII));
    ASSERT_TRUE(viewer->showsLivePreview());
    // The whole result fitted to the view, rendered at the view's scale.
    EXPECT_LE(viewer->livePreview().width(), viewer->width());
    EXPECT_LE(viewer->livePreview().height(), viewer->height());

    viewer->setScale(2.0);
    ASSERT_NO_FATAL_FAILURE(waitForPreview());
    const QRectF seen = viewer->visibleArea();
    EXPECT_LT(seen.width(), 1200);
    // The part in view at the view's scale: about the view's own size.
    EXPECT_LE(viewer->livePreview().width(), int(seen.width()) + 2);
}

TEST_F(LivePreviewTest, DroppedFilesPicturesAndTextsOpenAsTheirCommandsWould)
{
    const QString picture = home.file(QStringLiteral("dropped.png"));
    ASSERT_TRUE(stripes(64, 48).save(picture));
    const QString text = home.file(QStringLiteral("dropped.txt"));
    ASSERT_TRUE(gmtest::writeFile(text, "first line\nsecond line\n"));
    const QString project = home.file(QStringLiteral("elsewhere.mpr"));
    ProjectParameters saved;
    saved.setValue(P::FontSizeBar, 27);
    ASSERT_TRUE(writeProjectFile(project, saved, nullptr));

    auto files = [](const QString &path) {
        auto *d = new QMimeData;
        d->setUrls({QUrl::fromLocalFile(path)});
        return d;
    };
    drop(files(picture));
    EXPECT_EQ(window->sourceImage().size(), QSize(64, 48));
    EXPECT_EQ(window->recentPictures().currentPath(), picture);

    drop(files(text));
    EXPECT_EQ(window->sourceText().lines, (QStringList{QStringLiteral("first line"), QStringLiteral("second line")}));
    EXPECT_EQ(window->recentTexts().entries().first(), text);

    drop(files(project));
    EXPECT_EQ(window->params().value(P::FontSizeBar), 27);

    auto *image = new QMimeData;
    image->setImageData(stripes(30, 20));
    drop(image);
    EXPECT_EQ(window->sourceImage().size(), QSize(30, 20));

    auto *words = new QMimeData;
    words->setText(QStringLiteral("typed\r\nelsewhere"));
    drop(words);
    EXPECT_EQ(window->sourceText().lines, (QStringList{QStringLiteral("typed"), QStringLiteral("elsewhere")}));

    // A movie without the movie feature, and a file that is gone, are told.
    const QString movie = home.file(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(gmtest::writeFile(movie, "x"));
    drop(files(movie));
    drop(files(home.file(QStringLiteral("gone.png"))));
    EXPECT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->sourceImage().size(), QSize(30, 20));

    const struct {
        const char *name;
        MainWindow::FileKind kind;
    } kinds[] = {{"a.PNG", MainWindow::FileKind::Picture}, {"a.jpeg", MainWindow::FileKind::Picture},
                 {"a.mpr", MainWindow::FileKind::Project}, {"a.mkv", MainWindow::FileKind::Movie},
                 {"a.txt", MainWindow::FileKind::Text},    {"README", MainWindow::FileKind::Text}};
    for (const auto &k : kinds)
        EXPECT_EQ(MainWindow::fileKind(QString::fromLatin1(k.name)), k.kind) << k.name;
}

TEST_F(LivePreviewTest, PasteTakesAPictureOrATextAndCopyGivesTheResult)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setImage(stripes(50, 40));
    window->pasteClipboard();
    EXPECT_EQ(window->sourceImage().size(), QSize(50, 40));
    clipboard->setText(QStringLiteral("pasted words"));
    window->pasteClipboard();
    EXPECT_EQ(window->sourceText().lines, QStringList{QStringLiteral("pasted words")});

    // Nothing shown yet: nothing is copied.
    window->changeTab(artPanel(ArtMosaic));
    window->viewer(artTab(ArtMosaic))->clear();
    clipboard->clear();
    window->copyResult();
    EXPECT_TRUE(clipboard->image().isNull());

    window->start();
    ASSERT_TRUE(window->render().waitForIdle(120000));
    window->copyResult();
    EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_ARGB32),
              window->currentResult().convertToFormat(QImage::Format_ARGB32));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}
