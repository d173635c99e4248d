/*
 * Keeps a list of unfinished files and deletes them when SIGINT, SIGTERM or SIGHUP ends the
 * process. The signal handler records the signal and writes a byte to a pipe; a watcher thread
 * reads it, waits a while if a CooperativeStop is held, then unlinks the listed files and exits.
 * Creating, renaming and removing staged files share one lock with that final step, so disk and
 * list change together. installStopSignals must run before signals are caught this way.
 * Separately, the first use of a folder sweeps out staged files left by processes that are gone.
 */
#include "base/StopSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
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

// The caller must hold g_lock. One matching entry is erased, so a path added twice stays listed
// once; an unknown path is ignored.
void dropLocked(const std::string &path)
{
    const auto it = std::find(g_files.begin(), g_files.end(), path);
    if (it != g_files.end())
        g_files.erase(it);
}

std::atomic<int> g_messageFd{STDERR_FILENO};

void writeAllToStderr(const std::string &text)
{
    // A write may take part of the text, so the loop continues from where it ended. Other errors
    // end it quietly, as there is nowhere left to report them.
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(g_messageFd.load(), p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Must not be called with g_lock held, since it would wait for itself. If two threads get here,
// the second blocks on the lock until the first ends the process.
[[noreturn]] void stopNow(int sig)
{
    g_lock.lock(); // kept: nothing may be created or renamed from here on
    for (const std::string &file : g_files)
        ::unlink(file.c_str());
    g_files.clear();
    const char *name = sig == SIGINT    ? "SIGINT"
                       : sig == SIGTERM ? "SIGTERM"
                       : sig == SIGHUP  ? "SIGHUP"
                                        : "a signal";
    // A progress line on a terminal is left open by its carriage return.
    const std::string message = std::string(::isatty(g_messageFd.load()) ? "\n" : "") + g_program + ": stopped by "
                                + name + "; unfinished files removed\n";
    // _exit does not flush stdio buffers, so pending standard output is written here.
    std::fflush(stdout);
    writeAllToStderr(message);
    ::_exit(128 + sig);
}

// Takes no lock and allocates nothing, because the interrupted thread may be holding g_lock or be
// inside malloc.
void onSignal(int sig)
{
    const int savedErrno = errno;
    int none = 0;
    // Succeeds only while the value is 0, so a later signal cannot change the exit code, though
    // its byte still wakes the watcher.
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
            // A second signal's byte makes poll return early; otherwise it returns 0 after 5000
            // ms. Either way the stop follows.
            int r;
            do
                r = ::poll(&wake, 1, kGraceMilliseconds);
            while (r < 0 && errno == EINTR);
        }
        stopNow(sig);
    }
}

bool allDigits(QStringView text)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The process id in a name of one of the staged forms, or 0.
qint64 stagedFormPid(const QString &name)
{
    // .gm<PID>-<name>
    if (name.startsWith(QLatin1String(".gm"))) {
        // For ".gm4321-a.obj" the dash is at 7, so the four characters from 3 give 4321.
        const qsizetype dash = name.indexOf(QLatin1Char('-'), 3);
        const QStringView pid = QStringView(name).mid(3, dash - 3);
        if (dash > 3 && dash + 1 < name.size() && allDigits(pid))
            return pid.toLongLong();
    }
    // .<name>.<PID>-<N>.part
    if (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".part"))) {
        // ".out.4321-7.part" loses its last 5 characters; in ".out.4321-7" the dash is at 9 and
        // the dot before it at 4, which leaves 4321 between them.
        const QStringView stem = QStringView(name).chopped(5);
        const qsizetype dash = stem.lastIndexOf(QLatin1Char('-'));
        const qsizetype dot = dash > 0 ? stem.lastIndexOf(QLatin1Char('.'), dash - 1) : -1;
        if (dot > 1 && allDigits(stem.mid(dash + 1)) && allDigits(stem.mid(dot + 1, dash - dot - 1)))
            return stem.mid(dot + 1, dash - dot - 1).toLongLong();
    }
    return 0;
}

bool processGone(qint64 pid)
{
    // kill treats 0 and negative numbers as process groups, and larger values would not survive
    // the cast to pid_t.
    if (pid <= 1 || pid > 0x7fffffff)
        return false;
    // Signal 0 tests for existence without sending anything. EPERM means the process exists under
    // another user, so only ESRCH counts as gone.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

std::mutex g_sweptLock;
std::set<QString> g_swept;

// Once per folder and process.
void sweepFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    {
        std::lock_guard lock(g_sweptLock);
        if (!g_swept.insert(folder).second)
            return;
    }
    removeAbandonedStagedFiles(folder);
}

} // namespace

int removeAbandonedStagedFiles(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString &name : names) {
        const qint64 pid = stagedFormPid(name);
        if (pid == 0 || pid == ::getpid() || !processGone(pid))
            continue;
        const std::string file = encoded(folder + QLatin1Char('/') + name);
        struct stat st;
        // lstat does not follow links, so a symbolic link with a matching name is left alone, as
        // are files of other users.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlink(file.c_str()) == 0)
            ++removed;
    }
    return removed;
}

void addStagedFile(const QString &path)
{
    sweepFolderOf(path);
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

int createStagedFile(const QString &path, int flags, mode_t mode)
{
    // Done before g_lock is taken, so a slow folder scan does not hold up a stop.
    sweepFolderOf(path);
    const std::string p = encoded(path);
    std::lock_guard lock(g_lock);
    // O_EXCL refuses an existing name, so a file that was already there is never listed and later
    // deleted.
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
    // On failure the temporary file stays listed, so a stop still removes it.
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
    std::call_once(once, [programName] {
        g_program = programName;
        if (::pipe2(g_wake, O_CLOEXEC) != 0)
            return;
        // The handler must never block on a full pipe.
        ::fcntl(g_wake[1], F_SETFL, ::fcntl(g_wake[1], F_GETFL) | O_NONBLOCK);
        // The pipe and its reader exist before any handler is installed, as the handler writes to
        // the pipe.
        std::thread(watch).detach();
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        // With SIGXFSZ ignored, a write beyond the file size limit fails with EFBIG instead of
        // killing the process.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // Closing the terminal ends the run as SIGTERM does, unless the
        // program was started to outlive it (nohup: SIGHUP ignored).
        struct sigaction hup = {};
        const bool hupIgnored = ::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler == SIG_IGN;
        installed = ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGTERM, &sa, nullptr) == 0
                    && (hupIgnored || ::sigaction(SIGHUP, &sa, nullptr) == 0)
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

// Without a recorded signal it acts as for SIGTERM, giving exit code 128 + 15 = 143.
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
    g_cooperative.fetch_sub(1);
    if (stopRequested())
        exitOnStop();
}

} // namespace gm
