#pragma once
// The one way every command of glyphmesh-cli reads its command line: the
// options the command table lists for it, its positional arguments counted,
// a usage error written alike everywhere, and the options several commands
// share (--seed, --threads) read once.

#include "cli/CliArgs.h"
#include "cli/Commands.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace gm::cli {

// Writes "glyphmesh-cli: <message>" and the hint to the help; returns Usage.
int usageError(Streams &io, const QString &message);

// Any number of positional arguments.
inline constexpr int kAnyPositionals = -1;

// Parses argv (after the command word) against the options of `command` in
// the command table and checks the positional arguments: exactly
// `positionals` of them (none by default: "unexpected argument X"; another
// count is told with `countMessage`). On a usage error it is written and
// nullopt comes back with *code set to Usage.
std::optional<Args> parseCommandArgs(const QStringList &argv, const char *command, Streams &io, int *code,
                                     int positionals = 0, const QString &countMessage = {});

// --seed N into *seed, or the clock when it is not given. Returns Success, or
// Usage (written) for a value that is no whole number.
int readSeed(const Args &args, Streams &io, quint64 *seed);
// --threads N sets the thread budget. Returns Success, or Usage (written)
// for a number out of range.
int readThreads(const Args &args, Streams &io);

// The options of render that name a drawing output: one per drawing format
// of the exporter registry, named as the format ("emf", "pdf", "svg").
QStringList drawingOutputOptions();
// Every option of render that names an output: --out, --text-out,
// --html-out and the drawing outputs.
QStringList outputOptions();

} // namespace gm::cli
