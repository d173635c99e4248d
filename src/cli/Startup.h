#pragma once
// What glyphmesh-cli does before it runs a command: the environment the
// platform layer wants, the application object the command needs, and the
// hand-over of the movie commands to glyphmesh-cli-movie. Start-up loads no
// more than the command uses: the movie libraries only in that second tool,
// fonts only for the commands that draw.

#include <QString>

#include <cstdio>
#include <thread>

namespace gm::cli {

// The executable that runs "movie" and "selftest"; it lies beside glyphmesh-cli.
inline constexpr char kMovieToolName[] = "glyphmesh-cli-movie";

// Offscreen platform and a private runtime folder unless the caller set them.
void prepareEnvironment();

// Whether the command line draws text and so needs the GUI application
// object with its fonts (also when its picture is an SVG drawing, whose
// text Qt sets); the others run on the core object.
bool commandDrawsText(int argc, char **argv);

// Whether `command` is one glyphmesh-cli-movie runs.
bool isMovieToolCommand(const char *command);

// Replaces this process by glyphmesh-cli-movie with the same arguments.
// Returns only when it cannot be started: the exit code after a message on
// standard error.
int execMovieTool(int argc, char **argv);

// What the image libraries write on their own (libpng's errors, TIFF
// warnings, Qt's warnings) is taken off standard error: each line goes to
// the diagnostic log, and to standard error only with --verbose, after
// "glyphmesh-cli: library: ". The tool's own messages go to programErr().
class LibraryChatter
{
public:
    explicit LibraryChatter(bool verbose);
    ~LibraryChatter(); // restores standard error and passes on what is left
    LibraryChatter(const LibraryChatter &) = delete;
    LibraryChatter &operator=(const LibraryChatter &) = delete;

    FILE *programErr() const { return m_programErr ? m_programErr : stderr; }

private:
    FILE *m_programErr = nullptr;
    int m_savedErr = -1;
    std::thread m_reader;
};

// Whether the arguments ask for --verbose (before a "--").
bool argumentsAskVerbose(int argc, char **argv);

} // namespace gm::cli
