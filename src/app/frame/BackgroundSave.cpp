/*
 * Runs one file write at a time through a RenderSession and ties it to the progress window.
 * start() packs the writer into a job whose work part stores the result and whose finish part puts
 * the pointer and window back, calls the caller's function and then emits finished().
 */
#include "app/frame/BackgroundSave.h"

#include "app/windows/PopUpWindow.h"

#include <QApplication>
#include <QPushButton>

#include <memory>

namespace gm::app {

BackgroundSave::BackgroundSave(PopUpWindow *progress, QObject *parent)
    : QObject(parent), m_session(this), m_progress(progress)
{
    if (!m_progress)
        return;
    connect(&m_session, &RenderSession::progress, this, [this](qint64 done, qint64 total) {
        if (m_progress && m_session.renderBusy())
            m_progress->setProgress(done, total);
    });
    connect(m_progress, &PopUpWindow::cancelled, this, [this] {
        if (m_session.renderBusy())
            m_session.requestStop();
    });
}

bool BackgroundSave::start(const QString &caption, const QString &label, WriteFn write, DoneFn done)
{
    if (m_session.renderBusy())
        return false;
    // Shared by both halves of the job: work fills it in on the worker thread, and finish reads it
    // afterwards.
    auto outcome = std::make_shared<std::pair<bool, QString>>(false, QString());
    RenderJob job;
    job.work = [write = std::move(write), outcome](const ProgressFn &progress) {
        QString error;
        outcome->first = write && write(progress, &error);
        outcome->second = error;
    };
    // The pointer and the progress window are put back first, so that a message shown by `done`
    // does not appear under them.
    job.finish = [this, outcome, done = std::move(done)](bool) {
        QApplication::restoreOverrideCursor();
        if (m_progress)
            m_progress->hide();
        if (done)
            done(outcome->first, outcome->second);
        Q_EMIT finished(outcome->first);
    };
    if (m_progress) {
        // The bar runs without an end until the writer's first report.
        m_progress->showProgPanel(caption, label, 0, 0);
        m_progress->cancelButton()->setEnabled(true);
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    return m_session.start(std::move(job));
}

} // namespace gm::app
