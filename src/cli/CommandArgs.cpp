/*
 * Connects the generic parser to the command table and gives the commands one way to report usage
 * errors. parseCommandArgs comes first; the read functions then take shared options from its
 * result. Failures are written to io.err at once, so a caller only passes the returned code on.
 */
#include "cli/CommandArgs.h"

#include "base/ThreadBudget.h"
#include "cli/CommandTable.h"
#include "output/Exporter.h"

#include <QDateTime>

namespace gm::cli {

int usageError(Streams &io, const QString &message)
{
    io.err << "glyphmesh-cli: " << message << "\n"
           << "Try 'glyphmesh-cli --help'.\n";
    io.err.flush();
    return Usage;
}

std::optional<Args> parseCommandArgs(const QStringList &argv, const char *command, Streams &io, int *code,
                                     int positionals, const QString &countMessage)
{
    *code = Usage;
    // The command must be in the table, because the entry is dereferenced without a check.
    const CommandEntry *entry = findCommand(QLatin1String(command));
    QString error;
    auto args = Args::parse(argv, 2, optionDefs(*entry), &error);
    if (!args) {
        usageError(io, error);
        return std::nullopt;
    }
    const qsizetype given = args->positional().size();
    if (positionals != kAnyPositionals && given != positionals) {
        // When none are allowed, given is at least 1 here, so first() has an element.
        usageError(io, positionals == 0 ? QStringLiteral("unexpected argument %1").arg(args->positional().first())
                                        : countMessage);
        return std::nullopt;
    }
    *code = Success;
    return args;
}

int readSeed(const Args &args, Streams &io, quint64 *seed)
{
    if (!args.has("seed")) {
        *seed = quint64(QDateTime::currentMSecsSinceEpoch());
        return Success;
    }
    // On a failed conversion *seed becomes 0; callers must go by the returned code.
    bool ok = false;
    *seed = args.value("seed").toULongLong(&ok);
    return ok ? Success : usageError(io, QStringLiteral("--seed takes a whole number"));
}

int readThreads(const Args &args, Streams &io)
{
    // Without the option the budget stays as it was, rather than going back to the CPU mask.
    if (!args.has("threads"))
        return Success;
    bool ok = false;
    const int threads = args.value("threads").toInt(&ok);
    if (!ok || threads < 1 || threads > kMaxThreadBudget)
        return usageError(io, QStringLiteral("--threads takes a number from 1 to %1").arg(kMaxThreadBudget));
    setThreadBudget(threads);
    return Success;
}

QStringList drawingOutputOptions()
{
    // Reads the registry at each call, whereas the command table takes its drawing options from it
    // once.
    QStringList names;
    for (const Exporter *e : ExporterRegistry::instance().ofKind(ExportKind::Drawing))
        names << e->name();
    return names;
}

QStringList outputOptions()
{
    return QStringList{QStringLiteral("out"), QStringLiteral("text-out"), QStringLiteral("html-out")}
           + drawingOutputOptions();
}

} // namespace gm::cli
