// The all-or-nothing file's failure paths, used directly and through the
// writers of the project and settings files. The failures a disk gives late
// (a sync that finds it full, a rename that is refused) are put in by
// replacing the system calls for this test program.

#include "core/AppSettings.h"
#include "core/ProjectFile.h"
#include "base/SafeFile.h"
#include "support/TestHome.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

enum class Fault { None, Rename, Sync };
std::atomic<Fault> g_fault{Fault::None};

// Makes one kind of system call fail while it lives.
struct FaultGuard {
    explicit FaultGuard(Fault f) { g_fault = f; }
    ~FaultGuard() { g_fault = Fault::None; }
};

} // namespace

// Every call of this program lands here; unless a fault is armed the call is
// passed on to the system.
extern "C" int rename(const char *from, const char *to) noexcept
{
    if (g_fault == Fault::Rename) {
        errno = EACCES;
        return -1;
    }
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int fsync(int fd)
{
    if (g_fault == Fault::Sync) {
        errno = ENOSPC;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}

using namespace gm;

namespace {

struct Writer {
    const char *name;
    // Writes `path` (which holds older content); false with a message on failure.
    std::function<bool(const QString &path, QString *error)> write;
};

const Writer kWriters[] = {
    {"atomic file",
     [](const QString &path, QString *error) {
         AtomicFile file(path);
         if (!file.open() || file.write("new content") != 11)
             return false;
         const bool ok = file.commit();
         *error = file.errorMessage();
         return ok;
     }},
    {"whole file", [](const QString &path, QString *error) { return writeFileAtomically(path, "new", error); }},
    {"file named by a library",
     [](const QString &path, QString *error) {
         return writeThroughTemporaryFile(
             path, [](const QString &temp, QString *) { return gmtest::writeFile(temp, "new"); }, error);
     }},
    {"project", [](const QString &path, QString *error) { return writeProjectFile(path, ProjectParameters(), error); }},
    {"settings", [](const QString &path, QString *error) { return AppSettings().write(path, error); }},
    {"visual style",
     [](const QString &path, QString *error) {
         return AppSettings::writeVisualStyle(path, QStringLiteral("Diamond"), error);
     }},
};

} // namespace

TEST(AtomicFile, ALateFailureKeepsTheOldFileAndLeavesNoStagedFile)
{
    const QByteArray old = "[Settings]\nLanguage=German\n";
    for (Fault fault : {Fault::Rename, Fault::Sync}) {
        const char *reason = std::strerror(fault == Fault::Rename ? EACCES : ENOSPC);
        for (const Writer &w : kWriters) {
            SCOPED_TRACE(std::string(w.name) + (fault == Fault::Rename ? ", rename" : ", sync"));
            gmtest::TestHome home;
            const QString path = home.file(QStringLiteral("kept.ini"));
            ASSERT_TRUE(gmtest::writeFile(path, old));
            QString error;
            bool ok = true;
            {
                FaultGuard guard(fault);
                ok = w.write(path, &error);
            }
            EXPECT_FALSE(ok);
            EXPECT_TRUE(error.contains(QStringLiteral("kept.ini")) && error.contains(QString::fromLocal8Bit(reason)))
                << error.toStdString();
            EXPECT_EQ(gmtest::readFile(path), old);
            EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QStringLiteral("kept.ini")});

            // Without the fault the same writer replaces the file.
            ASSERT_TRUE(w.write(path, &error)) << error.toStdString();
            EXPECT_NE(gmtest::readFile(path), old);
        }
    }
}

TEST(AtomicFile, ANewFileThatFailsLeavesNothing)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("new.txt"));
    AtomicFile file(path);
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("abc"), 3);
    {
        FaultGuard guard(Fault::Rename);
        EXPECT_FALSE(file.commit());
    }
    EXPECT_TRUE(file.failed());
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // A file that is never committed is dropped with its staged copy.
    {
        AtomicFile dropped(path);
        ASSERT_TRUE(dropped.open());
        ASSERT_EQ(dropped.write("abc"), 3);
    }
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
