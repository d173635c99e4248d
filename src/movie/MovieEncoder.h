#pragma once
// The encoder of movie art: reads a movie, hands every frame (scaled to the
// output size) to a frame renderer and writes what the renderer leaves in
// the frame into a new movie, with the sound transcoded to the output
// format's audio codec or left out.
//
// Demuxing, decoding, encoding and muxing run on the thread that calls
// run(); a small pool of workers scales the decoded frames, renders them and
// converts them for the encoder, several at once, and the frames are encoded
// in their order. The renderer gets each frame's number,
// so a renderer that seeds its randomness from it gives the same movie for
// any number of workers.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace gm::movie {

// What a movie file holds, as far as an encoding needs to know.
struct MovieInfo {
    QString path;
    QString forcedFormat;      // input format to force; empty when probing finds it
    QSize frameSize;           // of the first video stream
    qint64 duration = -1;      // microseconds; negative when unknown
    qint64 fileSize = -1;      // bytes
    double frameRate = 0;      // frames per second of the first video stream
    int videoStream = -1;      // first video and first audio stream, -1 when absent
    int audioStream = -1;
};

// Opens the file and reads its streams. nullopt with a message when it is
// not a movie the libraries can read.
std::optional<MovieInfo> probeMovie(const QString &path, QString *error);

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
    QString cpuUsed;           // "-cpu-used"; empty = 8 for VP8
};

// Splits an option text at blanks; double quotes hold a value with blanks
// together and are removed.
QStringList splitOptionText(const QString &text);

std::optional<EncodeSettings> parseOptionTexts(const QString &inputOptions,
                                               const QString &outputOptions, QString *error);

// Renders the art of one frame. `frame` is Format_RGB32 at the output size;
// the renderer draws into it or replaces it by a picture of its own of the
// same size (32-bit; read as Format_RGB32, so opaque). Called on several
// worker threads at once (each with its own frame). `keepGoing` turns false
// when the encoding is stopped. A renderer that draws into the frame may
// call `rowsDone(n)` (when it is not empty) on its own thread whenever rows
// [0, n) of the frame are final, n rising: the encoder converts them while
// they are still in the cache. Returns false with a message when the frame
// could not be rendered; the frame is then encoded as it came.
using FrameRowsDone = std::function<void(int rows)>;
using FrameRenderer = std::function<bool(QImage &frame, qint64 frameNumber, const std::function<bool()> &keepGoing,
                                         const FrameRowsDone &rowsDone, QString *error)>;

struct EncodeProgress {
    qint64 frame = 0;   // frames written
    qint64 bytes = 0;   // size of the output so far
    qint64 time = 0;    // microseconds of output written
    qint64 total = 0;   // microseconds the output will hold; 0 when unknown
    qint64 totalFrames = 0; // frames the output will hold, as far as known; 0 when unknown
};

struct EncodeJob {
    QString inputPath;
    QString inputOptions;
    QString outputPath;
    QString outputOptions;
    FrameRenderer render;
    int workers = 2;
    // Called on the encoding thread.
    std::function<void(const EncodeProgress &)> progress;
    std::function<void(const QImage &frame, qint64 frameNumber)> frameDone; // in order
    std::function<void(const QString &line)> log;
    // Polled between packets; true stops the encoding as stop() does.
    std::function<bool()> stopWhen;
    // A stopped encoding leaves no file (instead of the movie so far).
    bool discardOnStop = false;
};

struct EncodeOutcome {
    bool finished = false;  // the whole movie (or section) was written
    bool stopped = false;   // stop() ended it; the file holds the frames so far (none with discardOnStop)
    QString error;          // why it failed; the output is then removed
    qint64 frames = 0;      // frames written
    QSize frameSize;        // of the frames written (rounded to what the encoder takes)
    qint64 droppedFrames = 0; // frames whose render failed and went out unchanged
    bool ok() const { return error.isEmpty(); }
};

class MovieEncoder
{
public:
    // Encodes the job on the calling thread and returns when it is done,
    // failed or stopped. A file at outputPath is never replaced: the movie is
    // written to a staged file next to it (listed for removal on a signal)
    // and renamed to outputPath once it is complete.
    EncodeOutcome run(const EncodeJob &job);

    // From any thread.
    void stop();
    void pause();
    void resume();
    bool isPaused() const { return m_paused.load(); }
    bool isStopping() const { return m_stop.load(); }

    // Waits while paused; false once stopped.
    bool waitWhilePaused();

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

// Where the libraries' own messages (warnings and errors) go, one line at a
// time, from any thread (calls are never concurrent). Without a sink they are
// dropped; the encoder's results carry their own messages. A damaged movie
// can make the libraries complain for every packet: past a few lines a
// second the rest are counted and reported as one line.
void setLibraryLogSink(std::function<void(const QString &line)> sink);

// The rate limit of the libraries' messages.
class LibraryLogGate
{
public:
    static constexpr int kLinesPerSecond = 20;
    // The lines to write for a message arriving at `nowMs` (a steady clock):
    // the message itself, after a line that counts the messages left out in
    // the second before, or nothing when this second's lines are used up.
    QStringList pass(const QString &line, qint64 nowMs);

private:
    qint64 m_windowStart = -1;
    int m_passed = 0;
    int m_skipped = 0;
};

// The number of processors this process may run on (at least 1).
int processorCount();

} // namespace gm::movie
