// The table of the movie code that needs the video libraries: the entry of
// libglyphmesh-movie.so, and what programs that link that code use directly.
#include "movie/LibraryLog.h"
#include "movie/MovieEncoder.h"
#include "movie/MovieFront.h"
#include "movie/MovieProbe.h"

namespace {

gm::movie::EncodeOutcome runEncoder(gm::movie::MovieEncoder &encoder, const gm::movie::EncodeJob &job)
{
    return encoder.run(job);
}

const gm::movie::MovieModuleTable kTable{gm::movie::kMovieModuleVersion, &gm::movie::probeMovie, &runEncoder,
                                         &gm::movie::setLibraryLogSink};

} // namespace

extern "C" __attribute__((visibility("default"))) const gm::movie::MovieModuleTable *glyphmesh_movie_libraries()
{
    return &kTable;
}
