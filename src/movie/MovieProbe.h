#pragma once
// What a movie holds, read before an encoding, and what the machine offers it.

#include <QSize>
#include <QString>

#include <optional>

namespace gm::movie {

// What a movie file holds, as far as an encoding needs to know.
struct MovieInfo {
    QString path;
    QString forcedFormat;      // input format to force; empty when probing finds it
    QSize frameSize;           // of the first video stream, shown upright
    int rotation = 0;          // degrees clockwise its pictures are turned to be upright
    qint64 duration = -1;      // microseconds; negative when unknown
    qint64 fileSize = -1;      // bytes
    double frameRate = 0;      // frames per second of the first video stream
    // How often an animated picture (GIF, APNG, WebP) plays: 0 for ever, as
    // a movie is taken to; 1 once.
    int plays = 0;
    int videoStream = -1;      // first video and first audio stream, -1 when absent
    int audioStream = -1;
};

// How often an animated picture that begins with `head` plays (0 for
// ever); 0 for anything else.
int animationPlays(const QByteArray &head);

// Opens the file and reads its streams. nullopt with a message when it is
// not a movie the libraries can read.
std::optional<MovieInfo> probeMovie(const QString &path, QString *error);

// The program's thread budget (base/ThreadBudget.h): the processors this
// process may run on unless --threads or the preference set it.
int processorCount();

// The video encoder's share of a thread budget: a quarter of it (at least
// 1, and 1 for a budget of 1 or 2); the frame workers take the rest, so
// that the two together stay within the budget.
int encoderThreads(int budget);
inline int encoderThreads() { return encoderThreads(processorCount()); }

} // namespace gm::movie
