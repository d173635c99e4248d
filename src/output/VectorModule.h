#pragma once
// The PDF and metafile writers live in a module of their own
// (libglyphmesh-vector.so), so that their libraries are mapped only by a
// process that writes one of those files. The exporters reach them through
// this table; the module is loaded on first use from beside the executable
// (the build tree) or from the installed library folder.

#include <QString>
#include <QStringList>

namespace gm {

struct ExportSource;

struct VectorWriterTable {
    int version = 0; // kVectorWriterVersion of the module's build
    bool (*metafile)(const ExportSource &, const QString &, QString *) = nullptr;
    bool (*pdf)(const ExportSource &, const QString &, QString *, QStringList *) = nullptr;
};

inline constexpr int kVectorWriterVersion = 1;
inline constexpr char kVectorModuleFile[] = "libglyphmesh-vector.so";
inline constexpr char kVectorModuleEntry[] = "glyphmesh_vector_writers";

// The module's table, loaded once; nullptr with the reason in *errorMessage
// when the module is missing or does not match this program.
const VectorWriterTable *vectorWriters(QString *errorMessage);

} // namespace gm
