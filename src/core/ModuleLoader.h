#pragma once

#include <QString>

#include <functional>

namespace gm {

// The language texts a loader reports with: the module not found (file name
// and the two folders looked in), not loadable (path and the loader's reason),
// and of another version (path).
struct ModuleMessages {
    int missing = 0;
    int unloadable = 0;
    int mismatched = 0;
};

template <typename Table>
struct LoadedModule {
    const Table *table = nullptr;
    QString error; // set when table is null
};

// Finds `fileName` beside the program (the build tree) or in the installed
// module folder, loads it for the whole run, calls its `entrySymbol` and
// returns the table it gives if `fits` accepts it.
LoadedModule<void> openModuleFile(const char *fileName, const char *entrySymbol, const ModuleMessages &messages,
                                  const std::function<bool(const void *table)> &fits);

template <typename Table>
LoadedModule<Table> openModule(const char *fileName, const char *entrySymbol, const ModuleMessages &messages,
                               bool (*fits)(const Table &table))
{
    LoadedModule<void> raw = openModuleFile(fileName, entrySymbol, messages, [fits](const void *table) {
        return fits(*static_cast<const Table *>(table));
    });
    return {static_cast<const Table *>(raw.table), raw.error};
}

} // namespace gm
