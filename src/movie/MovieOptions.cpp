/*
 * Turns the choices for a new movie into an option text in the style of the ffmpeg command line,
 * and such a text back into checked settings. outputOptions() derives codecs and container from a
 * format's position in the list and joins the options with blanks; parseOptionTexts() cuts the
 * words apart again with splitOptionText() and checks them one by one. The other functions name
 * the output file and format times and numbers. No state is kept beyond constant tables.
 */
#include "movie/MovieOptions.h"

#include "lang/LanguageTable.h"

#include <QFileInfo>
#include <QDir>
#include <QLocale>

#include <cmath>

extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace gm::movie {

namespace {

// The codec word each format starts from; "x264", "qsv" and "mov" are
// turned into encoder names at the end, the others are set by extension.
const char *const kCodecWords[] = {"x264", "qsv",  "mov", "wmv2",         "divx", "divx",
                                   "libvpx", "gif", "gif", "libwebp_anim", "apng"};

// The blank goes before the option, so the whole text starts with one; splitOptionText() drops it.
void append(QString &text, const QString &option)
{
    text += QLatin1Char(' ');
    text += option;
}

bool parseSeconds(const QString &text, qint64 *microseconds)
{
    int64_t us = 0;
    // The last argument asks for a duration, not a date: "90.5" and "1:30.5" both give 90500000.
    if (av_parse_time(&us, text.toUtf8().constData(), 1) < 0 || us < 0)
        return false;
    *microseconds = us;
    return true;
}

// "1500k" gives 1500000 and "2M" gives 2000000; a plain number is bits. The k may be of either
// case, the M only a capital.
bool parseBitrate(const QString &text, qint64 *bits)
{
    QString t = text.trimmed();
    qint64 factor = 1;
    if (t.endsWith(QLatin1Char('k'), Qt::CaseInsensitive)) {
        factor = 1000;
        t.chop(1);
    } else if (t.endsWith(QLatin1Char('M'))) {
        factor = 1000000;
        t.chop(1);
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !(v > 0) || v * factor > 1e10)
        return false;
    *bits = std::llround(v * factor);
    return true;
}

} // namespace

// The position in this list is the format index: kCodecWords is read at the same positions,
// isAnimatedPictureFormat() takes 7 to 10 as the animations, and outputOptions() takes 7 as the
// GIF with one palette. Moving an entry means changing all of these.
const std::vector<OutputFormat> &outputFormats()
{
    static const std::vector<OutputFormat> formats = {
        {QStringLiteral("MPEG video H.264 (.mp4)"), QStringLiteral("mp4")},
        {QStringLiteral("Intel Quick Sync Video (.mp4)"), QStringLiteral("mp4")},
        {QStringLiteral("Apple Movie (.mov)"), QStringLiteral("mov")},
        {QStringLiteral("Windows video (.wmv)"), QStringLiteral("wmv")},
        {QStringLiteral("MPEG4 DivX (.avi)"), QStringLiteral("avi")},
        {QStringLiteral("MPEG4 XDiv (.avi)"), QStringLiteral("avi")},
        {QStringLiteral("Web Matroska (.webm)"), QStringLiteral("webm")},
        // Moving art as it is shared: animated pictures, without sound.
        {QStringLiteral("Animated GIF, one palette for the movie (.gif)"), QStringLiteral("gif")},
        {QStringLiteral("Animated GIF, a palette for each frame (.gif)"), QStringLiteral("gif")},
        {QStringLiteral("Animated WebP (.webp)"), QStringLiteral("webp")},
        {QStringLiteral("Animated PNG (.apng)"), QStringLiteral("apng")},
    };
    return formats;
}

// Entry 0 means no scaling. The others must begin with width, x and height, then a blank, since
// sizeFromCaption() reads the numbers from there.
const QStringList &outputSizeCaptions()
{
    static const QStringList sizes = {
        QStringLiteral("Auto - Original"),   QStringLiteral("640x480 - vga"),
        QStringLiteral("800x600 - svga"),    QStringLiteral("1024x768 - xga"),
        QStringLiteral("1600x1200 - uxga"),  QStringLiteral("2048x1536 - qxga"),
        QStringLiteral("1280x1024 - sxga"),  QStringLiteral("2560x2048 - qsxga"),
        QStringLiteral("5120x4096 - hsxga"), QStringLiteral("852x480 - wvga"),
        QStringLiteral("1366x768 - wxga"),   QStringLiteral("1600x1024 - wsxga"),
        QStringLiteral("1920x1200 - wuxga"), QStringLiteral("2560x1600 - woxga"),
        QStringLiteral("3200x2048 - wqsxga"), QStringLiteral("3840x2400 - wquxga"),
        QStringLiteral("6400x4096 - whsxga"), QStringLiteral("7680x4800 - whuxga"),
        QStringLiteral("320x200 - cga"),     QStringLiteral("640x350 - ega"),
        QStringLiteral("852x480 - hd480"),   QStringLiteral("1280x720 - hd720"),
        QStringLiteral("1920x1080 - hd1080"),
    };
    return sizes;
}

QString inputOptionText(const QString &forcedFormat)
{
    QString text;
    if (!forcedFormat.isEmpty())
        append(text, QStringLiteral("-f ") + forcedFormat);
    return text;
}

namespace {

// The caption's text before its first blank ("1280x720"), empty when the
// caption starts with a blank or has none.
QString sizeText(const QString &caption)
{
    const int blank = caption.indexOf(QLatin1Char(' '));
    return blank > 0 ? caption.left(blank) : QString();
}

} // namespace

bool isAnimatedPictureFormat(int formatIndex)
{
    return formatIndex >= 7 && formatIndex <= 10;
}

// The first entry wins where formats share an extension: "mp4" gives 0, "avi" 4 and "gif" 7. The
// extension comes without its dot.
int formatForExtension(const QString &extension)
{
    const auto &formats = outputFormats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].extension.compare(extension, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// "1280x720 - hd720" gives 1280 by 720. "Auto - Original" has no x before its first blank and
// gives an invalid size.
QSize sizeFromCaption(const QString &caption)
{
    const QString text = sizeText(caption);
    const int x = text.indexOf(QLatin1Char('x'));
    if (x < 0)
        return {};
    bool okW = false, okH = false;
    const int w = text.left(x).toInt(&okW);
    const int h = text.mid(x + 1).toInt(&okH);
    if (!okW || !okH)
        return {};
    return {w, h};
}

// The codec word is looked up early, may be replaced according to the extension, and becomes an
// encoder name only near the end, so the tests on videoCodec depend on where they stand.
OutputOptions outputOptions(const OutputRequest &r)
{
    OutputOptions out;
    const int format = std::clamp(r.formatIndex, 0, int(outputFormats().size()) - 1);
    const QStringList &sizes = outputSizeCaptions();
    QString size;
    // A custom size goes before the chosen caption. For entry 0 or an index outside the list, size
    // stays empty, so no scale filter is written, while out.size still tells the movie's own size.
    if (r.customSize.isValid() && !r.customSize.isEmpty()) {
        size = QStringLiteral("%1x%2").arg(r.customSize.width()).arg(r.customSize.height());
        out.size = r.customSize;
    } else if (r.sizeIndex <= 0 || r.sizeIndex >= sizes.size()) {
        out.size = r.movieFrameSize;
    } else {
        size = sizeText(sizes[r.sizeIndex]);
        out.size = sizeFromCaption(sizes[r.sizeIndex]);
    }

    QString videoCodec = QString::fromLatin1(kCodecWords[format]);
    QString audioCodec;
    out.extension = outputFormats()[size_t(format)].extension;
    QString &text = out.text;

    append(text, QStringLiteral("-b:v ") + r.bitrateText + QLatin1Char('k'));
    // -t is a length, not an end: a section from 10 s to 25.5 s gives "-ss 10 -t 15.5".
    if (r.cutClip && bracketsMakeSection(r.startTime, r.endTime)) {
        append(text, QStringLiteral("-ss ") + secondsText(r.startTime));
        append(text, QStringLiteral("-t ") + secondsText(r.endTime - r.startTime));
    }
    const bool animation = isAnimatedPictureFormat(format);
    if (animation) {
        // No sound track; the loops of the source (an animated picture's
        // own count, a movie's endless loop).
        append(text, QStringLiteral("-an"));
        // 0 means endless in all three formats, and a negative count is taken as 0. A source
        // played 3 times gives -loop 2 for GIF, -loop 3 for WebP and -plays 3 for APNG.
        const int plays = std::max(0, r.sourcePlays);
        if (out.extension == QLatin1String("gif")) {
            append(text, QStringLiteral("-f gif"));
            append(text, QStringLiteral("-palette ") + (format == 7 ? QStringLiteral("movie") : QStringLiteral("frame")));
            // The GIF count is of the repeats after the first showing; -1 shows it once.
            append(text, QStringLiteral("-loop %1").arg(plays == 0 ? 0 : plays == 1 ? -1 : plays - 1));
        } else if (out.extension == QLatin1String("webp")) {
            append(text, QStringLiteral("-f webp"));
            append(text, QStringLiteral("-loop %1").arg(plays));
        } else {
            append(text, QStringLiteral("-f apng"));
            append(text, QStringLiteral("-plays %1").arg(plays));
        }
    } else if (out.extension == QLatin1String("webm")) {
        append(text, QStringLiteral("-f webm"));
        videoCodec = QStringLiteral("libvpx");
        audioCodec = QStringLiteral("libvorbis");
    } else if (out.extension == QLatin1String("avi")) {
        videoCodec = QStringLiteral("divx");
        audioCodec = QStringLiteral("mp3");
    } else if (out.extension == QLatin1String("wmv")) {
        videoCodec = QStringLiteral("wmv2");
        audioCodec = QStringLiteral("wmav2");
    }
    append(text, QStringLiteral("-sn"));

    if (audioCodec == QLatin1String("mp3"))
        audioCodec = QStringLiteral("libmp3lame");
    if (!audioCodec.isEmpty())
        append(text, QStringLiteral("-c:a ") + audioCodec);

    // The ProRes value carries a second option along: "-c:v prores_aw -profile:v hq" is later read
    // as two pairs.
    if (videoCodec == QLatin1String("x264"))
        videoCodec = QStringLiteral("libx264");
    else if (videoCodec == QLatin1String("qsv"))
        videoCodec = QStringLiteral("h264_qsv");
    else if (videoCodec == QLatin1String("mov"))
        videoCodec = QStringLiteral("prores_aw -profile:v hq"); // the faster ProRes encoder, at the HQ profile
    // Both AVI formats end up here with the same options, among them a fixed rate of about 14.985
    // frames a second. Clearing videoCodec keeps a second -c:v out of the text.
    if (videoCodec == QLatin1String("divx")) {
        append(text, QStringLiteral("-c:v mpeg4 -tag:v DIVX -vstrict unofficial"));
        append(text, QStringLiteral("-r 15000/1001"));
        videoCodec.clear();
    }
    if (!videoCodec.isEmpty())
        append(text, QStringLiteral("-c:v ") + videoCodec);

    // The filter wants a colon between the numbers: "1280x720" becomes "scale=1280:720".
    if (!size.isEmpty() && r.videoStream >= 0)
        append(text, QStringLiteral("-vf \"scale=") + QString(size).replace(QLatin1Char('x'), QLatin1Char(':'))
                         + QLatin1Char('"'));

    if (videoCodec == QLatin1String("libx264")) {
        if (r.processors > 1)
            append(text, QStringLiteral("-threads ") + QString::number(r.processors));
        append(text, QStringLiteral("-pix_fmt yuv420p"));
    }

    out.fileName = nextOutputName(r.sourcePath, out.extension);
    return out;
}

// "my.clip.mp4" with "webm" gives "my.clip_(new).webm" in the source's folder, then
// "my.clip_(new_1).webm" and so on until a name is free. Nothing is created to hold the name.
QString nextOutputName(const QString &sourcePath, const QString &extension)
{
    const QFileInfo info(sourcePath);
    QString base = info.completeBaseName();
    if (base.isEmpty() && info.suffix().isEmpty())
        base = info.fileName();
    const QDir dir = info.dir();
    QString name = dir.filePath(base + QStringLiteral("_(new).") + extension);
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = dir.filePath(base + QStringLiteral("_(new_%1).").arg(n) + extension);
    return name;
}

// The C locale keeps the decimal point a dot whatever the user's language, as parseSeconds() needs
// it; 1500000 gives "1.5" and 10000000 gives "10".
QString secondsText(qint64 microseconds)
{
    return QLocale::c().toString(microseconds / 1e6, 'f', QLocale::FloatingPointShortest);
}

// 3725042000 gives "01:02:05.042". Milliseconds are cut, not rounded, and the hours do not wrap at
// 24.
QString formatPTS(qint64 t)
{
    const qint64 s = t / 1000000;
    return QString::asprintf("%.2d:%.2d:%.2d.%.3d", int(s / 3600), int((s / 60) % 60), int(s % 60),
                             int((t % 1000000) * 1000 / 1000000));
}

// Works from the last three digits up: 1234567 gives "001,234,567". The first group is padded too,
// so 5 gives "005".
QString formatThousands(qint64 n)
{
    QString text = QString::asprintf("%.3d", int(n % 1000));
    while (n / 1000 > 0) {
        n /= 1000;
        text = QString::asprintf("%.3d,", int(n % 1000)) + text;
    }
    return text;
}

// Quotes switch the splitting at blanks off and are themselves dropped, so -vf "scale=1280:720"
// gives two words. A quote left open runs to the end of the text.
QStringList splitOptionText(const QString &text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            // Marks a word even if nothing stands between the quotes, so "" gives an empty word,
            // while a run of blanks gives none.
            inWord = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

// Stops at the first bad word with its message in *error, which must not be null. An option given
// twice keeps its last value, and one not given leaves the default of EncodeSettings.
std::optional<EncodeSettings> parseOptionTexts(const QString &inputOptions,
                                               const QString &outputOptions, QString *error)
{
    EncodeSettings s;
    auto fail = [error](const QString &message) {
        *error = message;
        return std::nullopt;
    };

    const QStringList in = splitOptionText(inputOptions);
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == QLatin1String("-f") && i + 1 < in.size())
            s.inputFormat = in[++i];
        else
            return fail(langMessage(207).arg(in[i]));
    }

    const QStringList out = splitOptionText(outputOptions);
    for (int i = 0; i < out.size(); ++i) {
        const QString &o = out[i];
        if (o == QLatin1String("-sn")) {
            s.noSubtitles = true;
            continue;
        }
        if (o == QLatin1String("-an")) {
            s.noAudio = true;
            continue;
        }
        // Options from here on take a value, which may start with a dash, as -loop -1 needs. An
        // unknown option as the last word fails here too.
        if (i + 1 >= out.size())
            return fail(langMessage(208).arg(o));
        const QString v = out[++i];
        if (o == QLatin1String("-b:v")) {
            if (!parseBitrate(v, &s.videoBitrate))
                return fail(langMessage(209)
                                .arg(v.endsWith(QLatin1Char('k')) ? v.chopped(1) : v));
        } else if (o == QLatin1String("-ss")) {
            if (!parseSeconds(v, &s.start))
                return fail(langMessage(210).arg(v));
        } else if (o == QLatin1String("-t")) {
            if (!parseSeconds(v, &s.duration))
                return fail(langMessage(211).arg(v));
        } else if (o == QLatin1String("-f")) {
            s.muxer = v;
        } else if (o == QLatin1String("-c:v")) {
            s.videoCodec = v;
        } else if (o == QLatin1String("-c:a")) {
            s.audioCodec = v;
        } else if (o == QLatin1String("-tag:v")) {
            if (v.size() != 4)
                return fail(langMessage(212).arg(v));
            s.videoTag = v;
        } else if (o == QLatin1String("-vstrict")) {
            static const QStringList levels = {QStringLiteral("very"), QStringLiteral("strict"),
                                               QStringLiteral("normal"), QStringLiteral("unofficial"),
                                               QStringLiteral("experimental")};
            if (!levels.contains(v))
                return fail(langMessage(213).arg(v));
            s.strictness = v;
        } else if (o == QLatin1String("-r")) {
            // Kept as numerator and denominator, so 15000/1001 stays exact.
            AVRational rate{0, 1};
            if (av_parse_video_rate(&rate, v.toUtf8().constData()) < 0 || rate.num <= 0 || rate.den <= 0)
                return fail(langMessage(214).arg(v));
            s.frameRateNum = rate.num;
            s.frameRateDen = rate.den;
        } else if (o == QLatin1String("-vf")) {
            // Scaling is the one filter known. For another filter the list is empty, both flags
            // stay false and the option fails.
            const QStringList parts = v.startsWith(QLatin1String("scale="))
                                          ? v.mid(6).split(QLatin1Char(':'))
                                          : QStringList();
            bool okW = false, okH = false;
            const int w = parts.size() == 2 ? parts[0].toInt(&okW) : 0;
            const int h = parts.size() == 2 ? parts[1].toInt(&okH) : 0;
            if (!okW || !okH || w < 1 || h < 1 || w > 16384 || h > 16384)
                return fail(langMessage(215).arg(v));
            s.scale = QSize(w, h);
        } else if (o == QLatin1String("-threads")) {
            bool ok = false;
            s.threads = v.toInt(&ok);
            if (!ok || s.threads < 0 || s.threads > 64)
                return fail(langMessage(216).arg(v));
        } else if (o == QLatin1String("-preset")) {
            s.preset = v;
        } else if (o == QLatin1String("-profile:v")) {
            s.profile = v;
        } else if (o == QLatin1String("-deadline")) {
            s.deadline = v;
        } else if (o == QLatin1String("-cpu-used")) {
            bool ok = false;
            const int n = v.toInt(&ok);
            if (!ok || n < -16 || n > 16)
                return fail(langMessage(217).arg(v));
            s.cpuUsed = v;
        } else if (o == QLatin1String("-palette")) {
            if (v != QLatin1String("movie") && v != QLatin1String("frame"))
                return fail(langMessage(335).arg(v));
            s.palette = v;
        } else if (o == QLatin1String("-loop") || o == QLatin1String("-plays")) {
            bool ok = false;
            const int n = v.toInt(&ok);
            // -loop goes down to -1, the GIF's way to say once; -plays starts at 0.
            if (!ok || n < (o == QLatin1String("-loop") ? -1 : 0) || n > 65535)
                return fail(langMessage(336).arg(o, v));
            (o == QLatin1String("-loop") ? s.loop : s.plays) = n;
        } else if (o == QLatin1String("-pix_fmt")) {
            if (av_get_pix_fmt(v.toUtf8().constData()) == AV_PIX_FMT_NONE)
                return fail(langMessage(218).arg(v));
            s.pixelFormat = v;
        } else {
            // Unknown options fail instead of being passed over, so a new option in
            // outputOptions() needs a branch here.
            return fail(langMessage(219).arg(o));
        }
    }
    return s;
}

} // namespace gm::movie
