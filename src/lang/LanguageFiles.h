#pragma once
// The language files in the languages folder: the list of languages offered to
// the user, the choice among them, and loading the chosen one with the
// built-in English table as fallback.

#include "lang/LanguageTable.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace gm {

// The language list has room for this many names.
inline constexpr int kMaxLanguages = 25;

// The names (file names without ".lan") of the language files in `folder`,
// sorted by name without regard to case, at most kMaxLanguages (the first ones
// in that order). A missing folder gives an empty list.
QStringList listLanguages(const QString &folder);

// The index of `current` in `names`, compared exactly; 0 when no name is equal;
// -1 when the list is empty.
int selectLanguage(const QStringList &names, const QString &current);

// Whether a language name can name a file in the languages folder: not empty,
// no folder separators, not "." or "..", no control characters.
bool isValidLanguageName(const QString &name);

struct LoadedLanguage {
    LanguageTable table;
    QString name;            // the language in effect ("English" after a fallback)
    bool usedBackup = false; // the chosen file was missing and English.lan was written
};

// Loads language `name` from `folder` ("<folder>/<name>.lan"). When there is no
// file of that name (a file whose name differs only in letter case is taken
// when there is no exact match), or the name cannot name a file, or the file
// cannot be read, "backup language used" goes to `logLine`, the built-in
// English table is written to "<folder>/English.lan" (replacing that file) and
// read back, and the name becomes "English". Fails with a message when the
// folder is missing or English.lan cannot be written or read.
// Texts the program added after the listed ones (a file written by an older
// version lacks them) are taken from the shipped file of the same name in
// `shippedFolder`, else from the built-in English table.
std::optional<LoadedLanguage> loadLanguage(const QString &folder, const QString &name, QString *error,
                                           const std::function<void(const QString &)> &logLine = {},
                                           const QString &shippedFolder = QStringLiteral(":/languages"));

// Copies the language files shipped with the program (":/languages/*.lan",
// compiled in as resources) into `folder` where a file of that name is not
// there yet; files already in the folder are kept, as the user may have edited
// them. Returns the number of files copied, or -1 with *error set.
int installShippedLanguages(const QString &folder, QString *error,
                            const QString &shippedFolder = QStringLiteral(":/languages"));

} // namespace gm
