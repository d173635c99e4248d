#pragma once
// ASCII art on standard output: the tool's terminal art, with its own
// defaults for a terminal (the grid that fits it, its colours, symbols
// fitted to the picture), and the playing of animations and movies.

#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "term/TerminalCells.h"
#include "term/TerminalFit.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

namespace gm::cli {

// Whether a render of `art` writes terminal art: ASCII art whose only
// output is the text on standard output.
bool writesTerminalArt(const Args &args, const QString &art);

// The terminal art options of a command line (render, play) read once.
struct TerminalArtOptions {
    term::GridRequest grid;
    term::CellStyle style;
    bool followWindow = false; // no size asked for: the grid follows the terminal
};
// Reads them; on a usage error returns nullopt with *error set.
std::optional<TerminalArtOptions> readTerminalArtOptions(const Args &args, QString *error);

// The grid and the cells of one picture, as bytes for the terminal.
// `picture` is straight ARGB (not composited). nullopt with a message.
std::optional<QByteArray> terminalArtBytes(const QImage &picture, const TerminalArtOptions &options,
                                           QSize *grid, QString *error);

// render --art ascii with the text on standard output.
int runTerminalArt(const Args &args, Streams &io);

// A source of frames for the player: the next frame (straight ARGB, any
// size) and how long it shows in microseconds; false at the end or with
// *error set. rewind() starts again (for --loop); false when it cannot.
struct FrameSource {
    virtual ~FrameSource() = default;
    virtual bool next(QImage *frame, qint64 *durationUs, QString *error) = 0;
    virtual bool rewind() = 0;
    // The frame size the source would rather make: it may hand over frames
    // already that small (a movie decoder scales as it decodes).
    virtual void preferSize(QSize) {}
    // The frames' own size before any preferSize; empty when only the
    // frames tell.
    virtual QSize naturalSize() const { return {}; }
};

// The frames of an animated picture (GIF, WebP, APNG ...). nullptr with
// *error when the file cannot be read.
std::unique_ptr<FrameSource> openAnimation(const QString &path, QString *error);
// Whether the picture at `path` has more than one frame.
bool isAnimation(const QString &path);

// Plays the frames on standard output (a terminal): on the alternate
// screen, the cursor hidden, each frame at its time (late frames are
// dropped), the grid following the window when it changes. Ctrl-C, SIGTERM
// and SIGHUP end it with the terminal restored. Returns the exit code.
int playFrames(FrameSource &source, const Args &args, Streams &io);

// play FILE: an animated picture; a movie is handed to `movies` (the movie
// tool's player) when given, else the movie tool is started for it.
int cmdPlay(const QStringList &argv, Streams &io,
            const std::function<std::unique_ptr<FrameSource>(const QString &, QString *)> &movies = {});

} // namespace gm::cli
