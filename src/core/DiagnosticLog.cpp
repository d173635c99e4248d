/*
 * Collects diagnostic lines in memory under one mutex and writes them to disk on request. The free
 * logLine() passes text to the process-wide log, which drops it while disabled, and otherwise
 * stores it and hands it to the listener. At exit, saveAtExit() picks the path by the way the
 * program ends and calls save().
 */
#include "core/DiagnosticLog.h"

#include "base/SafeFile.h"

#include "core/Folders.h"
#include "lang/LanguageTable.h"

#include <QDir>
#include <QFileInfo>

namespace gm {

void DiagnosticLog::setEnabled(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_enabled = on;
}

bool DiagnosticLog::enabled() const
{
    QMutexLocker lock(&m_mutex);
    return m_enabled;
}

void DiagnosticLog::logLine(const QString &text)
{
    // The listener is copied under the lock but called after its release: the mutex is not
    // recursive, so a listener that calls lines() or logLine() would otherwise deadlock.
    std::function<void(const QString &)> listener;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_enabled)
            return;
        m_lines << text;
        listener = m_listener;
    }
    if (listener)
        listener(text);
}

QStringList DiagnosticLog::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void DiagnosticLog::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

void DiagnosticLog::setListener(std::function<void(const QString &)> listener)
{
    QMutexLocker lock(&m_mutex);
    m_listener = std::move(listener);
}

bool DiagnosticLog::save(const QString &path, QString *errorMessage) const
{
    // Works on a snapshot, so other threads can go on logging during the slow file work; lines
    // added after this point are not in the file.
    const QStringList copy = lines();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (errorMessage)
            *errorMessage = langMessage(115).arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QByteArray bytes;
    for (const QString &l : copy) {
        bytes += l.toUtf8();
        bytes += "\r\n";
    }
    return writeFileAtomically(path, bytes, errorMessage);
}

QString DiagnosticLog::dumpPath(const Folders &folders, Ending ending)
{
    // Without a desktop folder the path would begin at the root ("/dump.txt"), so an empty path
    // tells saveAtExit() to fail instead.
    if (folders.desktopFolder.isEmpty())
        return {};
    return ending == Ending::ExitCommand ? folders.desktopFolder + QStringLiteral("/dump.txt")
                                         : folders.desktopFolder + QStringLiteral("/temp/dump.csv");
}

bool DiagnosticLog::saveAtExit(const Folders &folders, Ending ending, QString *errorMessage) const
{
    if (!enabled())
        return true;
    const QString path = dumpPath(folders, ending);
    if (path.isEmpty()) {
        if (errorMessage)
            *errorMessage = langMessage(116);
        return false;
    }
    return save(path, errorMessage);
}

DiagnosticLog &diagnosticLog()
{
    static DiagnosticLog log;
    return log;
}

void logLine(const QString &text)
{
    diagnosticLog().logLine(text);
}

} // namespace gm
