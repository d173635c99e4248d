#pragma once
// The choices of a movie encoding and the option texts they become.
//
// An encoding is described by two texts of FFmpeg command-line options, one
// for the input and one for the output. parseOptionTexts reads them back into
// the settings the encoder (MovieEncoder.h) applies to the libraries, so what
// the log shows ("IO: ", "OO: ") is exactly what is done.

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace gm::movie {

// One entry of the output-format list ("CodecBox").
struct OutputFormat {
    QString caption;    // as listed
    QString extension;  // without the dot
};

// The output formats, in list order: the seven movies, then the animated
// pictures (GIF with one palette for the movie, GIF with a palette per
// frame, WebP, APNG).
const std::vector<OutputFormat> &outputFormats();

// Whether the format at this index is an animated picture (no sound track).
bool isAnimatedPictureFormat(int formatIndex);

// The first format whose extension this is ("gif" gives the GIF with one
// palette); -1 when none.
int formatForExtension(const QString &extension);

// The output frame sizes ("OutputSizeBox"): "Auto - Original" first, then
// the named sizes such as "1280x720 - hd720".
const QStringList &outputSizeCaptions();

// Whether brackets at these times (microseconds) make a section to cut the
// movie to: at least 10 microseconds apart. "Cut clip", the command line's
// --start/--end and the option text all ask this one rule.
inline bool bracketsMakeSection(qint64 startTime, qint64 endTime)
{
    return endTime - startTime >= 10;
}

// What the output options are built from.
struct OutputRequest {
    QString sourcePath;         // the movie being encoded
    int formatIndex = 0;        // index into outputFormats()
    int sizeIndex = 0;          // index into outputSizeCaptions()
    QSize customSize;           // when valid, this size instead of the list's
    QString bitrateText = QStringLiteral("1500"); // kb/s, as typed
    bool cutClip = false;       // "Cut clip" enabled and checked
    qint64 startTime = 0;       // bracket positions in microseconds
    qint64 endTime = 0;
    int videoStream = -1;       // first video / audio stream of the input, -1 when absent
    int audioStream = -1;
    int processors = 1;         // the encoder's threads ("-threads" for H.264)
    QSize movieFrameSize;       // the source frame size ("Auto - Original")
    int sourcePlays = 0;        // how often the source plays: 0 for ever (see MovieInfo::plays)
};

struct OutputOptions {
    QString fileName;           // the new movie's path
    QString text;               // the option text, each option preceded by one blank
    QSize size;                 // every output frame's size
    QString extension;
};

// " -f FORMAT" when the input needs a forced format, otherwise empty.
QString inputOptionText(const QString &forcedFormat);

// The output options for a request, and the name of a file that does not
// exist yet (see nextOutputName).
OutputOptions outputOptions(const OutputRequest &request);

// The size a size caption names: the text before its first blank, split at
// "x". An empty size for "Auto - Original" or a caption that names none.
QSize sizeFromCaption(const QString &caption);

// "name_(new).ext" next to the source; when that exists "name_(new_1).ext",
// "name_(new_2).ext", ... : the first that does not exist.
QString nextOutputName(const QString &sourcePath, const QString &extension);

// Seconds in the shortest decimal form with a dot: 2.5, 4.5, 12, 0.000001.
QString secondsText(qint64 microseconds);

// "hh:mm:ss.mmm" of a time in microseconds.
QString formatPTS(qint64 microseconds);
// Digits in groups of three, every group three digits: 1234567 -> "001,234,567".
QString formatThousands(qint64 n);

// The option texts read back into settings. Options the encoder cannot
// apply are refused with a message rather than ignored.
struct EncodeSettings {
    QString inputFormat;       // input "-f"
    qint64 videoBitrate = 0;   // bits per second; 0 = the codec's default
    qint64 start = -1;         // "-ss", microseconds
    qint64 duration = -1;      // "-t", microseconds
    bool noAudio = false;      // "-an"
    bool noSubtitles = false;  // "-sn"
    QString muxer;             // output "-f"
    QString videoCodec;        // "-c:v"; empty = the format's default
    QString audioCodec;        // "-c:a"; empty = the format's default
    QString videoTag;          // "-tag:v", four characters
    QString strictness;        // "-vstrict"
    int frameRateNum = 0;      // "-r"; 0 = the source's rate
    int frameRateDen = 1;
    QSize scale;               // "-vf scale=W:H"; empty = the source size
    int threads = -1;          // "-threads"; 0 = automatic, -1 = not named (the encoder's own choice)
    QString pixelFormat;       // "-pix_fmt"; empty = the encoder's first
    QString preset;            // "-preset"; empty = a real-time one for H.264
    QString profile;           // "-profile:v"; empty = the encoder's own
    QString deadline;          // "-deadline"; empty = real time for VP8
    QString cpuUsed;           // "-cpu-used"; empty = -8 (a fixed speed) for VP8
    QString palette;           // "-palette movie|frame": a GIF's colours from the whole movie or each frame
    int loop = -2;             // "-loop" (GIF: repeats, -1 none, 0 for ever; WebP: plays, 0 for ever); -2 = not named
    int plays = -1;            // "-plays" (APNG: 0 for ever); -1 = not named
};

// Splits an option text at blanks; double quotes hold a value with blanks
// together and are removed.
QStringList splitOptionText(const QString &text);

std::optional<EncodeSettings> parseOptionTexts(const QString &inputOptions,
                                               const QString &outputOptions, QString *error);

} // namespace gm::movie
