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

class FramePool
{
public:
    using Work = std::function<void(PoolFrame &)>;

    // `workers` threads (at least 1) run `work` on the frames handed in.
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
