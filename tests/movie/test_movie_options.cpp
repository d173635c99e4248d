/*
 * Checks how a conversion request becomes an ffmpeg-style option text and how that text is read
 * back into settings. The first tests build a request, pass it to outputOptions and compare the
 * text, extension, size and file name with literal strings, so option order and spacing count too.
 * Later ones cover the caption, file name and time helpers. The last test closes the loop by
 * feeding generated texts to parseOptionTexts. The tests share only the request helper, and only
 * the file name test creates files.
 */
#include "movie/MovieEncoder.h"
#include "movie/MovieOptions.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace gm::movie;

namespace {

// Baseline that the tests vary one field at a time. The bitrate text and the cut fields are left
// alone, which is why the expected texts carry 1500k and no -ss or -t unless a test sets them.
OutputRequest request(int format, int size)
{
    OutputRequest r;
    r.sourcePath = QStringLiteral("/nowhere/clip.mp4");
    r.formatIndex = format;
    r.sizeIndex = size;
    r.videoStream = 0;
    r.audioStream = 1;
    r.processors = 4;
    r.movieFrameSize = QSize(720, 576);
    return r;
}

} // namespace

TEST(MovieOptions, TextsOfEveryFormat)
{
    struct Case {
        int format;
        int size;
        int processors;
        const char *text;
        const char *extension;
    };
    // Rows are compared as whole strings, so a new or reordered option means editing every row it
    // touches. Size 0 adds no scale filter; sizes 1, 21 and 22 give 640x480, 1280x720 and
    // 1920x1080. The first two rows differ in processors as well as size: 4 yields "-threads 4",
    // while 1 yields no -threads at all. The h264_qsv row has 4 processors and still gets none.
    const Case cases[] = {
        {0, 21, 4, " -b:v 1500k -sn -c:v libx264 -vf \"scale=1280:720\" -threads 4 -pix_fmt yuv420p", "mp4"},
        {0, 0, 1, " -b:v 1500k -sn -c:v libx264 -pix_fmt yuv420p", "mp4"},
        {1, 0, 4, " -b:v 1500k -sn -c:v h264_qsv", "mp4"},
        {2, 1, 4, " -b:v 1500k -sn -c:v prores_aw -profile:v hq -vf \"scale=640:480\"", "mov"},
        {3, 0, 4, " -b:v 1500k -sn -c:a wmav2 -c:v wmv2", "wmv"},
        {4, 0, 4, " -b:v 1500k -sn -c:a libmp3lame -c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001", "avi"},
        {5, 0, 4, " -b:v 1500k -sn -c:a libmp3lame -c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001", "avi"},
        {6, 22, 2, " -b:v 1500k -f webm -sn -c:a libvorbis -c:v libvpx -vf \"scale=1920:1080\"", "webm"},
        {7, 0, 4, " -b:v 1500k -an -f gif -palette movie -loop 0 -sn -c:v gif", "gif"},
        {8, 1, 4, " -b:v 1500k -an -f gif -palette frame -loop 0 -sn -c:v gif -vf \"scale=640:480\"", "gif"},
        {9, 0, 4, " -b:v 1500k -an -f webp -loop 0 -sn -c:v libwebp_anim", "webp"},
        {10, 0, 4, " -b:v 1500k -an -f apng -plays 0 -sn -c:v apng", "apng"},
    };
    for (const Case &c : cases) {
        OutputRequest r = request(c.format, c.size);
        r.processors = c.processors;
        const OutputOptions o = outputOptions(r);
        EXPECT_EQ(o.text, QString::fromLatin1(c.text)) << "format " << c.format;
        EXPECT_EQ(o.extension, QString::fromLatin1(c.extension));
        // The plain "_(new)" name is expected because nothing exists under /nowhere; a taken name
        // would get a number.
        EXPECT_EQ(o.fileName, QStringLiteral("/nowhere/clip_(new).") + QLatin1String(c.extension));
    }
}

TEST(MovieOptions, SizeCutAndStreams)
{
    // "Auto - Original" keeps the source size and adds no filter.
    OutputOptions o = outputOptions(request(0, 0));
    EXPECT_EQ(o.size, QSize(720, 576));
    EXPECT_FALSE(o.text.contains(QLatin1String("-vf")));

    o = outputOptions(request(0, 21));
    EXPECT_EQ(o.size, QSize(1280, 720));

    // Without a video stream there is nothing to scale.
    OutputRequest noVideo = request(0, 21);
    noVideo.videoStream = -1;
    EXPECT_FALSE(outputOptions(noVideo).text.contains(QLatin1String("-vf")));

    // Times are in microseconds, and -t is a length, not an end: 7000000 - 2500000 = 4500000,
    // written as 4.5. The same request is changed step by step below, so each check depends on the
    // values set before it.
    OutputRequest cut = request(3, 0);
    cut.cutClip = true;
    cut.startTime = 2500000;
    cut.endTime = 7000000;
    EXPECT_EQ(outputOptions(cut).text, QStringLiteral(" -b:v 1500k -ss 2.5 -t 4.5 -sn -c:a wmav2 -c:v wmv2"));

    // A section that starts at zero still writes "-ss 0", and the odd last microsecond must
    // survive as a sixth decimal.
    cut.startTime = 0;
    cut.endTime = 12000001;
    EXPECT_TRUE(outputOptions(cut).text.contains(QLatin1String("-ss 0 -t 12.000001")));

    // Brackets less than 10 microseconds apart, or the box off: no section;
    // exactly 10 apart is a section, as the command line and the page take it.
    cut.startTime = 5000000;
    cut.endTime = 5000009;
    EXPECT_FALSE(outputOptions(cut).text.contains(QLatin1String("-ss")));
    EXPECT_FALSE(bracketsMakeSection(cut.startTime, cut.endTime));
    cut.endTime = 5000010;
    EXPECT_TRUE(outputOptions(cut).text.contains(QLatin1String("-ss 5 -t 0.00001")));
    EXPECT_TRUE(bracketsMakeSection(cut.startTime, cut.endTime));
    // The brackets are now 4 seconds apart, a valid section, so only the cleared cutClip can be
    // what removes -ss.
    cut.endTime = 9000000;
    cut.cutClip = false;
    EXPECT_FALSE(outputOptions(cut).text.contains(QLatin1String("-ss")));

    OutputRequest rate = request(0, 0);
    // A bare number is taken as kilobits, so 800 becomes 800k.
    rate.bitrateText = QStringLiteral("800");
    EXPECT_TRUE(outputOptions(rate).text.startsWith(QLatin1String(" -b:v 800k ")));
}

TEST(MovieOptions, SizeListAndCaptions)
{
    const QStringList &sizes = outputSizeCaptions();
    // Stops the test on a wrong count, since the size indexes used elsewhere depend on this list's
    // order and first() needs a non-empty list.
    ASSERT_EQ(sizes.size(), 23);
    EXPECT_EQ(sizes.first(), QStringLiteral("Auto - Original"));
    EXPECT_EQ(sizeFromCaption(sizes.first()), QSize());
    EXPECT_EQ(sizeFromCaption(QStringLiteral("1280x720 - hd720")), QSize(1280, 720));
    // The size must start at the first character; a leading blank gives the same invalid QSize as
    // a caption without a size.
    EXPECT_EQ(sizeFromCaption(QStringLiteral(" 1280x720")), QSize());
    for (int i = 1; i < sizes.size(); ++i)
        EXPECT_FALSE(sizeFromCaption(sizes[i]).isEmpty()) << sizes[i].toStdString();
    // The seven movies, then the four animated pictures.
    EXPECT_EQ(outputFormats().size(), 11u);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(isAnimatedPictureFormat(i), i >= 7) << i;
    // Matching ignores case, and where two formats share an extension, as 7 and 8 do with gif, the
    // lower index is returned.
    EXPECT_EQ(formatForExtension(QStringLiteral("GIF")), 7);
    EXPECT_EQ(formatForExtension(QStringLiteral("apng")), 10);
    EXPECT_EQ(formatForExtension(QStringLiteral("png")), -1);
}

TEST(MovieOptions, OutputNameSkipsExistingFiles)
{
    gmtest::TestHome home;
    const QString source = home.file(QStringLiteral("clip.mp4"));
    EXPECT_EQ(nextOutputName(source, QStringLiteral("mp4")), home.file(QStringLiteral("clip_(new).mp4")));
    // Opening for writing creates each file empty, and f closes it at the end of the pass. With
    // "_(new)" and "_(new_1)" both taken, the next free name is "_(new_2)".
    for (const char *name : {"clip.mp4", "clip_(new).mp4", "clip_(new_1).mp4"}) {
        QFile f(home.file(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(nextOutputName(source, QStringLiteral("mp4")), home.file(QStringLiteral("clip_(new_2).mp4")));
    // Another extension starts again at "_(new)".
    EXPECT_EQ(nextOutputName(source, QStringLiteral("avi")), home.file(QStringLiteral("clip_(new).avi")));
    // Only the last suffix is replaced, so the earlier dot in the name stays.
    EXPECT_EQ(nextOutputName(home.file(QStringLiteral("my.holiday.mov")), QStringLiteral("webm")),
              home.file(QStringLiteral("my.holiday_(new).webm")));
}

TEST(MovieOptions, TimeAndCountTexts)
{
    // 3723.5 seconds is 1 hour, 2 minutes and 3.5 seconds.
    EXPECT_EQ(formatPTS(3723500000LL), QStringLiteral("01:02:03.500"));
    EXPECT_EQ(formatPTS(0), QStringLiteral("00:00:00.000"));
    // Milliseconds are cut off, not rounded; rounding would show 00:01:00.000 here.
    EXPECT_EQ(formatPTS(59999999), QStringLiteral("00:00:59.999"));
    // The leading group is padded to three digits as well, so 1 becomes 001.
    EXPECT_EQ(formatThousands(1234567), QStringLiteral("001,234,567"));
    EXPECT_EQ(formatThousands(0), QStringLiteral("000"));
    EXPECT_EQ(formatThousands(1000), QStringLiteral("001,000"));
    EXPECT_EQ(secondsText(4500000), QStringLiteral("4.5"));
    EXPECT_EQ(secondsText(7000000), QStringLiteral("7"));
}

// Writer and parser must agree: an option added to outputOptions also has to be understood by
// parseOptionTexts, or its own output would be refused.
TEST(MovieOptions, OptionTextsReadBack)
{
    OutputRequest r = request(4, 21);
    r.cutClip = true;
    r.startTime = 2500000;
    r.endTime = 7000000;
    QString error;
    auto s = parseOptionTexts(inputOptionText(QString()), outputOptions(r).text, &error);
    ASSERT_TRUE(s) << error.toStdString();
    // The k suffix multiplies by 1000, so 1500k reads back as 1500000.
    EXPECT_EQ(s->videoBitrate, 1500000);
    EXPECT_EQ(s->start, 2500000);
    EXPECT_EQ(s->duration, 4500000);
    EXPECT_TRUE(s->noSubtitles);
    EXPECT_EQ(s->videoCodec, QStringLiteral("mpeg4"));
    EXPECT_EQ(s->audioCodec, QStringLiteral("libmp3lame"));
    EXPECT_EQ(s->videoTag, QStringLiteral("DIVX"));
    EXPECT_EQ(s->strictness, QStringLiteral("unofficial"));
    // The rate stays a fraction, because 15000/1001 (about 14.985) has no exact decimal form.
    EXPECT_EQ(s->frameRateNum, 15000);
    EXPECT_EQ(s->frameRateDen, 1001);
    EXPECT_EQ(s->scale, QSize(1280, 720));

    s = parseOptionTexts(inputOptionText(QStringLiteral("mpegts")), outputOptions(request(0, 0)).text, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->inputFormat, QStringLiteral("mpegts"));
    EXPECT_EQ(s->pixelFormat, QStringLiteral("yuv420p"));
    EXPECT_EQ(s->threads, 4);
    // No -preset was written, so the field stays empty instead of taking a default name.
    EXPECT_TRUE(s->preset.isEmpty());
    s = parseOptionTexts(QString(), QStringLiteral(" -preset slow"), &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->preset, QStringLiteral("slow"));
    s = parseOptionTexts(QString(), outputOptions(request(8, 0)).text, &error);
    ASSERT_TRUE(s) << error.toStdString();
    EXPECT_EQ(s->palette, QStringLiteral("frame"));
    EXPECT_EQ(s->loop, 0);
    EXPECT_TRUE(s->noAudio);

    // Quotes keep the blank inside one word and are then dropped, and the double blank before -sn
    // yields no empty word.
    EXPECT_EQ(splitOptionText(QStringLiteral(" -vf \"scale=1:2 x\"  -sn")),
              (QStringList{QStringLiteral("-vf"), QStringLiteral("scale=1:2 x"), QStringLiteral("-sn")}));

    // What cannot be applied is refused, not ignored.
    const char *refused[] = {" -b:v abck", " -b:v 0k", " -vf \"hflip\"", " -crf 20", " -r fast", " -ss soon",
                             " -pix_fmt nothing", " -c:v", " -palette some", " -loop -2", " -plays -1", " -loop x"};
    for (const char *text : refused) {
        // Cleared on each pass so that a message left by the previous text cannot satisfy the
        // check below.
        error.clear();
        EXPECT_FALSE(parseOptionTexts(QString(), QLatin1String(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty());
    }
    // The input text is checked too, so an option it does not accept fails the whole parse even
    // with an empty output text.
    EXPECT_FALSE(parseOptionTexts(QStringLiteral(" -vn"), QString(), &error));
}
