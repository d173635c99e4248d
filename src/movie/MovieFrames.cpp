/*
 * Opens a movie's video stream with FFmpeg and turns its packets into scaled 32-bit pictures, one
 * for each successful next(). State holds everything between calls: demuxer, decoder, scaler and
 * the draining flag that marks the end of the input. open() fills it in once, next() feeds packets
 * until the decoder yields a frame, and rewind() clears the decoder and the flag so that next()
 * can start over.
 */
#include "movie/MovieFrames.h"

#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"
#include "movie/LibAv.h"
#include "base/ThreadBudget.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace gm::movie {

struct MovieFrames::State {
    InputPtr input;
    CodecPtr codec;
    FramePtr frame = FramePtr(av_frame_alloc());
    PacketPtr packet = PacketPtr(av_packet_alloc());
    SwsContext *scale = nullptr;
    int stream = -1;
    qint64 frameUs = 40000;
    QSize outputSize;
    bool draining = false;

    // State owns the scaler through a raw pointer, null until the first frame; libswscale accepts
    // null here.
    ~State() { sws_freeContext(scale); }
};

MovieFrames::MovieFrames() : d(std::make_unique<State>()) {}
MovieFrames::~MovieFrames() = default;

std::unique_ptr<MovieFrames> MovieFrames::open(const QString &path, QString *error)
{
    std::unique_ptr<MovieFrames> frames(new MovieFrames);
    State &s = *frames->d;
    s.input = openInput(path, QString(), error);
    if (!s.input)
        return nullptr;
    s.stream = firstStream(s.input.get(), AVMEDIA_TYPE_VIDEO);
    if (s.stream < 0) {
        *error = langMessage(363).arg(path);
        return nullptr;
    }
    AVStream *st = s.input->streams[s.stream];
    const AVCodec *decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) {
        *error = langMessage(364).arg(path);
        return nullptr;
    }
    s.codec = CodecPtr(avcodec_alloc_context3(decoder));
    if (!s.codec || avcodec_parameters_to_context(s.codec.get(), st->codecpar) < 0) {
        *error = langMessage(365).arg(path);
        return nullptr;
    }
    // The thread count has to be set before avcodec_open2, which starts the decoder's threads.
    s.codec->thread_count = std::clamp(threadBudget(), 1, 16);
    if (const int r = avcodec_open2(s.codec.get(), decoder, nullptr); r < 0) {
        *error = QStringLiteral("%1: %2").arg(path, avError(r));
        return nullptr;
    }
    for (int i = 0; i < int(s.input->nb_streams); ++i)
        if (i != s.stream)
            s.input->streams[i]->discard = AVDISCARD_ALL;
    const AVRational rate = sourceFrameRate(st);
    // 30000/1001 frames a second give 33366 microseconds for each frame. Without a usable rate the
    // default of 40000 (25 frames a second) stays.
    if (rate.num > 0 && rate.den > 0)
        s.frameUs = std::clamp<qint64>(qint64(1e6 * rate.den / rate.num), 1000, 10'000'000);
    return frames;
}

void MovieFrames::setOutputSize(QSize size)
{
    d->outputSize = size;
}

QSize MovieFrames::sourceSize() const
{
    return QSize(d->codec->width, d->codec->height);
}

bool MovieFrames::next(QImage *image, qint64 *durationUs, QString *error)
{
    State &s = *d;
    for (;;) {
        // The decoder is asked first and fed only when it wants more (EAGAIN), as one packet may
        // yield no frame or several.
        const int r = avcodec_receive_frame(s.codec.get(), s.frame.get());
        if (r == 0)
            break;
        if (r == AVERROR_EOF)
            return false;
        if (r != AVERROR(EAGAIN)) {
            *error = avError(r);
            return false;
        }
        if (s.draining)
            return false;
        const int read = av_read_frame(s.input.get(), s.packet.get());
        if (read < 0) {
            // The null packet makes the decoder give out the frames it still holds back; without
            // it the last pictures would be lost.
            s.draining = true;
            avcodec_send_packet(s.codec.get(), nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream) {
            const int sent = avcodec_send_packet(s.codec.get(), s.packet.get());
            av_packet_unref(s.packet.get());
            // A damaged packet is passed over, and decoding goes on with the next one.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                *error = avError(sent);
                return false;
            }
        } else {
            av_packet_unref(s.packet.get());
        }
    }
    AVFrame *f = s.frame.get();
    const QSize size = s.outputSize.isEmpty() ? QSize(f->width, f->height) : s.outputSize;
    // Hands the old context back when nothing changed and replaces it when the frame's size or
    // format or the output size did.
    s.scale = sws_getCachedContext(s.scale, f->width, f->height, AVPixelFormat(f->format), size.width(), size.height(),
                                   AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    if (!s.scale) {
        *error = langMessage(366);
        av_frame_unref(f);
        return false;
    }
    if (image->size() != size || image->format() != QImage::Format_ARGB32)
        *image = allocateImage(size, QImage::Format_ARGB32, error, PictureKind::Source);
    if (image->isNull() || !image->bits()) {
        if (error->isEmpty())
            *error = langMessage(367);
        av_frame_unref(f);
        return false;
    }
    uint8_t *dst[4] = {image->bits(), nullptr, nullptr, nullptr};
    int stride[4] = {int(image->bytesPerLine()), 0, 0, 0};
    sws_scale(s.scale, f->data, f->linesize, 0, f->height, dst, stride);
    *durationUs = s.frameUs; // the movie's frame rate
    av_frame_unref(f);
    return true;
}

bool MovieFrames::rewind()
{
    State &s = *d;
    if (av_seek_frame(s.input.get(), s.stream, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // The decoder may hold frames from before the seek and, once drained, takes no packets until
    // it is flushed.
    avcodec_flush_buffers(s.codec.get());
    s.draining = false;
    return true;
}

} // namespace gm::movie
