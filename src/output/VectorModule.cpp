/*
 * Forwards metafile and PDF exports to functions in a module loaded on demand. Both writers fetch
 * the table through vectorWriters, then call its matching pointer.
 */
#include "output/VectorModule.h"

#include "core/ModuleLoader.h"
#include "output/MetafileWriter.h"
#include "output/PdfTiles.h"

namespace gm {

namespace {

LoadedModule<VectorWriterTable> loadModule()
{
    return openModule<VectorWriterTable>(kVectorModuleFile, kVectorModuleEntry, {251, 252, 253},
                                         [](const VectorWriterTable &table) {
                                             // Both pointers must be set, so the writers below
                                             // test only the table.
                                             return table.version == kVectorWriterVersion && table.metafile &&
                                                    table.pdf;
                                         });
}

} // namespace

const VectorWriterTable *vectorWriters(QString *errorMessage)
{
    // Initialised once, even when threads race to the first call. A failed load is kept too, so
    // later calls repeat its error without retrying.
    static const auto loaded = loadModule();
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
