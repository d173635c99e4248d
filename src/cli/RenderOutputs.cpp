/*
 * Keeps the user's files untouched until a render has succeeded: each regular output is written
 * under a staged name beside its target and moved into place at the end. Inputs are registered
 * first, then outputs, since an output is compared only with what is already known. The art asks
 * writePath() where to write, and commit() places the results. An output's staged name is
 * non-empty just while its file is pending, so discard(), also run by the destructor, leaves
 * committed files alone.
 */
#include "cli/RenderOutputs.h"

#include "base/StopSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <unistd.h>

namespace gm::cli {

namespace {

// A staged name beside the target that ends in the target's own name, so
// that writers choosing a format by extension see the same extension.
QString stagedNameFor(const QString &target)
{
    static std::atomic<unsigned> counter{0};
    const QFileInfo info(target);
    for (;;) {
        // For /home/a/poster.pdf, process 4321 and counter 0 this gives
        // /home/a/.gm4321-0-poster.pdf. Staying in the target's directory lets the file be moved
        // without crossing file systems.
        const QString candidate = QStringLiteral("%1/.gm%2-%3-%4")
                                      .arg(info.absolutePath())
                                      .arg(::getpid())
                                      .arg(counter.fetch_add(1))
                                      .arg(info.fileName());
        // exists() follows links and is false for a dangling one, so links are tested separately.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

} // namespace

RenderOutputs::~RenderOutputs()
{
    discard();
}

void RenderOutputs::addInput(const char *option, const QString &path)
{
    if (path.isEmpty())
        return;
    m_inputs.push_back({QString::fromLatin1(option), path, existingFileIdentity(path)});
}

// Returns Usage for a command line that contradicts itself and Failure for a target that cannot be
// written; in both cases nothing is registered.
int RenderOutputs::addOutput(const char *option, const QString &path, bool standardOutputAllowed,
                             QString *message)
{
    const QString name = QString::fromLatin1(option);
    if (path == QLatin1String("-") && !standardOutputAllowed) {
        *message = QStringLiteral("%1 cannot write to standard output (\"-\"); give a file name").arg(name);
        return Usage;
    }
    QString error;
    const auto target = checkOutputWritable(path, standardOutputAllowed, &error);
    if (!target) {
        *message = error;
        return Failure;
    }
    const bool shared = target->kind == OutputTarget::Kind::InPlace; // /dev/null twice is fine
    if (!shared) {
        for (const Input &in : m_inputs) {
            // An input with an empty identity is passed over, as it would otherwise match a target
            // whose identity is empty too.
            if (!in.identity.isEmpty() && in.identity == target->identity) {
                *message = QStringLiteral("%1 %2 names the input file of %3: writing it would destroy it")
                               .arg(name, path, in.option);
                return Usage;
            }
        }
        for (const Output &out : m_outputs) {
            if (out.target.identity == target->identity) {
                *message = QStringLiteral("%1 and %2 name the same file %3").arg(out.option, name, path);
                return Usage;
            }
        }
    }
    Output out{name, path, *target, QString()};
    if (target->kind == OutputTarget::Kind::NewFile || target->kind == OutputTarget::Kind::Replace) {
        out.staged = stagedNameFor(target->path);
        addStagedFile(out.staged); // removed should a signal end the run
    }
    m_outputs.push_back(out);
    return Success;
}

// A path that was never registered, or has no staged file, comes back unchanged.
QString RenderOutputs::writePath(const QString &path) const
{
    for (const Output &o : m_outputs)
        if (o.path == path)
            return o.staged.isEmpty() ? o.path : o.staged;
    return path;
}

bool RenderOutputs::usesStandardOutput() const
{
    for (const Output &o : m_outputs)
        if (o.target.kind == OutputTarget::Kind::StandardOutput)
            return true;
    return false;
}

bool RenderOutputs::commit(QString *message)
{
    // Every staged file must be there: an art that did not write one of its
    // outputs has failed, not succeeded.
    for (Output &o : m_outputs) {
        // With an empty result only the missing files are let go; a text output that was written
        // is still placed below.
        if (m_resultEmpty && !o.staged.isEmpty() && !QFileInfo::exists(o.staged)) {
            dropStagedFile(o.staged);
            o.staged.clear();
            continue;
        }
        if (!o.staged.isEmpty() && !QFileInfo(o.staged).isFile()) {
            *message = writeErrorMessage(o.path, QStringLiteral("nothing was written for %1").arg(o.option));
            discard();
            return false;
        }
    }
    // Placing starts only after the first loop has found every file. New files are remembered so
    // that a later failure can take them back; a replaced file is not, since deleting it would
    // leave the user with neither version.
    std::vector<QString> placedNew;
    for (Output &o : m_outputs) {
        if (o.staged.isEmpty())
            continue;
        QString error;
        if (!replaceWithTemporaryFile(o.staged, o.target, &error)) {
            *message = error;
            // Cleared so that discard() skips this output and removes only those still waiting.
            o.staged.clear();
            for (const QString &made : placedNew)
                QFile::remove(made);
            discard();
            return false;
        }
        if (o.target.kind == OutputTarget::Kind::NewFile)
            placedNew.push_back(o.target.path);
        o.staged.clear();
    }
    return true;
}

void RenderOutputs::discard()
{
    for (Output &o : m_outputs) {
        if (!o.staged.isEmpty())
            removeStagedFile(o.staged);
        o.staged.clear();
    }
}

// Must run before commit() or discard() clears the staged names, or there is nothing left to
// translate.
QString RenderOutputs::userNames(QString message) const
{
    for (const Output &o : m_outputs) {
        if (o.staged.isEmpty())
            continue;
        message.replace(QDir::toNativeSeparators(o.staged), o.path);
        message.replace(o.staged, o.path);
    }
    return message;
}

} // namespace gm::cli
