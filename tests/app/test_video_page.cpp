// The "Video" page on a real clip: the player opens, plays, pauses, seeks and
// hands a frame to the source; the encoder runs from the page and a failed
// start comes back to idle.
#include "support/TestHome.h"

#include "app/frame/MainWindow.h"
#include "app/ui/UiScale.h"
#include "app/video/VideoPage.h"
#include "app/views/ArtStarts.h"
#include "core/Folders.h"
#include "movie/MovieEncoder.h"

#include <QAction>
#include <QCheckBox>
#include <QTabWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMediaPlayer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using gm::app::VideoPage;

namespace {

QString makeClip(const gmtest::TestHome &home)
{
    const QString path = home.file(QStringLiteral("clip.mp4"));
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4",
             "-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
             "aac", "-shortest", path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return path;
}

int probeFrames(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "quiet", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                        "stream=nb_read_frames", "-of", "default=nw=1:nk=1", file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
}

QString probeAudio(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "quiet", "-select_streams", "a:0", "-show_entries", "stream=codec_name",
                                        "-of", "default=nw=1:nk=1", file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(VideoPage, PlayPauseSeekAndTakeAFrame)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home);
    ASSERT_FALSE(clip.isEmpty());
    VideoPage page;
    page.resize(1000, 600);
    page.setPicturesFolder(home.path());
    QStringList log;
    QObject::connect(&page, &VideoPage::logLine, [&log](const QString &l) { log << l; });
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    page.openMovie(clip);
    QTRY_VERIFY_WITH_TIMEOUT(page.movieDuration() > 0, 20000);
    EXPECT_EQ(page.movieFrameSize(), QSize(160, 120));
    EXPECT_TRUE(log.contains(QStringLiteral("Video duration: 00:00:04.000, frame size: 160x120"))) << log.join('\n').toStdString();
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("DurLbl"))->text(), QStringLiteral("Video duration: 00:00:04.000"));
    EXPECT_TRUE(page.findChild<QPushButton *>(QStringLiteral("Frame2SrcBtn"))->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(page.player()->playbackState(), QMediaPlayer::PlayingState, 10000);
    // It plays, with or without a sound device (the tests run without one).
    QTRY_VERIFY_WITH_TIMEOUT(page.player()->position() > 600, 15000);
    // The panel takes the frame's shape (no black borders), the section bars its width.
    auto *panel = page.findChild<QWidget *>(QStringLiteral("FFSrcPanel"));
    EXPECT_NEAR(panel->width() * 120.0 / 160.0, panel->height(), 1.0);
    EXPECT_EQ(page.findChild<QWidget *>(QStringLiteral("SelBar"))->width(), panel->width());
    // The play button shows pictures: pause while it plays, play while paused.
    auto *playBtn = page.findChild<QPushButton *>(QStringLiteral("PlayBtn"));
    EXPECT_TRUE(playBtn->text().isEmpty());
    EXPECT_FALSE(playBtn->icon().isNull());
    EXPECT_EQ(playBtn->accessibleName(), QStringLiteral("Pause"));

    page.playPause();
    QTRY_COMPARE_WITH_TIMEOUT(page.player()->playbackState(), QMediaPlayer::PausedState, 10000);
    EXPECT_TRUE(log.contains(QStringLiteral("PAUSED")));
    EXPECT_EQ(playBtn->accessibleName(), QStringLiteral("Play"));

    // Seeking by the bar: half the bar is half the movie.
    auto *bar = page.findChild<QSlider *>(QStringLiteral("VideoBar"));
    ASSERT_GT(bar->maximum(), 10);
    page.seekBar(bar->maximum() / 2);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(page.player()->position() - 2000) < 200, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page.findChild<QLabel *>(QStringLiteral("PosLbl"))->text().startsWith(QLatin1String("Position: 00:00:0")), 5000);

    // The brackets: only the left one runs the section to the end.
    page.setBracket(true);
    EXPECT_NEAR(double(page.startTime()), 2e6, 1e5);
    EXPECT_EQ(page.endTime(), page.movieDuration());
    auto *cut = page.findChild<QCheckBox *>(QStringLiteral("CBCutClip"));
    EXPECT_TRUE(cut->isEnabled());
    page.seekBar(bar->maximum() / 4);
    page.setBracket(false);
    EXPECT_FALSE(cut->isEnabled());

    // The frame on show becomes the source picture.
    QSignalSpy toSource(&page, &VideoPage::frameToSource);
    ASSERT_TRUE(page.copyFrameToSource());
    ASSERT_EQ(toSource.count(), 1);
    const QString bmp = toSource.at(0).at(0).toString();
    EXPECT_EQ(QFileInfo(bmp).fileName(), QStringLiteral("temp~.bmp"));
    EXPECT_EQ(QImage(bmp).size(), QSize(160, 120));

    page.stopVideo();
    QTRY_COMPARE_WITH_TIMEOUT(page.player()->playbackState(), QMediaPlayer::StoppedState, 10000);
    EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("PosLbl"))->text(), QStringLiteral("Position: 00:00:00"));
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const QString &l) { return l.contains(QLatin1String("psEnd")); }));

    // Moving the bar of a stopped movie shows the frame there.
    page.seekBar(bar->maximum() * 3 / 4);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(page.player()->position() - 3000) < 200, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page.copyFrameToSource(), 10000);
    EXPECT_EQ(page.player()->playbackState(), QMediaPlayer::PausedState);

    // At the end the player reports the end once, and no stop before it.
    log.clear();
    page.playPause();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Player state = psEnd")), 15000);
    const qsizetype end = log.indexOf(QStringLiteral("Player state = psEnd"));
    EXPECT_FALSE(log.mid(0, end).contains(QStringLiteral("Player state = psStop"))) << log.join('\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Player state = psEnd")), 1);
}

TEST(VideoPage, EncodesAndComesBackToIdleAfterAFailedStart)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home);
    ASSERT_FALSE(clip.isEmpty());
    VideoPage page;
    page.resize(1000, 600);
    QStringList log;
    QObject::connect(&page, &VideoPage::logLine, [&log](const QString &l) { log << l; });
    page.show();
    page.openMovie(clip);
    QTRY_VERIFY_WITH_TIMEOUT(page.movieDuration() > 0, 20000);
    page.stopVideo();

    auto *start = page.findChild<QPushButton *>(QStringLiteral("StartEncodeBtn"));
    auto *stop = page.findChild<QPushButton *>(QStringLiteral("StopEncodeBtn"));
    auto *open = page.findChild<QPushButton *>(QStringLiteral("OpenVideoFileBtn"));
    page.findChild<QRadioButton *>(QStringLiteral("RBEncodeASCII"))->setChecked(true);
    // Mute is the player's: the new movie keeps the sound.
    page.findChild<QCheckBox *>(QStringLiteral("CBMute"))->setChecked(true);
    QSignalSpy ended(&page, &VideoPage::encodingEnded);
    QSignalSpy status(&page, &VideoPage::statusText);
    ASSERT_TRUE(start->isEnabled());
    start->click();
    EXPECT_TRUE(page.encodingActive());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    auto *remaining = page.findChild<QLabel *>(QStringLiteral("RemainingLbl"));
    EXPECT_TRUE(remaining->text().startsWith(QLatin1String("Time remaining: "))) << remaining->text().toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 120000);
    // The status panel followed the frames and was given back at the end.
    ASSERT_GE(status.count(), 2);
    EXPECT_TRUE(status.at(status.count() - 2).at(0).toString().startsWith(QLatin1String("Frame 100  - Size: ")));
    EXPECT_TRUE(status.last().at(0).toString().isEmpty());
    EXPECT_TRUE(remaining->text().isEmpty());
    EXPECT_TRUE(ended.at(0).at(0).toBool()) << ended.at(0).at(1).toString().toStdString();
    EXPECT_EQ(page.lastEncodedFile(), home.file(QStringLiteral("clip_(new).mp4")));
    EXPECT_EQ(probeFrames(page.lastEncodedFile()), 100);
    EXPECT_EQ(probeAudio(page.lastEncodedFile()), QStringLiteral("aac"));
    EXPECT_EQ(page.findChild<QProgressBar *>(QStringLiteral("EncoderProgBar"))->value(), 100);
    // The encoder is given its share of the threads the page chose, whatever the machine has.
    const int threads = gm::movie::encoderThreads();
    EXPECT_TRUE(log.contains(threads > 1 ? QStringLiteral("OO:  -b:v 1500k -sn -c:v libx264 -threads %1 -pix_fmt yuv420p").arg(threads)
                                         : QStringLiteral("OO:  -b:v 1500k -sn -c:v libx264 -pix_fmt yuv420p")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    // A start that cannot run (the movie has gone) says why and leaves the
    // page idle, ready for another start.
    ASSERT_TRUE(QFile::remove(clip));
    start->click();
    ASSERT_EQ(ended.count(), 2);
    EXPECT_FALSE(ended.at(1).at(0).toBool());
    EXPECT_FALSE(page.encodingActive());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(page.findChild<QLabel *>(QStringLiteral("EncErrorLbl"))->text().isEmpty());
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString &l) { return l.startsWith(QLatin1String("***File load error: ")); }));
}

TEST(VideoPage, SectionBarWidths)
{
    // Panel 300 wide, bar 0..600, section 150..450: a quarter, a half, a quarter.
    EXPECT_EQ(VideoPage::sectionWidths(300, 150, 450, 600), (std::array<int, 3>{75, 150, 75}));
    EXPECT_EQ(VideoPage::sectionWidths(300, 0, 600, 600), (std::array<int, 3>{0, 300, 0}));
    EXPECT_EQ(VideoPage::sectionWidths(300, 0, 0, 0), (std::array<int, 3>{0, 300, 0}));
}

TEST(VideoPage, SourcePanelFitAndTimeLeft)
{
    // A group of 430 x 300 leaves 400 x 247 for the panel (bars 6 high);
    // the panel keeps the frame's aspect and is centred.
    const double scale = gm::app::uiScaleFactor();
    gm::app::setUiScaleFactor(1.0);
    const QSize group(430, 300);
    EXPECT_EQ(VideoPage::sourcePanelRect(group, 6, QSize(160, 120)), QRect(50, 29, 329, 253));
    EXPECT_EQ(VideoPage::sourcePanelRect(group, 6, QSize(1920, 800)), QRect(15, 69, 400, 173));
    EXPECT_EQ(VideoPage::sourcePanelRect(group, 6, QSize()), QRect(15, 29, 400, 253));
    gm::app::setUiScaleFactor(scale);

    // A quarter done in 2 s: 6 s to go; unknown totals tell nothing.
    EXPECT_EQ(VideoPage::remainingSeconds(1000000, 4000000, 2000), 6);
    EXPECT_EQ(VideoPage::remainingSeconds(4000000, 4000000, 2000), 0);
    EXPECT_EQ(VideoPage::remainingSeconds(1000000, 0, 2000), -1);
    EXPECT_EQ(VideoPage::remainingSeconds(0, 4000000, 2000), -1);
}

TEST(VideoPage, TheWindowShowsItOnlyWithTheMovieFeatureAndTakesItsFrames)
{
    for (bool feature : {false, true}) {
        gmtest::TestHome home;
        const QString clip = makeClip(home);
        ASSERT_FALSE(clip.isEmpty());
        ASSERT_TRUE(gmtest::writeFile(gm::Folders::underRoot(home.path()).settingsFile(),
                                      feature ? "[Settings]\r\nShowVideo=1\r\n" : "[Settings]\r\n"));
        gm::app::MainWindow window;
        window.showError = [](const QString &) {};
        window.show();
        window.firstActivation();
        auto *tabs = window.findChild<QTabWidget *>();
        ASSERT_TRUE(tabs);
        auto *page = window.findChild<VideoPage *>();
        auto *open = window.findChild<QAction *>(QStringLiteral("OpenVideoFileBtn"));
        ASSERT_TRUE(open);
        if (!feature) {
            EXPECT_FALSE(page); // nothing of the movie side is made
            EXPECT_FALSE(open->isEnabled());
            continue;
        }
        ASSERT_TRUE(page);
        EXPECT_TRUE(open->isEnabled());
        tabs->setCurrentIndex(tabs->indexOf(page->parentWidget()));
        page->openMovie(clip);
        QTRY_VERIFY_WITH_TIMEOUT(page->movieDuration() > 0, 20000);
        page->playPause();
        QTRY_COMPARE_WITH_TIMEOUT(page->player()->playbackState(), QMediaPlayer::PausedState, 10000);
        ASSERT_TRUE(page->copyFrameToSource());
        EXPECT_EQ(window.sourceImage().size(), QSize(160, 120));
        EXPECT_TRUE(QFileInfo::exists(gm::Folders::underRoot(home.path()).picturesFolder + QStringLiteral("/temp~.bmp")));
        EXPECT_TRUE(window.uiLive());

        // The encoder's status goes to the status bar's progress panel.
        Q_EMIT page->statusText(QStringLiteral("Frame 3  - Size: 100  -  Time: 120000"));
        EXPECT_EQ(window.statusText(3), QStringLiteral("Frame 3  - Size: 100  -  Time: 120000"));
        Q_EMIT page->statusText(QString());
        EXPECT_TRUE(window.statusText(3).isEmpty());

        // A movie written empties the text and HTML lines of the last still
        // result; one that failed leaves them.
        gm::app::ResultLines *lines = gm::app::ResultLines::of(window);
        lines->text = QStringList{QStringLiteral("still")};
        lines->html = QStringList{QStringLiteral("<p>still</p>")};
        Q_EMIT page->encodingEnded(false, QStringLiteral("failed"));
        EXPECT_EQ(lines->text, QStringList{QStringLiteral("still")});
        Q_EMIT page->encodingEnded(true, home.file(QStringLiteral("clip_(new).mp4")));
        EXPECT_TRUE(lines->text.isEmpty());
        EXPECT_TRUE(lines->html.isEmpty());
    }
}

// A phone's portrait clip (stored on its side with a rotation) plays
// upright: the frame on show and the one taken as source are portrait, and
// turned the way the video tools turn it.
TEST(VideoPage, RotatedClipPlaysUpright)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home);
    ASSERT_FALSE(clip.isEmpty());
    for (const int degrees : {90, 180}) {
        SCOPED_TRACE(degrees);
        const QString turned = home.file(QStringLiteral("turned%1.mp4").arg(degrees));
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-i", clip, "-c", "copy",
                                           "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(degrees), turned});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
        const QSize upright = degrees == 90 ? QSize(120, 160) : QSize(160, 120);
        VideoPage page;
        page.resize(1000, 600);
        page.setPicturesFolder(home.path());
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        page.openMovie(turned);
        QTRY_VERIFY_WITH_TIMEOUT(page.movieDuration() > 0, 20000);
        EXPECT_EQ(page.movieFrameSize(), upright);
        page.playPause();
        QTRY_COMPARE_WITH_TIMEOUT(page.player()->playbackState(), QMediaPlayer::PausedState, 10000);
        page.seekBar(0);
        QSignalSpy toSource(&page, &VideoPage::frameToSource);
        QTRY_VERIFY_WITH_TIMEOUT(page.copyFrameToSource(), 10000);
        ASSERT_GE(toSource.count(), 1);
        const QImage shown(toSource.last().at(0).toString());
        ASSERT_EQ(shown.size(), upright);
        // The colour bars of the test picture run across the upright frame as
        // the ffmpeg tool shows it: the means of its quarters agree.
        const QString tool = home.file(QStringLiteral("upright%1.png").arg(degrees));
        p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-i", turned, "-frames:v", "1", tool});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
        const QImage expected = QImage(tool).scaled(2, 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage got = shown.scaled(2, 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const QRgb a = expected.pixel(x, y), b = got.pixel(x, y);
                EXPECT_NEAR(qRed(a), qRed(b), 40) << x << "," << y;
                EXPECT_NEAR(qGreen(a), qGreen(b), 40) << x << "," << y;
                EXPECT_NEAR(qBlue(a), qBlue(b), 40) << x << "," << y;
            }
    }
}
