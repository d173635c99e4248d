#include "core/PictureDecoderModule.h"

#include "lang/LanguageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

// Defined where the readers are linked in (core/decoders/Entry.cpp); null in
// a program that loads them as a module.
extern "C" const gm::PictureDecoderTable *glyphmesh_picture_decoders() __attribute__((weak));

namespace gm {

namespace {

struct LoadedModule {
    const PictureDecoderTable *table = nullptr;
    QString error;
};

LoadedModule loadModule()
{
    LoadedModule out;
    if (glyphmesh_picture_decoders) {
        out.table = glyphmesh_picture_decoders();
        return out;
    }
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = self.isEmpty() ? QDir::currentPath() : QFileInfo(self).absolutePath();
    const QString name = QString::fromLatin1(kPictureDecoderModuleFile);
    // Beside the program in the build tree; in the module folder once installed.
    const QStringList candidates = {folder + QLatin1Char('/') + name,
                                    QDir::cleanPath(folder + QStringLiteral("/" GM_MODULE_FROM_BIN "/") + name)};
    QString path;
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        out.error = langMessage(369)
                        .arg(name, QFileInfo(candidates[0]).absolutePath(), QFileInfo(candidates[1]).absolutePath());
        return out;
    }
    // Never unloaded: the table's functions stay valid for the whole run.
    auto *library = new QLibrary(path);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    using Entry = const PictureDecoderTable *(*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(kPictureDecoderModuleEntry));
    const PictureDecoderTable *table = entry ? entry() : nullptr;
    if (!table) {
        out.error = langMessage(370).arg(path, library->errorString());
        return out;
    }
    if (table->version != kPictureDecoderVersion || !table->decode || !table->tiffWithAlpha) {
        out.error = langMessage(371).arg(path);
        return out;
    }
    out.table = table;
    return out;
}

} // namespace

const PictureDecoderTable *pictureDecoders(QString *errorMessage)
{
    static const LoadedModule loaded = loadModule();
    if (!loaded.table && errorMessage)
        *errorMessage = loaded.error;
    return loaded.table;
}

} // namespace gm
