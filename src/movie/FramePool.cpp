#include "movie/FramePool.h"

#include <algorithm>
#include <exception>

namespace gm::movie {

FramePool::FramePool(int workers, Work work)
    : m_work(std::move(work)), m_capacity(std::max(1, workers) * 2)
{
    const int n = std::max(1, workers);
    m_threads.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        m_threads.emplace_back([this] { loop(); });
}

FramePool::~FramePool()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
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
    m_wakeTaker.wait(lock, [this] { return m_done.count(m_nextOut) != 0; });
    auto it = m_done.find(m_nextOut);
    PoolFrame frame = std::move(it->second);
    m_done.erase(it);
    ++m_nextOut;
    return frame;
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
        try {
            m_work(job.second);
        } catch (const std::exception &e) {
            job.second.rendered = false;
            job.second.error = QString::fromLocal8Bit(e.what());
        }
        {
            std::lock_guard lock(m_mutex);
            m_done.emplace(job.first, std::move(job.second));
        }
        m_wakeTaker.notify_all();
    }
}

} // namespace gm::movie
