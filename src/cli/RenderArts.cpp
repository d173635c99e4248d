// The art types of "glyphmesh-cli render".
#include "cli/RenderJob.h"

namespace gm::cli {

const std::vector<ArtType> &artTypes()
{
    static const std::vector<ArtType> types = {};
    return types;
}

} // namespace gm::cli
