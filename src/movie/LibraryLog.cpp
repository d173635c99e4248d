/*
 * Receives the log of the FFmpeg libraries, remembers the latest error for each thread and passes
 * warnings and errors on to one sink at a limited rate. The callback may run on several threads at
 * once, so g_logMutex guards the sink and the gate, while the error text is thread-local and needs
 * no lock.
 */
#include "movie/LibraryLog.h"

#include <chrono>
#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace gm::movie {

namespace {

std::mutex g_logMutex;
std::function<void(const QString &)> g_logSink;
LibraryLogGate g_logGate;

// The last error the libraries reported on this thread: an encoder that
// refuses to open says why only in its log.
thread_local QString t_libraryError;

void libraryLog(void *ptr, int level, const char *format, va_list args)
{
    if (level > AV_LOG_WARNING)
        return;
    va_list again;
    // Formatting uses up a va_list, and an error is formatted a second time below without its
    // prefix.
    va_copy(again, args);
    char line[1024];
    int prefix = 1;
    av_log_format_line2(ptr, level, format, args, line, sizeof line, &prefix);
    const QString text = QString::fromUtf8(line).trimmed();
    if (level <= AV_LOG_ERROR && !text.isEmpty()) {
        char bare[1024];
        int noPrefix = 0;
        av_log_format_line2(ptr, level, format, again, bare, sizeof bare, &noPrefix);
        t_libraryError = QString::fromUtf8(bare).trimmed();
    }
    va_end(again);
    if (text.isEmpty())
        return;
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // The sink runs under this lock, so it must not call setLibraryLogSink() or cause library
    // warnings on its own thread: the mutex is not recursive.
    std::lock_guard lock(g_logMutex);
    if (!g_logSink)
        return;
    for (const QString &out : g_logGate.pass(text, now))
        g_logSink(out);
}

} // namespace

// Affects the calling thread's text only; call it before an operation so that libraryError()
// cannot return an older failure.
void clearLibraryError()
{
    t_libraryError.clear();
}

QString libraryError()
{
    return t_libraryError;
}

void installLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(libraryLog); });
}

void setLibraryLogSink(std::function<void(const QString &line)> sink)
{
    installLibraryLog();
    std::lock_guard lock(g_logMutex);
    g_logSink = std::move(sink);
    g_logGate = LibraryLogGate();
}

QStringList LibraryLogGate::pass(const QString &line, qint64 nowMs)
{
    QStringList out;
    // A window opened at 5000 ms still covers 5999; a line at 6000 opens the next, preceded by the
    // count of lines skipped. Without a later line that count is not reported.
    if (m_windowStart < 0 || nowMs - m_windowStart >= 1000) {
        if (m_skipped > 0)
            out << QStringLiteral("(%1 more messages of the video libraries left out)").arg(m_skipped);
        m_windowStart = nowMs;
        m_passed = 0;
        m_skipped = 0;
    }
    if (m_passed < kLinesPerSecond) {
        ++m_passed;
        out << line;
    } else {
        ++m_skipped;
    }
    return out;
}

} // namespace gm::movie
