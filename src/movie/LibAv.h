#pragma once
// What the movie code shares of the video libraries: owning pointers for
// their objects, their error texts and opening a movie for reading. Only for
// the files of src/movie.

#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

namespace gm::movie {

inline QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

struct FormatInputDeleter {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, FormatInputDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoDeleter>;

// The first stream of a type (attached pictures are no video); -1 when none.
int firstStream(const AVFormatContext *ic, AVMediaType type);

// Opens a movie for reading. Null with a message on failure.
InputPtr openInput(const QString &path, const QString &forcedFormat, QString *error);

// The frame rate a movie is written at: its average rate, else its base
// rate. A movie whose frames come at irregular times may give neither, or
// only the tick of its clock (1000 a second) as base rate; it gets 25.
AVRational sourceFrameRate(const AVStream *st);

// How far a stream's pictures are turned clockwise to be shown upright: 0,
// 90, 180 or 270 degrees, from its display matrix or else its "rotate" tag
// (what phones write for a movie filmed upright or upside down).
int streamRotation(const AVStream *st);

} // namespace gm::movie
