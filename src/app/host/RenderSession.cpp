/*
 * Runs one render job at a time on a worker thread. start() launches it; the worker's progress
 * callback stores its counts in atomics and queues postProgress(), and the thread's end queues
 * onWorkerDone(), which runs the finish step and releases the busy state. The flag behind m_keep
 * carries a stop request to the worker.
 */
#include "app/host/RenderSession.h"

#include "render/toolkit/Recycle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace gm::app {

RenderSession::RenderSession(QObject *parent)
    : QObject(parent), m_idleRelease(new QTimer(this))
{
    m_idleRelease->setSingleShot(true);
    m_idleRelease->setInterval(60 * 1000);
    connect(m_idleRelease, &QTimer::timeout, this, [this] {
        if (!m_busy)
            releaseRecycledMemory();
    });
}

void RenderSession::setIdleReleaseDelay(int ms)
{
    m_idleRelease->setInterval(std::max(0, ms));
}

RenderSession::~RenderSession()
{
    if (m_thread) {
        // Asks the work to stop, then blocks until it has; the job's finish step is not run here.
        m_keep->store(false);
        m_thread->wait();
        delete m_thread;
    }
}

bool RenderSession::start(RenderJob job)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_idleRelease->stop();
    m_keep->store(true);
    m_done.store(0);
    m_total.store(0);
    m_job = std::move(job);
    Q_EMIT started();

    ProgressFn fn = [this](long long done, long long total) {
        m_done.store(done);
        m_total.store(total);
        // Coalesce: at most one progress event waits in the queue.
        if (!m_progressPending.exchange(true))
            QMetaObject::invokeMethod(this, &RenderSession::postProgress, Qt::QueuedConnection);
        return m_keep->load();
    };
    auto work = m_job.work;
    m_thread = QThread::create([work, fn]() {
        if (work)
            work(fn);
    });
    connect(m_thread, &QThread::finished, this, &RenderSession::onWorkerDone, Qt::QueuedConnection);
    m_thread->start();
    return true;
}

void RenderSession::postProgress()
{
    // Cleared before the counts are read: a later update then queues a new event and is not lost.
    m_progressPending.store(false);
    if (m_busy)
        Q_EMIT progress(m_done.load(), m_total.load());
}

void RenderSession::onWorkerDone()
{
    QThread *t = m_thread;
    m_thread = nullptr;
    if (t) {
        t->wait();
        t->deleteLater();
    }
    // Read before the flag is cleared below, or every render would count as stopped.
    const bool stopped = !m_keep->load();
    RenderJob job = std::move(m_job);
    m_job = {};
    // Still busy here, so a start() from the finish step is refused; one from a finished() handler
    // is accepted.
    if (job.finish)
        job.finish(stopped);
    m_resultReady = true;
    m_keep->store(false);
    m_busy = false;
    m_idleRelease->start();
    Q_EMIT finished(stopped);
}

bool RenderSession::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_busy) {
        if (deadline.hasExpired())
            return false;
        // onWorkerDone() arrives through the event queue, so waiting on the thread alone would
        // never clear m_busy.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_thread)
            m_thread->wait(10);
    }
    return true;
}

} // namespace gm::app
