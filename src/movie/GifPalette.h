#pragma once
// The colours of an animated GIF, from the art itself: the library's palette
// filters build a palette of at most 256 colours, from every frame of the
// movie or from each frame alone, and map the frames onto it.
//
// Frames go in as 32-bit pictures and come out as palette pictures, in
// order; with one palette for the movie they come out only once the last
// frame is in (the filter holds them all until then).

#include "movie/LibAv.h"

#include <QSize>
#include <QString>

#include <functional>

struct AVFilterGraph;
struct AVFilterContext;

namespace gm::movie {

class GifPalette
{
public:
    enum class Scope { Movie, Frame };
    GifPalette() = default;
    ~GifPalette();
    GifPalette(const GifPalette &) = delete;
    GifPalette &operator=(const GifPalette &) = delete;

    // The frames' size and time base; false with a message when the
    // filters cannot be set up.
    bool open(QSize size, AVRational timeBase, Scope scope, QString *error);
    // A frame in (AV_PIX_FMT_RGB32; it is not changed), or the end (null);
    // every palette picture ready is handed to `out`, which returns false
    // to stop. False with a message on failure.
    bool push(const AVFrame *frame, const std::function<bool(AVFrame *)> &out, QString *error);

private:
    AVFilterGraph *m_graph = nullptr;
    AVFilterContext *m_in = nullptr;
    AVFilterContext *m_out = nullptr;
    FramePtr m_result{av_frame_alloc()};
};

} // namespace gm::movie
