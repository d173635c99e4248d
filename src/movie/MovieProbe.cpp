/*
 * Opens a movie with FFmpeg and reads out what an encoding needs to know about it. probeMovie
 * drives the work: openInput checks the path and hands over an open context, firstStream picks the
 * streams, and the stream helpers work out rotation and frame rate. The play count of an animated
 * picture comes from a second, plain read of the file's first bytes. Only a failure in openInput
 * ends the probe without a result; a file with no video stream still gives one.
 */
#include "movie/MovieProbe.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>

#include "lang/LanguageTable.h"
#include "movie/LibAv.h"
#include "movie/LibraryLog.h"

#include "base/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>


namespace gm::movie {

namespace {

// In frames per second. sourceFrameRate passes over a rate above it, so a stream that reports
// 1000/1 moves on to its next candidate.
constexpr double kMaxSourceRate = 240;

double streamFrameRate(const AVStream *st)
{
    return av_q2d(sourceFrameRate(st));
}

} // namespace

int firstStream(const AVFormatContext *ic, AVMediaType type)
{
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream *st = ic->streams[i];
        if (st->codecpar->codec_type != type)
            continue;
        // Cover art is stored as a video stream too; without this skip a song with a cover would
        // count as having a video stream.
        if (type == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        return int(i);
    }
    return -1;
}

InputPtr openInput(const QString &path, const QString &forcedFormat, QString *error)
{
    installLibraryLog();
    // A movie is read more than once (probed, then encoded): a pipe cannot
    // be one, and is told apart from a file that is not there.
    const InputPath input = inspectInputPath(path);
    if (input.kind != InputPathKind::File) {
        switch (input.kind) {
        case InputPathKind::Stream: *error = langMessage(313).arg(path); break;
        case InputPathKind::Folder: *error = langMessage(314).arg(path); break;
        case InputPathKind::Device: *error = langMessage(315).arg(path); break;
        case InputPathKind::Missing: *error = langMessage(220).arg(path); break;
        default: *error = langMessage(222).arg(path, input.reason); break;
        }
        return nullptr;
    }
    const AVInputFormat *format = nullptr;
    if (!forcedFormat.isEmpty()) {
        format = av_find_input_format(forcedFormat.toUtf8().constData());
        if (!format) {
            *error = langMessage(221).arg(forcedFormat);
            return nullptr;
        }
    }
    AVFormatContext *raw = nullptr;
    // On failure the library frees the context itself, so the owning pointer is made only after
    // success.
    int r = avformat_open_input(&raw, QFile::encodeName(path).constData(), format, nullptr);
    if (r < 0) {
        *error = langMessage(222).arg(path, avError(r));
        return nullptr;
    }
    InputPtr ic(raw);
    r = avformat_find_stream_info(ic.get(), nullptr);
    if (r < 0) {
        *error = langMessage(223).arg(path, avError(r));
        return nullptr;
    }
    return ic;
}

AVRational sourceFrameRate(const AVStream *st)
{
    // The average rate is tried first, then the library's guessed base rate. 30000/1001 (about
    // 29.97) passes and stays exact; 0/0 fails the test, and when both candidates fail the rate is
    // 25.
    for (AVRational rate : {st->avg_frame_rate, st->r_frame_rate})
        if (rate.num > 0 && rate.den > 0 && av_q2d(rate) <= kMaxSourceRate) {
            av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
            return rate;
        }
    return AVRational{25, 1};
}

int streamRotation(const AVStream *st)
{
    double degrees = 0;
    bool found = false;
    size_t size = 0;
    // The display matrix wins over the "rotate" tag. It is nine 32-bit numbers, so a shorter block
    // is ignored, and one that yields no angle leaves the tag to decide.
    if (const uint8_t *matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
        matrix && size >= 9 * sizeof(int32_t)) {
        // The matrix turns counter-clockwise by this angle.
        const double angle = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (!std::isnan(angle)) {
            degrees = -angle;
            found = true;
        }
    }
    if (!found) {
        if (const AVDictionaryEntry *tag = av_dict_get(st->metadata, "rotate", nullptr, 0)) {
            bool ok = false;
            const double v = QString::fromUtf8(tag->value).trimmed().toDouble(&ok);
            if (ok)
                degrees = v;
        }
    }
    // The nearest quarter turn.
    const int quarter = int(std::lround(degrees / 90.0)) % 4;
    // The remainder can be negative: -90 degrees gives quarter -1, then (-1 + 4) % 4 = 3, so 270
    // clockwise.
    return (quarter + 4) % 4 * 90;
}

int animationPlays(const QByteArray &head)
{
    // Positions past the end read as 0, so a head that ends inside a field needs no check of its
    // own.
    auto at = [&head](int i) { return i < head.size() ? int(uchar(head[i])) : 0; };
    if (head.startsWith("GIF8")) {
        // The application extension "NETSCAPE2.0" counts the repeats after
        // the first showing (0 for ever); without it a GIF plays once.
        const int i = int(head.indexOf("NETSCAPE2.0\x03\x01"));
        if (i < 0)
            return 1;
        // The 13 matched bytes are followed by a 16-bit count, low byte first: bytes 02 00 mean 2
        // repeats, hence 3 plays.
        const int repeats = at(i + 13) | at(i + 14) << 8;
        return repeats == 0 ? 0 : repeats + 1;
    }
    if (head.startsWith("\x89PNG\r\n\x1A\n")) {
        // An animated PNG's acTL chunk: frames, then plays (0 for ever).
        const int i = int(head.indexOf("acTL"));
        // The four letters and a 4-byte frame count come first, so the plays start at i + 8, high
        // byte first.
        if (i >= 0)
            return at(i + 8) << 24 | at(i + 9) << 16 | at(i + 10) << 8 | at(i + 11);
    }
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
        // The ANIM chunk: a background colour, then the loops (0 for ever).
        const int i = int(head.indexOf("ANIM"));
        if (i >= 0)
            return at(i + 12) | at(i + 13) << 8;
    }
    return 0;
}

std::optional<MovieInfo> probeMovie(const QString &path, QString *error)
{
    InputPtr ic = openInput(path, QString(), error);
    if (!ic)
        return std::nullopt;
    MovieInfo info;
    info.path = path;
    info.videoStream = firstStream(ic.get(), AVMEDIA_TYPE_VIDEO);
    info.audioStream = firstStream(ic.get(), AVMEDIA_TYPE_AUDIO);
    if (info.videoStream >= 0) {
        const AVStream *st = ic->streams[info.videoStream];
        info.rotation = streamRotation(st);
        info.frameSize = QSize(st->codecpar->width, st->codecpar->height);
        // A quarter turn swaps the sides: 1920x1080 stored with rotation 90 is shown as 1080x1920.
        if (info.rotation % 180 != 0)
            info.frameSize.transpose();
        info.frameRate = streamFrameRate(st);
    }
    info.duration = ic->duration == AV_NOPTS_VALUE ? -1 : ic->duration;
    info.fileSize = ic->pb ? avio_size(ic->pb) : -1;
    // If this second open fails, plays keeps its 0 and the probe still succeeds.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        info.plays = animationPlays(file.read(64 * 1024));
    return info;
}

} // namespace gm::movie
