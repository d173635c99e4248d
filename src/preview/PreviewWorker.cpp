/*
 * Renders previews one at a time on a background thread and passes each outcome back to the
 * owner's thread as a queued call. A request takes the next number from m_latest and fills the
 * single pending slot; loop() empties the slot, renders, and compares its number with m_latest at
 * every progress call, so raising that counter is what stops a render. The mutex guards the slot,
 * its number, m_running and m_quit, while the two atomics are also read without it.
 */
#include "preview/PreviewWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>

namespace gm {

PreviewWorker::PreviewWorker(QObject *parent)
    : QObject(parent)
{
    m_thread = std::thread([this] { loop(); });
}

PreviewWorker::~PreviewWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_pending.reset();
        m_latest.fetch_add(1); // the running preview stops at its next row
    }
    m_wake.notify_all();
    // Joined after the lock is released: loop() takes m_mutex once more when its render ends, so
    // holding it here would deadlock.
    m_thread.join();
}

quint64 PreviewWorker::request(PreviewRequest request)
{
    quint64 number;
    {
        std::lock_guard lock(m_mutex);
        // Raised under the lock so that the number and the request in the slot belong together;
        // fetch_add gives the old value, hence the + 1.
        number = m_latest.fetch_add(1) + 1;
        m_pending = std::move(request);
        m_pendingNumber = number;
    }
    m_wake.notify_one();
    return number;
}

void PreviewWorker::cancel()
{
    std::lock_guard lock(m_mutex);
    m_pending.reset();
    m_latest.fetch_add(1);
}

bool PreviewWorker::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.has_value() || m_running;
}

bool PreviewWorker::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (busy() || m_undelivered.load() > 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (busy())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void PreviewWorker::loop()
{
    for (;;) {
        PreviewRequest request;
        quint64 number;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_pending.has_value(); });
            if (m_quit)
                return;
            request = std::move(*m_pending);
            number = m_pendingNumber;
            m_pending.reset();
            m_running = true;
        }
        const auto current = [this, number] { return m_latest.load() == number; };
        Preview preview = renderPreview(request, [&current](long long, long long) { return current(); });
        if (current() && !preview.cancelled) {
            // Counted while m_running is still true, so waitForIdle() finds no gap between the end
            // of the render and its delivery.
            m_undelivered.fetch_add(1);
            QMetaObject::invokeMethod(
                this, [this, number, p = std::move(preview)]() mutable { deliver(number, std::move(p)); },
                Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(this, [this, number] { Q_EMIT dropped(number); }, Qt::QueuedConnection);
        }
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
}

void PreviewWorker::deliver(quint64 number, Preview preview)
{
    m_undelivered.fetch_sub(1);
    // A request made while this one was on its way wins as well.
    if (number == m_latest.load())
        Q_EMIT ready(number, preview);
    else
        Q_EMIT dropped(number);
}

} // namespace gm
