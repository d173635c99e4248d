#pragma once
// Reading a movie's pictures one after the other, for a player: each frame
// decoded, scaled to the size asked for and handed over as a 32-bit picture
// with the time it shows.

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace gm::movie {

class MovieFrames
{
public:
    // Opens the movie's first video stream. Null with a message when it has
    // none or cannot be read.
    static std::unique_ptr<MovieFrames> open(const QString &path, QString *error);
    ~MovieFrames();

    // The size frames come at: the movie's own unless set.
    void setOutputSize(QSize size);
    QSize sourceSize() const;

    // The next frame (Format_ARGB32, opaque) and how long it shows in
    // microseconds. False at the end, or with *error when decoding fails.
    bool next(QImage *frame, qint64 *durationUs, QString *error);
    // Back to the first frame; false when the movie cannot seek.
    bool rewind();

private:
    MovieFrames();
    struct State;
    std::unique_ptr<State> d;
};

} // namespace gm::movie
