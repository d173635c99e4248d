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

#include "movie/LibraryLog.h"
#include "movie/MovieOptions.h"
#include "movie/MovieProbe.h"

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
    bool isStopping() const { return m_stop.load(); }

    // Waits while paused; false once stopped.
    bool waitWhilePaused();

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
} // namespace gm::movie
