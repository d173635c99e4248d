// The main window driven headless: first start, the render protocol, mode
// buttons and ArtMode, labels and values, projects through the menu
// commands, language switching, the help and text windows, and exit.
#include "support/TestHome.h"

#include "app/frame/AppEntry.h"
#include "app/frame/ExportCommands.h"
#include "app/windows/PrintOptionsWindow.h"
#include "app/windows/ControlPanels.h"
#include "app/ui/Cursors.h"
#include "app/views/MaskView.h"
#include "app/windows/ControlsWindow.h"
#include "app/windows/InfoWindow.h"
#include "app/frame/MainWindow.h"
#include "app/frame/StatusPanels.h"
#include "app/windows/PopUpWindow.h"
#include "app/canvas/ScalableViewer.h"
#include "app/ui/Styles.h"
#include "app/windows/TextWindow.h"
#include "app/ui/UiText.h"
#include "core/DiagnosticLog.h"
#include "core/Folders.h"
#include "lang/LanguageTable.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QClipboard>
#include <QCursor>
#include <QMouseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <csignal>
#include <memory>

using namespace gm;
using namespace gm::app;

namespace {

// A file that cannot be opened reads as an empty string, so a check for expected text then fails
// as an ordinary comparison. The file is opened without text translation, so line ends come back
// as they stand on disk.
QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Creates the parent folder first, because QFile::open does not make folders, and replaces
// whatever the file held before. Bytes go out unchanged, so "\r\n" in a test's literal stays as it
// is. A failed ASSERT leaves just this function: the test is marked as failed, but the caller
// carries on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Fixture that gives each test its own home folder and a fresh, activated main window whose
// dialogs are answered by the test. Derived fixtures change the starting conditions through
// prepareHome() and leave the rest of the start as it is.
class AppTest : public ::testing::Test
{
protected:
    // Files that must exist before the window starts go in first.
    virtual void prepareHome() {}

    // The order matters: the home is filled first, because the window takes its settings, projects
    // and language files from there. The dialog hooks are replaced before show() and
    // firstActivation(), so a message raised during activation is recorded instead of opening a
    // modal dialog that nobody would close.
    void SetUp() override
    {
        // Called from SetUp() and not from a constructor, since in a base class constructor the
        // call would not reach the override of a derived fixture.
        prepareHome();
        window = std::make_unique<MainWindow>();
        window->showError = [this](const QString &m) { errors << m; };
        window->showInfo = [this](const QString &m) { infos << m; };
        // The answer is looked up when the question comes, so a test can change answerYes between
        // two commands. The list of questions keeps growing for the whole test.
        window->askYesNo = [this](const QString &q) {
            questions << q;
            return answerYes;
        };
        // Names are taken from the front of the queue, and an empty queue stands for Cancel. The
        // counter goes up for the cancelled request too: with one name queued and that name turned
        // down, the count ends at 2.
        window->askName = [this](const QString &, const QString &, QString *name) {
            ++namesAsked;
            if (names.isEmpty())
                return false;
            *name = names.takeFirst();
            return true;
        };
        // Closing a window with changed values would otherwise ask about unsaved work; answering
        // Discard lets the close() and exitApplication() tests run through without a dialog.
        window->askUnsavedWork = [](const QString &) { return MainWindow::UnsavedAnswer::Discard; };
        window->show();
        window->firstActivation();
    }

    // A test may end while a render is still going, so it is told to stop and given up to a minute
    // to become idle before the window that owns the session is destroyed.
    void TearDown() override
    {
        window->render().requestStop();
        window->render().waitForIdle(60000);
        window.reset();
    }

    Folders folders() const { return Folders::underRoot(home.path()); }

    // Declared before the window, and members are destroyed in reverse order, so the home folder
    // outlives the window even if TearDown() did not get as far as the reset.
    gmtest::TestHome home;
    std::unique_ptr<MainWindow> window;
    QStringList errors;
    QStringList infos;
    QStringList questions;
    QStringList names;
    bool answerYes = true;
    int namesAsked = 0;
};

// A job that draws one row per step until asked to stop.
struct RowJob {
    // Atomic because a test polls the count while the work is still adding to it. The two plain
    // flags below are written by the finish callback and read after the session has gone idle.
    std::atomic<int> rows{0};
    bool stopped = false;
    bool finished = false;
    // Both callbacks capture this object by pointer, so it has to stay alive until the session is
    // done with the job. That is why the tests wait for idle before their RowJob goes out of
    // scope.
    RenderJob job(int total)
    {
        RenderJob j;
        j.work = [this, total](const ProgressFn &progress) {
            // The row is counted before progress is reported, so the row at which the stop is
            // noticed is included in the count. At 2 ms or more a row, 200 rows take at least 0.4
            // s and 100000 rows at least 200 s, long enough for a test to act in the middle of the
            // run.
            for (int y = 0; y < total; ++y) {
                QThread::msleep(2);
                rows.fetch_add(1);
                if (!progress(y + 1, total))
                    return;
            }
        };
        j.finish = [this](bool s) {
            stopped = s;
            finished = true;
        };
        return j;
    }
};

} // namespace

TEST_F(AppTest, FirstStartShowsBuiltInSourcesAndOneClickCreatesAMosaic)
{
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(window->pictureLoaded());
    EXPECT_TRUE(window->textLoaded());
    EXPECT_EQ(window->recentPictures().menuCaption(0), QStringLiteral("1.  Glyphmesh_E.jpg"));
    EXPECT_EQ(window->recentTexts().menuCaption(0), QStringLiteral("1.  Verbaloom_E.txt"));
    EXPECT_EQ(window->projects().currentFile(), QStringLiteral("Default.mpr"));
    EXPECT_EQ(window->statusText(1), QStringLiteral("Ready"));
    EXPECT_EQ(window->artMode(), ArtMosaic);
    EXPECT_EQ(window->languageName(), QStringLiteral("English"));
    // The Video page needs ShowVideo=1 in the settings file, as the fixtures that use that page
    // write it; a first start has no such file, so the tab stays hidden.
    EXPECT_FALSE(window->viewerTabs()->isTabVisible(int(ViewerTab::Video)));
    ASSERT_TRUE(window->startButton()->isEnabled());
    EXPECT_EQ(window->startButton()->text(), QStringLiteral("Create Text Mosaic"));

    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    // Checked straight after the click, with no event processing in between: the session has to be
    // busy by the time the start command returns, or a second click could get in.
    EXPECT_TRUE(window->render().renderBusy());
    ASSERT_TRUE(window->render().waitForIdle(120000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(window->render().resultReady());
    // Once a run has ended the session has a result and no longer reports that it should keep
    // rendering; both states are checked after the wait because they settle when the run finishes.
    EXPECT_FALSE(window->render().keepRendering());
    const QImage result = window->viewer(artTab(ArtMosaic))->image();
    ASSERT_FALSE(result.isNull());
    EXPECT_EQ(result.size(), window->sourceImage().size()); // size multiplier 1.0
    EXPECT_TRUE(QFileInfo::exists(folders().workFolder + QStringLiteral("/mosa32~.bmp")));
    EXPECT_FALSE(window->popUp()->isVisible());
}

TEST_F(AppTest, StartTwiceRunsOneRender)
{
    // The spy is in place before the first start, so a run begun by any of the three requests is
    // counted. The requests follow each other without waiting, which puts the second and third
    // inside the first run.
    QSignalSpy started(&window->render(), &RenderSession::started);
    window->start();
    window->start();
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    ASSERT_TRUE(window->render().waitForIdle(120000));
    EXPECT_EQ(started.count(), 1);

    // A second start request straight into the session is refused as well.
    RowJob a, b;
    ASSERT_TRUE(window->render().start(a.job(200)));
    // The refusal is the false return value, and the refused job is dropped rather than queued:
    // after the first job ends, neither the work nor the finish callback of the second has run.
    // The first job's finish callback does run although it was stopped early.
    EXPECT_FALSE(window->render().start(b.job(200)));
    window->render().requestStop();
    ASSERT_TRUE(window->render().waitForIdle(60000));
    EXPECT_TRUE(a.finished);
    EXPECT_FALSE(b.finished);
    EXPECT_EQ(b.rows.load(), 0);
}

TEST_F(AppTest, EscStopsTheRenderAtTheNextRowAndKeepsWhatWasDrawn)
{
    RowJob job;
    // With 2 ms or more a row this job needs at least 200 s, while the wait further down allows 60
    // s, so the test can pass only if Esc really ends the render.
    ASSERT_TRUE(window->render().start(job.job(100000)));
    // Waits until some rows exist, so that the stop arrives in the middle of the drawing. qWait
    // keeps the event loop turning, which a plain sleep would block.
    while (job.rows.load() < 5)
        QTest::qWait(5);
    // Esc in the progress window only hides it; the render goes on.
    window->popUp()->showProgPanel(QStringLiteral("caption"), QStringLiteral("label"), 0, 0);
    QTest::keyClick(window->popUp(), Qt::Key_Escape);
    EXPECT_FALSE(window->popUp()->isVisible());
    EXPECT_TRUE(window->render().keepRendering());
    // Esc anywhere in the program: here in the settings window's list.
    window->changeTab(artPanel(ArtMosaic));
    // The key goes to a combo box inside a panel and not to the main window, so this passes only
    // when Esc is picked up wherever the focus is. The finish callback then reports the run as
    // stopped, and the session still counts as having a result.
    QTest::keyClick(window->panels()->combo(P::MatchBox), Qt::Key_Escape);
    ASSERT_TRUE(window->render().waitForIdle(60000));
    EXPECT_TRUE(job.finished);
    EXPECT_TRUE(job.stopped);
    EXPECT_GT(job.rows.load(), 0);
    EXPECT_LT(job.rows.load(), 100000);
    EXPECT_TRUE(window->render().resultReady());
    EXPECT_FALSE(window->render().renderBusy());

    // The real renderer stopped from the progress window's Cancel keeps its
    // partial picture in the viewer.
    window->params().setValue(P::SizeBar, 20);
    window->params().setValue(P::FontSizeBar, 5);
    // The values were written straight into the parameters, past the controls; pushAll() brings
    // sliders, boxes and labels in line with them.
    window->panels()->pushAll();
    window->start();
    QTest::mouseClick(window->popUp()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(window->render().waitForIdle(120000));
    EXPECT_FALSE(window->viewer(artTab(ArtMosaic))->image().isNull());
}

TEST_F(AppTest, ModeButtonsDockTheirPanelAndSetArtModeAndStart)
{
    struct Row {
        const char *button;
        PanelIndex panel;
        int artMode;
        const char *startCaption;
        bool startVisible;
        bool saveTextVisible;
    };
    // The order of the rows carries meaning. The tools panel has no art type of its own and keeps
    // that of the panel before it, so its row repeats the mode and caption of the Expand row. The
    // text panel sets ArtNone and hides the start button, while the text tab of the viewer sets
    // ArtText.
    const Row rows[] = {
        {"ASCIIBtn", artPanel(ArtASCII), ArtASCII, "Create ASCII Art", true, true},
        {"WordBtn", artPanel(ArtWord), ArtWord, "Create Word Art", true, false},
        {"CrazyBtn", artPanel(ArtCrazy), ArtCrazy, "Create Crazy Art", true, false},
        {"DrawBtn", artPanel(ArtDraw), ArtDraw, "Create draw lines", true, true},
        {"TextBtn", artPanel(ArtText), ArtNone, "Create Text Art", false, true},
        {"ExpandBtn", artPanel(ArtExpand), ArtExpand, "Create Expanding Art", true, false},
        {"ToolsBtn", PanelIndex::Tools, ArtExpand, "Create Expanding Art", true, false},
        {"MosaicBtn", artPanel(ArtMosaic), ArtMosaic, "Create Text Mosaic", true, false},
    };
    EXPECT_FALSE(window->controlsWindow()->isVisible());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.button);
        auto *b = window->findChild<QPushButton *>(QString::fromLatin1(r.button));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(window->controlsWindow()->isVisible());
        EXPECT_EQ(window->dockedPanel(), r.panel);
        EXPECT_EQ(window->controlsWindow()->docked(), window->panels()->panel(r.panel));
        EXPECT_EQ(window->artMode(), r.artMode);
        EXPECT_TRUE(b->font().bold());
        // The Expand panel is left out of the comparison because its window title is not held to
        // the caption of its button.
        if (r.panel != artPanel(ArtExpand)) {
            EXPECT_EQ(window->controlsWindow()->windowTitle(), b->text());
        }
        EXPECT_EQ(window->startButton()->text(), QString::fromLatin1(r.startCaption));
        // isVisibleTo() asks whether the button would show if the main window did, so the check
        // concerns the button's own hidden state and not that of the windows above it.
        EXPECT_EQ(window->startButton()->isVisibleTo(window.get()), r.startVisible);
        EXPECT_EQ(window->findChild<QAction *>(QStringLiteral("Savetext1"))->isVisible(), r.saveTextVisible);
    }
    // Art types whose renderer is not in this build cannot be started.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("WordBtn")), Qt::LeftButton);
    EXPECT_FALSE(window->startButton()->isEnabled());
    int calls = 0;
    // The command is registered for the panel that is docked at this moment, so the start button
    // has to become enabled at once, without another panel change.
    window->setStartCommand(artPanel(ArtWord), [&calls] { ++calls; });
    EXPECT_TRUE(window->startButton()->isEnabled());
    window->start();
    EXPECT_EQ(calls, 1);
    // Tools keep the art type of the last art panel, and Start runs its command.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("ToolsBtn")), Qt::LeftButton);
    EXPECT_TRUE(window->startButton()->isEnabled());
    // The word panel was the last art panel before the tools, so its command runs a second time
    // and the counter goes from 1 to 2.
    window->start();
    EXPECT_EQ(calls, 2);

    // Esc pressed and released in the settings window hides it; Preferences brings it back.
    QTest::keyClick(window->controlsWindow(), Qt::Key_Escape);
    EXPECT_FALSE(window->controlsWindow()->isVisible());
    window->findChild<QAction *>(QStringLiteral("PrefsBtn"))->trigger();
    EXPECT_TRUE(window->controlsWindow()->isVisible());
    EXPECT_EQ(window->controlsWindow()->windowTitle(), QStringLiteral("Preferences"));
}

TEST_F(AppTest, ViewerTabsSetArtModeAndTheirBars)
{
    // Each tab sets the art type directly, and the Mask tab sets none. The last row leaves the
    // window on the mosaic tab, so the Mask checks after the loop start from a real change of tab.
    const std::pair<ViewerTab, int> rows[] = {
        {artTab(ArtASCII), ArtASCII}, {artTab(ArtWord), ArtWord},   {artTab(ArtCrazy), ArtCrazy},
        {artTab(ArtDraw), ArtDraw},   {artTab(ArtText), ArtText},   {artTab(ArtExpand), ArtExpand},
        {ViewerTab::Mask, ArtNone},   {artTab(ArtMosaic), ArtMosaic},
    };
    auto *zoom = window->findChild<QWidget *>(QStringLiteral("ZoomPanel"));
    auto *mask = window->findChild<QWidget *>(QStringLiteral("MaskPanel"));
    for (const auto &[tab, mode] : rows) {
        window->changeViewerTab(tab);
        EXPECT_EQ(window->artMode(), mode) << int(tab);
        // The two tool bars share one place: the mask bar shows on the Mask tab and the zoom bar
        // on the others, so exactly one is visible in each row.
        EXPECT_EQ(mask->isVisible(), tab == ViewerTab::Mask);
        EXPECT_EQ(zoom->isVisible(), tab != ViewerTab::Mask);
    }
    // Nothing to save or print on the mask tab.
    window->changeViewerTab(ViewerTab::Mask);
    EXPECT_TRUE(window->currentResult().isNull());
}

TEST_F(AppTest, LineDistanceFollowsFontSizeByMatchEngine)
{
    ControlPanels *p = window->panels();
    // The line distance is derived from the font size by a factor that depends on the match
    // engine: for a font size of 20, "Fixed" gives 24, which is 1.2 times, and "Luminance" gives
    // 32, which is 1.6 times.
    p->combo(P::MatchBox)->setCurrentIndex(2); // "Fixed"
    p->slider(P::FontSizeBar)->setValue(20);
    EXPECT_EQ(window->params().value(P::LineDistBar), 24);
    EXPECT_EQ(p->slider(P::LineDistBar)->value(), 24);
    EXPECT_EQ(p->label(P::LineDistBar)->text(), QStringLiteral("Line distance: 24"));

    p->combo(P::MatchBox)->setCurrentIndex(0); // "Luminance"
    // A Qt slider sends no change signal when it is set to the value it already has. It still
    // stands at 20 from the first half, so it goes to 21 and back to make the line distance be
    // worked out again with the new engine.
    p->slider(P::FontSizeBar)->setValue(21);
    p->slider(P::FontSizeBar)->setValue(20);
    EXPECT_EQ(window->params().value(P::LineDistBar), 32);
    // The minimum follows FontSizeBar div 2.
    EXPECT_EQ(p->slider(P::LineDistBar)->minimum(), 10);
    EXPECT_EQ(p->label(P::FontSizeBar)->text(), QStringLiteral("Font size: 20"));
}

TEST_F(AppTest, LabelsShowTheirValues)
{
    ControlPanels *p = window->panels();
    // The stored value and the shown one differ by control: the shade angle is shown less 180,
    // size multiplier and texture size are tenths, and variance is doubled. Transparency is a
    // share of 255. Brightness reaches 100% at 128, contrast reaches -100% at -80, and the font
    // angle appears as it is stored.
    const struct {
        P param;
        int value;
        const char *text;
    } rows[] = {
        {P::ShadeAngleBar, 0, "Shade angle: -180\u00B0"},
        {P::SizeBar, 15, "Size multiplier: 1.5"},
        {P::VarianceBar, 20, "Variance: 40%"},
        {P::TextureTransBar, 255, "Transparency: 100%"},
        {P::TextureSizeBar, 25, "Size: 2.5x"},
        {P::BrightnessBar, 128, "Brightness: 100%"},
        {P::ContrastBar, -80, "Contrast: -100%"},
        {P::FontAngleBar, -45, "Font angle: -45\u00B0"},
    };
    for (const auto &r : rows) {
        p->slider(r.param)->setValue(r.value);
        EXPECT_EQ(p->label(r.param)->text(), QString::fromUtf8(r.text));
    }
}

TEST_F(AppTest, EveryKindOfControlReportsItsEditsOnceAndPushesAreNoEdits)
{
    ControlPanels *p = window->panels();
    window->changeTab(PanelIndex::Tools);
    // The spy starts after the tab change, so it records just the edits made below. The expected
    // list is compared as a whole, which checks the order and the number of reports as well as
    // their source.
    QSignalSpy edited(p, &ControlPanels::paramEdited);
    p->slider(P::ChaoticBar)->setValue(5);
    p->slider(P::MaskBar)->setValue(7); // the mask tool bar of the main window
    p->combo(P::FilterBox)->setCurrentIndex(2);
    qobject_cast<QAbstractButton *>(p->widget(P::CBBlok))->click();
    // Of a radio group only the newly checked button reports.
    ASSERT_TRUE(window->params().flag(P::RBExp0));
    qobject_cast<QAbstractButton *>(p->widget(P::RBExp90))->click();
    auto *url = qobject_cast<QLineEdit *>(p->widget(P::URL));
    // Emptying the field by code adds nothing to the expected list; URL stands there twice because
    // two letters are typed, one report for each.
    url->clear();
    QTest::keyClicks(url, QStringLiteral("ab"));

    QList<P> reported;
    for (const QList<QVariant> &args : std::as_const(edited))
        reported << args.at(0).value<P>();
    EXPECT_EQ(reported, QList<P>({P::ChaoticBar, P::MaskBar, P::FilterBox, P::CBBlok, P::RBExp90,
                                  P::URL, P::URL}));
    EXPECT_EQ(window->params().value(P::ChaoticBar), 5);
    EXPECT_EQ(window->params().value(P::MaskBar), 7);
    EXPECT_EQ(window->params().value(P::FilterBox), 2);
    EXPECT_TRUE(window->params().flag(P::CBBlok));
    EXPECT_TRUE(window->params().flag(P::RBExp90));
    EXPECT_FALSE(window->params().flag(P::RBExp0));
    EXPECT_EQ(window->params().text(P::URL), QStringLiteral("ab"));

    // The other direction: values are set in the parameters and pushed to the controls. If a push
    // counted as an edit, loading a project would look like the user changing every value, so the
    // spy must stay empty although the slider, the radio button and the text all move.
    edited.clear();
    window->params().setValue(P::ChaoticBar, 2);
    window->params().setFlag(P::RBExp0, true);
    window->params().setText(P::URL, QStringLiteral("cd"));
    p->pushAll();
    EXPECT_EQ(p->slider(P::ChaoticBar)->value(), 2);
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(p->widget(P::RBExp0))->isChecked());
    EXPECT_EQ(url->text(), QStringLiteral("cd"));
    EXPECT_EQ(edited.count(), 0);
}

TEST_F(AppTest, AFailedLoadGoesToTheCallerWhoAsksOtherwiseToTheUser)
{
    const QString missing = home.file(QStringLiteral("missing.file"));
    using Load = bool (MainWindow::*)(const QString &, QString *);
    for (Load load : {&MainWindow::openPictureFile, &MainWindow::readTextFile}) {
        errors.clear();
        QString message;
        EXPECT_FALSE((window.get()->*load)(missing, &message));
        // With a message pointer the reason goes into that string and the user sees nothing. With
        // nullptr the same reason goes to showError once, which is why the recorded errors must
        // equal exactly the message received before.
        EXPECT_FALSE(message.isEmpty());
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_FALSE((window.get()->*load)(missing, nullptr));
        EXPECT_EQ(errors, QStringList({message}));
    }
    // The picture from the start is still loaded: a failed load does not drop what was there.
    EXPECT_TRUE(window->pictureLoaded());
}

TEST(MaskCursorTest, EachIsDrawnAtItsHotSpot)
{
    const std::pair<QCursor, QPoint> rows[] = {
        {pencilCursor(), {2, 30}}, {eraserCursor(), {4, 28}}, {bucketCursor(), {5, 27}}};
    // A cursor clicks at its hot spot, so that pixel has to be painted, or the tool would act
    // beside its drawn tip. The top-right corner has to be transparent, which shows that the image
    // kept its alpha channel and is no filled square.
    for (const auto &[cursor, hotSpot] : rows) {
        const QImage image = cursor.pixmap().toImage();
        EXPECT_EQ(image.size(), QSize(32, 32));
        EXPECT_EQ(cursor.hotSpot(), hotSpot);
        EXPECT_GT(qAlpha(image.pixel(hotSpot)), 0) << hotSpot.x();
        EXPECT_EQ(qAlpha(image.pixel(31, 0)), 0);
    }
}

TEST_F(AppTest, SizeEstimateForms)
{
    // The estimate fits three bytes a pixel at the enlarged size. For 10, 1000 x 800 x 3 is
    // 2400000 bytes, or 2.3 Mb at 1048576 bytes each. For 20, both sides double: 8000 x 8000 x 3
    // gives 183 Mb. For 40, 20000 x 20000 x 3 gives 1144 Mb, shown as 1.14 Gb, so the last step
    // divides by 1000.
    EXPECT_EQ(StatusPanels::sizeEstimateText(10, QSize(1000, 800)), QStringLiteral(" Size: 2.3 Mb"));
    EXPECT_EQ(StatusPanels::sizeEstimateText(20, QSize(4000, 4000)), QStringLiteral(" Size: 183 Mb"));
    EXPECT_EQ(StatusPanels::sizeEstimateText(40, QSize(5000, 5000)), QStringLiteral(" Size: 1.14 Gb"));
    EXPECT_EQ(StatusPanels::sizeEstimateText(160, QSize(5000, 5000)), QStringLiteral(" Size: 18.3 Gb"));
    EXPECT_EQ(window->statusText(2), StatusPanels::sizeEstimateText(10, window->sourceImage().size()));
    // A language's text is shown as it stands, "%1" and all.
    const auto english = currentLanguage();
    LanguageTable odd = *english;
    // Entry 114 supplies the word before the colon. If the text were used as a pattern for arg(),
    // its "%1" would be replaced by the number; here it has to survive in the result.
    odd.setText(LangSection::Interface, 114, QStringLiteral("Size %1"));
    setCurrentLanguage(odd);
    EXPECT_EQ(StatusPanels::sizeEstimateText(10, QSize(1000, 800)), QStringLiteral(" Size %1: 2.3 Mb"));
    // The current language is shared by the whole process, so the changed table must not stay in
    // force after this test.
    setCurrentLanguage(*english);
}

TEST_F(AppTest, SaveProjectAsksAgainOnNoAndOpenRestoresValues)
{
    ControlPanels *p = window->panels();
    p->slider(P::ChaoticBar)->setValue(7);
    ASSERT_FALSE(window->params().font.bold); // the default project's font has no styles
    QTest::mouseClick(p->boldBtn, Qt::LeftButton);
    names = {QStringLiteral("Mine")};
    window->saveProject();
    const QString mine = folders().projectsFolder + QStringLiteral("/Mine.mpr");
    ASSERT_TRUE(QFileInfo::exists(mine));
    // The project file stores the chaoticness under Val034, so the tests of overwriting can tell
    // from this one line which save reached the disk.
    EXPECT_TRUE(readAll(mine).contains(QStringLiteral("Val034=7")));
    EXPECT_TRUE(readAll(mine).contains(QStringLiteral("Bold=1")));
    const int count = window->projects().count();
    EXPECT_EQ(window->projects().currentFile(), QStringLiteral("Mine.mpr"));

    // Same name, answered No: the name is asked again; Cancel ends it.
    p->slider(P::ChaoticBar)->setValue(3);
    answerYes = false;
    names = {QStringLiteral("Mine")};
    namesAsked = 0;
    window->saveProject();
    // The sequence is: "Mine" is offered, the overwrite question is answered No, the name is asked
    // again, and the empty queue cancels. That makes two name requests and one question, and the
    // file keeps its 7.
    EXPECT_EQ(namesAsked, 2);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(readAll(mine).contains(QStringLiteral("Val034=7")));

    // Yes overwrites without a second menu entry.
    answerYes = true;
    names = {QStringLiteral("Mine")};
    window->saveProject();
    EXPECT_TRUE(readAll(mine).contains(QStringLiteral("Val034=3")));
    EXPECT_EQ(window->projects().count(), count);

    // A name that would leave the projects folder is refused.
    names = {QStringLiteral("../Escaped")};
    window->saveProject();
    EXPECT_FALSE(QFileInfo::exists(folders().documentsFolder + QStringLiteral("/Escaped.mpr")));
    EXPECT_EQ(errors.size(), 1);

    // Open through the menu: Default, then Mine again.
    auto *menu = window->findChild<QMenu *>(QStringLiteral("Openproject1"));
    ASSERT_NE(menu, nullptr);
    // The menu has one action for each project, in the order of entries(), so an index found in
    // the list can be used to pick the action. The lines below depend on that.
    ASSERT_EQ(menu->actions().size(), count);
    const int def = window->projects().entries().indexOf(QStringLiteral("Default.mpr"));
    menu->actions().at(def)->trigger();
    EXPECT_EQ(p->slider(P::ChaoticBar)->value(), 0);
    EXPECT_EQ(p->label(P::ChaoticBar)->text(), QStringLiteral("Chaoticness: 0"));
    menu->actions().at(window->projects().entries().indexOf(QStringLiteral("Mine.mpr")))->trigger();
    EXPECT_EQ(p->slider(P::ChaoticBar)->value(), 3);
    EXPECT_TRUE(menu->actions().at(window->projects().currentIndex())->isChecked());
}

// Fixture with a German language file in the home. The table is a copy of the built-in English one
// with three texts changed, so the entries it leaves alone still read as English.
class LanguageTest : public AppTest
{
protected:
    // The file is written before the window exists, so that German is in the language list the
    // window offers.
    void prepareHome() override { writeGerman(QStringLiteral("Mosaik")); }

    void writeGerman(const QString &mosaic)
    {
        LanguageTable german = LanguageTable::builtinEnglish();
        // The keys are tied to what the tests look at: Interface 153 is the caption of the mosaic
        // button, Interface 48 the word in the font size label, and Interactive 27 the status text
        // "Ready".
        german.setText(LangSection::Interface, 153, mosaic);
        german.setText(LangSection::Interface, 48, QStringLiteral("Schriftgr\u00F6\u00DFe"));
        german.setText(LangSection::Interactive, 27, QStringLiteral("Bereit"));
        QString error;
        const Folders f = Folders::underRoot(home.path());
        QDir().mkpath(f.languagesFolder);
        ASSERT_TRUE(german.write(f.languagesFolder + QStringLiteral("/German.lan"), &error))
            << error.toStdString();
    }
};

TEST_F(LanguageTest, SwitchingTheLanguageRewritesTheWindowAndIsKeptAtExit)
{
    QComboBox *combo = window->panels()->languageCombo;
    const int german = combo->findText(QStringLiteral("German"));
    // findText() gives -1 when the language is not in the list. Stopping here keeps the test from
    // selecting index -1, which would clear the selection.
    ASSERT_GE(german, 0);
    combo->setCurrentIndex(german);
    EXPECT_EQ(window->languageName(), QStringLiteral("German"));
    EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("MosaicBtn"))->text(), QStringLiteral("Mosaik"));
    // The label is built from the new word and the current value, so a switch has to compose the
    // labels again and not merely swap fixed captions.
    EXPECT_EQ(window->panels()->label(P::FontSizeBar)->text(),
              QStringLiteral("Schriftgr\u00F6\u00DFe: %1").arg(window->params().value(P::FontSizeBar)));
    EXPECT_EQ(window->statusText(1), QStringLiteral("Bereit"));
    EXPECT_TRUE(window->uiLive());

    // The diagnostic "reload lang" with "captions" ticked reads the language
    // selected in the list again.
    writeGerman(QStringLiteral("Mosaik 2"));
    window->findChild<QCheckBox *>(QStringLiteral("CBCaptions"))->setChecked(true);
    window->findChild<QPushButton *>(QStringLiteral("ReloadLangBtn"))->click();
    EXPECT_EQ(window->languageName(), QStringLiteral("German"));
    EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("MosaicBtn"))->text(),
              QStringLiteral("Mosaik 2"));
    EXPECT_TRUE(window->uiLive());

    window->close();
    // Opened after close(), since the settings are written on the way out. The language is stored
    // by name and not by its place in the list.
    QSettings ini(folders().settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Settings/Language")).toString(), QStringLiteral("German"));
}

// The text-art text follows the language only while it holds a language's
// default; what the user typed survives a switch.
class LanguageTextTest : public LanguageTest
{
protected:
    // Does not call the base version: this German table changes just the default text of the text
    // art, entry 174, and leaves button captions and labels English.
    void prepareHome() override
    {
        LanguageTable german = LanguageTable::builtinEnglish();
        german.setText(LangSection::Interface, 174, QStringLiteral("<Ihr Text hier>"));
        QString error;
        const Folders f = Folders::underRoot(home.path());
        QDir().mkpath(f.languagesFolder);
        ASSERT_TRUE(german.write(f.languagesFolder + QStringLiteral("/German.lan"), &error)) << error.toStdString();
    }
};

TEST_F(LanguageTextTest, ALanguageSwitchKeepsTheTextTheUserTyped)
{
    QComboBox *combo = window->panels()->languageCombo;
    const int german = combo->findText(QStringLiteral("German"));
    const int english = combo->findText(QStringLiteral("English"));
    ASSERT_GE(german, 0);
    ASSERT_GE(english, 0);
    auto *edit = qobject_cast<QLineEdit *>(window->panels()->widget(P::ASCIIText));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(window->params().text(P::ASCIIText), QStringLiteral("<your text here>"));

    // Still the untouched default, so it changes in both directions, in the stored parameter as
    // well as in the field. The way back matters too: the German default has to be recognised as a
    // default and not taken for something the user typed.
    combo->setCurrentIndex(german);
    EXPECT_EQ(window->params().text(P::ASCIIText), QStringLiteral("<Ihr Text hier>"));
    EXPECT_EQ(edit->text(), QStringLiteral("<Ihr Text hier>"));
    combo->setCurrentIndex(english);
    EXPECT_EQ(window->params().text(P::ASCIIText), QStringLiteral("<your text here>"));

    edit->clear();
    // The letters are typed as key presses so that they reach the parameters as the user's edit.
    // The text matches neither language's default, so from here on both switches must leave it
    // alone.
    QTest::keyClicks(edit, QStringLiteral("Frohe Feste"));
    EXPECT_EQ(window->params().text(P::ASCIIText), QStringLiteral("Frohe Feste"));
    combo->setCurrentIndex(german);
    EXPECT_EQ(window->params().text(P::ASCIIText), QStringLiteral("Frohe Feste"));
    EXPECT_EQ(edit->text(), QStringLiteral("Frohe Feste"));
    combo->setCurrentIndex(english);
    EXPECT_EQ(window->params().text(P::ASCIIText), QStringLiteral("Frohe Feste"));
}

class DiagnosticTest : public AppTest
{
protected:
    void prepareHome() override
    {
        // ShowVideo=1 turns the Video page on, and AutoSave=0 keeps closing from rewriting this
        // file, which the test checks at its end by looking for an entry that is not written here.
        writeFile(Folders::underRoot(home.path()).settingsFile(),
                  "[Settings]\r\nTrellwisp=1\r\nShowVideo=1\r\nAutoSave=0\r\n");
    }
};

TEST_F(DiagnosticTest, OthersTabAndLogOnTheDesktopWhoseTempFolderIsMissing)
{
    EXPECT_TRUE(window->viewerTabs()->isTabVisible(int(ViewerTab::Others)));
    EXPECT_TRUE(window->viewerTabs()->isTabVisible(int(ViewerTab::Video)));
    window->changeStyle(QStringLiteral("Graphite"));
    const QString temp = folders().desktopFolder + QStringLiteral("/temp");
    // The folder is removed just before closing, so the window has to create it again before it
    // can write dump.csv there. The style change above provides a line to look for in that log.
    QDir(temp).removeRecursively();
    window->close();
    const QString dump = readAll(temp + QStringLiteral("/dump.csv"));
    EXPECT_TRUE(dump.contains(QStringLiteral("New Style: Graphite"))) << dump.toStdString();
    // AutoSave off: the settings file keeps what it had.
    EXPECT_FALSE(readAll(folders().settingsFile()).contains(QStringLiteral("PrintDPI")));
}

TEST(InfoWindowTest, WidthFollowsTheTextLengthAndHeightHasAFloor)
{
    // The width goes up in steps, tested on both sides of each edge: up to 350 stays 350, 351 to
    // 500 gives 500, and 501 gives 550. A group name that is not known has information number 0.
    EXPECT_EQ(InfoWindow::designWidthFor(350), 350);
    EXPECT_EQ(InfoWindow::designWidthFor(351), 500);
    EXPECT_EQ(InfoWindow::designWidthFor(500), 500);
    EXPECT_EQ(InfoWindow::designWidthFor(501), 550);
    InfoWindow w;
    w.addTextToWebBrowser(QStringLiteral("Hi"));
    EXPECT_GE(w.height(), 100);
    EXPECT_TRUE(w.html().startsWith(QStringLiteral("<!doctype html>")));
    EXPECT_TRUE(InfoWindow::pageFor(QStringLiteral("x"), 1.0).contains(QStringLiteral("font-size: 0.800em")));
    EXPECT_EQ(InfoWindow::informationNumber(QStringLiteral("TextMosaicGroup")), 24);
    EXPECT_EQ(InfoWindow::informationNumber(QStringLiteral("NoSuchGroup")), 0);
}

// Every group box with a help corner, with the number of its information
// text: a click in the top-left corner opens that text, one beside it does
// not, and over the corner the pointer is a pointing hand. The Video page is
// on, so its groups are there; the print options window has two.
class HelpCornerTest : public AppTest
{
protected:
    void prepareHome() override { writeFile(folders().settingsFile(), "[Settings]\r\nShowVideo=1\r\n"); }
};

TEST_F(HelpCornerTest, EveryGroupOpensItsInformation)
{
    // The number is the entry of the information text in the language table. The list runs from 1
    // to 33 without 11 and 17, for which no group is named here.
    struct Group { const char *name; int info; };
    const Group groups[] = {
        {"ASCIIGroup", 1},        {"CircleGroup", 2},     {"CrazyAdvGroup", 3},     {"CrazyAutoGroup", 4},
        {"CrazyGroup", 5},        {"GeneralGroup", 6},    {"DrawGroup", 7},         {"TextGroup", 8},
        {"CodecGroup", 9},        {"FontGroup", 10},      {"SourceGroup", 12},      {"ToolCorrGroup", 13},
        {"TargetGroup", 14},      {"SourcePlayGroup", 15}, {"MovieTypeGroup", 16},  {"ToolColGroup", 18},
        {"CrazyColorGroup", 19},  {"EncoderGroup", 20},   {"LayerGroup", 21},       {"MosOptGroup", 22},
        {"ShadeGroup", 23},       {"TextMosaicGroup", 24}, {"TextOptGroup", 25},    {"TextureGroup", 26},
        {"URLGroup", 27},         {"WordGroup", 28},      {"OrientationGroup", 29}, {"PositionGroup", 30},
        {"CorrectionGroup", 31},  {"ExpandGroup", 32},    {"ExpInteractGroup", 33},
    };
    // Sends the move straight to the box, with no button held, so the result does not depend on
    // where the real pointer is. The cursor shape is read back right after, once the box has
    // handled the event.
    auto move = [](QGroupBox *box, QPoint at) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), box->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(box, &e);
        return box->cursor().shape();
    };
    InfoWindow *info = window->infoWindow();
    for (const Group &g : groups) {
        SCOPED_TRACE(g.name);
        // Searched by object name from the main window, which also reaches groups in windows that
        // are its children. Exactly one match is required, as a second group of the same name
        // would make it unclear which one was clicked.
        const QList<QGroupBox *> found = window->findChildren<QGroupBox *>(QString::fromLatin1(g.name));
        ASSERT_EQ(found.size(), 1);
        QGroupBox *box = found.front();
        // One information window serves all groups, so it is hidden before each round; otherwise
        // it would still be visible from the previous group and the checks would prove nothing.
        // The points place the corner's right edge somewhere between 20 and 35 pixels.
        info->hide();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(35, 5));
        EXPECT_FALSE(info->isVisible());
        EXPECT_EQ(move(box, QPoint(20, 10)), Qt::PointingHandCursor);
        EXPECT_EQ(move(box, QPoint(40, 10)), Qt::ArrowCursor);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(12, 8));
        ASSERT_TRUE(info->isVisible());
        EXPECT_EQ(info->windowTitle(), QStringLiteral("Information on ") + box->title().trimmed());
        EXPECT_TRUE(info->html().contains(lang().information(g.info)));
    }
}

TEST_F(AppTest, TextWindowUpdateAndSaveAnsweredNo)
{
    const QString path = window->recentTexts().currentPath();
    const QString before = readAll(path);
    window->showTextWindow();
    TextWindow *tw = window->textWindow();
    ASSERT_TRUE(tw->isVisible());
    // A fixed border: the window cannot be resized.
    const QSize shown = tw->size();
    // The attempt is meant to fail: with equal minimum and maximum sizes Qt limits the new size to
    // the old one.
    tw->resize(shown + QSize(200, 150));
    EXPECT_EQ(tw->size(), shown);
    EXPECT_EQ(tw->minimumSize(), tw->maximumSize());
    tw->editor()->setPlainText(QStringLiteral("alpha\n\nbeta gamma"));
    QTest::mouseClick(tw->updateButton(), Qt::LeftButton);
    EXPECT_TRUE(window->textEdited());
    // The blank line between the two paragraphs is dropped, so three lines in the editor become
    // two lines of source text.
    EXPECT_EQ(window->sourceText().lines, QStringList({QStringLiteral("alpha"), QStringLiteral("beta gamma")}));
    // Reading the same file again keeps the edited text.
    window->readTextFile(path);
    EXPECT_EQ(window->sourceText().lines.size(), 2);

    // Answering No refuses the overwrite of the file but not the text itself: "delta" becomes the
    // source text, the file on disk is unchanged, the window closes, and the text no longer counts
    // as edited.
    answerYes = false;
    tw->editor()->setPlainText(QStringLiteral("delta"));
    QTest::mouseClick(tw->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(window->textEdited());
    EXPECT_EQ(window->sourceText().lines, QStringList({QStringLiteral("delta")}));
    EXPECT_EQ(readAll(path), before);
    EXPECT_FALSE(tw->isVisible());
}

TEST_F(AppTest, FileExitWritesTheSettings)
{
    QSpinBox *dpi = window->panels()->dpiSpin;
    EXPECT_EQ(dpi->minimum(), 75);
    EXPECT_EQ(dpi->maximum(), 300);
    // A value inside the range of 75 to 300, so the spin box takes it as given. The test then
    // looks for that number in the file, together with the unticked start picture as 0.
    dpi->setValue(150);
    window->panels()->swStartImg->setChecked(false);
    window->exitApplication();
    const QString ini = readAll(folders().settingsFile());
    EXPECT_TRUE(ini.contains(QStringLiteral("PrintDPI=150"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("LoadAtStart=0")));
}

TEST_F(AppTest, DensityMaskViewPaintsUndoesOneStepAndRestarts)
{
    QTabWidget *tabs = window->viewerTabs();
    EXPECT_FALSE(tabs->isTabVisible(int(ViewerTab::Mask)));
    // The Mask tab belongs to this engine; it is hidden until index 3 is chosen in the match box,
    // and the mask can be painted only after that.
    window->panels()->combo(P::MatchBox)->setCurrentIndex(3); // "Density mask"
    ASSERT_TRUE(tabs->isTabVisible(int(ViewerTab::Mask)));
    window->changeViewerTab(ViewerTab::Mask);
    MaskView *view = window->maskView();
    view->resize(400, 400);
    // Counts the dark pixels of the layer, taking blue below 128 as black, with each comparison
    // adding 0 or 1. A count is enough here, because the strokes do not overlap and so each one
    // adds to it.
    auto blackPixels = [view] {
        const QImage &l = view->editor().layer();
        long long n = 0;
        for (int y = 0; y < l.height(); ++y)
            for (int x = 0; x < l.width(); ++x)
                n += qBlue(l.pixel(x, y)) < 128;
        return n;
    };
    ASSERT_FALSE(view->editor().layer().isNull());
    EXPECT_EQ(view->editor().layer().size(), window->sourceImage().size());
    EXPECT_EQ(blackPixels(), 0);

    // A press, one move and a release, all in view coordinates. The move event is built by hand so
    // that it carries the held left button, which the view needs to tell painting from hovering.
    auto stroke = [view](QPoint from, QPoint to) {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::LeftButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    };
    stroke({150, 150}, {250, 150});
    const long long one = blackPixels();
    EXPECT_GT(one, 0);
    // This stroke runs 100 pixels below the first and does not touch it, so the count must rise
    // now and fall back to exactly the first stroke's count after one undo.
    stroke({150, 250}, {250, 250});
    EXPECT_GT(blackPixels(), one);
    auto *undo = window->findChild<QToolButton *>(QStringLiteral("UndoBtn"));
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(blackPixels(), one); // only the second stroke is gone
    // The second undo neither removes the first stroke nor brings the second one back: one step is
    // remembered, and once used there is nothing further to undo.
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(blackPixels(), one); // one step only

    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("MaskRestartBtn")), Qt::LeftButton);
    EXPECT_EQ(blackPixels(), 0);
    EXPECT_EQ(view->editor().tool(), MaskTool::Pen);
}

// The pen paints as wide as the "Pen" value of the project in force: the
// one read at start, then one opened from the menu, without a touch of the bar.
class MaskPenTest : public AppTest
{
protected:
    void prepareHome() override
    {
        const QString projects = folders().projectsFolder;
        // Val070 is the pen width, which the test reads back from MaskBar. The two projects differ
        // in that value alone, so a change in the painted width can come from nothing else.
        writeFile(projects + QStringLiteral("/Default.mpr"), "[Param]\r\nVal070=12\r\nVal072=3\r\n");
        writeFile(projects + QStringLiteral("/Thin.mpr"), "[Param]\r\nVal070=3\r\nVal072=3\r\n");
    }

    // The width across a horizontal stroke through the view's middle.
    int strokeWidth()
    {
        window->changeViewerTab(ViewerTab::Mask);
        MaskView *view = window->maskView();
        view->resize(400, 400);
        // The layer is emptied first, so that the count below covers this stroke alone and not one
        // left over from an earlier call in the same test.
        QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("MaskRestartBtn")), Qt::LeftButton);
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 200));
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 200), view->mapToGlobal(QPointF(300, 200)),
                         Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(300, 200));
        const QImage &layer = view->editor().layer();
        // The stroke runs from 100 to 300 in the view, and the column is taken at 200, half way
        // along, where the ends of the stroke do not affect the width. toPicture() turns the view
        // point into layer coordinates, so the result is in picture pixels.
        const int x = view->toPicture(QPoint(200, 200)).x();
        int width = 0;
        for (int y = 0; y < layer.height(); ++y)
            width += qBlue(layer.pixel(x, y)) < 128;
        return width;
    }
};

TEST_F(MaskPenTest, ThePenIsAsWideAsTheProjectSays)
{
    // Confirms that the project's value reached the bar before the painted width is measured, so a
    // failure shows whether the loading or the painting is at fault.
    ASSERT_EQ(window->panels()->slider(P::MaskBar)->value(), 12);
    EXPECT_EQ(strokeWidth(), 12);
    const int thin = window->projects().entries().indexOf(QStringLiteral("Thin.mpr"));
    ASSERT_GE(thin, 0);
    // Opens the second project by its place in the list. No control is touched before the next
    // stroke, so the pen can be 3 wide only if loading the project passed the value on to the mask
    // editor.
    window->openProject(thin);
    ASSERT_EQ(window->panels()->slider(P::MaskBar)->value(), 3);
    EXPECT_EQ(strokeWidth(), 3);
}

TEST_F(AppTest, CircularTextPreviewAndCtrlClickCentre)
{
    window->changeViewerTab(artTab(ArtMosaic));
    auto *circ = qobject_cast<QCheckBox *>(window->panels()->widget(P::CBCirc));
    ASSERT_NE(circ, nullptr);
    circ->click();
    // The centre is kept as fractions of the picture, with 0.5 in each direction for the middle,
    // so it does not depend on the size at which the picture is shown.
    EXPECT_EQ(window->circleCentre(), QPointF(0.5, 0.5));
    ScalableViewer *v = window->viewer(artTab(ArtMosaic));
    ASSERT_EQ(v->shownImage().size(), window->sourceImage().size());

    v->resize(600, 600);
    v->setScale(1.0);
    // With the view size and the scale fixed, one view pixel is one image pixel, and the image's
    // top-left corner lies at this origin. Adding a quarter of the width and height therefore
    // gives a click that should put the centre at 0.25. The tolerance covers rounding to whole
    // pixels: in an image 400 wide, half a pixel is about 0.001.
    const QPointF origin = v->imageOrigin();
    const QPoint click =
        (origin + QPointF(v->shownImage().width() / 4.0, v->shownImage().height() / 4.0)).toPoint();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, click);
    EXPECT_NEAR(window->circleCentre().x(), 0.25, 0.01);
    EXPECT_NEAR(window->circleCentre().y(), 0.25, 0.01);
    // Without Ctrl a click only drags.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_NEAR(window->circleCentre().x(), 0.25, 0.01);
}

// The progress label follows the stages of a run; only the row layout
// writes the text file and the size label, which a run without rows sets to
// 0 x 0.
TEST_F(AppTest, MosaicStagesTextFileAndSizeLabel)
{
    const QString textFile = folders().picturesFolder + QStringLiteral("/Glyphmeshed_text.txt");
    // A marker text: as long as it is still there, no run has written the file.
    writeFile(textFile, "kept\r\n");
    auto *sizeLabel = window->findChild<QLabel *>(QStringLiteral("Label2"));
    ASSERT_NE(sizeLabel, nullptr);

    // The spiral: no text file, the size label stays.
    window->params().setFlag(P::CBCirc, true);
    window->params().setValue(P::SizeBar, 3);
    window->panels()->pushAll();
    const QString labelBefore = sizeLabel->text();
    window->start();
    // Read before any events are processed, so the first stage has to be set by the start command
    // itself. The text of the last stage stays in the label after the run has ended, which is what
    // the later check relies on.
    EXPECT_EQ(window->popUp()->progressLabel()->text(), QStringLiteral("Initiate mosaic creation..."));
    ASSERT_TRUE(window->render().waitForIdle(120000));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(gmtest::readFile(textFile), QByteArray("kept\r\n"));
    EXPECT_EQ(sizeLabel->text(), labelBefore);
    EXPECT_EQ(window->popUp()->progressLabel()->text(), QStringLiteral("Blending text..."));

    // Rows: the text file and the real size.
    window->params().setFlag(P::CBCirc, false);
    window->panels()->pushAll();
    window->start();
    ASSERT_TRUE(window->render().waitForIdle(120000));
    EXPECT_TRUE(gmtest::readFile(textFile).startsWith("Number of characters: "));
    EXPECT_FALSE(sizeLabel->text().endsWith(QStringLiteral(" 0 x 0"))) << sizeLabel->text().toStdString();

    // No rows: a result no taller than the line distance shows 0 x 0.
    window->params().setValue(P::SizeBar, 1);
    window->params().setValue(P::LineDistBar, 128);
    window->panels()->pushAll();
    window->start();
    ASSERT_TRUE(window->render().waitForIdle(120000));
    EXPECT_EQ(sizeLabel->text(), QStringLiteral("Mosaic size: 0 x 0"));
    EXPECT_TRUE(gmtest::readFile(textFile).contains("Number of rows: 0\r\n"));
}

// Save picture says so when there is nothing to save, and otherwise asks
// for the file in a dialog titled "Save file".
TEST_F(AppTest, SavePictureWithAndWithoutAResult)
{
    // No ASCII picture has been created in this test, so the current result is empty and the save
    // command ends in a notice instead of a dialog.
    window->changeViewerTab(artTab(ArtASCII));
    ASSERT_TRUE(window->currentResult().isNull());
    QAction *save = window->findChild<QAction *>(QStringLiteral("Save1"));
    ASSERT_NE(save, nullptr);
    save->trigger();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos.first().contains(QStringLiteral("no picture to save"))) << infos.first().toStdString();

    window->changeViewerTab(artTab(ArtMosaic));
    window->params().setValue(P::SizeBar, 2);
    window->panels()->pushAll();
    window->start();
    ASSERT_TRUE(window->render().waitForIdle(120000));
    ASSERT_FALSE(window->currentResult().isNull());
    QString title;
    // The timer has to be set before the command is triggered, since trigger() does not return
    // while the modal dialog is open. It fires inside the dialog's own event loop, notes the title
    // and closes the dialog, which lets the test go on.
    QTimer::singleShot(200, [&title] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            title = dialog->windowTitle();
            dialog->close();
        }
    });
    save->trigger();
    EXPECT_EQ(title, QStringLiteral("Save file"));
    // The count is still the one from the first half: closing the dialog without a file brings no
    // further notice.
    EXPECT_EQ(infos.size(), 1);
}

TEST(TerminationTest, SigtermAndSighupRunTheExitPathOnTheEventLoop)
{
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        ::signal(SIGHUP, SIG_DFL); // as from a terminal, whatever ran the tests
        int calls = 0;
        // The handler refers to this round's counter, so it is installed anew for each signal, and
        // the signals go back to their default action before the counter goes out of scope.
        ASSERT_TRUE(installTerminationHandler([&calls] { ++calls; }));
        ::raise(sig);
        // Keeps the event loop running until the counter reaches 1 or five seconds pass. The
        // waiting is needed because the exit path runs from the event loop and not inside the
        // signal handler, where very little is allowed.
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
    }
}

TEST_F(AppTest, EngineButtonsAndColourCorrectionPreview)
{
    ControlPanels *p = window->panels();
    QTest::mouseClick(p->embossBtn, Qt::LeftButton);
    // The engines exclude each other: choosing Emboss clears the Normal flag in the parameters and
    // releases its button.
    EXPECT_EQ(window->params().engine(), EngineType::Emboss);
    EXPECT_FALSE(window->params().flag(P::EngineNormal));
    EXPECT_TRUE(p->embossBtn->isChecked());
    EXPECT_FALSE(p->normalBtn->isChecked());

    auto *preview = window->findChild<QLabel *>(QStringLiteral("Preview"));
    ASSERT_NE(preview, nullptr);
    const QImage plain = preview->pixmap().toImage();
    p->slider(P::BrightnessBar)->setValue(100);
    p->slider(P::SaturationBar)->setValue(-100);
    const QImage corrected = preview->pixmap().toImage();
    EXPECT_NE(plain, corrected);
    // One click resets all three bars, including contrast, which was not moved here. The preview
    // must then match the first picture pixel for pixel, so the correction has to be computed from
    // the original and not from the already corrected preview.
    QTest::mouseClick(p->preResetBtn, Qt::LeftButton);
    for (P bar : {P::BrightnessBar, P::ContrastBar, P::SaturationBar}) {
        EXPECT_EQ(window->params().value(bar), 0);
        EXPECT_TRUE(p->label(bar)->text().endsWith(QStringLiteral(": 0%")));
    }
    EXPECT_EQ(preview->pixmap().toImage(), plain);
}

TEST_F(AppTest, SaveMaskWritesIntoTheMasksFolderOnly)
{
    // The density mask engine is switched on first, as it is what brings the mask into use. The
    // mask is then saved as a JPEG under the given name.
    window->panels()->combo(P::MatchBox)->setCurrentIndex(3);
    names = {QStringLiteral("Mine")};
    window->findChild<QAction *>(QStringLiteral("Savemask1"))->trigger();
    EXPECT_TRUE(QFileInfo::exists(folders().masksFolder + QStringLiteral("/Mine.jpg")));
    // A name that climbs out of the masks folder is refused with one message and no file, the same
    // rule as for project names.
    names = {QStringLiteral("../Outside")};
    window->findChild<QAction *>(QStringLiteral("Savemask1"))->trigger();
    EXPECT_FALSE(QFileInfo::exists(folders().documentsFolder + QStringLiteral("/Outside.jpg")));
    EXPECT_EQ(errors.size(), 1);
}

// Fixture whose settings file lists two recent pictures and two recent texts. The pictures differ
// in size, 40 x 30 and 60 x 20, and the texts in their words, so a test can tell from the loaded
// content which file is in use.
class RecentTest : public AppTest
{
protected:
    void prepareHome() override
    {
        const Folders f = Folders::underRoot(home.path());
        QImage a(40, 30, QImage::Format_RGB32), b(60, 20, QImage::Format_RGB32);
        a.fill(Qt::red);
        b.fill(Qt::blue);
        QDir().mkpath(f.picturesFolder);
        first = f.picturesFolder + QStringLiteral("/a.png");
        second = f.picturesFolder + QStringLiteral("/b.png");
        ASSERT_TRUE(a.save(first));
        ASSERT_TRUE(b.save(second));
        firstText = f.sourcesFolder + QStringLiteral("/one.txt");
        secondText = f.sourcesFolder + QStringLiteral("/two.txt");
        writeFile(firstText, "one\n");
        writeFile(secondText, "two words\n");
        const QString files = QStringLiteral("[Files]\r\nSourceFile_1=%1\r\nSourceFile_2=%2\r\n"
                                             "TextFile_1=%3\r\nTextFile_2=%4\r\n");
        // arg() with all four values replaces the markers in one pass, so a "%" in a path could
        // not be taken for a marker.
        writeFile(f.settingsFile(), files.arg(first, second, firstText, secondText).toUtf8());
    }
    QString first, second, firstText, secondText;
};

TEST_F(RecentTest, ReopeningAPictureOrATextFromTheMenuMovesItToTheFront)
{
    EXPECT_EQ(window->sourceImage().size(), QSize(40, 30));
    auto *menu = window->findChild<QMenu *>(QStringLiteral("Open1"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("2.  b.png"));
    // The second entry is opened through its action. It moves to the front and the former first
    // one follows it, and the menu is read again afterwards because numbers, captions and the
    // check mark change with the order.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(window->sourceImage().size(), QSize(60, 20));
    EXPECT_EQ(window->recentPictures().entries(), QStringList({second, first}));
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("1.  b.png"));
    EXPECT_TRUE(menu->actions().at(0)->isChecked());

    // A text reopened from its menu names the window and replaces an edited text.
    window->showTextWindow();
    window->textWindow()->editor()->setPlainText(QStringLiteral("edited"));
    QTest::mouseClick(window->textWindow()->updateButton(), Qt::LeftButton);
    ASSERT_TRUE(window->textEdited());
    auto *texts = window->findChild<QMenu *>(QStringLiteral("Readtext1"));
    ASSERT_NE(texts, nullptr);
    // Opening from the menu discards the edited text, whereas readTextFile() on the path already
    // in use keeps it. The "two words" line comes from the file and shows that the edit is gone.
    texts->actions().at(1)->trigger();
    EXPECT_FALSE(window->textEdited());
    EXPECT_EQ(window->sourceText().lines, QStringList({QStringLiteral("two words")}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Glyphmesh 7 - two.txt"));
    EXPECT_EQ(window->recentTexts().entries(), QStringList({secondText, firstText}));
    EXPECT_EQ(texts->actions().at(0)->text(), QStringLiteral("1.  two.txt"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST(StyleTest, StartStyleFromTheSettings)
{
    struct Row {
        const char *settings; // nullptr: no settings file
        const char *style;
        const char *writtenBack; // VisualStyle in the file afterwards, nullptr: not checked
    };
    const Row rows[] = {
        {nullptr, "Diamond", nullptr},
        {"[Settings]\r\nVisualStyle=Graphite\r\n", "Graphite", "Graphite"},
        {"[Settings]\r\nVisualStyle=WINDOWS\r\n", "windows", "WINDOWS"},
        {"[Settings]\r\nVisualStyle=Graphite\r\nUseVisualStyles=0\r\n", "Diamond", "Graphite"},
        {"[Settings]\r\nVisualStyle=NoSuchStyle\r\n", "Diamond", "Diamond"},
    };
    // Each row gets its own home, so no settings carry over. Names match without regard to case,
    // and the file keeps its spelling. With UseVisualStyles=0 the default style runs but the
    // stored choice stays. An unknown name falls back to "Diamond", and that is written back.
    for (const Row &r : rows) {
        gmtest::TestHome home;
        const QString file = Folders::underRoot(home.path()).settingsFile();
        if (r.settings)
            writeFile(file, r.settings);
        applyStartStyle();
        EXPECT_EQ(currentStyle(), QString::fromLatin1(r.style)) << (r.settings ? r.settings : "none");
        if (r.writtenBack) {
            QSettings ini(file, QSettings::IniFormat);
            EXPECT_EQ(ini.value(QStringLiteral("Settings/VisualStyle")).toString(), QString::fromLatin1(r.writtenBack));
        }
    }
    // The style belongs to the application and not to a window, so it is set back for the tests
    // that follow.
    applyStyle(QStringLiteral("Diamond"));
    EXPECT_TRUE(styleNames().contains(QStringLiteral("windows")));
}

// The style box reacts only after the first activation: selecting the
// running style there logs nothing and leaves the settings file as it is.
class StyleAtStartTest : public AppTest
{
protected:
    void prepareHome() override
    {
        writeFile(Folders::underRoot(home.path()).settingsFile(),
                  "[Settings]\r\nTrellwisp=1\r\nVisualStyle=WINDOWS\r\n");
        // Applied before the window exists, so that the style box comes up with a style already
        // running. The log is emptied afterwards, and an entry found later must come from the
        // window.
        applyStartStyle();
        diagnosticLog().clear();
    }
    void TearDown() override
    {
        // The window goes first and the style is changed after that, so the change back does not
        // reach a living window.
        AppTest::TearDown();
        applyStyle(QStringLiteral("Diamond"));
    }
};

TEST_F(StyleAtStartTest, FirstActivationDoesNotChangeTheStyle)
{
    ASSERT_EQ(currentStyle(), QStringLiteral("windows"));
    EXPECT_EQ(window->panels()->styleCombo->currentText(), QStringLiteral("windows"));
    EXPECT_FALSE(diagnosticLog().lines().join(QLatin1Char('\n')).contains(QStringLiteral("New Style")));
    QSettings ini(folders().settingsFile(), QSettings::IniFormat);
    // The spelling is the proof: had the box reacted while it was being filled, the file would
    // hold the listed name "windows" instead of the "WINDOWS" written by the fixture.
    EXPECT_EQ(ini.value(QStringLiteral("Settings/VisualStyle")).toString(), QStringLiteral("WINDOWS"));
    // A choice after it does react.
    window->panels()->styleCombo->setCurrentText(QStringLiteral("Graphite"));
    EXPECT_TRUE(diagnosticLog().lines().join(QLatin1Char('\n')).contains(QStringLiteral("New Style: Graphite")));
}

TEST(StatusBarTest, DateAndSizeTexts)
{
    const QDateTime t(QDate(2026, 3, 5), QTime(21, 7));
    // The flag chooses between the 24-hour form with the day first and the 12-hour form with the
    // month first, so 21:07 becomes 9:07 PM. The day has no leading zero in either form.
    EXPECT_EQ(StatusPanels::dateTimeText(t, true), QStringLiteral(" 5 March 2026   21:07"));
    EXPECT_EQ(StatusPanels::dateTimeText(t, false), QStringLiteral(" March 5, 2026  9:07 PM"));
}

// New picture with a file that is no picture: the user is told, and neither
// the recent list nor the picture changes. A good file then goes in front.
TEST_F(RecentTest, AFileJoinsTheRecentListOnlyOnceItHasLoaded)
{
    const QString fake = home.file(QStringLiteral("pictures/fake.jpg"));
    writeFile(fake, "plain text\n");
    QImage c(25, 15, QImage::Format_RGB32);
    c.fill(Qt::yellow);
    const QString third = home.file(QStringLiteral("pictures/c.png"));
    ASSERT_TRUE(c.save(third));
    QString answer;
    // The hook holds a reference to the variable, so each assignment below decides what the next
    // file dialog returns.
    window->askOpenFile = [&answer](const QString &, const QString &) { return answer; };

    answer = fake;
    window->newPicture();
    EXPECT_EQ(errors.size(), 1);
    // The list is compared as a whole: the bad file must be missing from it, and the order must
    // not have changed. The good file afterwards comes first, and the error count stays at 1.
    EXPECT_EQ(window->recentPictures().entries(), QStringList({first, second}));
    EXPECT_EQ(window->recentPictures().currentPath(), first);
    EXPECT_EQ(window->sourceImage().size(), QSize(40, 30));

    answer = third;
    window->newPicture();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(window->recentPictures().entries(), QStringList({third, first, second}));
    EXPECT_EQ(window->sourceImage().size(), QSize(25, 15));
}

// An "&" in a file or project name is shown in the menus, not taken for the
// mark of an underlined letter.
TEST_F(RecentTest, AnAmpersandInANameIsShownAsItIs)
{
    QImage c(25, 15, QImage::Format_RGB32);
    c.fill(Qt::yellow);
    const QString tom = home.file(QStringLiteral("pictures/Tom&Jerry.png"));
    ASSERT_TRUE(c.save(tom));
    window->askOpenFile = [&tom](const QString &, const QString &) { return tom; };
    window->newPicture();
    auto *pictures = window->findChild<QMenu *>(QStringLiteral("Open1"));
    ASSERT_NE(pictures, nullptr);
    // When no separate icon text is set, Qt derives it from the caption by removing the underline
    // marks. A single "&" in the caption would be lost there and give "TomJerry"; the full name
    // comes back only if the menu doubled it.
    EXPECT_EQ(pictures->actions().at(0)->iconText(), QStringLiteral("1.  Tom&Jerry.png"));

    names = {QStringLiteral("R&D")};
    window->saveProject();
    auto *projects = window->findChild<QMenu *>(QStringLiteral("Openproject1"));
    ASSERT_NE(projects, nullptr);
    EXPECT_EQ(projects->actions().last()->iconText(),
              QStringLiteral("%1.  R&D").arg(window->projects().count()));
}

// At start, a recent picture that does not load gives way to the next one,
// and the status line says so.
class BrokenRecentTest : public RecentTest
{
protected:
    void prepareHome() override
    {
        // Calls the base version for the pictures and texts and then overwrites its settings file,
        // so the list now starts with a text file named as a picture, followed by the good b.png.
        RecentTest::prepareHome();
        const Folders f = Folders::underRoot(home.path());
        fake = f.picturesFolder + QStringLiteral("/fake.jpg");
        writeFile(fake, "plain text\n");
        const QString files = QStringLiteral("[Files]\r\nSourceFile_1=%1\r\nSourceFile_2=%2\r\n"
                                             "TextFile_1=%3\r\n");
        writeFile(f.settingsFile(), files.arg(fake, second, firstText).toUtf8());
    }
    QString fake;
};

TEST_F(BrokenRecentTest, StartFallsBackToTheNextPictureWithANote)
{
    EXPECT_EQ(window->sourceImage().size(), QSize(60, 20));
    EXPECT_EQ(window->recentPictures().currentPath(), second);
    // The status line names both the file that failed and the one used in its place. No error
    // message is recorded, as the fallback at start is a note and not an interruption.
    EXPECT_TRUE(window->statusText(1).contains(QStringLiteral("fake.jpg"))) << window->statusText(1).toStdString();
    EXPECT_TRUE(window->statusText(1).contains(QStringLiteral("b.png"))) << window->statusText(1).toStdString();
    EXPECT_TRUE(window->startButton()->isEnabled());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(AppTest, FilesGivenToTheWindowOpenByTheirKind)
{
    // A text, a picture and a project, in any order, as "Open with" passes them.
    const QString picture = home.file(QStringLiteral("given.png"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    const QString text = home.file(QStringLiteral("given.txt"));
    writeFile(text, "alpha\nbeta\n");
    const QString project = home.file(QStringLiteral("elsewhere/given.mpr"));
    writeFile(project, "[Param]\r\nVal057=21\r\n");
    window->openFiles({text, picture, project});
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window->sourceImage().size(), QSize(40, 30));
    EXPECT_EQ(window->recentPictures().currentPath(), picture);
    EXPECT_EQ(window->recentTexts().currentPath(), text);
    // The project is last in the list, and its Val057 is the font size. All three files must take
    // effect in the one call: the picture and the text become the current recent entries, and the
    // project sets the value.
    EXPECT_EQ(window->params().value(P::FontSizeBar), 21);

    // A file that is not a project is refused and changes nothing.
    const QString notProject = home.file(QStringLiteral("picture.mpr"));
    // A picture's bytes under a project's file name: the name passes for a project, so the refusal
    // has to come from the content. The font size stays at 21, which shows that nothing was
    // applied before the file was turned down.
    ASSERT_TRUE(QFile::copy(picture, notProject));
    window->openFiles({notProject});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QLatin1String("not a project file"))) << errors.first().toStdString();
    EXPECT_EQ(window->params().value(P::FontSizeBar), 21);

    // The window's icon is shipped inside the program.
    EXPECT_FALSE(QIcon(QLatin1String(kAppIconResource)).pixmap(64, 64).isNull());
}

// In German no window shows a text of the English table: every caption,
// title, hint, menu item and list item of the main window, its panels, the
// Video page and the other windows is walked. (Texts that read the same in
// both languages, such as "Start", are left out of the comparison.)
class GermanWindowTest : public AppTest
{
protected:
    void prepareHome() override { writeFile(folders().settingsFile(), "[Settings]\r\nShowVideo=1\r\n"); }
};

TEST_F(GermanWindowTest, NoWindowShowsAnEnglishText)
{
    QComboBox *combo = window->panels()->languageCombo;
    const int german = combo->findText(QStringLiteral("German"));
    ASSERT_GE(german, 0);
    combo->setCurrentIndex(german);
    ASSERT_EQ(window->languageName(), QStringLiteral("German"));

    const LanguageTable &en = LanguageTable::builtinEnglish();
    const LanguageTable &de = lang();
    // Underline marks and outer spaces are removed on both sides of the comparison, so "&Open" in
    // a menu still matches "Open" in the table.
    const auto plain = [](QString t) { return t.remove(QLatin1Char('&')).trimmed(); };
    QSet<QString> germanTexts;
    for (LangSection s : {LangSection::Interface, LangSection::Interactive, LangSection::Tooltips})
        for (int key = 1; key <= LanguageTable::kKeyCount; ++key)
            germanTexts.insert(plain(de.text(s, key)));
    // Takes the English texts that appear nowhere in the German table, in any section, so a word
    // used in both languages cannot cause a false report. Single characters are left out as well.
    // The value remembers section and key, which makes a failure easy to trace.
    QHash<QString, QString> english; // English text -> where it is in the table
    for (LangSection s : {LangSection::Interface, LangSection::Interactive, LangSection::Tooltips})
        for (int key = 1; key <= LanguageTable::kKeyCount; ++key) {
            const QString t = plain(en.text(s, key));
            if (t.size() > 1 && !germanTexts.contains(t))
                english.insert(t, LanguageTable::sectionName(s) + QLatin1Char(' ') + QString::number(key));
        }

    QStringList found;
    const auto check = [&](const QObject *o, const QString &what, const QString &text) {
        QString t = plain(text);
        // A label that shows a value: "Frame: 12".
        const QString head = t.section(QLatin1Char(':'), 0, 0).trimmed();
        // Using a set means that a text without a colon, where the whole and the head are equal,
        // is reported once and not twice.
        for (const QString &c : QSet<QString>{t, head})
            if (english.contains(c))
                found << QStringLiteral("%1 %2 \"%3\" (%4)").arg(o->objectName(), what, c, english.value(c));
    };
    const auto checkActions = [&](const QWidget *w) {
        for (const QAction *a : w->actions()) {
            check(a, QStringLiteral("action"), a->text());
            // An action without a hint of its own returns its caption as the hint, so that case is
            // passed on as empty and the same text is not listed twice.
            check(a, QStringLiteral("hint"), a->toolTip() == plain(a->text()) ? QString() : a->toolTip());
            if (a->menu())
                check(a->menu(), QStringLiteral("menu"), a->menu()->title());
        }
    };
    auto *exports = window->findChild<ExportCommands *>();
    ASSERT_NE(exports, nullptr);
    // The print options and the text window are opened so that they exist and have their texts
    // before the walk over the top-level windows begins.
    exports->printOptions()->show();
    window->showTextWindow();
    // A set, because a window that is the child of another turns up both as a top-level window and
    // among the children of its parent; each widget is checked once.
    QSet<QWidget *> widgets;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        widgets << top;
        for (QWidget *w : top->findChildren<QWidget *>())
            widgets << w;
    }
    for (const QWidget *w : widgets) {
        if (w->isWindow())
            check(w, QStringLiteral("title"), w->windowTitle());
        check(w, QStringLiteral("hint"), w->toolTip());
        checkActions(w);
        if (auto *b = qobject_cast<const QAbstractButton *>(w))
            check(w, QStringLiteral("caption"), b->text());
        else if (auto *l = qobject_cast<const QLabel *>(w))
            check(w, QStringLiteral("label"), l->text());
        else if (auto *g = qobject_cast<const QGroupBox *>(w))
            check(w, QStringLiteral("group"), g->title());
        else if (auto *m = qobject_cast<const QMenu *>(w))
            check(w, QStringLiteral("menu"), m->title());
        else if (auto *c = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                check(w, QStringLiteral("item"), c->itemText(i));
        else if (auto *t = qobject_cast<const QTabWidget *>(w))
            for (int i = 0; i < t->count(); ++i)
                check(w, QStringLiteral("tab"), t->tabText(i));
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

// In German, with the Video page on, every page still fits a screen of
// 640 x 360 (1280 x 720 at twice the size): longer texts and the Video page
// scroll rather than hold the window large.
TEST_F(GermanWindowTest, EveryPageFitsASmallScreen)
{
    QComboBox *combo = window->panels()->languageCombo;
    combo->setCurrentIndex(combo->findText(QStringLiteral("German")));
    ASSERT_EQ(window->languageName(), QStringLiteral("German"));
    // The limit comes to 624 x 320, a little less than the full screen.
    const QSize small(640 - 16, 360 - 40);
    for (int p = 0; p < kPanelCount; ++p) {
        window->changeTab(static_cast<PanelIndex>(p));
        for (int t = 0; t < 10; ++t) {
            window->changeViewerTab(static_cast<ViewerTab>(t));
            // Layout changes are delivered as events, so they are processed before measuring;
            // otherwise the hint could still belong to the previous page.
            QApplication::processEvents();
            // What the window cannot go below is the larger of its layout's hint and any minimum
            // set on it directly, taken separately for width and height.
            const QSize min = window->minimumSizeHint().expandedTo(window->minimumSize());
            EXPECT_LE(min.width(), small.width()) << "panel " << p << ", page " << t;
            EXPECT_LE(min.height(), small.height()) << "panel " << p << ", page " << t;
        }
    }
}

// Projects > Open project lists the shipped example projects beside the
// factory project, and each brings its own values while "Default.mpr" keeps
// the factory ones.
TEST_F(AppTest, TheExampleProjectsAreInTheProjectMenu)
{
    auto *menu = window->findChild<QMenu *>(QStringLiteral("Openproject1"));
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (const QAction *a : menu->actions())
        captions << a->text().remove(QLatin1Char('&'));
    // One telling value for each example project. Ticked boxes are compared through value() like
    // the numbers and count as 1.
    struct Example { const char *name; P param; int value; };
    const Example examples[] = {
        {"PortraitMosaic", P::FontSizeBar, 7}, {"LandscapeASCII", P::CoverBar, 45},
        {"DenseWordArt", P::DensityBar, 35},   {"Spiral", P::CBCirc, 1},
        {"BlockArt", P::CBBlok, 1},
    };
    for (const Example &e : examples) {
        const int index = window->projects().entries().indexOf(QLatin1String(e.name) + QStringLiteral(".mpr"));
        ASSERT_GE(index, 0) << e.name;
        EXPECT_TRUE(captions.join(u'|').contains(QLatin1String(e.name))) << e.name;
        menu->actions().at(index)->trigger();
        EXPECT_EQ(window->params().value(e.param), e.value) << e.name;
    }
    // The factory project is opened last, after each example has changed something, so matching
    // the defaults shows that opening a project also resets what the previous one had set.
    menu->actions().at(window->projects().entries().indexOf(QStringLiteral("Default.mpr")))->trigger();
    for (const Example &e : examples)
        EXPECT_EQ(QString::number(window->params().value(e.param)), QLatin1String(paramDef(e.param).defaultText)) << e.name;
}

// "Nr. of characters" counts the text the mosaic writes: the quick text
// while QuickText is ticked; a pasted text is no file of the recent list, so
// the list marks none.
TEST_F(AppTest, TheCountFollowsTheQuickTextAndAPastedTextMarksNoFile)
{
    auto *count = window->findChild<QLabel *>(QStringLiteral("NrCharLbl"));
    ASSERT_NE(count, nullptr);
    // The count for the loaded file is the reference: typing into the quick text field must not
    // change it while the box is unticked, and unticking the box must bring it back.
    const QString fileCount = count->text();
    auto *quick = window->panels()->panel(artPanel(ArtMosaic))->findChild<QCheckBox *>(QStringLiteral("CBQuick"));
    ASSERT_NE(quick, nullptr);
    ASSERT_FALSE(quick->isChecked());
    window->panels()->quickEdit->setPlainText(QStringLiteral("Hello world\nagain"));
    EXPECT_EQ(count->text(), fileCount);
    quick->click();
    // "Hello world" has 11 characters including the space and "again" has 5, which makes 16: the
    // line break between them is not counted.
    EXPECT_EQ(count->text(), uiText(103) + QStringLiteral(": 16"));
    window->panels()->quickEdit->setPlainText(QStringLiteral("Hi"));
    EXPECT_EQ(count->text(), uiText(103) + QStringLiteral(": 2"));
    quick->click();
    EXPECT_EQ(count->text(), fileCount);

    auto *recent = window->findChild<QMenu *>(QStringLiteral("Readtext1"));
    ASSERT_NE(recent, nullptr);
    const auto marked = [recent] {
        int n = 0;
        for (const QAction *a : recent->actions())
            n += a->isChecked();
        return n;
    };
    // One entry is marked before the paste, so the zero afterwards is a real change and not a menu
    // that had no mark to begin with.
    ASSERT_EQ(marked(), 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted words\nand more of them"));
    window->pasteClipboard();
    EXPECT_EQ(window->sourceText().lines.value(0), QStringLiteral("pasted words"));
    EXPECT_EQ(marked(), 0);
}

// Started in German, the factory project's texts that are the English
// defaults (the crazy characters' writing text) come up in German.
class GermanStartTest : public AppTest
{
protected:
    void prepareHome() override { writeFile(folders().settingsFile(), "[Settings]\r\nLanguage=German\r\n"); }
};

TEST_F(GermanStartTest, TheFactoryTextsComeUpInGerman)
{
    ASSERT_EQ(window->languageName(), QStringLiteral("German"));
    EXPECT_EQ(window->params().text(P::WordEdit), lang().interfaceText(27));
    // Makes sure that the German entry differs from the English one; if both were the same, the
    // check above would pass without showing any translation.
    EXPECT_NE(lang().interfaceText(27), LanguageTable::builtinEnglish().interfaceText(27));
    auto *edit = window->panels()->find(QStringLiteral("WordEdit"));
    ASSERT_NE(qobject_cast<QLineEdit *>(edit), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit *>(edit)->text(), lang().interfaceText(27));
}
