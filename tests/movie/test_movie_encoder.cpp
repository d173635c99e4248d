// The encoder on real clips made by the ffmpeg tool, read back with the
// libraries (probeMovie) and ffprobe.
#include "movie/MovieArt.h"
#include "movie/MovieEncoder.h"
#include "movie/MovieFrames.h"
#include "movie/MovieOptions.h"
#include "base/ThreadBudget.h"
#include "lang/LanguageTable.h"
#include "support/TestHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

using namespace gm;
using namespace gm::movie;

namespace {

// Runs ffmpeg with the arguments; true when it made the file.
bool ffmpeg(const QStringList &args, const QString &made)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitCode() == 0 && QFileInfo(made).size() > 0;
}

// A moving test pattern with a tone.
QString makeClip(const gmtest::TestHome &home, const QString &name, int seconds, const char *size = "160x120")
{
    const QString path = home.file(name);
    const QString d = QString::number(seconds);
    if (!ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=25:duration=%2").arg(QLatin1String(size), d),
                 "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(d), "-c:v", "libx264",
                 "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path},
                path))
        return {};
    return path;
}

// ffprobe's answer for one entry ("stream=codec_name") of one stream ("v:0").
QString probe(const QString &file, const char *stream, const char *entry)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                                        entry, "-of", "default=nw=1:nk=1", file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

EncodeJob jobFor(const QString &in, const QString &out, const OutputRequest &request, FrameRenderer render)
{
    EncodeJob job;
    job.inputPath = in;
    job.outputPath = out;
    job.outputOptions = outputOptions(request).text;
    job.render = std::move(render);
    return job;
}

OutputRequest requestFor(const QString &in, int format = 0)
{
    QString error;
    const auto info = probeMovie(in, &error);
    OutputRequest r;
    r.sourcePath = in;
    r.formatIndex = format;
    if (info) {
        r.videoStream = info->videoStream;
        r.audioStream = info->audioStream;
        r.movieFrameSize = info->frameSize;
        r.sourcePlays = info->plays;
    }
    r.processors = 2;
    return r;
}

// A clip of flat grey frames, each one lighter than the one before, so that
// a frame read back tells which source frame it shows. `times` (an
// expression of the frame number N, in seconds) places the frames; `audio`
// is a sound expression of t, or empty for none; `step` is how much
// lighter each frame is (frames past white stay white). Lossless, any size.
QString makeGreyClip(const gmtest::TestHome &home, const QString &name, const QString &size, int frames,
                     const QString &times = QStringLiteral("N*0.04"), const QString &audio = {}, int step = 7)
{
    const QString path = home.file(name);
    QStringList args{"-f", "lavfi", "-i",
                     QStringLiteral("color=c=black:s=%1:r=25:d=%2,format=yuv444p,geq=lum='20+N*%4':cb=128:cr=128,"
                                    "settb=1/1000,setpts='(%3)/TB'")
                         .arg(size).arg(frames * 0.04).arg(times).arg(step)};
    if (!audio.isEmpty())
        args << "-f" << "lavfi" << "-i"
             << QStringLiteral("aevalsrc='%1':s=48000:d=%2").arg(audio).arg(frames * 0.04 + 1)
             << "-c:a" << "pcm_s16le";
    args << "-fps_mode" << "passthrough" << "-c:v" << "ffv1" << path;
    return ffmpeg(args, path) ? path : QString();
}

// The grey of every frame of a movie, in order.
QByteArray frameGreys(const QString &movie)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", movie, "-vf", "scale=1:1:flags=area", "-fps_mode",
                                       "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// Which frame of `source` each frame of `movie` shows (the nearest grey).
std::vector<int> shownFrames(const QString &source, const QString &movie)
{
    const QByteArray src = frameGreys(source), out = frameGreys(movie);
    std::vector<int> shown;
    for (char g : out) {
        int best = 0;
        for (int i = 1; i < src.size(); ++i)
            if (std::abs(uchar(src[i]) - uchar(g)) < std::abs(uchar(src[best]) - uchar(g)))
                best = i;
        shown.push_back(best);
    }
    return shown;
}

// The sound of a movie as 16-bit mono samples at 48 kHz.
std::vector<qint16> soundSamples(const QString &movie)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", movie, "-vn", "-f", "s16le", "-ac", "1", "-ar", "48000", "-"});
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<qint16> samples(size_t(raw.size() / 2));
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    return samples;
}

bool unchanged(QImage &, qint64, const std::function<bool()> &, const FrameRowsDone &, QString *)
{
    return true;
}

// A job with its output option text given as it is.
EncodeJob jobWith(const QString &in, const QString &out, const QString &options, FrameRenderer render = unchanged)
{
    EncodeJob job;
    job.inputPath = in;
    job.outputPath = out;
    job.outputOptions = options;
    job.render = std::move(render);
    return job;
}

// Inverts the frame: cheap, and visible in the output.
bool invert(QImage &frame, qint64, const std::function<bool()> &, const FrameRowsDone &, QString *)
{
    frame.invertPixels();
    return true;
}

} // namespace

TEST(MovieEncoder, ProbeAndEncodeWithSound)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home, QStringLiteral("clip.mp4"), 2);
    ASSERT_FALSE(clip.isEmpty());
    QString error;
    const auto info = probeMovie(clip, &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_EQ(info->frameSize, QSize(160, 120));
    EXPECT_EQ(info->videoStream, 0);
    EXPECT_EQ(info->audioStream, 1);
    EXPECT_NEAR(info->duration / 1e6, 2.0, 0.05);
    EXPECT_DOUBLE_EQ(info->frameRate, 25.0);

    std::vector<QString> logged;
    std::atomic<qint64> lastFrame{0};
    EncodeJob job = jobFor(clip, home.file(QStringLiteral("out.mp4")), requestFor(clip), invert);
    job.progress = [&](const EncodeProgress &p) {
        EXPECT_EQ(p.frame, lastFrame + 1);
        lastFrame = p.frame;
        EXPECT_NEAR(p.total / 1e6, 2.0, 0.05);
    };
    MovieEncoder encoder;
    const EncodeOutcome outcome = encoder.run(job);
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.frames, 50);
    EXPECT_EQ(lastFrame, 50);
    EXPECT_EQ(probe(job.outputPath, "v:0", "stream=codec_name"), QStringLiteral("h264"));
    EXPECT_EQ(probe(job.outputPath, "v:0", "stream=nb_read_frames"), QStringLiteral("50"));
    EXPECT_EQ(probe(job.outputPath, "a:0", "stream=codec_name"), QStringLiteral("aac"));
    // The option text names no preset: the H.264 encoder runs with the
    // real-time one (its settings travel in the stream), not its slow default.
    const QByteArray written = gmtest::readFile(job.outputPath);
    EXPECT_TRUE(written.contains(" subme=2 ") && written.contains(" trellis=0 "));

    // The renderer's work is what was encoded: the first frame comes back inverted.
    ASSERT_TRUE(ffmpeg({"-i", clip, "-frames:v", "1", home.file(QStringLiteral("src.png"))}, home.file(QStringLiteral("src.png"))));
    ASSERT_TRUE(ffmpeg({"-i", job.outputPath, "-frames:v", "1", home.file(QStringLiteral("out.png"))}, home.file(QStringLiteral("out.png"))));
    const QImage src(home.file(QStringLiteral("src.png")));
    const QImage out(home.file(QStringLiteral("out.png")));
    const QRgb a = src.pixel(40, 60), b = out.pixel(40, 60);
    EXPECT_NEAR(qRed(a) + qRed(b), 255, 30);
    EXPECT_NEAR(qGreen(a) + qGreen(b), 255, 30);
}

// Flat patches of strong and mixed colours go through the H.264 encoder and
// come back from the decoder as they were painted: the planes, the matrix
// and the range the art is converted with are the ones the movie says.
TEST(MovieEncoder, ArtColoursComeBackFromTheDecoder)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home, QStringLiteral("clip.mp4"), 1);
    ASSERT_FALSE(clip.isEmpty());
    const QRgb colours[12] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),     qRgb(0, 0, 255),    qRgb(255, 255, 0),
                              qRgb(0, 255, 255), qRgb(255, 0, 255),   qRgb(255, 255, 255), qRgb(0, 0, 0),
                              qRgb(128, 128, 128), qRgb(255, 128, 0), qRgb(0, 80, 100),   qRgb(255, 180, 200)};
    auto patches = [&](QImage &frame, qint64, const std::function<bool()> &, const FrameRowsDone &, QString *) {
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                frame.setPixel(x, y, colours[std::min(y / 40, 2) * 4 + std::min(x / 40, 3)]);
        return true;
    };
    EncodeJob job = jobFor(clip, home.file(QStringLiteral("out.mp4")), requestFor(clip), patches);
    MovieEncoder encoder;
    const EncodeOutcome outcome = encoder.run(job);
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    const QString shot = home.file(QStringLiteral("out.png"));
    ASSERT_TRUE(ffmpeg({"-i", job.outputPath, "-frames:v", "1", shot}, shot));
    const QImage out(shot);
    ASSERT_EQ(out.size(), QSize(160, 120));
    for (int i = 0; i < 12; ++i) {
        const QRgb want = colours[i], got = out.pixel(20 + 40 * (i % 4), 20 + 40 * (i / 4));
        SCOPED_TRACE(testing::Message() << "patch " << i << ": " << qRed(want) << "," << qGreen(want) << ","
                                        << qBlue(want) << " came back as " << qRed(got) << "," << qGreen(got)
                                        << "," << qBlue(got));
        EXPECT_NEAR(qRed(got), qRed(want), 6);
        EXPECT_NEAR(qGreen(got), qGreen(want), 6);
        EXPECT_NEAR(qBlue(got), qBlue(want), 6);
    }
}

// Rows a renderer reports final are converted for the encoder at once; the
// movie must hold the same pictures as when the whole frame is converted at
// the end, whatever rows are reported (odd counts, repeats, the last rows
// never or the whole height).
TEST(MovieEncoder, RowsReportedFinalGiveTheSamePictures)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home, QStringLiteral("clip.mp4"), 1);
    ASSERT_FALSE(clip.isEmpty());
    auto invertRows = [](QImage &frame, int from, int to) {
        for (int y = from; y < to; ++y) {
            auto *row = reinterpret_cast<QRgb *>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                row[x] ^= 0x00ffffffu;
        }
    };
    std::atomic<int> reports{0};
    // Inverts the frame (as `invert` does) in steps, reporting the rows done
    // after each step; `steps` ends with the last row reported (0 = the height).
    auto stepwise = [&](std::vector<int> steps) {
        return [&, steps](QImage &frame, qint64, const std::function<bool()> &, const FrameRowsDone &rowsDone,
                          QString *) {
            int done = 0;
            for (int to : steps) {
                to = to == 0 ? frame.height() : to;
                invertRows(frame, done, to);
                done = std::max(done, to);
                if (rowsDone) {
                    rowsDone(to);
                    ++reports;
                }
            }
            invertRows(frame, done, frame.height());
            return true;
        };
    };
    // Decoded pictures of a lossless movie, every frame's planes in a row.
    auto pictures = [](const QString &movie) {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", movie, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
        p.waitForFinished(60000);
        return p.readAllStandardOutput();
    };
    const QString options = QStringLiteral(" -f matroska -c:v ffv1 -pix_fmt yuv420p -an -vf scale=66:36");
    auto encode = [&](FrameRenderer render, const QString &name) {
        MovieEncoder encoder;
        const EncodeJob job = jobWith(clip, home.file(name), options, std::move(render));
        const EncodeOutcome o = encoder.run(job);
        EXPECT_TRUE(o.ok()) << o.error.toStdString();
        EXPECT_EQ(o.frameSize, QSize(66, 36));
        const QByteArray decoded = pictures(job.outputPath);
        QFile::remove(job.outputPath);
        return decoded;
    };
    const QByteArray whole = encode(invert, QStringLiteral("whole.mkv"));
    ASSERT_EQ(whole.size(), 25 * (66 * 36 + 2 * 33 * 18));
    const std::vector<int> cases[] = {{1, 2, 7, 7, 20, 33}, {3, 8, 0}, {0}, {35}};
    for (const std::vector<int> &steps : cases) {
        SCOPED_TRACE(testing::Message() << "first step " << steps[0] << ", " << steps.size() << " steps");
        reports = 0;
        EXPECT_TRUE(encode(stepwise(steps), QStringLiteral("steps.mkv")) == whole);
        EXPECT_EQ(reports, 25 * int(steps.size())); // the encoder asked for reports
    }
}

TEST(MovieEncoder, SameFramesForAnyNumberOfWorkers)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home, QStringLiteral("clip.mp4"), 1);
    ASSERT_FALSE(clip.isEmpty());
    for (MovieArtType type : {MovieArtType::Mosaic, MovieArtType::Ascii}) {
        MovieArtSettings settings;
        settings.type = type;
        settings.text = {QStringLiteral("Glyphmesh turns frames into text")};
        settings.params.setValue(P::FontSizeBar, 8);
        settings.params.setValue(P::FontSizeBar2, 8);
        settings.params.setValue(P::ChaoticBar, 5);
        settings.params.setValue(P::VarianceBar, 40);
        settings.seed = 42;
        const MovieFrameRenderer renderer(settings);
        std::vector<QByteArray> hashes[2];
        for (int workers : {1, 2}) {
            std::mutex m;
            EncodeJob job = jobFor(clip, home.file(QStringLiteral("w%1_%2.mp4").arg(workers).arg(int(type))),
                                   requestFor(clip), renderer.function());
            job.workers = workers;
            job.frameDone = [&](const QImage &frame, qint64 number) {
                EXPECT_EQ(qint64(hashes[workers - 1].size()), number);
                hashes[workers - 1].push_back(QCryptographicHash::hash(
                    QByteArrayView(frame.constBits(), frame.sizeInBytes()), QCryptographicHash::Sha1));
            };
            MovieEncoder encoder;
            const EncodeOutcome outcome = encoder.run(job);
            ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
            EXPECT_EQ(outcome.droppedFrames, 0);
        }
        ASSERT_EQ(hashes[0].size(), 25u);
        EXPECT_EQ(hashes[0], hashes[1]);
        // Frames of a moving picture differ, and so does their art.
        EXPECT_NE(hashes[0][0], hashes[0][24]);
    }
}

TEST(MovieEncoder, RefusalsWriteNothing)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home, QStringLiteral("clip.mp4"), 1);
    ASSERT_FALSE(clip.isEmpty());
    MovieEncoder encoder;

    // An existing file is never replaced, the source least of all.
    const QString existing = home.file(QStringLiteral("keep.mp4"));
    ASSERT_TRUE(gmtest::writeFile(existing, "mine"));
    for (const QString &out : {existing, clip}) {
        const QByteArray before = gmtest::readFile(out);
        const EncodeOutcome o = encoder.run(jobFor(clip, out, requestFor(clip), invert));
        EXPECT_FALSE(o.ok());
        EXPECT_EQ(gmtest::readFile(out), before);
    }

    // A codec this machine lacks (Quick Sync without the hardware) or the
    // machine's FFmpeg does not have: a message, no file, no hang.
    OutputRequest qsv = requestFor(clip, 1);
    EncodeJob job = jobFor(clip, home.file(QStringLiteral("qsv.mp4")), qsv, invert);
    EncodeOutcome o = encoder.run(job);
    if (!o.ok()) {
        EXPECT_TRUE(o.error.contains(QLatin1String("h264_qsv"))) << o.error.toStdString();
        EXPECT_FALSE(QFile::exists(job.outputPath));
    }
    job.outputOptions = QStringLiteral(" -c:v libx264 -preset no_such_preset");
    o = encoder.run(job);
    EXPECT_TRUE(o.error.contains(QLatin1String("libx264"))) << o.error.toStdString();
    EXPECT_FALSE(QFile::exists(job.outputPath));
    job.outputOptions = QStringLiteral(" -c:v no_such_codec");
    o = encoder.run(job);
    EXPECT_TRUE(o.error.contains(QLatin1String("no video encoder \"no_such_codec\""))) << o.error.toStdString();
    EXPECT_FALSE(QFile::exists(job.outputPath));

    // A stream with no video.
    const QString sound = home.file(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", sound}, sound));
    job = jobFor(sound, home.file(QStringLiteral("tone_(new).mp4")), requestFor(sound), invert);
    o = encoder.run(job);
    EXPECT_TRUE(o.error.contains(QLatin1String("no video stream"))) << o.error.toStdString();
    EXPECT_FALSE(QFile::exists(job.outputPath));

    // Frames that change size mid-stream (two transport streams joined).
    const QString a = home.file(QStringLiteral("a.ts")), b = home.file(QStringLiteral("b.ts"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "mpeg2video", a}, a));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-c:v", "mpeg2video", b}, b));
    const QString joined = home.file(QStringLiteral("joined.ts"));
    ASSERT_TRUE(gmtest::writeFile(joined, gmtest::readFile(a) + gmtest::readFile(b)));
    job = jobFor(joined, home.file(QStringLiteral("joined_(new).mp4")), requestFor(joined), invert);
    o = encoder.run(job);
    EXPECT_TRUE(o.error.contains(QLatin1String("change size"))) << o.error.toStdString();
    EXPECT_FALSE(QFile::exists(job.outputPath));

    // A folder that cannot take the file.
    job = jobFor(clip, home.file(QStringLiteral("missing/folder/out.mp4")), requestFor(clip), invert);
    o = encoder.run(job);
    EXPECT_FALSE(o.ok());
}

TEST(MovieEncoder, FailedFramesGoOutUnchangedAndStopKeepsAValidFile)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home, QStringLiteral("clip.mp4"), 2);
    ASSERT_FALSE(clip.isEmpty());

    std::vector<QString> log;
    std::mutex m;
    auto failEvery10th = [](QImage &frame, qint64 n, const std::function<bool()> &, const FrameRowsDone &,
                            QString *error) {
        if (n % 10 == 3) {
            *error = QStringLiteral("no ink today");
            return false;
        }
        frame.invertPixels();
        return true;
    };
    EncodeJob job = jobFor(clip, home.file(QStringLiteral("drops.wmv")), requestFor(clip, 3), failEvery10th);
    job.log = [&](const QString &line) {
        std::lock_guard lock(m);
        log.push_back(line);
    };
    MovieEncoder encoder;
    EncodeOutcome o = encoder.run(job);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_EQ(o.frames, 50);
    EXPECT_EQ(o.droppedFrames, 5);
    EXPECT_NE(std::find(log.begin(), log.end(), QStringLiteral("Error: dropping frame: 13")), log.end());

    // Stop after 10 frames: the file holds what was written and is playable.
    MovieEncoder stopping;
    job = jobFor(clip, home.file(QStringLiteral("stopped.mp4")), requestFor(clip), invert);
    job.progress = [&stopping](const EncodeProgress &p) {
        if (p.frame == 10)
            stopping.stop();
    };
    o = stopping.run(job);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_TRUE(o.stopped);
    EXPECT_FALSE(o.finished);
    EXPECT_GE(o.frames, 10);
    EXPECT_LT(o.frames, 50);
    EXPECT_EQ(probe(job.outputPath, "v:0", "stream=nb_read_frames"), QString::number(o.frames));
}

TEST(MovieEncoder, LibraryMessagesReachTheSinkAFewLinesASecond)
{
    // The gate: 20 lines a second; the rest are counted and told once the
    // next second begins.
    LibraryLogGate gate;
    int written = 0;
    for (int i = 0; i < 25; ++i)
        written += int(gate.pass(QStringLiteral("line %1").arg(i), i).size());
    EXPECT_EQ(written, LibraryLogGate::kLinesPerSecond);
    EXPECT_EQ(gate.pass(QStringLiteral("later"), 1100),
              (QStringList{QStringLiteral("(5 more messages of the video libraries left out)"), QStringLiteral("later")}));
    EXPECT_EQ(gate.pass(QStringLiteral("next"), 1200), QStringList{QStringLiteral("next")});

    // Messages of the libraries themselves, from several threads at once:
    // warnings and errors arrive whole, information does not.
    std::mutex m;
    QStringList lines;
    setLibraryLogSink([&](const QString &line) {
        std::lock_guard lock(m);
        lines << line;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 40; ++i) {
                av_log(nullptr, AV_LOG_ERROR, "test message %d from %d\n", i, t);
                av_log(nullptr, AV_LOG_INFO, "chatter %d\n", i);
            }
        });
    for (std::thread &t : threads)
        t.join();
    setLibraryLogSink(nullptr);
    av_log(nullptr, AV_LOG_ERROR, "after the sink is gone\n");
    std::lock_guard lock(m);
    ASSERT_GE(lines.size(), LibraryLogGate::kLinesPerSecond);
    EXPECT_LT(lines.size(), 80); // a second's worth, not every message
    for (const QString &line : lines)
        EXPECT_TRUE(line.startsWith(QLatin1String("test message ")) || line.contains(QLatin1String("left out")))
            << line.toStdString();
}

TEST(MovieEncoder, EveryFrameSizeEncodesOrIsRefused)
{
    // Narrow frames once made the converters write past the frame; sizes the
    // encoder takes only in pairs of pixels are rounded down to even.
    gmtest::TestHome home;
    MovieArtSettings ascii;
    ascii.type = MovieArtType::Ascii;
    MovieArtSettings mosaic;
    mosaic.text = {QStringLiteral("narrow")};
    const MovieFrameRenderer renderers[] = {MovieFrameRenderer(ascii), MovieFrameRenderer(mosaic)};
    const struct {
        QSize source;
        QString scale; // "-vf" value, or empty for the source's size
        QSize written;
    } cases[] = {
        {{1, 1}, {}, {2, 2}},       {{2, 2}, {}, {2, 2}},         {{3, 3}, {}, {2, 2}},
        {{4, 4}, {}, {4, 4}},       {{6, 6}, {}, {6, 6}},         {{12, 12}, {}, {12, 12}},
        {{4, 64}, {}, {4, 64}},     {{64, 4}, {}, {64, 4}},       {{321, 239}, {}, {320, 238}},
        {{16, 16}, "scale=3:3", {2, 2}}, {{16, 16}, "scale=451:301", {450, 300}},
    };
    for (const auto &c : cases) {
        const QString name = QStringLiteral("%1x%2").arg(c.source.width()).arg(c.source.height());
        const QString clip = makeGreyClip(home, name + QStringLiteral(".mkv"), name, 5);
        ASSERT_FALSE(clip.isEmpty()) << name.toStdString();
        for (const MovieFrameRenderer &renderer : renderers) {
            const QString scale = c.scale.isEmpty() ? QString() : QStringLiteral(" -vf ") + c.scale;
            const EncodeJob job = jobWith(clip, home.file(QStringLiteral("out.mp4")),
                                          QStringLiteral(" -c:v libx264 -pix_fmt yuv420p") + scale, renderer.function());
            MovieEncoder encoder;
            const EncodeOutcome o = encoder.run(job);
            SCOPED_TRACE(name.toStdString() + " " + c.scale.toStdString());
            ASSERT_TRUE(o.ok()) << o.error.toStdString();
            EXPECT_EQ(o.frames, 5);
            EXPECT_EQ(o.frameSize, c.written);
            EXPECT_EQ(probe(job.outputPath, "v:0", "stream=width,height"),
                      QStringLiteral("%1\n%2").arg(c.written.width()).arg(c.written.height()));
            QFile::remove(job.outputPath);
        }
    }

    // Too large for a picture: refused before anything is made, with the
    // limit in the message; an encoder's refusal names its cause.
    const QString clip = makeGreyClip(home, QStringLiteral("small.mkv"), QStringLiteral("16x16"), 5);
    const struct {
        QString options;
        QString says;
    } refusals[] = {
        {" -c:v libx264 -vf scale=16384:16384", "at most 100 million pixels"},
        {" -f matroska -c:v h261", "picture size"},
    };
    for (const auto &r : refusals) {
        const EncodeJob job = jobWith(clip, home.file(QStringLiteral("refused.mkv")), r.options);
        MovieEncoder encoder;
        const EncodeOutcome o = encoder.run(job);
        EXPECT_TRUE(o.error.contains(r.says)) << o.error.toStdString();
        EXPECT_FALSE(o.error.contains(QLatin1String("on this machine"))) << o.error.toStdString();
        EXPECT_FALSE(QFile::exists(job.outputPath));
    }
}

// ffprobe's answer for one entry of every packet of the video.
QStringList videoPackets(const QString &file, const char *entry, const QStringList &more = {})
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{"-v", "error", "-select_streams", "v:0", "-show_entries", entry,
                                                   "-of", "csv=p=0"}
                                           + more + QStringList{file});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The checksum of every video packet, in order.
QByteArray videoPacketSums(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

struct BudgetGuard {
    explicit BudgetGuard(int threads) { setThreadBudget(threads); }
    ~BudgetGuard() { setThreadBudget(0); }
};

// VP8 is encoded in runs of a second, several at once: the packets are the
// same for any thread budget, every run starts with a keyframe, the frames
// come out in their order with the sound, and players read and seek it.
TEST(MovieEncoder, Vp8InRunsIsTheSameForAnyBudgetAndPlaysInOrder)
{
    gmtest::TestHome home;
    const QString clip = makeGreyClip(home, QStringLiteral("grey.mkv"), QStringLiteral("64x48"), 70,
                                      QStringLiteral("N*0.04"), QStringLiteral("0.5*sin(2*PI*440*t)"), 3);
    ASSERT_FALSE(clip.isEmpty());
    const QString options = outputOptions(requestFor(clip, 6)).text;
    QByteArray sums[3];
    const int budgets[3] = {1, 2, 8};
    for (int i = 0; i < 3; ++i) {
        BudgetGuard budget(budgets[i]);
        const QString out = home.file(QStringLiteral("b%1.webm").arg(budgets[i]));
        MovieEncoder encoder;
        const EncodeOutcome o = encoder.run(jobWith(clip, out, options));
        ASSERT_TRUE(o.ok()) << o.error.toStdString();
        EXPECT_EQ(o.frames, 70);
        sums[i] = videoPacketSums(out);
    }
    ASSERT_FALSE(sums[0].isEmpty());
    EXPECT_EQ(sums[0], sums[1]);
    EXPECT_EQ(sums[0], sums[2]);

    const QString movie = home.file(QStringLiteral("b8.webm"));
    const QStringList flags = videoPackets(movie, "packet=flags");
    ASSERT_EQ(flags.size(), 70);
    for (int n = 0; n < 70; ++n)
        EXPECT_EQ(flags[n].startsWith(QLatin1Char('K')), n % 25 == 0) << "packet " << n;
    std::vector<int> order(70);
    for (int n = 0; n < 70; ++n)
        order[size_t(n)] = n;
    EXPECT_EQ(shownFrames(clip, movie), order);
    EXPECT_EQ(probe(movie, "a:0", "stream=codec_name"), QStringLiteral("vorbis"));
    EXPECT_NEAR(double(soundSamples(movie).size()), (70 * 0.04 + 1) * 48000, 2400); // the clip's sound runs on
    // A seek into the second run lands on its keyframe.
    const QStringList seek = videoPackets(movie, "packet=pts_time,flags", {"-read_intervals", "1.5%+#1"});
    ASSERT_EQ(seek.size(), 1);
    EXPECT_NEAR(seek[0].section(QLatin1Char(','), 0, 0).toDouble(), 1.0, 0.05);
    EXPECT_TRUE(seek[0].section(QLatin1Char(','), 1).startsWith(QLatin1Char('K')));

    // The program's own player reads every frame, and again after a rewind.
    QString error;
    auto frames = MovieFrames::open(movie, &error);
    ASSERT_TRUE(frames) << error.toStdString();
    for (int pass = 0; pass < 2; ++pass) {
        int count = 0;
        QImage frame;
        qint64 duration = 0;
        while (frames->next(&frame, &duration, &error))
            ++count;
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(count, 70);
        ASSERT_TRUE(frames->rewind());
    }

    // Stopped in the middle of a run: every frame handed over is written.
    MovieEncoder stopping;
    EncodeJob job = jobWith(clip, home.file(QStringLiteral("stopped.webm")), options);
    job.progress = [&stopping](const EncodeProgress &p) {
        if (p.frame == 30)
            stopping.stop();
    };
    const EncodeOutcome o = stopping.run(job);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_TRUE(o.stopped);
    EXPECT_GE(o.frames, 30);
    EXPECT_EQ(probe(job.outputPath, "v:0", "stream=nb_read_frames"), QString::number(o.frames));
}

TEST(MovieEncoder, SectionStartingBetweenTwoFramesKeepsPicturesWithTheSound)
{
    // 25 frames a second; the sound is silent until 0.52 s, the time of
    // frame 13. A section from 0.5 s to 1 s holds frames 13 to 24, and its
    // sound starts with the tone, as the first picture does.
    gmtest::TestHome home;
    const QString clip = makeGreyClip(home, QStringLiteral("clip.mkv"), QStringLiteral("16x16"), 50,
                                      QStringLiteral("N*0.04"), QStringLiteral("if(gte(t,0.52),0.5*sin(2*PI*440*t),0)"));
    ASSERT_FALSE(clip.isEmpty());
    const EncodeJob job = jobWith(clip, home.file(QStringLiteral("section.mkv")),
                                  QStringLiteral(" -ss 0.5 -t 0.5 -f matroska -c:v ffv1 -c:a pcm_s16le"));
    MovieEncoder encoder;
    const EncodeOutcome o = encoder.run(job);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    EXPECT_EQ(shownFrames(clip, job.outputPath), (std::vector<int>{13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
    const std::vector<qint16> sound = soundSamples(job.outputPath);
    EXPECT_NEAR(double(sound.size()), 0.48 * 48000, 48);
    const auto firstTone = std::find_if(sound.begin(), sound.end(), [](qint16 v) { return std::abs(v) > 300; });
    EXPECT_LT(firstTone - sound.begin(), 48) << "the sound lags the pictures";
}

TEST(MovieEncoder, IrregularFramesLandAtTheirTimes)
{
    // Ten frames at 25 a second, ten at 50 a second from 0.41 s, nothing from
    // 0.6 s to 1 s, then ten more at 25 a second. At a steady 25 a second
    // every other fast frame goes, and the gap holds the frame before it.
    gmtest::TestHome home;
    const QString clip = makeGreyClip(home, QStringLiteral("vfr.mkv"), QStringLiteral("16x16"), 30,
                                      QStringLiteral("if(lt(N,10),N*0.04,if(lt(N,20),0.41+(N-10)*0.02,1.0+(N-20)*0.04))"));
    ASSERT_FALSE(clip.isEmpty());
    QString error;
    const auto info = probeMovie(clip, &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_DOUBLE_EQ(info->frameRate, 25.0); // the clock's tick is no frame rate

    const EncodeJob job = jobWith(clip, home.file(QStringLiteral("steady.mkv")), QStringLiteral(" -f matroska -c:v ffv1"));
    MovieEncoder encoder;
    const EncodeOutcome o = encoder.run(job);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();
    std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17};
    expected.insert(expected.end(), 10, 19);
    for (int n = 20; n < 30; ++n)
        expected.push_back(n);
    EXPECT_EQ(shownFrames(clip, job.outputPath), expected);
    EXPECT_EQ(o.frames, qint64(expected.size()));
}

TEST(MovieEncoder, SoundThatChangesMidwayIsConvertedFrameByFrame)
{
    // Two pieces of a transport stream joined end to end, the second with
    // other sound: the resampler follows each frame's own channels and rate,
    // and the tone goes on through the change.
    struct Case {
        const char *name;
        const char *first;  // channels, rate of the first second
        const char *second; // and of the second
    };
    const Case cases[] = {
        {"stereo to mono", "2:48000", "1:48000"},
        {"mono to stereo", "1:44100", "2:44100"},
        {"another rate", "2:48000", "2:22050"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gmtest::TestHome home;
        QByteArray joined;
        int piece = 0;
        for (const char *sound : {c.first, c.second}) {
            const QStringList parts = QString::fromLatin1(sound).split(QLatin1Char(':'));
            const QString path = home.file(QStringLiteral("piece%1.ts").arg(piece));
            ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=teal:s=32x24:r=25:d=1", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=1", "-ac", parts[0], "-ar", parts[1], "-c:v", "mpeg2video",
                                "-c:a", "mp2", "-output_ts_offset", QString::number(piece), "-f", "mpegts", path},
                               path));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            joined += f.readAll();
            ++piece;
        }
        const QString clip = home.file(QStringLiteral("joined.ts"));
        {
            QFile f(clip);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(joined);
        }
        // The default output, with its AAC sound.
        const EncodeJob job = jobFor(clip, home.file(QStringLiteral("out.mp4")), requestFor(clip), invert);
        MovieEncoder encoder;
        const EncodeOutcome o = encoder.run(job);
        ASSERT_TRUE(o.ok()) << o.error.toStdString();
        const std::vector<qint16> sound = soundSamples(job.outputPath);
        ASSERT_GT(sound.size(), size_t(1.8 * 48000));
        // The tone is there on both sides of the change.
        for (const double at : {0.5, 1.5}) {
            int loud = 0;
            for (size_t i = size_t(at * 48000); i < size_t((at + 0.1) * 48000) && i < sound.size(); ++i)
                loud = std::max(loud, std::abs(int(sound[i])));
            EXPECT_GT(loud, 1500) << "at " << at << " s";
        }
    }
}

TEST(MovieEncoder, GapsBetweenFramesGiveSteadyFramesInTheDefaultMovie)
{
    // Frames with gaps (and a burst) written to the default .mp4: every
    // frame of the new movie comes one frame after the one before, as a
    // player shows them, from the first to the last.
    gmtest::TestHome home;
    const QString clip = makeGreyClip(home, QStringLiteral("gaps.mkv"), QStringLiteral("32x32"), 30,
                                      QStringLiteral("if(lt(N,10),N*0.04,if(lt(N,20),0.6+(N-10)*0.02,1.5+(N-20)*0.04))"));
    ASSERT_FALSE(clip.isEmpty());
    const OutputRequest request = requestFor(clip);
    const OutputOptions options = outputOptions(request);
    ASSERT_EQ(options.extension, QStringLiteral("mp4"));
    const EncodeJob job = jobWith(clip, home.file(QStringLiteral("steady.mp4")), options.text);
    MovieEncoder encoder;
    const EncodeOutcome o = encoder.run(job);
    ASSERT_TRUE(o.ok()) << o.error.toStdString();

    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "frame=best_effort_timestamp_time", "-of", "csv=p=0", job.outputPath});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList times = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(times.size(), o.frames);
    ASSERT_GT(times.size(), 30); // the gaps are held, not left out
    // One frame of the movie's own rate.
    const QStringList rate = probe(job.outputPath, "v:0", "stream=r_frame_rate").split(QLatin1Char('/'));
    ASSERT_EQ(rate.size(), 2);
    const double frame = rate[1].toDouble() / rate[0].toDouble();
    ASSERT_GT(frame, 0.0);
    const auto at = [&times](int i) { return times[i].section(QLatin1Char(','), 0, 0).toDouble(); };
    EXPECT_NEAR(at(0), 0.0, 1e-6);
    for (int i = 1; i < times.size(); ++i)
        EXPECT_NEAR(at(i) - at(i - 1), frame, 1e-6) << "frame " << i;
    EXPECT_NEAR(at(int(times.size()) - 1), frame * double(times.size() - 1), 1e-6);
}

// A phone's portrait clip: its pictures are stored on their side with a
// rotation; the renderer gets them upright, as the ffmpeg tool shows them,
// and the movie written is portrait.
TEST(MovieEncoder, RotatedClipIsMadeUpright)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home, QStringLiteral("clip.mp4"), 1);
    ASSERT_FALSE(clip.isEmpty());
    const QString turned = home.file(QStringLiteral("turned.mp4"));
    ASSERT_TRUE(ffmpeg({"-i", clip, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}, turned));
    QString error;
    const auto info = probeMovie(turned, &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_NE(info->rotation, 0);
    EXPECT_EQ(info->frameSize, QSize(120, 160));

    QImage first;
    std::mutex guard;
    EncodeJob job = jobFor(turned, home.file(QStringLiteral("out.mp4")), requestFor(turned),
                           [&](QImage &frame, qint64 n, const std::function<bool()> &, const FrameRowsDone &, QString *) {
                               if (n == 0) {
                                   const std::lock_guard lock(guard);
                                   first = frame.copy();
                               }
                               return true;
                           });
    const EncodeOutcome outcome = MovieEncoder().run(job);
    ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.frameSize, QSize(120, 160));
    EXPECT_EQ(probe(job.outputPath, "v:0", "stream=width"), QStringLiteral("120"));
    EXPECT_EQ(probe(job.outputPath, "v:0", "stream=height"), QStringLiteral("160"));

    const QString upright = home.file(QStringLiteral("upright.png"));
    ASSERT_TRUE(ffmpeg({"-i", turned, "-frames:v", "1", upright}, upright));
    const QImage shown(upright);
    ASSERT_EQ(first.size(), shown.size());
    int worst = 0;
    for (int y = 4; y < shown.height(); y += 16)
        for (int x = 4; x < shown.width(); x += 16) {
            const QRgb a = first.pixel(x, y), b = shown.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LT(worst, 40);
}

// Moving art as animated pictures: GIF (one palette, a palette per frame),
// WebP and APNG, chosen by the format's number, without the sound (said in
// the log), at the source's timing and loops, read back with ffprobe.
TEST(MovieEncoder, AnimatedPicturesOut)
{
    gmtest::TestHome home;
    const QString clip = makeClip(home, QStringLiteral("clip.mp4"), 1);
    ASSERT_FALSE(clip.isEmpty());
    // A GIF source that plays four times (three repeats).
    const QString gif = home.file(QStringLiteral("source.gif"));
    ASSERT_TRUE(ffmpeg({"-i", clip, "-t", "0.4", "-loop", "3", gif}, gif));
    struct Case {
        const char *source;
        int format;
        const char *out;
        const char *codec;
        const char *loopMark; // the bytes that carry the loops
    };
    const QByteArray endless("NETSCAPE2.0\x03\x01\0\0", 16);
    const QByteArray fourTimes("NETSCAPE2.0\x03\x01\x03\0", 16);
    for (const Case &c : {Case{"clip.mp4", 7, "movie.gif", "gif", endless.constData()},
                          Case{"clip.mp4", 8, "frames.gif", "gif", endless.constData()},
                          Case{"clip.mp4", 9, "anim.webp", "webp", "ANIM"},
                          Case{"clip.mp4", 10, "anim.apng", "apng", "acTL"},
                          Case{"source.gif", 8, "again.gif", "gif", fourTimes.constData()}}) {
        SCOPED_TRACE(c.out);
        const QString source = home.file(QLatin1String(c.source));
        std::vector<QString> logged;
        EncodeJob job = jobFor(source, home.file(QLatin1String(c.out)), requestFor(source, c.format), invert);
        job.log = [&](const QString &line) { logged.push_back(line); };
        const EncodeOutcome outcome = MovieEncoder().run(job);
        ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
        EXPECT_EQ(probe(job.outputPath, "v:0", "stream=codec_name"), QLatin1String(c.codec));
        EXPECT_TRUE(probe(job.outputPath, "a", "stream=codec_name").isEmpty());
        const bool hadSound = QLatin1String(c.source) == QLatin1String("clip.mp4");
        EXPECT_EQ(std::count(logged.begin(), logged.end(), langMessage(337)), hadSound ? 1 : 0);
        const QByteArray written = gmtest::readFile(job.outputPath);
        const QByteArray mark = QByteArray(c.loopMark, c.loopMark == endless.constData() || c.loopMark == fourTimes.constData() ? 16 : 4);
        EXPECT_TRUE(written.contains(mark));
        if (QLatin1String(c.codec) != QLatin1String("webp")) {
            // Every frame, at the source's rate: 25 a second.
            const int frames = hadSound ? 25 : 10;
            EXPECT_EQ(probe(job.outputPath, "v:0", "stream=nb_read_frames"), QString::number(frames));
            if (QLatin1String(c.codec) == QLatin1String("gif")) {
                EXPECT_NEAR(probe(job.outputPath, "v:0", "format=duration").toDouble(), frames / 25.0, 0.02);
            }
        }
    }
    // The APNG plays for ever, as the movie is taken to.
    const QByteArray apng = gmtest::readFile(home.file(QStringLiteral("anim.apng")));
    const qsizetype actl = apng.indexOf("acTL");
    ASSERT_GE(actl, 0);
    EXPECT_EQ(apng.mid(actl + 8, 4), QByteArray(4, '\0'));
    // Each frame shows for 1/25 s (its delay as a fraction).
    const qsizetype fctl = apng.indexOf("fcTL");
    ASSERT_GE(fctl, 0);
    const auto word = [&](qsizetype at) { return int(uchar(apng[at])) << 8 | uchar(apng[at + 1]); };
    EXPECT_DOUBLE_EQ(double(word(fctl + 24)) / word(fctl + 26), 1.0 / 25);
}
