#pragma once
// Encodes a movie's pictures in runs of a fixed number of frames, each run
// by an encoder of its own that starts it with a keyframe, several runs at
// once on threads of their own. The packets come back in the order of the
// frames. For encoders whose own threads wait on each other (VP8): one
// thread per run keeps every processor busy without spinning.
//
// The runs do not depend on each other and their length is a number of
// frames, so the packets are the same for any number of threads; only how
// many runs are encoded at once changes.

#include "movie/LibAv.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gm::movie {

class SegmentEncoder
{
public:
    // Makes and opens a new encoder, the same for every run; null with the
    // library's error code when it cannot. Called on the encoding threads.
    using OpenEncoder = std::function<CodecPtr(int *error)>;
    // Writes one packet (time stamps in the encoders' time base, from frame 0
    // of the movie); false stops with the writer's own message.
    using WritePacket = std::function<bool(AVPacket *packet)>;

    // `first` (may be null): an open encoder for the first run. `runFrames`
    // frames a run (at least 1), `parallel` runs encoded at once, at most
    // `queuedLimit` pictures waiting for an encoder.
    SegmentEncoder(OpenEncoder open, CodecPtr first, int runFrames, int parallel, int queuedLimit);
    ~SegmentEncoder();
    SegmentEncoder(const SegmentEncoder &) = delete;
    SegmentEncoder &operator=(const SegmentEncoder &) = delete;

    // Hands over the next picture (a reference is kept; its time stamp is not
    // read) and writes what is ready. Waits while queuedLimit pictures wait.
    bool send(const AVFrame *picture, const WritePacket &write);
    // After the last picture: encodes the rest and writes every packet.
    bool finish(const WritePacket &write);

    QString error() const;

private:
    struct Run {
        qint64 firstFrame = 0;
        int received = 0;            // pictures handed over
        bool taken = false;          // an encoding thread has it
        bool closed = false;         // no more pictures come
        bool done = false;           // every packet is made
        std::deque<AVFrame *> pictures;  // waiting for the encoder
        std::deque<AVPacket *> packets;  // made and not yet written
    };

    void encodeRuns();
    bool encodeRun(Run &run, AVCodecContext *enc);
    bool takePackets(AVCodecContext *enc, Run &run);
    bool fail(const QString &message);
    // Writes the packets of the oldest runs that are ready; `wait` waits for
    // every run to be done.
    bool writeReady(const WritePacket &write, bool wait);

    OpenEncoder m_open;
    CodecPtr m_first;
    const int m_runFrames;
    const int m_queuedLimit;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;     // to the encoding threads
    std::condition_variable m_progress; // to the sending thread
    std::deque<std::unique_ptr<Run>> m_runs; // not yet fully written, in order
    int m_queued = 0;                   // pictures waiting in m_runs
    qint64 m_frames = 0;                // pictures handed over
    bool m_quit = false;
    QString m_error;
    std::vector<std::thread> m_threads;
};

} // namespace gm::movie
