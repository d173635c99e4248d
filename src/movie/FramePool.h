#pragma once
// A small pool of threads that renders frames several at a time and gives
// them back in the order they were handed in.

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AVFrame;

namespace gm::movie {

struct PoolFrame {
    QImage image;
    qint64 number = 0;    // the frame's number in the movie (0-based)
    int repeatsBefore = 0; // the frame before is written again this often first (a gap)
    bool rendered = true; // false: the render failed, image is the input
    QString error;
    // The encoder's own use: the decoded picture the worker scales into
    // `image`, and the encoder's picture it converts the art into.
    std::shared_ptr<AVFrame> source;
    std::shared_ptr<AVFrame> encoded;
};

// Pictures of one size that the converters may work on, made again for
// every frame: the memory of a picture nobody holds any more is kept for the
// next one, so a frame does not pay for fresh pages. The converters' vector
// code reads and writes whole blocks of pixels, past the end of a narrow row
// and past the last row (a 4 x 4 frame gets 32 bytes written behind it), so
// the rows are padded to 64 bytes and a padding row follows the last one.
// The pictures are ordinary QImages (Format_RGB32) that may outlive the pool.
class PicturePool
{
public:
    // Keeps up to `keep` idle pictures of `size`.
    PicturePool(QSize size, int keep);
    ~PicturePool();
    PicturePool(const PicturePool &) = delete;
    PicturePool &operator=(const PicturePool &) = delete;

    // A picture of the pool's size, its pixels as the last user left them;
    // null when memory runs out. From any thread.
    QImage take();
    QSize size() const { return m_size; }

private:
    struct Idle;
    QSize m_size;
    std::shared_ptr<Idle> m_idle;
};

class FramePool
{
public:
    using Work = std::function<void(PoolFrame &)>;

    // `workers` threads (at least 1) run `work` on the frames handed in; as
    // many as can be started, and with none submit() runs it itself.
    FramePool(int workers, Work work);
    ~FramePool();
    FramePool(const FramePool &) = delete;
    FramePool &operator=(const FramePool &) = delete;

    // Frames handed in and not yet taken back.
    int inFlight() const;
    int capacity() const { return m_capacity; }

    void submit(PoolFrame frame);
    // The next frame in order once it is done. Blocks.
    PoolFrame takeNext();
    // True when the next frame in order is done (takeNext will not block).
    bool nextReady() const;

private:
    void loop();
    void run(PoolFrame &frame);

    Work m_work;
    int m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeWorkers;
    std::condition_variable m_wakeTaker;
    std::deque<std::pair<qint64, PoolFrame>> m_pending;
    std::map<qint64, PoolFrame> m_done;
    qint64 m_nextIn = 0;
    qint64 m_nextOut = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

} // namespace gm::movie
