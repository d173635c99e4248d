/*
 * Runs frames through a libavfilter graph that derives a palette and maps the pictures onto it.
 * open() builds the chain once: a buffer source, the palette filters parsed from a text, and a
 * buffer sink. After it has succeeded, push() feeds one frame into m_in and drains m_out until the
 * graph has nothing more to give. A final push() with null ends the stream and releases whatever
 * the filters still hold.
 */
#include "movie/GifPalette.h"

#include "lang/LanguageTable.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace gm::movie {

GifPalette::~GifPalette()
{
    // The graph owns m_in and m_out, so they go with it; a graph never allocated is null, which is
    // accepted.
    avfilter_graph_free(&m_graph);
}

bool GifPalette::open(QSize size, AVRational timeBase, Scope scope, QString *error)
{
    auto fail = [&](const QString &what, int code) {
        *error = langMessage(360).arg(what, avError(code));
        return false;
    };
    m_graph = avfilter_graph_alloc();
    if (!m_graph)
        return fail(QStringLiteral("graph"), AVERROR(ENOMEM));
    // One thread: the frame workers already share the processors.
    m_graph->nb_threads = 1;
    const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=1/1")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(AV_PIX_FMT_RGB32))
                                .arg(timeBase.num)
                                .arg(timeBase.den)
                                .toLatin1();
    int r = avfilter_graph_create_filter(&m_in, avfilter_get_by_name("buffer"), "in", args.constData(), nullptr,
                                         m_graph);
    if (r < 0)
        return fail(QStringLiteral("buffer"), r);
    r = avfilter_graph_create_filter(&m_out, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph);
    if (r < 0)
        return fail(QStringLiteral("buffersink"), r);
    // Character art is drawn in few colours with soft glyph edges: the
    // colours are counted without dithering, which would sprinkle the flat
    // background with noise, and the frames are mapped without dithering
    // for the same reason (the edges keep the nearest shade of the palette).
    const char *graph = scope == Scope::Frame
                            ? "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                              "[b][p]paletteuse=new=1:dither=none"
                            : "split[a][b];[a]palettegen=stats_mode=full:reserve_transparent=0[p];"
                              "[b][p]paletteuse=dither=none";
    // The names are seen from outside the parsed text: our source's output feeds its open input
    // "in", and our sink's input takes its open output "out".
    AVFilterInOut *outputs = avfilter_inout_alloc();
    AVFilterInOut *inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return fail(QStringLiteral("graph"), AVERROR(ENOMEM));
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = m_in;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = m_out;
    r = avfilter_graph_parse_ptr(m_graph, graph, &inputs, &outputs, nullptr);
    // Parsing leaves the unused ends in both lists, so they are freed before the result is
    // checked, on success and failure alike.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (r < 0)
        return fail(QStringLiteral("palettegen, paletteuse"), r);
    r = avfilter_graph_config(m_graph, nullptr);
    if (r < 0)
        return fail(QStringLiteral("graph"), r);
    return true;
}

bool GifPalette::push(const AVFrame *frame, const std::function<bool(AVFrame *)> &out, QString *error)
{
    // KEEP_REF makes the source take its own reference and leave the caller's frame alone, which
    // is why casting away const is acceptable.
    int r = av_buffersrc_add_frame_flags(m_in, const_cast<AVFrame *>(frame), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (r < 0) {
        *error = langMessage(361).arg(avError(r));
        return false;
    }
    for (;;) {
        r = av_buffersink_get_frame(m_out, m_result.get());
        // EAGAIN means the filters want more input, EOF that the ended stream is drained; both are
        // success. With Scope::Movie, pushes before the end normally stop here without a picture.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            *error = langMessage(362).arg(avError(r));
            return false;
        }
        // The picture is valid only during this call, since m_result is emptied for the next one;
        // a receiver that keeps it needs its own reference. When it returns false, push() does
        // too, but leaves *error untouched.
        const bool go = out(m_result.get());
        av_frame_unref(m_result.get());
        if (!go)
            return false;
    }
}

} // namespace gm::movie
