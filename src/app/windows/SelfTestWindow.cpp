/*
 * Runs the self test as one job of the main window's renderer and reports on it in a dialog that
 * is made on first use and then kept. startRun gathers the options and sources, job.work runs the
 * test with them, and job.finish writes the outcome into the widgets. While the work goes on, its
 * hooks reach the widgets through queued calls only. m_running ties it together: from a successful
 * start until job.finish, closing, Esc and the button ask for a stop instead of hiding the window.
 */
#include "app/windows/SelfTestWindow.h"

#include "app/host/AppHost.h"
#include "app/ui/UiText.h"
#include "selftest/SelfTest.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace gm::app {

namespace {

// A failed render shows its result text; a good one shows size, character count and time.
QString rowText(const selftest::SelfTestRow &row)
{
    if (!row.ok)
        return msgText(357).arg(row.project, row.art, row.result);
    // One pass: a project name with "%3" in it stays as it is.
    return msgText(358).arg(row.project, row.art, QString::number(row.size.width()), QString::number(row.size.height()),
                            QString::number(row.characters), QString::number(row.milliseconds));
}

} // namespace

void installSelfTestCommand(AppHost &window)
{
    auto *action = new QAction(&window);
    action->setObjectName(QStringLiteral("selfTestAction"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_T));
    // With the application-wide context the key also works while another window of the program is
    // active.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // An action outside all menus must be added to a widget, or its shortcut does nothing.
    window.addAction(action);
    QObject::connect(action, &QAction::triggered, &window, [&window] {
        // The dialog is a child of the main window, so a second key press finds the first one
        // again instead of making another.
        auto *dialog = window.findChild<SelfTestWindow *>();
        if (!dialog)
            dialog = new SelfTestWindow(window);
        if (dialog->running()) {
            dialog->raise();
            return;
        }
        // When the run is refused the window is not shown, so the key has no visible effect during
        // another render.
        if (dialog->startRun()) {
            dialog->show();
            dialog->raise();
        }
    });
}

SelfTestWindow::SelfTestWindow(AppHost &window)
    : QDialog(&window)
    , m_window(window)
{
    setObjectName(QStringLiteral("SelfTestWindow"));
    setWindowTitle(uiText(5));
    auto *layout = new QVBoxLayout(this);
    m_status = new QLabel(this);
    m_gauge = new QProgressBar(this);
    m_gauge->setTextVisible(true);
    m_log = new QPlainTextEdit(this);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setMinimumSize(520, 260);
    m_folderLbl = new QLabel(this);
    m_folderLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *buttons = new QHBoxLayout;
    m_openFolder = new QPushButton(uiText(265), this);
    m_close = new QPushButton(uiText(164), this);
    buttons->addWidget(m_openFolder);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addWidget(m_status);
    layout->addWidget(m_gauge);
    layout->addWidget(m_log, 1);
    layout->addWidget(m_folderLbl);
    layout->addLayout(buttons);

    // The folder is read at the click, so the button opens that of the latest run.
    connect(m_openFolder, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_outFolder)); });
    // One button with two roles: it cancels during a run and hides the window otherwise.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_running)
            m_window.render().requestStop();
        else
            hide();
    });
}

bool SelfTestWindow::startRun()
{
    if (m_running || m_window.render().renderBusy())
        return false;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The name has a resolution of one second. A second run within that second gets "-2" after the
    // stamp, the next one "-3".
    QString folder = QDir(m_window.folders().picturesFolder).filePath(QStringLiteral("Self test/") + stamp);
    // Never into the folder of an earlier run.
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = QDir(m_window.folders().picturesFolder).filePath(QStringLiteral("Self test/%1-%2").arg(stamp).arg(n));
    m_outFolder = folder;

    selftest::SelfTestOptions options;
    options.projectsFolder = m_window.folders().projectsFolder;
    options.outFolder = m_outFolder;
    // With only a picture or only a text loaded, the missing half comes from the built-in one.
    // With neither, options.sources stays unset.
    if (m_window.pictureLoaded() || m_window.textLoaded()) {
        selftest::SelfTestSources sources;
        if (m_window.pictureLoaded() && !m_window.sourceImage().isNull()) {
            sources.source = m_window.sourceImage();
            if (m_window.context().picture)
                sources.alpha = m_window.context().picture->alpha;
        } else if (auto builtin = sourcePictureFromImage(emergencyImage(), nullptr)) {
            sources.source = builtin->source;
            sources.alpha = builtin->alpha;
        }
        sources.text = m_window.textLoaded() && !m_window.sourceText().isEmpty()
                           ? m_window.sourceText().lines
                           : sourceTextFromLines(emergencyTextLines()).lines;
        options.sources = sources;
    }

    m_log->clear();
    // The range 0 to 0 makes a busy bar until the first beforeRender call brings the real count.
    m_gauge->setRange(0, 0);
    m_gauge->setValue(0);
    m_status->setText(msgText(301));
    m_folderLbl->setText(QDir::toNativeSeparators(m_outFolder));
    m_close->setText(uiText(164));
    m_openFolder->setEnabled(false);

    // work fills the report and finish reads it after startRun has returned, so both hold it
    // through a shared pointer.
    struct Shared {
        selftest::SelfTestReport report;
    };
    auto shared = std::make_shared<Shared>();
    RenderJob job;
    job.work = [this, options, shared](const ProgressFn &progress) mutable {
        options.progress = progress;
        options.beforeRender = [this, progress](int index, int count, const QString &what) {
            // The values are copied because the call runs later on the window's thread. For index
            // 0 of 12 the gauge stands at 0 and the text gets "1" and "12".
            QMetaObject::invokeMethod(
                this,
                [this, index, count, what] {
                    m_gauge->setRange(0, count);
                    m_gauge->setValue(index);
                    m_status->setText(msgText(302).arg(what, QString::number(index + 1), QString::number(count)));
                },
                Qt::QueuedConnection);
            return progress(0, 0);
        };
        options.afterRender = [this](const selftest::SelfTestRow &row) {
            // The text is made here, since the row is only a reference and need not outlive this
            // call.
            const QString line = rowText(row);
            QMetaObject::invokeMethod(this, [this, line] { m_log->appendPlainText(line); }, Qt::QueuedConnection);
        };
        shared->report = selftest::runSelfTest(options);
    };
    // The flag passed in is ignored: the report alone tells whether the run started, failed or was
    // cancelled. The widgets are touched directly, so this has to run on their thread.
    job.finish = [this, shared](bool) {
        const selftest::SelfTestReport &r = shared->report;
        m_running = false;
        m_close->setText(msgText(51));
        m_openFolder->setEnabled(r.started);
        m_gauge->setRange(0, 1);
        m_gauge->setValue(r.cancelled ? 0 : 1);
        QString status;
        if (!r.started)
            status = msgText(111).arg(r.error);
        else
            status = msgText(303)
                         .arg(r.rows.size())
                         .arg(r.failures())
                         .arg(r.cancelled ? msgText(304) : QString());
        // An error after the start is added to the counts and does not replace them.
        if (r.started && !r.error.isEmpty())
            status += QLatin1Char(' ') + r.error;
        const QStringList failed = r.failedRenders();
        if (!failed.isEmpty())
            m_log->appendPlainText(msgText(305) + QLatin1Char(' ') + failed.join(QStringLiteral(", ")));
        m_status->setText(status);
        // Comes last, so a listener finds m_running false and the final texts in place.
        Q_EMIT runFinished(int(r.rows.size()), r.failures(), r.cancelled);
    };
    if (!m_window.render().start(std::move(job)))
        return false;
    // Set only once the job is accepted; after a refusal the window can still be closed normally.
    m_running = true;
    return true;
}

void SelfTestWindow::closeEvent(QCloseEvent *event)
{
    // The window stays while the run goes on; closing it cancels the run.
    if (m_running) {
        m_window.render().requestStop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc arrives here and not in closeEvent, so the same rule is needed twice. The window stays open
// after the stop request, and the log can still be read.
void SelfTestWindow::reject()
{
    if (m_running)
        m_window.render().requestStop();
    else
        QDialog::reject();
}

} // namespace gm::app
