// The text-art character box, view switch and open buttons, and the live
// word-art preview.
#include "ArtWindowTest.h"
#include "support/TestHome.h"

#include "app/views/ArtStarts.h"
#include "app/windows/ControlPanels.h"
#include "app/frame/MainWindow.h"
#include "app/canvas/ScalableViewer.h"
#include "core/Folders.h"
#include "render/TextArt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <memory>

using namespace gm;
using namespace gm::app;

namespace {

class ArtPanelTest : public ArtWindowTest
{
protected:
    // The lines are joined without a separator, which is enough for asking whether a single
    // character occurs anywhere in the result.
    QString allText() const { return ResultLines::of(*window)->text.join(QString()); }
};

// Counts pixels whose grey value is exactly 255; near-white ones are left out, and alpha plays no
// part because qGray ignores it.
int whitePixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            n += qGray(argb.pixel(x, y)) == 255;
    return n;
}

} // namespace

TEST(FirstCharacter, KeepsOneWholeCharacter)
{
    // Pairs of input and expected result. The emoji takes two QChars, so cutting at the first
    // QChar would leave half a character.
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()},
        {QStringLiteral("x"), QStringLiteral("x")},
        {QStringLiteral("#@"), QStringLiteral("#")},
        {QStringLiteral("\U0001F600z"), QStringLiteral("\U0001F600")}, // a surrogate pair is not split
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(firstCharacter(in), out) << in.toStdString();
}

// The cut-off bar runs from 20 to 235, so 128 is 108 of 215 steps, shown as 50%. Density runs from
// 10 to 100. The contrast value is shown as it is with a percent sign, and the line distance as a
// plain number.
TEST(WordArtLabels, ShowPercentagesOfTheBarTravel)
{
    const struct {
        P bar;
        int value;
        const char *text;
    } cases[] = {
        {P::ThresholdBar, 20, "Cut-off:  0%"},  {P::ThresholdBar, 235, "Cut-off: 100%"},
        {P::ThresholdBar, 128, "Cut-off: 50%"}, {P::DensityBar, 10, "Density:  0%"},
        {P::DensityBar, 100, "Density: 100%"},  {P::ContrastBar2, -40, "Contrast: -40%"},
        {P::LineDistBar2, 20, "Line distance: 20"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(labelTextFor(c.bar, c.value), QString::fromLatin1(c.text)) << c.text;
}

// Drives the character box with real key events and reads the result lines after each step.
// Nothing calls start(): editing the box alone has to rebuild the text art.
TEST_F(ArtPanelTest, CharEditKeepsOneCharacterAndTextArtIsBuiltOfIt)
{
    window->changeTab(artPanel(ArtText));
    window->params().setText(P::ASCIIText, QStringLiteral("Hi"));
    window->panels()->push(P::ASCIIText);
    QLineEdit *edit = window->panels()->charEdit;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("x"));

    // Selecting everything makes the first key replace the "x". The second key must not add to the
    // "#", nor replace it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("#@"));
    EXPECT_EQ(edit->text(), QStringLiteral("#"));
    EXPECT_EQ(window->artMode(), ArtText);
    // The text to draw is "Hi", so none of the three characters looked for here can come from the
    // text itself.
    EXPECT_TRUE(allText().contains(QLatin1Char('#')));
    EXPECT_FALSE(allText().contains(QLatin1Char('x')));
    EXPECT_FALSE(allText().contains(QLatin1Char('@')));
    ASSERT_GT(window->placedCharacters().count(), 0);
    // The box for the text is shown in the same font that the text art options take for the large
    // letters.
    EXPECT_EQ(window->panels()->widget(P::ASCIIText)->font().family(),
              textArtOptionsFrom(window->params()).macroFont);

    // An emptied box runs nothing: the last result stays.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(allText().contains(QLatin1Char('#')));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // "Use own characters" ignores the box.
    QTest::keyClicks(edit, QStringLiteral("#"));
    window->params().setFlag(P::OwnChrRadio, true);
    Q_EMIT window->panels()->paramEdited(P::OwnChrRadio);
    EXPECT_TRUE(allText().contains(QLatin1Char('H')));
    EXPECT_FALSE(allText().contains(QLatin1Char('#')));
}

// Compares the picture heights of the two views of the same text, then follows both open buttons
// to the files they write and reads those files back.
TEST_F(ArtPanelTest, AsciiViewGivesTallerRowsAndTheButtonsOpenTheirFiles)
{
    window->params().setText(P::ASCIIText, QStringLiteral("Hi"));
    Q_EMIT window->panels()->paramEdited(P::ASCIIText);
    // The height is taken before the box is checked, because the viewer's picture is replaced as
    // soon as the view switches.
    const int compactHeight = window->viewer(artTab(ArtText))->image().height();
    ASSERT_GT(compactHeight, 0);
    window->panels()->asciiViewBox->setChecked(true);
    EXPECT_GT(window->viewer(artTab(ArtText))->image().height(), compactHeight);

    // A browser view takes the place of the desktop's "open" for files.
    QTextBrowser opened;
    // The handler applies to the whole process, so it is removed after the second click and later
    // tests open files the usual way. The browser keeps its last source, which can still be
    // checked after that.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
    const QString pictures = window->folders().picturesFolder;
    QTest::mouseClick(window->panels()->notePadBtn, Qt::LeftButton);
    EXPECT_EQ(opened.source().toLocalFile(), pictures + QStringLiteral("/TextPadResult.txt"));
    QFile text(pictures + QStringLiteral("/TextPadResult.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    QStringList written = QString::fromUtf8(text.readAll()).split(QStringLiteral("\r\n"));
    // A line break after the last line leaves one empty entry behind: "a\r\nb\r\n" splits into
    // "a", "b" and "". It is dropped so that the rest can be compared line by line with the result
    // lines in memory.
    if (!written.isEmpty() && written.last().isEmpty())
        written.removeLast();
    EXPECT_EQ(written, ResultLines::of(*window)->text);

    QTest::mouseClick(window->panels()->browserBtn, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(opened.source().toLocalFile(), pictures + QStringLiteral("/HTMLResult.htm"));
    QFile html(pictures + QStringLiteral("/HTMLResult.htm"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().startsWith("<html>"));
}

// The preview is read straight after each change, with no render started, so it has to be redrawn
// while the slider or the picture is being set.
TEST_F(ArtPanelTest, WordArtPreviewFollowsTheCutOffAndThePicture)
{
    // A left-to-right grey ramp: the cut-off decides how much of it is light.
    QImage ramp(256, 64, QImage::Format_ARGB32);
    // Column x has grey value x, so moving the cut-off from 20 to 235 passes 215 of the 256
    // columns. The quarter of the area demanded below leaves plenty of room for how the preview
    // scales the picture.
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, qRgb(x, x, x));
    const QString path = home.file(QStringLiteral("ramp.png"));
    ASSERT_TRUE(ramp.save(path));
    ASSERT_TRUE(window->openPictureFile(path));
    window->changeTab(artPanel(ArtWord));

    QLabel *view = window->panels()->wordArtView;
    ASSERT_NE(view, nullptr);
    QSlider *cutOff = window->panels()->slider(P::ThresholdBar);
    cutOff->setValue(20);
    // The preview is copied out as an image before the slider moves again, so that both states can
    // be compared.
    const QImage low = view->pixmap().toImage();
    ASSERT_FALSE(low.isNull());
    cutOff->setValue(235);
    const QImage high = view->pixmap().toImage();
    // A higher cut-off counts more of the ramp as light.
    EXPECT_GT(whitePixels(high), whitePixels(low) + low.width() * low.height() / 4);

    // A black picture has nothing light at any cut-off.
    QImage black(256, 64, QImage::Format_ARGB32);
    black.fill(Qt::black);
    const QString blackPath = home.file(QStringLiteral("black.png"));
    ASSERT_TRUE(black.save(blackPath));
    // The slider still stands at 235, where much of the ramp was light. Finding no white now shows
    // that opening a picture redraws the preview by itself.
    ASSERT_TRUE(window->openPictureFile(blackPath));
    EXPECT_EQ(whitePixels(view->pixmap().toImage()), 0);
}
