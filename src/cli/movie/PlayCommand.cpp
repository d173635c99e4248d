// play for a movie: its frames decoded by the video libraries, which only
// this tool loads.
#include "cli/movie/MovieCommand.h"

#include "cli/TerminalArt.h"
#include "movie/MovieFrames.h"

namespace gm::cli {

namespace {

// Lets the common play command draw its frames from a decoded movie: each call of the FrameSource
// interface is passed on to the reader, which this object owns and closes with itself.
class MovieFrameSource : public FrameSource
{
public:
    explicit MovieFrameSource(std::unique_ptr<movie::MovieFrames> frames) : m_frames(std::move(frames)) {}

    bool next(QImage *frame, qint64 *durationUs, QString *error) override
    {
        return m_frames->next(frame, durationUs, error);
    }
    bool rewind() override { return m_frames->rewind(); }
    void preferSize(QSize size) override { m_frames->setOutputSize(size); }
    QSize naturalSize() const override { return m_frames->sourceSize(); }

private:
    std::unique_ptr<movie::MovieFrames> m_frames;
};

} // namespace

int cmdPlayMovie(const QStringList &argv, Streams &io)
{
    // The shared command does the playing and calls this function to open the file. A null result
    // means failure, with the reason left in error by open().
    return cmdPlay(argv, io, [](const QString &path, QString *error) -> std::unique_ptr<FrameSource> {
        auto frames = movie::MovieFrames::open(path, error);
        if (!frames)
            return nullptr;
        return std::make_unique<MovieFrameSource>(std::move(frames));
    });
}

} // namespace gm::cli
