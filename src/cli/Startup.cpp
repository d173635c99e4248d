#include "cli/Startup.h"

#include "cli/CommandArgs.h"
#include "cli/CommandTable.h"
#include "cli/Commands.h"
#include "base/StopSignals.h"
#include "core/DiagnosticLog.h"
#include "core/PictureFormats.h"

#include <QByteArray>

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Present when the program is built with a sanitizer: where its reports go.
extern "C" void __sanitizer_set_report_fd(void *fd) __attribute__((weak));

namespace gm::cli {

// Has to run before the application object is made, since Qt chooses its platform plugin at that
// point. Values the caller has set are kept.
void prepareEnvironment()
{
    // Fonts need a GUI application object; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Without a session the platform layer wants a private runtime folder.
        const QByteArray dir = QDir::tempPath().toUtf8() + "/glyphmesh-runtime-" + QByteArray::number(getuid());
        if (::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST)
            qputenv("XDG_RUNTIME_DIR", dir);
    }
}

namespace {

// An SVG picture is drawn by Qt's own reader, which sets its text with the
// platform's fonts.
bool pictureIsDrawing(const char *path)
{
    // Only a plain file is looked into: what a pipe gives is read once, by the loader.
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const PictureFormat format = detectPictureFormat(file.read(kPictureSniffBytes), QFileInfo(file).suffix());
    return format.decoder == PictureDecoder::Qt && (format.name == "svg" || format.name == "svgz");
}

} // namespace

bool commandDrawsText(int argc, char **argv)
{
    if (argc < 2)
        return false;
    if (isMovieToolCommand(argv[1]))
        return true;
    for (int i = 2; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--") == 0)
            break;
        if ((std::strcmp(a, "--picture") == 0 && i + 1 < argc && pictureIsDrawing(argv[i + 1]))
            || (std::strncmp(a, "--picture=", 10) == 0 && pictureIsDrawing(a + 10)))
            return true;
    }
    if (std::strcmp(argv[1], "render") != 0)
        return false;
    // The command line as render reads it; one it refuses ends with its
    // usage error, which draws nothing either way.
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    QString error;
    const auto args = Args::parse(words, 2, optionDefs(*findCommand(QStringLiteral("render"))), &error);
    if (!args)
        return true;
    // The drawing outputs (metafile, PDF, SVG) set text with Qt's fonts; ASCII
    // art chooses and places its characters through the glyph cache.
    const QStringList drawing = drawingOutputOptions();
    if (std::any_of(drawing.begin(), drawing.end(), [&](const QString &o) { return args->has(o); }))
        return true;
    return args->value("art") != QLatin1String("ascii");
}

bool isMovieToolCommand(const char *command)
{
    return std::strcmp(command, "movie") == 0 || std::strcmp(command, "selftest") == 0;
}

namespace {
// Standard error before LibraryChatter took it over; -1 while it has not.
int g_originalErr = -1;
} // namespace

int execMovieTool(int argc, char **argv)
{
    // The folder of this executable, as the kernel knows it; without /proc
    // (a bare chroot) as the shell found it.
    std::string self(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) {
        std::string found = argv[0];
        if (found.find('/') == std::string::npos) {
            const char *path = std::getenv("PATH");
            std::string dirs = path ? path : "";
            for (size_t start = 0; start <= dirs.size();) {
                const size_t end = std::min(dirs.find(':', start), dirs.size());
                const std::string candidate = dirs.substr(start, end - start) + "/" + argv[0];
                if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
                    found = candidate;
                    break;
                }
                start = end + 1;
            }
        }
        if (::realpath(found.c_str(), self.data()))
            n = ssize_t(std::strlen(self.c_str()));
    }
    std::string tool;
    if (n > 0) {
        self.resize(static_cast<size_t>(n));
        // Beside this program in the build tree; in libexec once installed.
        const std::string folder = self.substr(0, self.rfind('/') + 1);
        tool = folder + kMovieToolName;
        const std::string installed = folder + GM_MOVIE_TOOL_FROM_BIN + "/" + kMovieToolName;
        if (::access(tool.c_str(), X_OK) != 0 && ::access(installed.c_str(), X_OK) == 0)
            tool = installed;
    } else {
        tool = kMovieToolName;
    }
    std::vector<char *> args;
    args.push_back(tool.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    // Standard error as the caller found it, not the pipe of the library
    // chatter, whose reader ends with this process.
    if (g_originalErr >= 0)
        ::dup2(g_originalErr, STDERR_FILENO);
    ::execv(tool.c_str(), args.data());
    std::fprintf(stderr, "glyphmesh-cli: cannot start %s for \"%s\": %s\n", tool.c_str(), argv[1],
                 std::strerror(errno));
    return Failure;
}

namespace {

// Both are set before the reader thread starts, and g_chatterOut is cleared only after that thread
// is joined, so the reader needs no lock for them.
bool g_verbose = false;
FILE *g_chatterOut = nullptr;

void passOn(const QByteArray &line)
{
    if (line.isEmpty())
        return;
    logLine(QString::fromLocal8Bit(line));
    if (g_verbose && g_chatterOut) {
        std::fprintf(g_chatterOut, "glyphmesh-cli: library: %s\n", line.constData());
        std::fflush(g_chatterOut);
    }
}

// Splits a message of several lines so that each gets its own log entry and prefix. It calls
// passOn() directly instead of going through the pipe.
void chatterMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    for (const QString &line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        passOn(line.toLocal8Bit());
}

} // namespace

// Stops at "--", so a later "--verbose" is an operand and does not count.
bool argumentsAskVerbose(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--verbose") == 0)
            return true;
    }
    return false;
}

LibraryChatter::LibraryChatter(bool verbose)
{
    g_verbose = verbose;
    int fds[2];
    std::fflush(stderr);
    m_savedErr = ::dup(STDERR_FILENO);
    if (m_savedErr < 0 || ::pipe(fds) != 0) {
        if (m_savedErr >= 0)
            ::close(m_savedErr);
        m_savedErr = -1;
        return;
    }
    ::fcntl(m_savedErr, F_SETFD, FD_CLOEXEC);
    g_originalErr = m_savedErr;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    m_programErr = ::fdopen(::dup(m_savedErr), "w");
    if (m_programErr) {
        std::setvbuf(m_programErr, nullptr, _IOLBF, 0);
        setStopMessageDescriptor(::fileno(m_programErr));
    }
    g_chatterOut = m_programErr;
    // A sanitizer's report must reach the terminal, not the pipe: the
    // process it reports on ends before the reader could pass it on. Its
    // descriptor stays open to the end, for the reports made at exit.
    if (__sanitizer_set_report_fd) {
        const int reportFd = ::fcntl(m_savedErr, F_DUPFD_CLOEXEC, 3);
        if (reportFd >= 0)
            __sanitizer_set_report_fd(reinterpret_cast<void *>(intptr_t(reportFd)));
    }
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    const int readEnd = fds[0];
    m_reader = std::thread([readEnd] {
        QByteArray pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            pending.append(buffer, n);
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                passOn(pending.left(end));
                pending.remove(0, end + 1);
            }
        }
        passOn(pending);
        ::close(readEnd);
    });
    qInstallMessageHandler(chatterMessage);
}

LibraryChatter::~LibraryChatter()
{
    if (m_savedErr < 0)
        return;
    qInstallMessageHandler(nullptr);
    std::fflush(stderr);
    // Standard error back to the terminal closes the pipe: the reader ends.
    ::dup2(m_savedErr, STDERR_FILENO);
    g_originalErr = -1;
    ::close(m_savedErr);
    if (m_reader.joinable())
        m_reader.join();
    g_chatterOut = nullptr;
    setStopMessageDescriptor(STDERR_FILENO);
    if (m_programErr)
        std::fclose(m_programErr);
}

} // namespace gm::cli
