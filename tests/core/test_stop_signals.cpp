// A signal while files are being written: every temporary and staged file
// goes, the old file stays, the exit code says which signal it was. Each case
// runs in a child process (the stop ends the process).
#include "base/SafeFile.h"
#include "base/StopSignals.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gm;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

enum class Ending { Immediate, ExitOnStop, ScopeEnds };

// In the child: a half-written replacement of old.txt and a staged output of
// the kind the command-line tool keeps until the run is complete; then the
// signal.
[[noreturn]] void writeThenSignal(const QString &folder, int sig, Ending ending)
{
    std::signal(SIGHUP, SIG_DFL); // as from a terminal, whatever ran the tests
    installStopSignals("gmtest");
    auto scope = ending == Ending::Immediate ? nullptr : new CooperativeStop;
    AtomicFile file(folder + QStringLiteral("/old.txt"));
    if (!file.open() || file.write(QByteArray(1 << 20, 'n')) < 0)
        _exit(3);
    const QString staged = folder + QStringLiteral("/.gm1-0-big.png");
    addStagedFile(staged);
    if (!writeFileAtomically(staged, "staged", nullptr))
        _exit(3);
    std::raise(sig);
    if (ending == Ending::Immediate) {
        for (;;)
            pause();
    }
    // The work notices at its next step, and its files are all still there.
    for (int i = 0; i < 2000 && !stopRequested(); ++i)
        usleep(1000);
    if (!stopRequested() || stopExitCode() != 128 + sig || entries(folder).size() != 3)
        _exit(4);
    if (ending == Ending::ExitOnStop)
        exitOnStop();
    delete scope;
    _exit(5);
}

TEST(StopSignals, SignalRemovesStagedFilesAndKeepsTheOldFile)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const struct {
        int sig;
        Ending ending;
        const char *message;
    } cases[] = {
        {SIGINT, Ending::Immediate, "gmtest: stopped by SIGINT; unfinished files removed"},
        {SIGTERM, Ending::Immediate, "gmtest: stopped by SIGTERM; unfinished files removed"},
        {SIGTERM, Ending::ExitOnStop, "gmtest: stopped by SIGTERM"},
        {SIGINT, Ending::ScopeEnds, "gmtest: stopped by SIGINT"},
        {SIGHUP, Ending::Immediate, "gmtest: stopped by SIGHUP; unfinished files removed"},
        {SIGHUP, Ending::ExitOnStop, "gmtest: stopped by SIGHUP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        gmtest::TestHome home;
        const QString folder = home.file(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(gmtest::writeFile(folder + QStringLiteral("/old.txt"), "old"));
        EXPECT_EXIT(writeThenSignal(folder, c.sig, c.ending), testing::ExitedWithCode(128 + c.sig), c.message);
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("old.txt")});
        EXPECT_EQ(gmtest::readFile(folder + QStringLiteral("/old.txt")), QByteArray("old"));
    }
}

TEST(StopSignals, HangUpIgnoredAtStartStaysIgnored)
{
    // Started with nohup: closing the terminal must not end the run.
    GTEST_FLAG_SET(death_test_style, "fast");
    const auto child = [] {
        std::signal(SIGHUP, SIG_IGN);
        installStopSignals("gmtest");
        std::raise(SIGHUP);
        _exit(stopRequested() ? 1 : 0);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

TEST(StopSignals, AbandonedStagedFilesOfEndedRunsGo)
{
    // A child that has ended: its id names no running process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const QString dead = QString::number(child);
    const QString alive = QString::number(getpid());
    const struct {
        QString name;
        bool removed;
    } cases[] = {
        {".gm" + dead + "-0-out.svg", true},          // an output of the tool
        {".gm" + dead + "-out.mp4", true},            // a movie
        {"..gm" + dead + "-0-out.svg." + dead + "-1.part", true}, // its temporary file
        {".photo.png." + dead + "-12.part", true},
        {".gm" + alive + "-out.mp4", false},          // a run still going
        {".photo.png." + alive + "-0.part", false},
        {".gm1-out.mp4", false},
        {"gm" + dead + "-out.mp4", false},            // not hidden: the user's
        {".gm" + dead + "-", false},
        {".gm-" + dead + "-out.mp4", false},
        {".gmx" + dead + "-out.mp4", false},
        {".photo.png." + dead + "-12.partial", false},
        {".photo.png." + dead + ".part", false},
        {".photo.png.x" + dead + "-1.part", false},
        {"." + dead + "-1.part", false},
        {"notes.txt", false},
    };
    gmtest::TestHome home;
    const QString folder = home.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList kept;
    for (const auto &c : cases) {
        ASSERT_TRUE(gmtest::writeFile(folder + "/" + c.name, "left over"));
        if (!c.removed)
            kept << c.name;
    }
    // Only regular files: a folder or a link in the form stays.
    ASSERT_TRUE(QDir().mkpath(folder + "/.gm" + dead + "-folder"));
    ASSERT_TRUE(QFile::link(folder + "/notes.txt", folder + "/.gm" + dead + "-link"));
    kept << ".gm" + dead + "-folder" << ".gm" + dead + "-link";
    kept.sort();

    // The first file this process stages in the folder clears it.
    const QString staged = folder + QStringLiteral("/.gm") + alive + QStringLiteral("-0-new.png");
    addStagedFile(staged);
    EXPECT_EQ(entries(folder), kept);
    dropStagedFile(staged);
}

TEST(StopSignals, FileSizeLimitFailsTheWriteInsteadOfEndingTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("big.bin"));
    const auto child = [&] {
        installStopSignals("gmtest");
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool written = writeFileAtomically(path, QByteArray(1 << 20, 'x'), &error);
        std::fprintf(stderr, "%s\n", qPrintable(error));
        _exit(!written && entries(home.path()).isEmpty() && stagedFileCount() == 0 ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "File too large");
}

TEST(StopSignals, StagedFilesAreTrackedUntilPutInPlace)
{
    gmtest::TestHome home;
    const QString staged = home.file(QStringLiteral(".staged"));
    const QString target = home.file(QStringLiteral("target"));
    const int before = stagedFileCount();
    const int fd = createStagedFile(staged, O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(createStagedFile(staged, O_WRONLY | O_CLOEXEC, 0644), -1) << "an existing file is never taken over";
    EXPECT_EQ(stagedFileCount(), before + 1);
    EXPECT_EQ(renameStagedFile(staged, target), 0);
    EXPECT_EQ(stagedFileCount(), before);
    EXPECT_TRUE(QFileInfo::exists(target));

    // A file listed and not put in place goes with removeStagedFiles().
    addStagedFile(staged);
    ASSERT_TRUE(gmtest::writeFile(staged, "x"));
    removeStagedFiles();
    EXPECT_FALSE(QFileInfo::exists(staged));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(stagedFileCount(), 0);
}

} // namespace
