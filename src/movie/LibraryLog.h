#pragma once
// The video libraries' own messages: where they go and how many pass.

#include <QString>
#include <QStringList>

#include <functional>

namespace gm::movie {

// Where the libraries' own messages (warnings and errors) go, one line at a
// time, from any thread (calls are never concurrent). Without a sink they are
// dropped; the encoder's results carry their own messages. A damaged movie
// can make the libraries complain for every packet: past a few lines a
// second the rest are counted and reported as one line.
void setLibraryLogSink(std::function<void(const QString &line)> sink);

// The rate limit of the libraries' messages.
class LibraryLogGate
{
public:
    static constexpr int kLinesPerSecond = 20;
    // The lines to write for a message arriving at `nowMs` (a steady clock):
    // the message itself, after a line that counts the messages left out in
    // the second before, or nothing when this second's lines are used up.
    QStringList pass(const QString &line, qint64 nowMs);

private:
    qint64 m_windowStart = -1;
    int m_passed = 0;
    int m_skipped = 0;
};

// For the movie code: routes the libraries' messages here (once), and the
// last error they reported on the calling thread (an encoder that refuses
// to open says why only in its log).
void installLibraryLog();
void clearLibraryError();
QString libraryError();

} // namespace gm::movie
