#include "output/VectorModule.h"

#include "lang/LanguageTable.h"
#include "output/MetafileWriter.h"
#include "output/PdfTiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace gm {

namespace {

struct LoadedModule {
    const VectorWriterTable *table = nullptr;
    QString error;
};

LoadedModule loadModule()
{
    LoadedModule out;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = self.isEmpty() ? QDir::currentPath() : QFileInfo(self).absolutePath();
    const QString name = QString::fromLatin1(kVectorModuleFile);
    // Beside the program in the build tree; in the library folder once installed.
    const QStringList candidates = {folder + QLatin1Char('/') + name,
                                    QDir::cleanPath(folder + QStringLiteral("/" GM_VECTOR_MODULE_FROM_BIN "/") + name)};
    QString path;
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        out.error = langMessage(251)
                        .arg(name, QFileInfo(candidates[0]).absolutePath(), QFileInfo(candidates[1]).absolutePath());
        return out;
    }
    // Never unloaded: the table's functions stay valid for the whole run.
    auto *library = new QLibrary(path);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    using Entry = const VectorWriterTable *(*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(kVectorModuleEntry));
    const VectorWriterTable *table = entry ? entry() : nullptr;
    if (!table) {
        out.error = langMessage(252).arg(path, library->errorString());
        return out;
    }
    if (table->version != kVectorWriterVersion || !table->metafile || !table->pdf) {
        out.error = langMessage(253).arg(path);
        return out;
    }
    out.table = table;
    return out;
}

} // namespace

const VectorWriterTable *vectorWriters(QString *errorMessage)
{
    static const LoadedModule loaded = loadModule();
    if (!loaded.table && errorMessage)
        *errorMessage = loaded.error;
    return loaded.table;
}

bool writeMetafile(const ExportSource &source, const QString &path, QString *errorMessage)
{
    const VectorWriterTable *writers = vectorWriters(errorMessage);
    return writers && writers->metafile(source, path, errorMessage);
}

bool writePdfTiles(const ExportSource &source, const QString &path, QString *errorMessage, QStringList *pageErrors)
{
    const VectorWriterTable *writers = vectorWriters(errorMessage);
    return writers && writers->pdf(source, path, errorMessage, pageErrors);
}

} // namespace gm
