// The hidden self-test command of the main window.
#include "ArtWindowTest.h"

#include "app/windows/SelfTestWindow.h"
#include "selftest/SelfTest.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using gm::app::SelfTestWindow;

// Drives the hidden self-test by its key: a whole run over the projects folder, a run cancelled
// early, and a key press while another render is busy. pressKey hands each test the dialog, if
// there is one. The first two tests then wait on runFinished, whose arguments they read as renders
// done, failures and whether the run was cancelled. The signal spy must exist before events are
// processed again, or a quick end could be missed.
class SelfTestWindowTest : public ArtWindowTest
{
protected:
    SelfTestWindow *pressKey()
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        return window->findChild<SelfTestWindow *>();
    }
};

TEST_F(SelfTestWindowTest, TheKeyRunsEveryArtOverTheProjectsFolder)
{
    auto *action = window->findChild<QAction *>(QStringLiteral("selfTestAction"));
    ASSERT_NE(action, nullptr);
    // The action must be found by name yet be listed in no menu, so each menu of the window is
    // searched.
    for (QMenu *menu : window->findChildren<QMenu *>())
        EXPECT_FALSE(menu->actions().contains(action)) << menu->title().toStdString();

    SelfTestWindow *dialog = pressKey();
    ASSERT_NE(dialog, nullptr);
    QSignalSpy done(dialog, &SelfTestWindow::runFinished);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(window->render().renderBusy());
    ASSERT_TRUE(done.wait(120000));

    // One render is expected for each pair of project and art: 3 projects and 5 arts would give 15
    // renders, 15 log lines and 15 pictures.
    const int projects = int(gm::selftest::selfTestProjects(window->folders().projectsFolder).size());
    const int renders = projects * int(gm::selftest::selfTestArts().size());
    ASSERT_GT(projects, 0);
    EXPECT_EQ(done.at(0).at(0).toInt(), renders);
    EXPECT_EQ(done.at(0).at(1).toInt(), 0) << dialog->log()->toPlainText().toStdString();
    EXPECT_FALSE(done.at(0).at(2).toBool());
    EXPECT_FALSE(window->render().renderBusy());
    EXPECT_EQ(dialog->log()->blockCount(), renders);
    EXPECT_TRUE(dialog->outFolder().startsWith(window->folders().picturesFolder));
    EXPECT_EQ(QDir(dialog->outFolder()).entryList({QStringLiteral("*.png")}).size(), renders);
    EXPECT_TRUE(QFileInfo(dialog->outFolder() + QStringLiteral("/selftest.csv")).isFile());
    EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Close"));

    // A second run goes into a folder of its own.
    const QString first = dialog->outFolder();
    ASSERT_TRUE(dialog->startRun());
    // The spy keeps the first run's entry, but wait returns true only for a further signal, so
    // this really waits for the second run.
    ASSERT_TRUE(done.wait(120000));
    EXPECT_NE(dialog->outFolder(), first);
    EXPECT_TRUE(QFileInfo(first + QStringLiteral("/selftest.csv")).isFile());
}

TEST_F(SelfTestWindowTest, CancelStopsTheRunAndKeepsWhatIsDone)
{
    SelfTestWindow *dialog = pressKey();
    ASSERT_NE(dialog, nullptr);
    QSignalSpy done(dialog, &SelfTestWindow::runFinished);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(done.wait(120000));
    EXPECT_TRUE(done.at(0).at(2).toBool());
    // Strictly fewer than the full product: an equal count would mean that the click came too late
    // to stop anything.
    EXPECT_LT(done.at(0).at(0).toInt(),
              int(gm::selftest::selfTestProjects(window->folders().projectsFolder).size()
                  * gm::selftest::selfTestArts().size()));
    EXPECT_TRUE(dialog->statusLabel()->text().contains(QStringLiteral("cancelled")));
    EXPECT_FALSE(window->render().renderBusy());
}

TEST_F(SelfTestWindowTest, NoRunWhileARenderRuns)
{
    gm::app::RenderJob job;
    // The job reads this flag while the test's thread goes on, so it is atomic. The lambda holds
    // it by reference, so the wait for idle must come before the test returns.
    std::atomic<bool> release{false};
    job.work = [&release](const gm::ProgressFn &) {
        while (!release.load())
            QThread::msleep(5);
    };
    ASSERT_TRUE(window->render().start(std::move(job)));
    SelfTestWindow *dialog = pressKey();
    EXPECT_TRUE(dialog == nullptr || !dialog->isVisible());
    release.store(true);
    ASSERT_TRUE(window->render().waitForIdle(30000));
}
