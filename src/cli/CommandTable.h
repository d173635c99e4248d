#pragma once
// The one table of glyphmesh-cli's commands and options. The parser takes
// the options it accepts from here, and the help of every command, the usage
// text, the manual page and the shell completions are written from it, so
// that none of them can drift from what the tool does.

#include "cli/CliArgs.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace gm::cli {

// What a shell offers for an option's value or a command's argument.
enum class Complete { Nothing, File, Folder, Words };

struct OptionEntry {
    const char *name;        // without the dashes
    const char *value;       // the value's placeholder ("FILE"); "" for a switch;
                             // "[=MODE]" for a value that may only follow "="
    bool repeatable;
    const char *help;        // what it does, in sentences
    Complete complete = Complete::Nothing;
    const char *words = "";  // the values offered with Complete::Words, separated by blanks
    // render: the art types the option is for, separated by blanks; "" all.
    const char *arts = "";

    bool takesValue() const { return value[0] != '\0' && value[0] != '['; }
    bool optionalValue() const { return value[0] == '['; }
};

struct CommandEntry {
    const char *name;
    const char *synopsis;    // what follows the command word in the usage line
    const char *summary;     // one line
    const char *description; // paragraphs separated by "\n\n"
    std::vector<OptionEntry> options;
    // A positional argument ("FILE", "DIR"), or "" when the command takes none.
    const char *argument = "";
    Complete argumentComplete = Complete::Nothing;
};

// Every command, in the order the help lists them.
const std::vector<CommandEntry> &commandTable();
const CommandEntry *findCommand(const QString &name);
const OptionEntry *findOption(const CommandEntry &command, const QString &name);

// The parser's view of a command's options.
std::vector<OptionDef> optionDefs(const CommandEntry &command);

// Whether argv (from `first` on) asks for help: "--help" or "-h" where an
// option may stand (not as the value of another option).
bool asksForHelp(const QStringList &argv, int first, const CommandEntry &command);

// The art types a render option is for: "crazy, drawlines or expander".
QString artsOf(const OptionEntry &option);

// The art types that --art takes, in table order.
QStringList artNames();

// The help of one command (for "COMMAND --help") and of the whole tool.
QString commandHelpText(const CommandEntry &command);
QString usageText();

// The manual page (roff) and the completion scripts.
QString manualPage();
QString bashCompletion();
QString zshCompletion();
QString fishCompletion();

// Words wrapped at `width` columns, each line after the first indented by
// `indent` blanks (the first line is the caller's).
QString wrapText(const QString &text, int width, int indent);

} // namespace gm::cli
