#pragma once
// Writes a file for the user on a worker thread while the window stays live:
// the progress window names the file and its bar follows the writer, and the
// pointer shows that the program is busy. Cancel stops the writer at its next
// step; the writers replace a file only once it is whole, so an earlier file
// stays as it was.

#include "app/host/RenderSession.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace gm::app {

class PopUpWindow;

class BackgroundSave : public QObject
{
    Q_OBJECT
public:
    // `progress` is the program's progress window (may be null in tests).
    explicit BackgroundSave(PopUpWindow *progress, QObject *parent = nullptr);

    bool busy() const { return m_session.renderBusy(); }

    // Runs `write` off the user-interface thread; it reports to `progress`
    // (which returns false once Cancel is pressed) and returns false and
    // sets the message when the file was not written. `done` then runs on
    // the user-interface thread. Returns false (and does nothing) while an
    // earlier write runs.
    using WriteFn = std::function<bool(const ProgressFn &progress, QString *error)>;
    using DoneFn = std::function<void(bool ok, const QString &error)>;
    bool start(const QString &caption, const QString &label, WriteFn write, DoneFn done);

    // Asks the running write to stop at its next step (the program ends).
    void stop() { m_session.requestStop(); }

    // For the shut-down path and tests; false on timeout.
    bool waitForIdle(int timeoutMs) { return m_session.waitForIdle(timeoutMs); }

Q_SIGNALS:
    void finished(bool ok);

private:
    RenderSession m_session;
    QPointer<PopUpWindow> m_progress;
};

} // namespace gm::app
