/*
 * Turns a module's file name into a table pointer the caller has accepted: find the file, load it,
 * call its entry function, then let `fits` judge the table. The first step that fails returns at
 * once with `table` null and a message in `error`.
 */
#include "core/ModuleLoader.h"

#include "lang/LanguageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace gm {

LoadedModule<void> openModuleFile(const char *fileName, const char *entrySymbol, const ModuleMessages &messages,
                                  const std::function<bool(const void *table)> &fits)
{
    LoadedModule<void> out;
    // Resolves links, so the folder is that of the real executable; an empty result falls back to
    // the current directory.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = self.isEmpty() ? QDir::currentPath() : QFileInfo(self).absolutePath();
    const QString name = QString::fromLatin1(fileName);
    // Beside the program in the build tree; in the module folder once installed.
    const QStringList candidates = {folder + QLatin1Char('/') + name,
                                    QDir::cleanPath(folder + QStringLiteral("/" GM_MODULE_FROM_BIN "/") + name)};
    QString path;
    // The first existing file wins: if it then fails to load or fit, the second folder is not
    // tried.
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        out.error = langMessage(messages.missing)
                        .arg(name, QFileInfo(candidates[0]).absolutePath(), QFileInfo(candidates[1]).absolutePath());
        return out;
    }
    // Never unloaded: the table's functions stay valid for the whole run.
    auto *library = new QLibrary(path);
    // Unresolved symbols make loading fail here rather than at a later call into the table.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    using Entry = const void *(*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(entrySymbol));
    const void *table = entry ? entry() : nullptr;
    if (!table) {
        out.error = langMessage(messages.unloadable).arg(path, library->errorString());
        return out;
    }
    // The pointer is untyped, and openModule casts it to its Table type relying on this test
    // alone.
    if (!fits(table)) {
        out.error = langMessage(messages.mismatched).arg(path);
        return out;
    }
    out.table = table;
    return out;
}

} // namespace gm
