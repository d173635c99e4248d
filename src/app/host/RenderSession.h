#pragma once
// The render protocol: one render at a time, off the user-interface thread.
//
// RenderBusy is set while a render runs and makes further starts do nothing.
// KeepRendering is set when a render starts and cleared by Cancel or Esc; the
// renderer's progress callback returns it, so the render stops at its next
// row and its partial result is kept. ResultReady is set once any render has
// finished and never cleared.

#include "render/toolkit/RenderTypes.h"

#include <QObject>

#include <atomic>
#include <functional>

class QThread;
class QTimer;

namespace gm::app {

struct RenderJob {
    // Runs on the worker thread. It calls the progress callback after every
    // row and stops when the callback returns false.
    std::function<void(const ProgressFn &progress)> work;
    // Runs on the user-interface thread after the work, also after a stop
    // request; `stopped` says whether KeepRendering had been cleared.
    std::function<void(bool stopped)> finish;
};

class RenderSession : public QObject
{
    Q_OBJECT
public:
    explicit RenderSession(QObject *parent = nullptr);
    ~RenderSession() override;

    bool renderBusy() const { return m_busy; }
    bool keepRendering() const { return m_keep->load(); }
    // Uses a flag kept elsewhere (the program's KeepRendering) instead of our own.
    void setKeepFlag(std::atomic<bool> *flag) { m_keep = flag ? flag : &m_ownKeep; }
    bool resultReady() const { return m_resultReady; }

    // Starts the job unless a render runs already (then returns false and
    // does nothing).
    bool start(RenderJob job);
    // Clears KeepRendering: the running render stops at its next check.
    void requestStop() { m_keep->store(false); }
    // Waits until the running render (if any) has finished and its finish step
    // ran. For the shutdown path and tests; returns false on timeout.
    bool waitForIdle(int timeoutMs);

    // The memory renders keep for the next render (working pictures, large
    // vectors) is handed back once no render has started for this long.
    void setIdleReleaseDelay(int ms);

Q_SIGNALS:
    void started();
    // Work done and work in all, at most a few dozen times per second.
    void progress(qint64 done, qint64 total);
    // After the finish step: the working state is released and both flags clear.
    void finished(bool stopped);

private:
    void onWorkerDone();
    void postProgress();

    RenderJob m_job;
    QThread *m_thread = nullptr;
    bool m_busy = false;
    bool m_resultReady = false;
    std::atomic<bool> m_ownKeep{false};
    std::atomic<bool> *m_keep = &m_ownKeep;
    std::atomic<long long> m_done{0};
    std::atomic<long long> m_total{0};
    std::atomic<bool> m_progressPending{false};
    QTimer *m_idleRelease = nullptr;
};

} // namespace gm::app
