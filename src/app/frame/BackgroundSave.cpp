#include "app/frame/BackgroundSave.h"

#include "app/windows/PopUpWindow.h"

#include <QApplication>
#include <QPushButton>

#include <memory>

namespace gm::app {

BackgroundSave::BackgroundSave(PopUpWindow *progress, QObject *parent)
    : QObject(parent), m_session(this), m_progress(progress)
{
}

bool BackgroundSave::start(const QString &caption, const QString &label, WriteFn write, DoneFn done)
{
    if (m_session.renderBusy())
        return false;
    auto outcome = std::make_shared<std::pair<bool, QString>>(false, QString());
    RenderJob job;
    job.work = [write = std::move(write), outcome](const ProgressFn &) {
        QString error;
        outcome->first = write && write(&error);
        outcome->second = error;
    };
    job.finish = [this, outcome, done = std::move(done)](bool) {
        QApplication::restoreOverrideCursor();
        if (m_progress) {
            m_progress->cancelButton()->setEnabled(true);
            m_progress->hide();
        }
        if (done)
            done(outcome->first, outcome->second);
        Q_EMIT finished(outcome->first);
    };
    if (m_progress) {
        // No end to show: the bar runs until the file is written.
        m_progress->showProgPanel(caption, label, 0, 0);
        m_progress->cancelButton()->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    return m_session.start(std::move(job));
}

} // namespace gm::app
