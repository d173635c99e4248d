// The table of the picture readers that need the broad decoder libraries:
// the entry of libglyphmesh-pictures.so, and what programs that link the
// readers use directly.
#include "core/PictureDecoderModule.h"
#include "core/PictureDecoders.h"

extern "C" __attribute__((visibility("default"))) const gm::PictureDecoderTable *glyphmesh_picture_decoders()
{
    static const gm::PictureDecoderTable table{gm::kPictureDecoderVersion, &gm::decodeWithLibrary,
                                               &gm::decodeTiffWithAlpha};
    return &table;
}
