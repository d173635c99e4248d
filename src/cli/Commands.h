#pragma once
// The commands of glyphmesh-cli. Each returns the process exit code:
// 0 all done, 1 failure (message on standard error), 2 usage error.

#include <QStringList>
#include <QTextStream>

namespace gm::cli {

enum ExitCode { Success = 0, Failure = 1, Usage = 2 };

struct Streams {
    QTextStream &out;
    QTextStream &err;
    bool errIsTerminal = false;
};

int runCommandLine(const QStringList &argv, Streams &io);

// Usage text of the whole tool.
QString usageText();

} // namespace gm::cli
