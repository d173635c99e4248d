#include "core/PictureDecoderModule.h"

#include "core/ModuleLoader.h"

// Defined where the readers are linked in (core/decoders/Entry.cpp); null in
// a program that loads them as a module.
extern "C" const gm::PictureDecoderTable *glyphmesh_picture_decoders() __attribute__((weak));

namespace gm {

namespace {

LoadedModule<PictureDecoderTable> loadModule()
{
    if (glyphmesh_picture_decoders)
        return {glyphmesh_picture_decoders(), QString()};
    return openModule<PictureDecoderTable>(kPictureDecoderModuleFile, kPictureDecoderModuleEntry, {369, 370, 371},
                                           [](const PictureDecoderTable &table) {
                                               return table.version == kPictureDecoderVersion && table.decode &&
                                                      table.tiffWithAlpha;
                                           });
}

} // namespace

const PictureDecoderTable *pictureDecoders(QString *errorMessage)
{
    static const auto loaded = loadModule();
    if (!loaded.table && errorMessage)
        *errorMessage = loaded.error;
    return loaded.table;
}

} // namespace gm
