/*
 * Hands callers one static table holding a version number and the two drawing functions.
 */
#include "output/VectorModule.h"
#include "output/vector/VectorWriters.h"

extern "C" __attribute__((visibility("default"))) const gm::VectorWriterTable *glyphmesh_vector_writers()
{
    static const gm::VectorWriterTable table{gm::kVectorWriterVersion, gm::drawMetafile, gm::drawPdfTiles};
    return &table;
}
