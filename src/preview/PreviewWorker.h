#pragma once
// The thread previews are rendered on. The latest request always wins: a
// new request drops the one still waiting and tells the running one to stop
// at its next row, and only the preview of the latest request is delivered.

#include "preview/PreviewRender.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace gm {

class PreviewWorker : public QObject
{
    Q_OBJECT
public:
    explicit PreviewWorker(QObject *parent = nullptr);
    // Stops the running preview and waits for the thread.
    ~PreviewWorker() override;

    // Asks for a preview of `request`; returns its number (counting up from 1).
    quint64 request(PreviewRequest request);
    // Drops the waiting request and stops the running one: nothing more is
    // delivered until the next request.
    void cancel();

    // The number of the latest request (0 before the first).
    quint64 latest() const { return m_latest.load(); }
    // True while a request waits or renders.
    bool busy() const;
    // Waits, letting the events of this thread run, until no request waits
    // or renders and the last preview has been delivered. For tests and the
    // benchmark; false on timeout.
    bool waitForIdle(int timeoutMs);

Q_SIGNALS:
    // On the thread that owns the worker, for the latest request only.
    void ready(quint64 number, const gm::Preview &preview);
    // A request was stopped before its preview was done (a newer one came).
    void dropped(quint64 number);

private:
    void loop();
    void deliver(quint64 number, Preview preview);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<PreviewRequest> m_pending;
    quint64 m_pendingNumber = 0;
    bool m_running = false;
    bool m_quit = false;
    std::atomic<quint64> m_latest{0};
    std::atomic<int> m_undelivered{0};
    std::thread m_thread;
};

} // namespace gm

Q_DECLARE_METATYPE(gm::Preview)
