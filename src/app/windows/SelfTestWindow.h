#pragma once
// The hidden self-test command of the main window (Ctrl+Alt+Shift+T, in no
// menu): every art type over the projects folder, on the current picture and
// text, into a new folder under the pictures folder, with a window that
// shows the progress, one line per render and Cancel.

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace gm::app {

class AppHost;

// Adds the command's key to the main window.
void installSelfTestCommand(AppHost &window);

class SelfTestWindow : public QDialog
{
    Q_OBJECT
public:
    explicit SelfTestWindow(AppHost &window);

    // Starts a run unless a render runs already; false then.
    bool startRun();
    bool running() const { return m_running; }
    QString outFolder() const { return m_outFolder; }
    QProgressBar *gauge() const { return m_gauge; }
    QPlainTextEdit *log() const { return m_log; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void runFinished(int renders, int failures, bool cancelled);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    AppHost &m_window;
    QLabel *m_status = nullptr;
    QProgressBar *m_gauge = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_folderLbl = nullptr;
    QPushButton *m_openFolder = nullptr;
    QPushButton *m_close = nullptr;
    QString m_outFolder;
    bool m_running = false;
};

} // namespace gm::app
