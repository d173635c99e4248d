/*
 * Keeps picture memory in circulation and runs frame work on several threads, handing results back
 * in submission order. PicturePool lends out buffers wrapped in QImages, and a buffer goes back to
 * the idle list or is freed once its picture is released. FramePool numbers frames on entry with
 * m_nextIn; finished ones are filed in m_done under that number, and takeNext() waits for number
 * m_nextOut, however workers overtake each other. m_mutex guards the queues and counters, while
 * the work itself runs unlocked.
 */
#include "movie/FramePool.h"

#include "base/StartThread.h"

#include <algorithm>
#include <exception>

extern "C" {
#include <libavutil/mem.h>
}

namespace gm::movie {

namespace {

constexpr qsizetype kAlign = 64;

qsizetype paddedStride(QSize size)
{
    // Rounds the row up to a multiple of 64 bytes: width 100 needs 400 bytes and gets 448.
    return (qsizetype(size.width()) * 4 + kAlign - 1) / kAlign * kAlign;
}

} // namespace

// Shared by the pool and the cleanup of each lent picture, so a picture released after the pool is
// gone still finds a valid mutex and sees `closed`.
struct PicturePool::Idle {
    std::mutex mutex;
    std::vector<uchar *> buffers;
    size_t keep = 0;
    bool closed = false;

    // The cleanup of a picture: its buffer waits for the next take().
    void giveBack(uchar *data)
    {
        {
            std::lock_guard lock(mutex);
            if (!closed && buffers.size() < keep) {
                buffers.push_back(data);
                return;
            }
        }
        av_free(data);
    }
};

PicturePool::PicturePool(QSize size, int keep) : m_size(size), m_idle(std::make_shared<Idle>())
{
    m_idle->keep = size_t(std::max(0, keep));
}

PicturePool::~PicturePool()
{
    std::vector<uchar *> buffers;
    {
        std::lock_guard lock(m_idle->mutex);
        m_idle->closed = true;
        buffers.swap(m_idle->buffers);
    }
    for (uchar *b : buffers)
        av_free(b);
}

QImage PicturePool::take()
{
    if (m_size.isEmpty())
        return {};
    uchar *data = nullptr;
    {
        std::lock_guard lock(m_idle->mutex);
        if (!m_idle->buffers.empty()) {
            data = m_idle->buffers.back();
            m_idle->buffers.pop_back();
        }
    }
    const qsizetype stride = paddedStride(m_size);
    // Nothing idle, so allocate one row more than the height plus 64 bytes: 100 x 50 takes 448 *
    // 51 + 64 = 22912.
    if (!data)
        data = static_cast<uchar *>(av_malloc(size_t(stride * (qsizetype(m_size.height()) + 1) + kAlign)));
    if (!data)
        return {};
    struct Return {
        std::shared_ptr<Idle> idle;
        uchar *data;
    };
    auto *back = new Return{m_idle, data};
    QImage image(data, m_size.width(), m_size.height(), stride, QImage::Format_RGB32,
                 [](void *p) {
                     auto *r = static_cast<Return *>(p);
                     r->idle->giveBack(r->data);
                     delete r;
                 },
                 back);
    // Without an image no cleanup will run, so the buffer and its record are given back by hand.
    if (image.isNull()) {
        back->idle->giveBack(data);
        delete back;
    }
    return image;
}

// The capacity is twice the requested workers even if fewer start; submit() does not enforce it.
FramePool::FramePool(int workers, Work work)
    : m_work(std::move(work)), m_capacity(std::max(1, workers) * 2)
{
    const int n = std::max(1, workers);
    m_threads.reserve(size_t(n));
    // Fewer workers when no more threads can be had; with none, submit() does
    // the work itself.
    for (int i = 0; i < n && startThread(m_threads, [this] { loop(); }); ++i) {
    }
}

FramePool::~FramePool()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Frames not yet started are dropped; a worker busy with one finishes it before join()
        // returns.
        m_pending.clear();
    }
    m_wakeWorkers.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

int FramePool::inFlight() const
{
    std::lock_guard lock(m_mutex);
    return int(m_nextIn - m_nextOut);
}

void FramePool::submit(PoolFrame frame)
{
    if (m_threads.empty()) {
        run(frame);
        std::lock_guard lock(m_mutex);
        m_done.emplace(m_nextIn++, std::move(frame));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_pending.emplace_back(m_nextIn++, std::move(frame));
    }
    m_wakeWorkers.notify_one();
}

bool FramePool::nextReady() const
{
    std::lock_guard lock(m_mutex);
    return m_done.count(m_nextOut) != 0;
}

PoolFrame FramePool::takeNext()
{
    std::unique_lock lock(m_mutex);
    // Waits for this one number even when later frames are done; with nothing in flight it sleeps
    // until another thread submits.
    m_wakeTaker.wait(lock, [this] { return m_done.count(m_nextOut) != 0; });
    auto it = m_done.find(m_nextOut);
    PoolFrame frame = std::move(it->second);
    m_done.erase(it);
    ++m_nextOut;
    return frame;
}

void FramePool::run(PoolFrame &frame)
{
    // A caught exception travels in the frame, which still reaches m_done; a missing number would
    // block takeNext() for good.
    try {
        m_work(frame);
    } catch (const std::exception &e) {
        frame.rendered = false;
        frame.error = QString::fromLocal8Bit(e.what());
    }
}

void FramePool::loop()
{
    for (;;) {
        std::pair<qint64, PoolFrame> job;
        {
            std::unique_lock lock(m_mutex);
            m_wakeWorkers.wait(lock, [this] { return m_quit || !m_pending.empty(); });
            if (m_quit)
                return;
            job = std::move(m_pending.front());
            m_pending.pop_front();
        }
        run(job.second);
        {
            std::lock_guard lock(m_mutex);
            m_done.emplace(job.first, std::move(job.second));
        }
        m_wakeTaker.notify_all();
    }
}

} // namespace gm::movie
