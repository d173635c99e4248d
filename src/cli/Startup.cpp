#include "cli/Startup.h"

#include "cli/Commands.h"

#include <QByteArray>
#include <QDir>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gm::cli {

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

bool commandDrawsText(const char *command)
{
    return std::strcmp(command, "render") == 0 || isMovieToolCommand(command);
}

bool isMovieToolCommand(const char *command)
{
    return std::strcmp(command, "movie") == 0 || std::strcmp(command, "selftest") == 0;
}

int execMovieTool(int argc, char **argv)
{
    // The folder of this executable, as the kernel knows it.
    std::string self(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string tool;
    if (n > 0) {
        self.resize(static_cast<size_t>(n));
        tool = self.substr(0, self.rfind('/') + 1) + kMovieToolName;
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
    ::execv(tool.c_str(), args.data());
    std::fprintf(stderr, "glyphmesh-cli: cannot start %s for \"%s\": %s\n", tool.c_str(), argv[1],
                 std::strerror(errno));
    return Failure;
}

QString movieUsageText()
{
    return QStringLiteral(
        "  movie --in FILE --art mosaic|ascii [--text FILE | --quick-text TEXT]\n"
        "        [--format 0-6] [--size N|WxH] [--bitrate K] [--start S] [--end S] [--mute]\n"
        "        [--project FILE] [--set KEY=VALUE]... [--seed N] [--workers N] [--out FILE]\n"
        "        [--verbose]\n"
        "      Turns every frame of a movie into a text mosaic (which writes --text or\n"
        "      --quick-text) or ASCII art and encodes a new movie. Formats: 0 H.264 .mp4,\n"
        "      1 Quick Sync .mp4, 2 ProRes .mov, 3 .wmv, 4 and 5 MPEG-4 .avi, 6 .webm.\n"
        "      --size is an index of the size list (0 = the source's size) or WxH.\n"
        "      --start/--end cut a section (seconds). Without --out the movie is written\n"
        "      next to the source as NAME_(new).EXT (or NAME_(new_1).EXT, ...).\n"
        "      --verbose also prints the option texts given to the encoder.\n");
}

} // namespace gm::cli
