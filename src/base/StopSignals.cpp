/*
 * Keeps a list of files not yet renamed into place and deletes them when SIGINT or SIGTERM ends
 * the process. The signal handler just records the signal and writes a byte to a pipe; a detached
 * thread reads it and does the locking and the exit, as a handler may not take a mutex. Creating,
 * renaming and removing files share that mutex with the stop, so the disk and the list change
 * together. While a CooperativeStop scope is held, the work gets a grace period to notice
 * stopRequested(), and the scope's destructor then ends the process.
 */
#include "base/StopSignals.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdio.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace gm {

namespace {

// The list and everything that creates, renames or removes a listed file
// holds this lock; the stop takes it and never gives it back.
std::mutex g_lock;
std::vector<std::string> g_files;

int g_wake[2] = {-1, -1};               // signal handler -> watcher
std::atomic<int> g_stopSignal{0};       // the first SIGINT or SIGTERM
std::atomic<int> g_cooperative{0};      // CooperativeStop scopes held
std::string g_program = "glyphmesh";
constexpr int kGraceMilliseconds = 5000;

std::string encoded(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

void dropLocked(const std::string &path)
{
    const auto it = std::find(g_files.begin(), g_files.end(), path);
    if (it != g_files.end())
        g_files.erase(it);
}

std::atomic<int> g_messageFd{STDERR_FILENO};

void writeAllToStderr(const std::string &text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(g_messageFd.load(), p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // Giving up on an error keeps a closed descriptor from holding up the exit.
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The caller must not hold g_lock, which is not recursive. If two threads get here, the second
// waits on the lock until the first ends the process.
[[noreturn]] void stopNow(int sig)
{
    g_lock.lock(); // kept: nothing may be created or renamed from here on
    for (const std::string &file : g_files)
        ::unlink(file.c_str());
    g_files.clear();
    const char *name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a signal";
    // A progress line on a terminal is left open by its carriage return.
    const std::string message = std::string(::isatty(g_messageFd.load()) ? "\n" : "") + g_program + ": stopped by "
                                + name + "; unfinished files removed\n";
    // _exit() skips the stdio buffers, so pending output is flushed by hand.
    std::fflush(stdout);
    writeAllToStderr(message);
    ::_exit(128 + sig);
}

void onSignal(int sig)
{
    const int savedErrno = errno;
    int none = 0;
    // Succeeds only while the value is 0, so SIGINT followed by SIGTERM still reports SIGINT and
    // exits with 128 + 2 = 130.
    g_stopSignal.compare_exchange_strong(none, sig);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
    errno = savedErrno;
}

void watch()
{
    for (;;) {
        char byte;
        const ssize_t n = ::read(g_wake[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        const int sig = g_stopSignal.load();
        if (g_cooperative.load() > 0) {
            // The work stops at its next step; a second signal or the end
            // of the grace period stops it here.
            pollfd wake{g_wake[0], POLLIN, 0};
            // A second byte (1) and a timeout (0) both lead to the stop, so the result matters
            // only for retrying after EINTR.
            int r;
            do
                r = ::poll(&wake, 1, kGraceMilliseconds);
            while (r < 0 && errno == EINTR);
        }
        stopNow(sig);
    }
}

} // namespace

void addStagedFile(const QString &path)
{
    const std::string p = encoded(path);
    std::lock_guard lock(g_lock);
    g_files.push_back(p);
}

void dropStagedFile(const QString &path)
{
    const std::string p = encoded(path);
    std::lock_guard lock(g_lock);
    dropLocked(p);
}

// O_EXCL makes an existing file an error, so a file that was already there is never listed and
// deleted by a stop.
int createStagedFile(const QString &path, int flags, mode_t mode)
{
    const std::string p = encoded(path);
    std::lock_guard lock(g_lock);
    const int fd = ::open(p.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0)
        g_files.push_back(p);
    return fd;
}

int renameStagedFile(const QString &from, const QString &to)
{
    const std::string f = encoded(from);
    const std::string t = encoded(to);
    std::lock_guard lock(g_lock);
    // After a failed rename the temporary file stays listed, so a stop still removes it.
    if (::rename(f.c_str(), t.c_str()) != 0)
        return errno;
    dropLocked(f);
    return 0;
}

void removeStagedFile(const QString &path)
{
    const std::string p = encoded(path);
    std::lock_guard lock(g_lock);
    ::unlink(p.c_str());
    dropLocked(p);
}

void removeStagedFiles()
{
    std::lock_guard lock(g_lock);
    for (const std::string &file : g_files)
        ::unlink(file.c_str());
    g_files.clear();
}

int stagedFileCount()
{
    std::lock_guard lock(g_lock);
    return static_cast<int>(g_files.size());
}

void setStopMessageDescriptor(int fd)
{
    g_messageFd.store(fd);
}

bool installStopSignals(const char *programName)
{
    static std::once_flag once;
    static bool installed = false;
    // Later calls change nothing, not even the program name, and return the first call's result.
    std::call_once(once, [programName] {
        g_program = programName;
        if (::pipe2(g_wake, O_CLOEXEC) != 0)
            return;
        // The handler must never block on a full pipe.
        ::fcntl(g_wake[1], F_SETFL, ::fcntl(g_wake[1], F_GETFL) | O_NONBLOCK);
        std::thread(watch).detach();
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // With SIGXFSZ ignored, a write past the file size limit fails with EFBIG instead of
        // killing the process.
        installed = ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0
                    && ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
    });
    return installed;
}

bool stopRequested()
{
    return g_stopSignal.load(std::memory_order_relaxed) != 0;
}

int stopExitCode()
{
    const int sig = g_stopSignal.load();
    return sig ? 128 + sig : 0;
}

void exitOnStop()
{
    const int sig = g_stopSignal.load();
    stopNow(sig ? sig : SIGTERM);
}

CooperativeStop::CooperativeStop()
{
    g_cooperative.fetch_add(1);
}

CooperativeStop::~CooperativeStop()
{
    // The count drops before the check: a signal arriving after the check then finds no scope held
    // and is handled by the watcher without the grace period.
    g_cooperative.fetch_sub(1);
    if (stopRequested())
        exitOnStop();
}

} // namespace gm
