// ASCII art and word art started from the window, text art rendered as its
// text changes, and the result lines kept for "Save text" and "Save HTML".
#include "ArtWindowTest.h"
#include "support/TestHome.h"

#include "app/views/ArtStarts.h"
#include "app/windows/ControlPanels.h"
#include "app/frame/MainWindow.h"
#include "app/canvas/ScalableViewer.h"
#include "core/Folders.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace gm;
using namespace gm::app;

namespace {

// Shared steps for the art types that render in the background: start from a panel, wait, then
// check what a finished render leaves behind.
class ArtStartTest : public ArtWindowTest
{
protected:
    // The work folder lies under the test's private home, so a work copy found there was written
    // by this test.
    QString workFile(const char *name) const
    {
        return Folders::underRoot(home.path()).workFolder + QLatin1Char('/') + QLatin1String(name);
    }

    // Starts the art type of a docked panel and waits for the render.
    void renderFrom(PanelIndex panel)
    {
        // The panel is changed first because start() takes no argument and goes by the current
        // one. An ASSERT here leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        window->changeTab(panel);
        ASSERT_TRUE(window->startButton()->isEnabled());
        window->start();
        // start() returns while the render is still running; viewer, placed characters and work
        // copy are checked only after this wait.
        ASSERT_TRUE(window->render().waitForIdle(120000));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }

    // What every finished render of a picture shows and keeps.
    void expectShownResult(int artMode, ViewerTab tab, const char *workCopy)
    {
        EXPECT_EQ(window->artMode(), artMode);
        EXPECT_FALSE(window->viewer(tab)->image().isNull());
        EXPECT_GT(window->placedCharacters().count(), 0);
        EXPECT_TRUE(QFileInfo::exists(workFile(workCopy)));
        // The label is looked up by its object name, so renaming it in the window breaks this
        // check.
        const QString gridSize = window->findChild<QLabel *>(QStringLiteral("Label2"))->text();
        EXPECT_TRUE(gridSize.startsWith(QStringLiteral("Mosaic size: "))) << gridSize.toStdString();
    }
};

} // namespace

TEST_F(ArtStartTest, AsciiArtFillsItsViewerTheResultLinesAndTheWorkCopy)
{
    window->params().setValue(P::FontSizeBar2, 12);
    ASSERT_NO_FATAL_FAILURE(renderFrom(artPanel(ArtASCII)));
    expectShownResult(ArtASCII, artTab(ArtASCII), "asci32~.bmp");
    const ResultLines *lines = ResultLines::of(*window);
    // Stops the test before first() is called on the result lines if the render kept nothing.
    ASSERT_FALSE(lines->text.isEmpty());
    EXPECT_EQ(lines->html.first(), QStringLiteral("<html>"));
    EXPECT_TRUE(window->findChild<QAction *>(QStringLiteral("Savetext1"))->isEnabled());
}

TEST_F(ArtStartTest, WordArtFillsItsViewerAndTheWorkCopy)
{
    ASSERT_NO_FATAL_FAILURE(renderFrom(artPanel(ArtWord)));
    expectShownResult(ArtWord, artTab(ArtWord), "word32~.bmp");
}

TEST_F(ArtStartTest, WordArtRefusesATextOf64Lines)
{
    const QString path = home.file(QStringLiteral("short.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Every line ends in a line break, the last one too. For these 64 lines the message expected
    // below gives the number 63.
    for (int i = 0; i < 64; ++i)
        f.write(QByteArray("word") + QByteArray::number(i) + "\n");
    f.close();
    ASSERT_TRUE(window->readTextFile(path));
    window->changeTab(artPanel(ArtWord));
    window->start();
    // The refusal comes before any render begins, so there is nothing to wait for and the message
    // is already collected.
    EXPECT_FALSE(window->render().renderBusy());
    EXPECT_TRUE(errors.isEmpty()); // an information, not an error
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos.first(), QStringLiteral("Number of lines (63) too low. Should be larger than 64."));
    // The home is fresh for each test, so a work copy here could only come from this refused
    // start.
    EXPECT_FALSE(QFileInfo::exists(workFile("word32~.bmp")));
}

// Text art is rendered within the paramEdited signal, so its results and errors can be checked on
// the next line without waiting.
TEST_F(ArtStartTest, TextArtFollowsItsTextAndRefusesAnOversizeResult)
{
    window->params().setText(P::ASCIIText, QStringLiteral("Hi"));
    Q_EMIT window->panels()->paramEdited(P::ASCIIText);
    EXPECT_EQ(window->artMode(), ArtText);
    EXPECT_FALSE(window->viewer(artTab(ArtText))->image().isNull());
    // The text "Hi" contains no "x"; it comes from the character box, whose starting value is "x".
    EXPECT_TRUE(ResultLines::of(*window)->text.join(QString()).contains(QLatin1Char('x')));
    EXPECT_TRUE(QFileInfo::exists(workFile("text32~.bmp")));
    EXPECT_GT(window->placedCharacters().count(), 0);

    // Large sizes for both fonts together with 120 wide letters push the bitmap over its limit.
    // The single signal after all three changes gives one attempt and so one error.
    window->params().setValue(P::MacroSizeBar, 64);
    window->params().setValue(P::MicroSizeBar, 24);
    window->params().setText(P::ASCIIText, QString(120, QLatin1Char('W')));
    Q_EMIT window->panels()->paramEdited(P::ASCIIText);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), QStringLiteral("Bitmap is too large.\nPlease try smaller values."));
    // The refusal also puts both size bars back to 16, from 64 and 24, so the next edit does not
    // start from the sizes that failed.
    EXPECT_EQ(window->params().value(P::MacroSizeBar), 16);
    EXPECT_EQ(window->params().value(P::MicroSizeBar), 16);
    // The placed characters of the text art before it are gone with it.
    EXPECT_EQ(window->placedCharacters().count(), 0);
}
