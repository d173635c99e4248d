// libglyphmesh-movie.so: the movie code of gm_movie as a module of its own.
// Its entry, glyphmesh_movie_libraries (movie/MovieModuleEntry.cpp), is
// pulled in from gm_movie by the link; this file only gives the module a
// source of its own.
namespace gm::movie {
extern const char kMovieModuleBuild[] = GM_VERSION;
} // namespace gm::movie
