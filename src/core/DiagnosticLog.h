#pragma once
// The diagnostic log: lines collected while diagnostic mode is on (settings
// key "Trellwisp"), shown on the hidden "Others" tab and saved to the desktop
// when the program ends. Outside diagnostic mode logLine() does nothing.
//
// One log serves the whole process; it may be written from any thread.

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

namespace gm {

struct Folders;

class DiagnosticLog
{
public:
    void setEnabled(bool on);
    bool enabled() const;

    // Appends one line when enabled.
    void logLine(const QString &text);

    QStringList lines() const;
    void clear();

    // Called with every line appended (on the thread that logs it), e.g. to
    // mirror the log into a text box. Pass nullptr to stop.
    void setListener(std::function<void(const QString &)> listener);

    // Writes the lines as UTF-8 text with CR LF line ends, creating the
    // parent folder when it is missing.
    bool save(const QString &path, QString *errorMessage) const;

    // How the program ends decides where the log goes:
    // ExitCommand (File > Exit): DesktopFolder + "/dump.txt";
    // WindowClose (close box):   DesktopFolder + "/temp/dump.csv".
    enum class Ending { ExitCommand, WindowClose };
    static QString dumpPath(const Folders &folders, Ending ending);
    // Saves the log there when enabled; returns true when nothing was due.
    bool saveAtExit(const Folders &folders, Ending ending, QString *errorMessage) const;

private:
    mutable QMutex m_mutex;
    bool m_enabled = false;
    QStringList m_lines;
    std::function<void(const QString &)> m_listener;
};

// The program's log.
DiagnosticLog &diagnosticLog();
// One line into the program's log (only in diagnostic mode).
void logLine(const QString &text);

} // namespace gm
