#include "movie/MovieProbe.h"

#include "lang/LanguageTable.h"
#include "movie/LibAv.h"
#include "movie/LibraryLog.h"

#include "base/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>


namespace gm::movie {

namespace {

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
    for (AVRational rate : {st->avg_frame_rate, st->r_frame_rate})
        if (rate.num > 0 && rate.den > 0 && av_q2d(rate) <= kMaxSourceRate) {
            av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
            return rate;
        }
    return AVRational{25, 1};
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
        info.frameSize = QSize(st->codecpar->width, st->codecpar->height);
        info.frameRate = streamFrameRate(st);
    }
    info.duration = ic->duration == AV_NOPTS_VALUE ? -1 : ic->duration;
    info.fileSize = ic->pb ? avio_size(ic->pb) : -1;
    return info;
}

} // namespace gm::movie
