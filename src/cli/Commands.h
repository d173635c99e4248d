#pragma once
// The commands of glyphmesh-cli. Each returns the process exit code:
// 0 all done, 1 failure (message on standard error), 2 usage error.

#include <QStringList>
#include <QTextStream>

#include <vector>

namespace gm {
class ProjectParameters;
}

namespace gm::cli {

enum ExitCode { Success = 0, Failure = 1, Usage = 2 };

class RenderOutputs;

struct Streams {
    QTextStream &out;
    QTextStream &err;
    bool errIsTerminal = false;
    // The outputs of a render in progress: failure messages name the
    // user's file names, not the staged ones. An art whose result has no
    // pixels says so here, and the outputs it could not write are left out.
    RenderOutputs *outputs = nullptr;
};

// A command a front end adds to the built-in ones (glyphmesh-cli-movie adds
// "movie" and "selftest").
struct Command {
    const char *name;
    int (*run)(const QStringList &argv, Streams &io);
};

int runCommandLine(const QStringList &argv, Streams &io, const std::vector<Command> &extra = {});

// Reads the project named on the command line (--project) into *params: a
// path, or a name in the Projects folder or among the shipped projects;
// "Default.mpr" that is nowhere is the factory project. A file that is not a
// project is refused. The file read goes to *readPath when given.
bool readNamedProject(const QString &given, ProjectParameters *params, QString *error, QString *readPath = nullptr);

// Loader messages are written for a message box (the reason on a second
// line); on standard error a failure is one line.
QString oneLine(QString message);
// Writes "glyphmesh-cli: <message>" as one line and returns Failure.
int reportFailure(Streams &io, const QString &message);

} // namespace gm::cli
