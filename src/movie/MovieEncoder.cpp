#include "movie/MovieEncoder.h"
#include "core/PictureMemory.h"
#include "movie/GifPalette.h"

#include "lang/LanguageTable.h"
#include "movie/FrameConvert.h"
#include "movie/FramePool.h"
#include "movie/LibAv.h"
#include "movie/LibraryLog.h"
#include "movie/SegmentEncoder.h"

#include "base/StopSignals.h"
#include "base/ThreadBudget.h"
#include "core/SourcePicture.h"

#include <QCoreApplication>
#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <cmath>
#include <memory>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace gm::movie {

namespace {

constexpr int kToRgbFlags = SWS_BILINEAR;
constexpr int kToEncoderFlags = SWS_BILINEAR;
constexpr const char *kDefaultH264Preset = "veryfast";
// VP8: a fixed speed (negative: not chosen by the time a frame took), the
// largest share of the bit rate a keyframe may take (in hundredths of a
// frame's share), its token partitions, and the frames of a run (a second
// of the movie, within these bounds).
constexpr const char *kVp8Speed = "-8";
constexpr int kVp8KeyframeRate = 600;
constexpr int kVp8TokenPartitions = 4;
constexpr int kMinRunFrames = 12;
constexpr int kMaxRunFrames = 60;
// The memory of one VP8 encoder, in pictures of the frame size (measured).
constexpr qint64 kRunEncoderPictures = 20;
// Memory of one output pixel in flight: the frame, the renderer's result and
// sample pictures, and the encoder's copy.
constexpr qint64 kBytesPerOutputPixel = 4 + 8 + 2;
// One palette for a whole GIF holds every frame until the last is in.
constexpr qint64 kWholeMoviePaletteBytes = 1LL << 30;
// Frames in flight together take no more than the largest picture would.
constexpr qint64 kFramesBudgetBytes = kMaxPicturePixels * kBytesPerOutputPixel;
// The encoders of runs and the pictures waiting for them take at most as
// much again.
constexpr qint64 kRunsBudgetBytes = kFramesBudgetBytes;

// Takes ownership of a frame; null, which FFmpeg returns when it runs out of memory, stays null,
// so that callers can test the result.
std::shared_ptr<AVFrame> shareFrame(AVFrame *f)
{
    if (!f)
        return nullptr;
    return std::shared_ptr<AVFrame>(f, [](AVFrame *p) { av_frame_free(&p); });
}

// The converters of the thread that runs them: a converter is not safe to
// share between threads, and making one per frame costs more than the
// conversion.
struct ThreadConverters {
    SwsContext *toRgb = nullptr;
    SwsContext *toEncoder = nullptr;
    // Runs when the thread ends. A converter the thread never needed is still null, which
    // sws_freeContext accepts.
    ~ThreadConverters()
    {
        sws_freeContext(toRgb);
        sws_freeContext(toEncoder);
    }
};
thread_local ThreadConverters t_converters;

// Scales a decoded picture into `image` (a PicturePool picture at the output
// size), turned clockwise by `rotation` degrees (a quarter turn's multiple)
// so that the art is made from the upright picture.
bool scaleToImage(const AVFrame *f, QImage &image, int rotation)
{
    if (!f || image.isNull())
        return false;
    const QSize target = rotation % 180 ? image.size().transposed() : image.size();
    QImage turned;
    QImage &scaled = rotation ? turned : image;
    if (rotation) {
        turned = allocateImage(target, QImage::Format_RGB32, nullptr, PictureKind::Source);
        if (turned.isNull())
            return false;
    }
    SwsContext *&c = t_converters.toRgb;
    c = sws_getCachedContext(c, f->width, f->height, AVPixelFormat(f->format), target.width(), target.height(),
                             AV_PIX_FMT_RGB32, kToRgbFlags, nullptr, nullptr, nullptr);
    if (!c)
        return false;
    uint8_t *dst[1] = {scaled.bits()};
    const int stride[1] = {int(scaled.bytesPerLine())};
    if (sws_scale(c, f->data, f->linesize, 0, f->height, dst, stride) <= 0)
        return false;
    if (rotation) {
        const QImage upright = turned.transformed(QTransform().rotate(rotation));
        if (upright.size() != image.size())
            return false;
        // Into the pool's picture, whose padded rows the converters read.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(image.scanLine(y), upright.constScanLine(y), size_t(image.width()) * 4);
    }
    return true;
}

// Whether convertForEncoder converts 32-bit pictures into `format` with its
// own code, which reads any 32-bit picture; the library's converter needs
// a PicturePool picture.
bool ownConversion(int format)
{
    return format == AV_PIX_FMT_YUV420P;
}

// Whether `image` can be converted into the encoder's picture `out` (its
// size, 32-bit) and `out` may be written.
bool readyForConversion(const QImage &image, AVFrame *out)
{
    // The encoder may still hold a reference to a picture that is being used again;
    // av_frame_make_writable then gives it fresh buffers, so that the rows written next do not
    // change a frame still being encoded.
    return out && image.size() == QSize(out->width, out->height) && image.depth() == 32
           && av_frame_make_writable(out) >= 0;
}

// Rows [from, to) of the art into the encoder's 4:2:0 picture (from even),
// with our own converter; the picture must be ready for conversion.
void convertRowsForEncoder(const QImage &image, int from, int to, AVFrame *out)
{
    PlanarPicture planes;
    for (int i = 0; i < 3; ++i) {
        // Plane 0 holds brightness for every row, planes 1 and 2 hold colour for every second row.
        // From row 10, writing begins at row 10 of plane 0 and at row 5 of the other two, which is
        // why an odd start would not fit.
        const int row = i == 0 ? from : from / 2;
        planes.plane[i] = out->data[i] + qsizetype(row) * out->linesize[i];
        planes.stride[i] = out->linesize[i];
    }
    rgbToYuv420(image.constScanLine(from), image.bytesPerLine(), out->width, to - from, planes);
}

// Converts the art into the encoder's picture (its size and pixel format);
// with our own converter, only the rows from `from` (even) on.
bool convertForEncoder(const QImage &image, AVFrame *out, int from = 0)
{
    // A null image has size 0 x 0 and fails this test. The worker relies on that: it leaves a null
    // image when a picture could not be made and gets false back here.
    if (!readyForConversion(image, out))
        return false;
    if (ownConversion(out->format)) {
        // When the rows were already converted while the art was drawn, from equals the height and
        // nothing is left to do, which is success.
        if (from < out->height)
            convertRowsForEncoder(image, from, out->height, out);
        return true;
    }
    SwsContext *&c = t_converters.toEncoder;
    c = sws_getCachedContext(c, out->width, out->height, AV_PIX_FMT_RGB32, out->width, out->height,
                             AVPixelFormat(out->format), kToEncoderFlags, nullptr, nullptr, nullptr);
    if (!c)
        return false;
    const uint8_t *src[1] = {image.constBits()};
    const int stride[1] = {int(image.bytesPerLine())};
    return sws_scale(c, src, stride, 0, out->height, out->data, out->linesize) > 0;
}

} // namespace
// ---------------------------------------------------------------------------

namespace {

// How a video encoder was set up, to make more encoders the same way.
struct EncoderRecipe {
    const AVCodec *codec = nullptr;
    AVRational framerate{0, 1}, timeBase{0, 1}, aspect{0, 1};
    int64_t bitRate = 0;
    int threads = 1, width = 0, height = 0, strictness = 0, flags = 0, slices = 0, gop = 0, profile = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    std::vector<std::pair<QByteArray, QByteArray>> options; // of the encoder itself

    void take(const AVCodecContext *enc)
    {
        codec = enc->codec;
        framerate = enc->framerate;
        timeBase = enc->time_base;
        aspect = enc->sample_aspect_ratio;
        bitRate = enc->bit_rate;
        threads = enc->thread_count;
        width = enc->width;
        height = enc->height;
        strictness = enc->strict_std_compliance;
        flags = enc->flags;
        slices = enc->slices;
        gop = enc->gop_size;
        profile = enc->profile;
        pixelFormat = enc->pix_fmt;
    }

    // A new, open encoder; null with the library's error code.
    CodecPtr open(int *error) const
    {
        CodecPtr c(avcodec_alloc_context3(codec));
        if (!c) {
            *error = AVERROR(ENOMEM);
            return nullptr;
        }
        c->framerate = framerate;
        c->time_base = timeBase;
        c->sample_aspect_ratio = aspect;
        c->bit_rate = bitRate;
        c->thread_count = threads;
        c->width = width;
        c->height = height;
        c->strict_std_compliance = strictness;
        c->flags = flags;
        c->slices = slices;
        c->gop_size = gop;
        c->profile = profile;
        c->pix_fmt = pixelFormat;
        for (const auto &[name, value] : options)
            if (const int r = av_opt_set(c->priv_data, name.constData(), value.constData(), 0); r < 0) {
                *error = r;
                return nullptr;
            }
        if (const int r = avcodec_open2(c.get(), codec, nullptr); r < 0) {
            *error = r;
            return nullptr;
        }
        return c;
    }
};

// One encoding from open to close. Every failure sets m_error and returns
// false; the destructor frees what was made.
class EncodeRun
{
public:
    // Job and encoder are held by reference and must outlive the run; MovieEncoder::run() keeps
    // both until the run is destroyed.
    EncodeRun(const EncodeJob &job, MovieEncoder &encoder) : m_job(job), m_encoder(encoder) {}
    ~EncodeRun();

    bool execute(EncodeOutcome &outcome);
    // The staged file when it is still there (the run failed).
    QString leftOver() const { return m_created ? m_stagedPath : QString(); }
    QString errorText() const { return m_error; }

private:
    bool fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return false;
    }
    bool openVideoEncoder();
    bool moveIntoPlace();
    bool openAudio();
    bool writePackets(AVCodecContext *enc, AVStream *st);
    bool handleVideoFrame(AVFrame *frame);
    bool drainPool(bool all);
    bool encodeVideo(PoolFrame &frame);
    bool sendToEncoder(AVFrame *picture);
    bool writeRunPacket(AVPacket *pkt);
    bool handleAudioFrame(AVFrame *frame);
    bool encodeAudioFromFifo(bool flush);
    bool resamplerFor(const AVChannelLayout &layout, AVSampleFormat format, int rate);
    bool flushResampler();
    bool decodePacket(AVCodecContext *dec, const AVPacket *pkt, bool video);
    qint64 relativeTime(qint64 pts, AVRational tb) const;
    void log(const QString &line) const
    {
        if (m_job.log)
            m_job.log(line);
    }

    const EncodeJob &m_job;
    MovieEncoder &m_encoder;
    EncodeSettings m_settings;
    QString m_error;
    // Set once createStagedFile has succeeded and cleared when the file is renamed or removed;
    // leftOver() reports a path only in between.
    bool m_created = false;     // the staged file exists and is ours
    QString m_stagedPath;

    InputPtr m_in;
    AVFormatContext *m_out = nullptr;
    int m_videoIn = -1;
    int m_audioIn = -1;
    CodecPtr m_videoDec, m_audioDec, m_videoEnc, m_audioEnc;
    AVStream *m_videoSt = nullptr;
    AVStream *m_audioSt = nullptr;
    PacketPtr m_packet{av_packet_alloc()};
    PacketPtr m_outPacket{av_packet_alloc()};
    FramePtr m_decoded{av_frame_alloc()};
    std::vector<std::shared_ptr<AVFrame>> m_spareEncoded;
    std::shared_ptr<AVFrame> m_lastPicture; // the picture last sent to the encoder
    // The pixel format the workers convert the art into: the encoder's, or
    // 32-bit for a GIF, whose palette the filters make on this thread.
    AVPixelFormat m_workerFormat = AV_PIX_FMT_NONE;
    std::unique_ptr<GifPalette> m_palette;
    FramePtr m_audioFrame;
    SwrPtr m_swr;
    // What m_swr was set up to take: a frame that differs rebuilds it.
    AVChannelLayout m_swrLayout{};
    AVSampleFormat m_swrFormat = AV_SAMPLE_FMT_NONE;
    int m_swrRate = 0;
    FifoPtr m_fifo;
    std::unique_ptr<PicturePool> m_pictures; // the frames at the output size
    std::unique_ptr<FramePool> m_pool;
    // An encoder that is given the movie in runs of m_runFrames frames
    // (0: one encoder for the whole movie).
    int m_runFrames = 0;
    EncoderRecipe m_recipe;
    std::unique_ptr<SegmentEncoder> m_segments;
    int m_inFlightLimit = 1;
    int m_encoderThreads = 1;

    QSize m_sourceSize;        // of the first decoded frame
    bool m_sourceChecked = false;
    QSize m_outSize;
    AVRational m_rate{25, 1};
    qint64 m_startUs = 0;      // section start, microseconds from the movie's start
    qint64 m_originUs = -1;    // the output's time 0 on the same clock; -1 until the first frame
    qint64 m_audioTrim = 0;    // sound samples before the output's time 0 still to drop
    qint64 m_endUs = -1;       // section end; -1 = to the end
    qint64 m_inputStart = 0;   // the movie's first timestamp, microseconds
    qint64 m_totalUs = 0;
    // Counts repeated pictures too, so it is also the next free slot. m_framesOut counts the same
    // slots later, as they reach the encoder.
    qint64 m_submitted = 0;    // output frame slots handed to the pool
    qint64 m_framesOut = 0;    // frames written
    qint64 m_rendered = 0;     // frames given to the renderer
    qint64 m_dropped = 0;
    // In samples at the encoder's rate; it is the timestamp of the next sound frame.
    qint64 m_audioSamplesOut = 0;
    qint64 m_audioInSamples = 0;
    bool m_videoDone = false;
    // Starts as done, so that the reading loop of a movie without sound waits only for the video;
    // openAudio() clears it once the sound is ready.
    bool m_audioDone = true;
};

EncodeRun::~EncodeRun()
{
    m_pool.reset();
    m_segments.reset();
    av_channel_layout_uninit(&m_swrLayout);
    if (m_out) {
        if (m_out->pb)
            avio_closep(&m_out->pb);
        avformat_free_context(m_out);
    }
}

// Converts a stream's timestamp to microseconds from the movie's start. With a clock of 90000 a
// second and a movie that begins at 1.4 s, timestamp 216000 is 2.4 s and gives 1000000. The start
// and end of the section are on this same clock.
qint64 EncodeRun::relativeTime(qint64 pts, AVRational tb) const
{
    return av_rescale_q(pts, tb, AVRational{1, AV_TIME_BASE}) - m_inputStart;
}

bool EncodeRun::moveIntoPlace()
{
    const QByteArray from = QFile::encodeName(m_stagedPath), to = QFile::encodeName(m_job.outputPath);
    // A file that took the name while the movie was written is not replaced.
    int r = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename.
        r = QFileInfo::exists(m_job.outputPath) ? EEXIST : renameStagedFile(m_stagedPath, m_job.outputPath);
        errno = r;
    } else if (r == 0) {
        dropStagedFile(m_stagedPath);
    } else {
        r = errno;
    }
    if (r == EEXIST)
        return fail(langMessage(163).arg(m_job.outputPath));
    if (r != 0)
        return fail(langMessage(164)
                        .arg(m_job.outputPath, QString::fromLocal8Bit(std::strerror(r))));
    m_created = false;
    return true;
}

bool EncodeRun::openVideoEncoder()
{
    const AVCodec *codec = nullptr;
    if (!m_settings.videoCodec.isEmpty()) {
        codec = avcodec_find_encoder_by_name(m_settings.videoCodec.toUtf8().constData());
        if (!codec)
            return fail(langMessage(165)
                            .arg(m_settings.videoCodec));
    } else {
        codec = avcodec_find_encoder(m_out->oformat->video_codec);
        if (!codec)
            return fail(langMessage(166));
    }
    if (codec->type != AVMEDIA_TYPE_VIDEO)
        return fail(langMessage(167).arg(QString::fromUtf8(codec->name)));
    m_videoEnc.reset(avcodec_alloc_context3(codec));
    AVCodecContext *enc = m_videoEnc.get();
    enc->framerate = m_rate;
    enc->time_base = av_inv_q(m_rate);
    enc->sample_aspect_ratio = AVRational{1, 1};
    if (m_settings.videoBitrate > 0)
        enc->bit_rate = m_settings.videoBitrate;
    // The encoder's threads are its share of the budget (or what the option
    // text names, within the budget); the frame workers get the rest.
    const int budget = threadBudget();
    m_encoderThreads = m_settings.threads > 0 ? std::min(m_settings.threads, budget) : encoderThreads(budget);
    enc->thread_count = m_encoderThreads;
    if (!m_settings.pixelFormat.isEmpty()) {
        enc->pix_fmt = av_get_pix_fmt(m_settings.pixelFormat.toUtf8().constData());
        bool supported = !codec->pix_fmts;
        for (const AVPixelFormat *f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
            supported = supported || *f == enc->pix_fmt;
        if (!supported)
            return fail(langMessage(168)
                            .arg(QString::fromUtf8(codec->name), m_settings.pixelFormat));
    } else {
        enc->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    }
    // A pixel format with shared colour samples (4:2:0, 4:2:2) needs whole
    // pairs of pixels: the size is rounded down to them, as video tools do,
    // and never below one pair.
    if (const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(enc->pix_fmt)) {
        const int stepW = 1 << desc->log2_chroma_w, stepH = 1 << desc->log2_chroma_h;
        const QSize even(std::max(stepW, m_outSize.width() / stepW * stepW),
                         std::max(stepH, m_outSize.height() / stepH * stepH));
        if (even != m_outSize) {
            log(QStringLiteral("The frame size %1 x %2 becomes %3 x %4: the pixel format %5 needs whole pairs of pixels.")
                    .arg(m_outSize.width()).arg(m_outSize.height()).arg(even.width()).arg(even.height())
                    .arg(QString::fromUtf8(desc->name)));
            m_outSize = even;
        }
    }
    enc->width = m_outSize.width();
    enc->height = m_outSize.height();
    m_workerFormat = enc->pix_fmt;
    if (codec->id == AV_CODEC_ID_GIF) {
        // The colours of a GIF come from the art: a palette for the movie
        // or for each frame.
        enc->pix_fmt = AV_PIX_FMT_PAL8;
        m_workerFormat = AV_PIX_FMT_RGB32;
        const qint64 frames = av_rescale_q(m_totalUs, AVRational{1, AV_TIME_BASE}, av_inv_q(m_rate));
        const bool wholeMovie = m_settings.palette != QLatin1String("frame");
        const qint64 bytes = frames * enc->width * enc->height * 4;
        if (wholeMovie && bytes > kWholeMoviePaletteBytes)
            return fail(langMessage(338).arg(frames).arg(bytes >> 20));
        m_palette = std::make_unique<GifPalette>();
        QString why;
        if (!m_palette->open(m_outSize, enc->time_base, wholeMovie ? GifPalette::Scope::Movie : GifPalette::Scope::Frame,
                             &why))
            return fail(why);
    }
    if (!m_settings.strictness.isEmpty()) {
        static const std::pair<const char *, int> levels[] = {
            {"very", FF_COMPLIANCE_VERY_STRICT}, {"strict", FF_COMPLIANCE_STRICT},
            {"normal", FF_COMPLIANCE_NORMAL},    {"unofficial", FF_COMPLIANCE_UNOFFICIAL},
            {"experimental", FF_COMPLIANCE_EXPERIMENTAL}};
        for (const auto &[name, level] : levels)
            if (m_settings.strictness == QLatin1String(name))
                enc->strict_std_compliance = level;
    }
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The H.264 encoder's own default ("medium") spends most of a frame's
    // time on motion search and trellis quantisation and cannot keep up with
    // the renderer; the option text names no preset, so a real-time one is
    // taken unless the text asks for another.
    const QLatin1String codecName(codec->name);
    QString preset = m_settings.preset;
    if (preset.isEmpty() && codecName == QLatin1String("libx264"))
        preset = QString::fromLatin1(kDefaultH264Preset);
    // The VP8 encoder's defaults (best quality, no speed-up) take about ten
    // times as long as H.264 at its real-time preset. Its real-time deadline
    // with a positive speed picks the speed from the time each frame took,
    // so the movie would depend on how busy the machine was; a negative one
    // holds that speed. The movie is encoded in runs of a second, each with
    // an encoder of its own that starts it with a keyframe, several at once
    // (SegmentEncoder): the encoder's own threads wait on each other's rows
    // by spinning and change the pictures with their number. A keyframe at
    // the start of every run may take at most six frames' share of the bit
    // rate, so that the runs cost little more than one long run would.
    QString deadline = m_settings.deadline, cpuUsed = m_settings.cpuUsed, intraRate;
    if (codecName == QLatin1String("libvpx")) {
        if (deadline.isEmpty())
            deadline = QStringLiteral("realtime");
        if (cpuUsed.isEmpty())
            cpuUsed = QString::fromLatin1(kVp8Speed);
        intraRate = QString::number(kVp8KeyframeRate);
        m_runFrames = std::clamp(int(std::lround(av_q2d(m_rate))), kMinRunFrames, kMaxRunFrames);
        enc->gop_size = m_runFrames;
        enc->thread_count = 1;
        // Token partitions let a player's threads read a frame side by side.
        enc->slices = kVp8TokenPartitions;
    }
    const std::pair<const char *, QString> privateOptions[] = {
        {"preset", preset}, {"deadline", deadline}, {"cpu-used", cpuUsed}, {"max-intra-rate", intraRate}};
    for (const auto &[option, value] : privateOptions) {
        if (value.isEmpty())
            continue;
        if (av_opt_set(enc->priv_data, option, value.toUtf8().constData(), 0) < 0)
            return fail(langMessage(169)
                            .arg(QString::fromUtf8(codec->name), QString::fromLatin1(option), value));
        m_recipe.options.emplace_back(option, value.toUtf8());
    }
    if (!m_settings.profile.isEmpty()) {
        // A profile by the encoder's own name for it, or by a ProRes
        // profile's name for the encoder that only takes numbers.
        static const QStringList proresProfiles = {QStringLiteral("proxy"), QStringLiteral("lt"),
                                                   QStringLiteral("standard"), QStringLiteral("hq"),
                                                   QStringLiteral("4444"), QStringLiteral("4444xq")};
        bool number = false;
        int profile = m_settings.profile.toInt(&number);
        if (!number)
            profile = codec->id == AV_CODEC_ID_PRORES ? int(proresProfiles.indexOf(m_settings.profile)) : -1;
        const bool named = av_opt_set(enc->priv_data, "profile", m_settings.profile.toUtf8().constData(), 0) >= 0;
        if (!named && profile < 0)
            return fail(langMessage(170)
                            .arg(QString::fromUtf8(codec->name), m_settings.profile));
        if (named)
            m_recipe.options.emplace_back("profile", m_settings.profile.toUtf8());
        else if (av_opt_set_int(enc->priv_data, "profile", profile, 0) >= 0)
            m_recipe.options.emplace_back("profile", QByteArray::number(profile));
        else
            enc->profile = profile;
    }
    clearLibraryError();
    const int r = avcodec_open2(enc, codec, nullptr);
    if (r < 0) {
        const QString name = QString::fromUtf8(codec->name);
        const QString why = libraryError();
        // Only an encoder that drives hardware can be missing from a machine
        // that has it in its libraries; any other refusal is about the settings.
        if (codec->capabilities & AV_CODEC_CAP_HARDWARE)
            return fail(langMessage(171)
                            .arg(name, why.isEmpty() ? avError(r) : why));
        return fail(langMessage(172)
                        .arg(name)
                        .arg(enc->width)
                        .arg(enc->height)
                        .arg(QString::fromUtf8(av_get_pix_fmt_name(enc->pix_fmt)))
                        .arg(enc->bit_rate > 0 ? QStringLiteral("%1 kb/s").arg(enc->bit_rate / 1000)
                                               : langMessage(173))
                        .arg(why.isEmpty() ? avError(r) : why));
    }

    m_videoSt = avformat_new_stream(m_out, nullptr);
    if (!m_videoSt)
        return fail(langMessage(174));
    avcodec_parameters_from_context(m_videoSt->codecpar, enc);
    m_videoSt->time_base = enc->time_base;
    m_videoSt->avg_frame_rate = m_rate;
    if (!m_settings.videoTag.isEmpty()) {
        const QByteArray t = m_settings.videoTag.toLatin1();
        m_videoSt->codecpar->codec_tag = MKTAG(t[0], t[1], t[2], t[3]);
    }

    SwsContext *probe = sws_getContext(enc->width, enc->height, AV_PIX_FMT_RGB32, enc->width, enc->height,
                                       m_workerFormat, kToEncoderFlags, nullptr, nullptr, nullptr);
    if (!probe)
        return fail(langMessage(175)
                        .arg(QString::fromUtf8(av_get_pix_fmt_name(m_workerFormat))));
    sws_freeContext(probe);

    if (m_runFrames > 0) {
        // The encoder opened here gives the stream its settings; each run
        // gets one of its own, made the same way.
        m_recipe.take(enc);
        // The runs encoded at once and the pictures waiting for them are held
        // to a memory budget: each encoder holds about kRunEncoderPictures
        // pictures of its own. Half a run waiting for each run encoded
        // beside the oldest keeps them all busy; more only takes memory.
        const qint64 pictureBytes = std::max(1, av_image_get_buffer_size(enc->pix_fmt, enc->width, enc->height, 1));
        const qint64 wanted = std::max<qint64>(2, qint64(m_encoderThreads - 1) * m_runFrames / 2);
        const int parallel = int(std::clamp<qint64>(
            kRunsBudgetBytes / (pictureBytes * (kRunEncoderPictures + m_runFrames / 2)), 1, m_encoderThreads));
        const qint64 left = kRunsBudgetBytes - parallel * kRunEncoderPictures * pictureBytes;
        const int queued = int(std::clamp<qint64>(left / pictureBytes, 2, wanted));
        if (parallel < m_encoderThreads)
            log(QStringLiteral("Frames of %1 x %2 pixels: %3 runs of the movie are encoded at a time instead of %4, "
                               "to fit in memory.")
                    .arg(enc->width).arg(enc->height).arg(parallel).arg(m_encoderThreads));
        // This encoder takes the first run.
        m_segments = std::make_unique<SegmentEncoder>([recipe = m_recipe](int *error) { return recipe.open(error); },
                                                      std::move(m_videoEnc), m_runFrames, parallel, queued);
    }

    return true;
}

bool EncodeRun::openAudio()
{
    const AVStream *in = m_in->streams[m_audioIn];
    const AVCodec *codec = nullptr;
    if (!m_settings.audioCodec.isEmpty()) {
        codec = avcodec_find_encoder_by_name(m_settings.audioCodec.toUtf8().constData());
        if (!codec)
            return fail(langMessage(176)
                            .arg(m_settings.audioCodec));
    } else if (m_out->oformat->audio_codec != AV_CODEC_ID_NONE) {
        codec = avcodec_find_encoder(m_out->oformat->audio_codec);
    }
    if (!codec) {
        // The format takes no sound: the movie is written without it.
        m_audioIn = -1;
        return true;
    }
    if (codec->type != AVMEDIA_TYPE_AUDIO)
        return fail(langMessage(177).arg(QString::fromUtf8(codec->name)));

    const AVCodec *decoder = avcodec_find_decoder(in->codecpar->codec_id);
    if (!decoder)
        return fail(langMessage(178));
    m_audioDec.reset(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(m_audioDec.get(), in->codecpar);
    m_audioDec->pkt_timebase = in->time_base;
    int r = avcodec_open2(m_audioDec.get(), decoder, nullptr);
    if (r < 0)
        return fail(langMessage(179).arg(avError(r)));

    m_audioEnc.reset(avcodec_alloc_context3(codec));
    AVCodecContext *enc = m_audioEnc.get();
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    int rate = m_audioDec->sample_rate > 0 ? m_audioDec->sample_rate : 44100;
    if (codec->supported_samplerates) {
        int best = codec->supported_samplerates[0];
        for (const int *s = codec->supported_samplerates; *s; ++s)
            if (std::abs(*s - rate) < std::abs(best - rate))
                best = *s;
        rate = best;
    }
    enc->sample_rate = rate;
    const int channels = std::clamp(m_audioDec->ch_layout.nb_channels, 1, 2);
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->bit_rate = 128000;
    enc->time_base = AVRational{1, rate};
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    clearLibraryError();
    r = avcodec_open2(enc, codec, nullptr);
    if (r < 0) {
        const QString why = libraryError();
        return fail(langMessage(180)
                        .arg(QString::fromUtf8(codec->name))
                        .arg(enc->sample_rate)
                        .arg(channels)
                        .arg(why.isEmpty() ? avError(r) : why));
    }
    m_audioSt = avformat_new_stream(m_out, nullptr);
    if (!m_audioSt)
        return fail(langMessage(174));
    avcodec_parameters_from_context(m_audioSt->codecpar, enc);
    m_audioSt->time_base = enc->time_base;

    if (!resamplerFor(m_audioDec->ch_layout, m_audioDec->sample_fmt, m_audioDec->sample_rate))
        return false;
    m_fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, channels, 4096));
    m_audioFrame.reset(av_frame_alloc());
    if (!m_fifo || !m_audioFrame)
        return fail(langMessage(174));
    m_audioDone = false;
    return true;
}

bool EncodeRun::writePackets(AVCodecContext *enc, AVStream *st)
{
    AVPacket *pkt = m_outPacket.get();
    for (;;) {
        const int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return fail(langMessage(182).arg(avError(r)));
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        const int w = av_interleaved_write_frame(m_out, pkt);
        if (w < 0)
            return fail(langMessage(183)
                            .arg(m_job.outputPath, avError(w)));
    }
}

bool EncodeRun::encodeVideo(PoolFrame &frame)
{
    if (!frame.rendered) {
        ++m_dropped;
        log(QStringLiteral("Error: dropping frame: %1").arg(frame.number));
        if (!frame.error.isEmpty())
            log(frame.error);
    }
    if (m_job.frameDone)
        m_job.frameDone(frame.image, frame.number);
    if (!frame.encoded)
        return fail(langMessage(184));
    auto send = [&](AVFrame *picture) {
        picture->pts = m_framesOut;
        if (m_palette) {
            QString why;
            if (!m_palette->push(picture, [this](AVFrame *mapped) { return sendToEncoder(mapped); }, &why))
                return fail(why);
        } else if (!sendToEncoder(picture)) {
            return false;
        }
        ++m_framesOut;
        if (m_job.progress) {
            EncodeProgress p;
            p.frame = m_framesOut;
            p.bytes = m_out->pb ? avio_tell(m_out->pb) : 0;
            p.time = av_rescale_q(m_framesOut, av_inv_q(m_rate), AVRational{1, AV_TIME_BASE});
            p.total = m_totalUs;
            p.totalFrames = std::max<qint64>(m_framesOut, av_rescale_q(m_totalUs, AVRational{1, AV_TIME_BASE}, av_inv_q(m_rate)));
            if (m_totalUs <= 0)
                p.totalFrames = 0;
            m_job.progress(p);
        }
        return true;
    };
    // A gap in the movie: the picture before it stays until this one is due.
    AVFrame *before = m_lastPicture ? m_lastPicture.get() : frame.encoded.get();
    for (int i = 0; i < frame.repeatsBefore; ++i)
        if (!send(before))
            return false;
    if (!send(frame.encoded.get()))
        return false;
    if (m_lastPicture && int(m_spareEncoded.size()) < m_inFlightLimit)
        m_spareEncoded.push_back(std::move(m_lastPicture));
    m_lastPicture = std::move(frame.encoded);
    return true;
}

bool EncodeRun::writeRunPacket(AVPacket *pkt)
{
    av_packet_rescale_ts(pkt, m_recipe.timeBase, m_videoSt->time_base);
    pkt->stream_index = m_videoSt->index;
    const int w = av_interleaved_write_frame(m_out, pkt);
    if (w < 0)
        return fail(langMessage(183).arg(m_job.outputPath, avError(w)));
    return true;
}

bool EncodeRun::sendToEncoder(AVFrame *picture)
{
    if (m_segments) {
        if (!m_segments->send(picture, [this](AVPacket *pkt) { return writeRunPacket(pkt); }))
            return fail(m_segments->error());
        return true;
    }
    AVCodecContext *enc = m_videoEnc.get();
    const int r = avcodec_send_frame(enc, picture);
    if (r < 0)
        return fail(langMessage(185).arg(avError(r)));
    return writePackets(enc, m_videoSt);
}

// Passes finished frames from the pool to the encoder. With all false it takes those that are
// ready, and goes on taking while the pool is at its limit, which holds back the reading and keeps
// memory bounded; with all true it empties the pool.
bool EncodeRun::drainPool(bool all)
{
    while (m_pool->inFlight() > 0 && (all || m_pool->nextReady() || m_pool->inFlight() >= m_inFlightLimit)) {
        PoolFrame frame = m_pool->takeNext();
        // The frame is still taken out, so that the count of frames in flight falls and the loop
        // can end.
        if (m_encoder.isStopping())
            continue; // frames rendered after Stop are not written
        if (!encodeVideo(frame))
            return false;
    }
    return true;
}

bool EncodeRun::handleVideoFrame(AVFrame *f)
{
    const QSize size(f->width, f->height);
    if (m_sourceSize.isEmpty()) {
        QString tooLarge;
        if (!pictureSizeAllowed(size, &tooLarge))
            return fail(langMessage(186).arg(m_job.inputPath, tooLarge));
        m_sourceSize = size;
    }
    if (size != m_sourceSize)
        return fail(langMessage(187)
                        .arg(m_job.inputPath)
                        .arg(m_sourceSize.width())
                        .arg(m_sourceSize.height())
                        .arg(size.width())
                        .arg(size.height()));
    qint64 pts = f->best_effort_timestamp;
    qint64 t;
    const AVStream *st = m_in->streams[m_videoIn];
    if (pts == AV_NOPTS_VALUE)
        t = av_rescale_q(m_submitted, av_inv_q(m_rate), AVRational{1, AV_TIME_BASE}) + m_startUs;
    else
        t = relativeTime(pts, st->time_base);
    if (t < m_startUs)
        return true;
    if (m_endUs >= 0 && t >= m_endUs) {
        m_videoDone = true;
        return true;
    }
    const AVRational us{1, AV_TIME_BASE};
    if (m_originUs < 0) {
        // The output's time 0 is the first frame of the section (or as many
        // whole frames before it as lie between the start and it), so a
        // start between two frames neither adds a frame nor shifts the
        // pictures against the sound; the sound is cut at the same time.
        const qint64 before = av_rescale_q_rnd(t - m_startUs, us, av_inv_q(m_rate), AV_ROUND_DOWN);
        m_originUs = t - av_rescale_q(before, av_inv_q(m_rate), us);
        if (m_audioEnc) {
            m_audioTrim = av_rescale(m_originUs - m_startUs, m_audioEnc->sample_rate, AV_TIME_BASE);
            if (!encodeAudioFromFifo(false))
                return false;
        }
    }
    // Constant frame rate: a frame goes to the slot nearest its time; frames
    // that fall on a slot already filled are dropped, gaps repeat the frame.
    const qint64 slot = av_rescale_q_rnd(t - m_originUs, us, av_inv_q(m_rate), AV_ROUND_NEAR_INF);
    if (slot < m_submitted)
        return true;
    const int repeats = int(std::min<qint64>(slot - m_submitted, 1000));

    PoolFrame frame;
    frame.image = m_pictures->take();
    if (frame.image.isNull())
        return fail(langMessage(188).arg(m_outSize.width()).arg(m_outSize.height()));
    if (!m_sourceChecked) {
        // Every worker makes its own converter; one made here tells at once
        // whether the movie's pixels can be converted at all.
        SwsContext *probe = sws_getContext(f->width, f->height, AVPixelFormat(f->format), m_outSize.width(),
                                           m_outSize.height(), AV_PIX_FMT_RGB32, kToRgbFlags, nullptr, nullptr,
                                           nullptr);
        if (!probe)
            return fail(langMessage(189));
        sws_freeContext(probe);
        m_sourceChecked = true;
    }
    // The decoded picture goes to the worker by reference; the worker scales it.
    frame.source = shareFrame(av_frame_clone(f));
    // A picture an encoder of runs still holds is not written into.
    while (!m_spareEncoded.empty() && !av_frame_is_writable(m_spareEncoded.back().get()))
        m_spareEncoded.pop_back();
    if (!m_spareEncoded.empty()) {
        frame.encoded = std::move(m_spareEncoded.back());
        m_spareEncoded.pop_back();
    } else {
        frame.encoded = shareFrame(av_frame_alloc());
        if (frame.encoded) {
            frame.encoded->format = m_workerFormat;
            frame.encoded->width = m_outSize.width();
            frame.encoded->height = m_outSize.height();
            if (av_frame_get_buffer(frame.encoded.get(), 0) < 0)
                frame.encoded.reset();
        }
    }
    if (!frame.source || !frame.encoded)
        return fail(langMessage(174));
    frame.number = m_rendered++;
    frame.repeatsBefore = repeats;
    m_submitted += repeats + 1;
    m_pool->submit(std::move(frame));
    return drainPool(false);
}

bool EncodeRun::encodeAudioFromFifo(bool flush)
{
    // The sound waits for the first frame, which says where the output begins.
    if (m_originUs < 0)
        return true;
    if (m_audioTrim > 0) {
        const int n = int(std::min<qint64>(m_audioTrim, av_audio_fifo_size(m_fifo.get())));
        av_audio_fifo_drain(m_fifo.get(), n);
        m_audioTrim -= n;
    }
    AVCodecContext *enc = m_audioEnc.get();
    const bool variable = enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    const int frameSize = (variable || enc->frame_size <= 0) ? 1024 : enc->frame_size;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize
           || (flush && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int available = av_audio_fifo_size(m_fifo.get());
        const int n = std::min(available, frameSize);
        const bool small = enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        AVFrame *af = m_audioFrame.get();
        av_frame_unref(af);
        af->nb_samples = (n < frameSize && !variable && !small) ? frameSize : n;
        af->format = enc->sample_fmt;
        af->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&af->ch_layout, &enc->ch_layout);
        if (av_frame_get_buffer(af, 0) < 0)
            return fail(langMessage(174));
        if (af->nb_samples > n)
            av_samples_set_silence(af->data, 0, af->nb_samples, enc->ch_layout.nb_channels, enc->sample_fmt);
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(af->data), n);
        af->pts = m_audioSamplesOut;
        m_audioSamplesOut += af->nb_samples;
        const int r = avcodec_send_frame(enc, af);
        if (r < 0)
            return fail(langMessage(190).arg(avError(r)));
        if (!writePackets(enc, m_audioSt))
            return false;
    }
    return true;
}

// Sets the resampler up for sound of this layout, sample format and rate,
// unless it already takes exactly that. A movie may change its sound midway
// (stereo to mono, another rate): what the old resampler still holds goes
// into the queue first, so no sound is lost at the change.
bool EncodeRun::resamplerFor(const AVChannelLayout &layout, AVSampleFormat format, int rate)
{
    AVChannelLayout inLayout{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0)
        av_channel_layout_default(&inLayout, layout.nb_channels);
    else if (av_channel_layout_copy(&inLayout, &layout) < 0)
        return fail(langMessage(174));
    if (m_swr && m_swrFormat == format && m_swrRate == rate
        && av_channel_layout_compare(&m_swrLayout, &inLayout) == 0) {
        av_channel_layout_uninit(&inLayout);
        return true;
    }
    if (inLayout.nb_channels < 1 || inLayout.nb_channels > 64 || rate <= 0 || format == AV_SAMPLE_FMT_NONE) {
        av_channel_layout_uninit(&inLayout);
        return fail(langMessage(181));
    }
    if (m_swr && !flushResampler()) {
        av_channel_layout_uninit(&inLayout);
        return false;
    }
    AVCodecContext *enc = m_audioEnc.get();
    SwrContext *swr = nullptr;
    const int r = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout, format,
                                      rate, 0, nullptr);
    m_swr.reset(swr);
    av_channel_layout_uninit(&m_swrLayout);
    m_swrLayout = inLayout;
    m_swrFormat = format;
    m_swrRate = rate;
    if (r < 0 || swr_init(swr) < 0) {
        m_swr.reset();
        return fail(langMessage(181));
    }
    return true;
}

// Moves what the resampler still holds into the queue of encoder input.
bool EncodeRun::flushResampler()
{
    const int rest = swr_get_out_samples(m_swr.get(), 0);
    if (rest <= 0 || !m_fifo)
        return true;
    uint8_t **out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, m_audioEnc->ch_layout.nb_channels, rest,
                                           m_audioEnc->sample_fmt, 0) < 0)
        return fail(langMessage(174));
    bool ok = true;
    const int n = swr_convert(m_swr.get(), out, rest, nullptr, 0);
    if (n > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(out), n) < n)
        ok = fail(langMessage(174));
    av_freep(&out[0]);
    av_freep(&out);
    return ok;
}

bool EncodeRun::handleAudioFrame(AVFrame *f)
{
    if (m_audioDone)
        return true;
    const int rate = f->sample_rate > 0 ? f->sample_rate : m_audioDec->sample_rate;
    qint64 t = f->best_effort_timestamp == AV_NOPTS_VALUE
                   ? av_rescale(m_audioInSamples, AV_TIME_BASE, rate)
                   : relativeTime(f->best_effort_timestamp, m_in->streams[m_audioIn]->time_base);
    m_audioInSamples += f->nb_samples;
    int skip = 0;
    int count = f->nb_samples;
    if (t < m_startUs)
        skip = int(std::min<qint64>(count, av_rescale(m_startUs - t, rate, AV_TIME_BASE)));
    if (m_endUs >= 0) {
        const qint64 left = av_rescale(m_endUs - t, rate, AV_TIME_BASE);
        if (left <= 0) {
            m_audioDone = true;
            return true;
        }
        count = int(std::min<qint64>(count, left));
    }
    if (skip >= count)
        return true;
    // The resampler reads as many planes as it was set up for: it must take
    // this frame's own layout, format and rate.
    if (f->ch_layout.nb_channels < 1)
        return true;
    if (!resamplerFor(f->ch_layout, AVSampleFormat(f->format), rate))
        return false;

    const uint8_t *in[AV_NUM_DATA_POINTERS] = {};
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f->format));
    const int bytes = av_get_bytes_per_sample(AVSampleFormat(f->format));
    const int channels = f->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const int step = planar ? bytes : bytes * channels;
    for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS; ++p)
        in[p] = f->extended_data[p] + size_t(skip) * step;

    const int outMax = swr_get_out_samples(m_swr.get(), count - skip);
    uint8_t **out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, m_audioEnc->ch_layout.nb_channels, std::max(outMax, 1),
                                           m_audioEnc->sample_fmt, 0) < 0)
        return fail(langMessage(174));
    const int converted = swr_convert(m_swr.get(), out, outMax, in, count - skip);
    bool ok = true;
    if (converted > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(out), converted) < converted)
        ok = fail(langMessage(174));
    av_freep(&out[0]);
    av_freep(&out);
    return ok && encodeAudioFromFifo(false);
}

// Sends one packet to a decoder and handles each frame that comes out. A null packet tells the
// decoder that the input has ended, and it then gives out the frames it held back. Damaged data is
// logged and skipped; false comes back only when a frame could not be handled.
bool EncodeRun::decodePacket(AVCodecContext *dec, const AVPacket *pkt, bool video)
{
    int r = avcodec_send_packet(dec, pkt);
    if (r < 0 && r != AVERROR_EOF) {
        // A damaged packet: the decoder resynchronises on the next one.
        log(QStringLiteral("Damaged packet skipped: %1").arg(avError(r)));
        return true;
    }
    // One packet can give no frame or several, so frames are taken until the decoder asks for more
    // input. This also leaves it ready to accept the next packet.
    for (;;) {
        r = avcodec_receive_frame(dec, m_decoded.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0) {
            log(QStringLiteral("Damaged frame skipped: %1").arg(avError(r)));
            return true;
        }
        const bool ok = video ? handleVideoFrame(m_decoded.get()) : handleAudioFrame(m_decoded.get());
        av_frame_unref(m_decoded.get());
        if (!ok)
            return false;
    }
}

bool EncodeRun::execute(EncodeOutcome &outcome)
{
    const auto settings = parseOptionTexts(m_job.inputOptions, m_job.outputOptions, &m_error);
    if (!settings)
        return false;
    m_settings = *settings;
    if (!m_job.render)
        return fail(langMessage(191));

    const QFileInfo outInfo(m_job.outputPath);
    if (m_job.outputPath.isEmpty())
        return fail(langMessage(192));
    if (outInfo.absoluteFilePath() == QFileInfo(m_job.inputPath).absoluteFilePath()
        || (outInfo.exists() && outInfo.canonicalFilePath() == QFileInfo(m_job.inputPath).canonicalFilePath()))
        return fail(langMessage(193).arg(m_job.inputPath));
    if (outInfo.exists() || outInfo.isSymLink())
        return fail(langMessage(163).arg(m_job.outputPath));

    m_in = openInput(m_job.inputPath, m_settings.inputFormat, &m_error);
    if (!m_in)
        return false;
    m_videoIn = firstStream(m_in.get(), AVMEDIA_TYPE_VIDEO);
    if (m_videoIn < 0)
        return fail(langMessage(194).arg(m_job.inputPath));
    m_audioIn = m_settings.noAudio ? -1 : firstStream(m_in.get(), AVMEDIA_TYPE_AUDIO);
    // An animated picture has no sound track: the movie's sound is left out, with a word.
    static const QStringList pictureMuxers = {QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("apng")};
    if (pictureMuxers.contains(m_settings.muxer) && firstStream(m_in.get(), AVMEDIA_TYPE_AUDIO) >= 0) {
        m_audioIn = -1;
        log(langMessage(337));
    }
    m_inputStart = m_in->start_time == AV_NOPTS_VALUE ? 0 : m_in->start_time;

    const AVStream *vin = m_in->streams[m_videoIn];
    const AVCodec *vdec = avcodec_find_decoder(vin->codecpar->codec_id);
    if (!vdec)
        return fail(langMessage(195).arg(m_job.inputPath));
    m_videoDec.reset(avcodec_alloc_context3(vdec));
    avcodec_parameters_to_context(m_videoDec.get(), vin->codecpar);
    m_videoDec->pkt_timebase = vin->time_base;
    m_videoDec->thread_count = 2;
    int r = avcodec_open2(m_videoDec.get(), vdec, nullptr);
    if (r < 0)
        return fail(langMessage(196).arg(m_job.inputPath, avError(r)));

    m_sourceSize = QSize();
    // A movie filmed on its side is made upright before its art is made.
    const int rotation = streamRotation(vin);
    if (rotation)
        log(QStringLiteral("The movie's pictures are turned %1 degrees to be upright.").arg(rotation));
    QSize streamSize(vin->codecpar->width, vin->codecpar->height);
    if (rotation % 180)
        streamSize.transpose();
    m_outSize = m_settings.scale.isEmpty() ? streamSize : m_settings.scale;
    if (m_outSize.isEmpty())
        return fail(langMessage(197).arg(m_job.inputPath));
    // Frames are pictures: the same limits hold for the movie's frames and
    // for the frames written.
    QString tooLarge;
    if (!streamSize.isEmpty() && !pictureSizeAllowed(streamSize, &tooLarge))
        return fail(langMessage(186).arg(m_job.inputPath, tooLarge));
    if (!pictureSizeAllowed(m_outSize, &tooLarge))
        return fail(langMessage(198).arg(tooLarge));

    if (m_settings.frameRateNum > 0) {
        m_rate = AVRational{m_settings.frameRateNum, m_settings.frameRateDen};
    } else {
        m_rate = sourceFrameRate(vin);
    }

    m_startUs = m_settings.start > 0 ? m_settings.start : 0;
    m_endUs = m_settings.duration >= 0 ? m_startUs + m_settings.duration : -1;
    const qint64 inputDuration = m_in->duration == AV_NOPTS_VALUE ? 0 : m_in->duration;
    m_totalUs = m_settings.duration >= 0 ? m_settings.duration : 0;
    if (inputDuration > 0)
        m_totalUs = m_totalUs > 0 ? std::min(m_totalUs, inputDuration - m_startUs) : inputDuration - m_startUs;
    m_totalUs = std::max<qint64>(0, m_totalUs);

    const QByteArray outName = QFile::encodeName(m_job.outputPath);
    const QByteArray muxer = m_settings.muxer.toUtf8();
    r = avformat_alloc_output_context2(&m_out, nullptr, muxer.isEmpty() ? nullptr : muxer.constData(),
                                       outName.constData());
    if (r < 0 || !m_out)
        return fail(langMessage(199).arg(m_job.outputPath, avError(r)));
    if (!openVideoEncoder())
        return false;
    if (m_audioIn >= 0 && !openAudio())
        return false;

    // The movie is written under a staged name in the same folder and takes
    // its own name only once it is complete, so that no half-written movie
    // ever carries it; a failure or a signal removes the staged file.
    const QFileInfo finalInfo(m_job.outputPath);
    m_stagedPath = finalInfo.dir().filePath(
        QStringLiteral(".gm%1-%2").arg(QCoreApplication::applicationPid()).arg(finalInfo.fileName()));
    const int fd = createStagedFile(m_stagedPath, O_WRONLY, 0644);
    if (fd < 0)
        return fail(langMessage(200)
                        .arg(m_job.outputPath, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    m_created = true;
    const QByteArray stagedName = QFile::encodeName(m_stagedPath);
    r = avio_open(&m_out->pb, stagedName.constData(), AVIO_FLAG_WRITE);
    if (r < 0)
        return fail(langMessage(164).arg(m_job.outputPath, avError(r)));
    // How often an animated picture plays.
    AVDictionary *muxerOptions = nullptr;
    if (m_settings.loop >= -1)
        av_dict_set_int(&muxerOptions, "loop", m_settings.loop, 0);
    if (m_settings.plays >= 0)
        av_dict_set_int(&muxerOptions, "plays", m_settings.plays, 0);
    r = avformat_write_header(m_out, &muxerOptions);
    if (r >= 0 && av_dict_count(muxerOptions) > 0) {
        av_dict_free(&muxerOptions);
        return fail(langMessage(219).arg(m_settings.loop >= -1 ? QStringLiteral("-loop") : QStringLiteral("-plays")));
    }
    av_dict_free(&muxerOptions);
    if (r < 0)
        return fail(langMessage(201)
                        .arg(QFileInfo(m_job.outputPath).suffix(), avError(r)));

    if (m_startUs > 0) {
        const qint64 target = m_startUs + m_inputStart;
        if (av_seek_frame(m_in.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0)
            log(QStringLiteral("Seeking failed; the movie is read from its start."));
    }

    MovieEncoder &encoder = m_encoder;
    const FrameRenderer &render = m_job.render;
    const QSize size = m_outSize;
    // Frames in flight, each with its working pictures, are held to the
    // memory of the largest picture: large frames are rendered fewer at a
    // time. The workers are what the thread budget leaves the encoder.
    const qint64 framePixels = qint64(size.width()) * size.height();
    const qint64 frameBytes = framePixels * kBytesPerOutputPixel
                              + qint64(std::max(1, streamSize.width())) * std::max(1, streamSize.height()) * 2;
    const int budgetWorkers = std::max(1, threadBudget() - m_encoderThreads);
    const int asked = std::clamp(m_job.workers, 1, budgetWorkers);
    m_inFlightLimit = int(std::clamp<qint64>(kFramesBudgetBytes / std::max<qint64>(1, frameBytes), 1, 2 * asked));
    const int workers = std::clamp(asked, 1, m_inFlightLimit);
    if (workers < asked)
        log(QStringLiteral("Frames of %1 x %2 pixels: %3 at a time fit in memory, so %4 workers render them "
                           "instead of %5.")
                .arg(size.width()).arg(size.height()).arg(m_inFlightLimit).arg(workers).arg(asked));
    // Pictures for the frames in flight, the one the encoder holds and the
    // one the window may show.
    m_pictures = std::make_unique<PicturePool>(size, m_inFlightLimit + 2);
    PicturePool &pictures = *m_pictures;
    const bool own = ownConversion(m_workerFormat);
    m_pool = std::make_unique<FramePool>(workers, [&encoder, &render, &pictures, own, size, rotation](PoolFrame &frame) {
        // Scaling, the art and the conversion for the encoder all run on the
        // worker, so that they share the processors with the other frames.
        int converted = 0; // rows of the art already in frame.encoded
        if (!scaleToImage(frame.source.get(), frame.image, rotation)) {
            frame.rendered = false;
            frame.error = langMessage(202);
        } else {
            const std::function<bool()> keepGoing = [&encoder] { return !encoder.isStopping(); };
            const uchar *padded = frame.image.constBits();
            // Rows the renderer says are final are converted at once, while
            // they are still in the cache, in whole pairs of rows (a colour
            // sample covers two).
            FrameRowsDone rowsDone;
            if (own && readyForConversion(frame.image, frame.encoded.get()))
                rowsDone = [&frame, &converted, padded, size](int rows) {
                    const int to = rows >= size.height() ? size.height() : rows & ~1;
                    if (to <= converted || frame.image.constBits() != padded)
                        return;
                    convertRowsForEncoder(frame.image, converted, to, frame.encoded.get());
                    converted = to;
                };
            QString error;
            frame.rendered = render(frame.image, frame.number, keepGoing, rowsDone, &error);
            frame.error = error;
            if (!frame.rendered)
                converted = 0; // the frame is encoded as it is now
            if (frame.image.constBits() != padded) {
                converted = 0;
                // The renderer handed back a picture of its own.
                if (frame.image.size() != size)
                    frame.image = QImage();
                else if (frame.image.format() != QImage::Format_RGB32)
                    frame.image = frame.image.convertToFormat(QImage::Format_RGB32);
                if (!own && !frame.image.isNull()) {
                    // The library's converter reads it from a padded copy.
                    QImage copy = pictures.take();
                    if (!copy.isNull())
                        for (int y = 0; y < size.height(); ++y)
                            std::memcpy(copy.scanLine(y), frame.image.constScanLine(y), size_t(size.width()) * 4);
                    frame.image = copy;
                }
            }
        }
        frame.source.reset();
        if (!convertForEncoder(frame.image, frame.encoded.get(), converted))
            frame.encoded.reset();
    });

    AVPacket *pkt = m_packet.get();
    while (!m_videoDone || !m_audioDone) {
        if (m_job.stopWhen && m_job.stopWhen())
            m_encoder.stop();
        if (!m_encoder.waitWhilePaused())
            break;
        r = av_read_frame(m_in.get(), pkt);
        if (r == AVERROR_EOF)
            break;
        if (r < 0)
            return fail(langMessage(203).arg(m_job.inputPath, avError(r)));
        bool ok = true;
        if (pkt->stream_index == m_videoIn && !m_videoDone)
            ok = decodePacket(m_videoDec.get(), pkt, true);
        else if (pkt->stream_index == m_audioIn && !m_audioDone)
            ok = decodePacket(m_audioDec.get(), pkt, false);
        av_packet_unref(pkt);
        if (!ok)
            return false;
    }
    const bool stopped = m_encoder.isStopping();
    if (!stopped) {
        if (!m_videoDone && !decodePacket(m_videoDec.get(), nullptr, true))
            return false;
        if (m_audioDec && !m_audioDone && !decodePacket(m_audioDec.get(), nullptr, false))
            return false;
    }
    if (!drainPool(true))
        return false;

    // Flush the encoders and close the file.
    if (m_palette) {
        QString why;
        if (!m_palette->push(nullptr, [this](AVFrame *mapped) { return sendToEncoder(mapped); }, &why))
            return fail(m_error.isEmpty() ? why : m_error);
    }
    if (m_segments) {
        if (!m_segments->finish([this](AVPacket *pkt) { return writeRunPacket(pkt); }))
            return fail(m_segments->error());
        m_segments.reset();
    } else if (avcodec_send_frame(m_videoEnc.get(), nullptr) >= 0 && !writePackets(m_videoEnc.get(), m_videoSt)) {
        return false;
    }
    if (m_audioEnc) {
        if (!stopped) {
            if (!flushResampler())
                return false;
        }
        if (!encodeAudioFromFifo(true))
            return false;
        if (avcodec_send_frame(m_audioEnc.get(), nullptr) >= 0 && !writePackets(m_audioEnc.get(), m_audioSt))
            return false;
    }
    if (m_framesOut == 0)
        return fail(stopped ? langMessage(204)
                            : langMessage(205));
    r = av_write_trailer(m_out);
    if (r < 0)
        return fail(langMessage(206).arg(avError(r)));
    r = avio_closep(&m_out->pb);
    if (r < 0)
        return fail(langMessage(164).arg(m_job.outputPath, avError(r)));
    if (stopped && m_job.discardOnStop) {
        removeStagedFile(m_stagedPath);
        m_created = false;
    } else if (!moveIntoPlace()) {
        return false;
    }
    outcome.frames = m_framesOut;
    outcome.frameSize = m_outSize;
    outcome.droppedFrames = m_dropped;
    outcome.stopped = stopped;
    outcome.finished = !stopped;
    return true;
}

} // namespace

EncodeOutcome MovieEncoder::run(const EncodeJob &job)
{
#if defined(__GLIBC__)
    // Every frame allocates and frees pictures of several megabytes on the
    // workers; by default they are handed back to the system each time and
    // every new frame pays for zeroed pages again. Keep them in the heap.
    static std::once_flag heapTuned;
    std::call_once(heapTuned, [] {
        mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    });
#endif
    // Cleared for each run, so that one MovieEncoder can encode several movies in turn; a stop()
    // therefore counts only after this point.
    m_stop = false;
    m_paused = false;
    EncodeOutcome outcome;
    QString leftOver;
    QString error;
    {
        // The inner block ends the run before the staged file is removed: its destructor stops the
        // workers and closes the file. What is needed afterwards is copied out first.
        EncodeRun run(job, *this);
        const bool ok = run.execute(outcome);
        leftOver = run.leftOver();
        if (!ok)
            error = run.errorText();
    }
    if (!leftOver.isEmpty())
        removeStagedFile(leftOver);
    if (!error.isEmpty()) {
        // A failed run reports nothing but its error, with all other fields at their initial
        // values.
        outcome = EncodeOutcome();
        outcome.error = error;
    }
    return outcome;
}

} // namespace gm::movie
