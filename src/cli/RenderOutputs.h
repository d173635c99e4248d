#pragma once
// The files one "render" writes, as a whole: every output the command line
// names is checked before the render (format, folder, permission, not one
// of the inputs, not named twice), written under a staged name beside its
// target while the art runs, and only put in place when the whole run
// succeeded. A failed run leaves no new file and every old file untouched.
// Devices, pipes and "-" (standard output) cannot be staged and are written
// as the art writes them.

#include "cli/Commands.h"
#include "base/SafeFile.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace gm::cli {

class RenderOutputs
{
public:
    RenderOutputs() = default;
    RenderOutputs(const RenderOutputs &) = delete;
    RenderOutputs &operator=(const RenderOutputs &) = delete;
    ~RenderOutputs();

    // Registers an input file (--picture, --text, ...) that no output may name.
    void addInput(const char *option, const QString &path);

    // Checks one output: `option` names it in messages ("--out"). Returns
    // Success, Usage (the command line is at fault) or Failure (the file
    // cannot be written), with *message set.
    int addOutput(const char *option, const QString &path, bool standardOutputAllowed, QString *message);

    // The name the art writes output `path` under (a staged name beside
    // the target for regular files, the path itself for devices, pipes
    // and "-"). Unknown paths come back unchanged.
    QString writePath(const QString &path) const;

    // Whether any output goes to standard output.
    bool usesStandardOutput() const;

    // Puts every staged file in place. False with a message when one
    // cannot be (the others are then removed again where they were new).
    bool commit(QString *message);
    // The render drew nothing (a result of no pixels): commit() then puts in
    // place what was written and leaves out the rest instead of failing.
    void markResultEmpty() { m_resultEmpty = true; }
    // Removes every staged file.
    void discard();

    // Message text with staged names replaced by the names the user gave.
    QString userNames(QString message) const;

private:
    struct Output {
        QString option;
        QString path;      // as given
        OutputTarget target;
        QString staged;    // empty for devices, pipes and "-"
    };
    struct Input {
        QString option;
        QString path;
        QString identity;
    };
    std::vector<Output> m_outputs;
    std::vector<Input> m_inputs;
    bool m_resultEmpty = false;
};

} // namespace gm::cli
