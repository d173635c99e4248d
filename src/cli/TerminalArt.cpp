/*
 * Turns a picture, or a run of timed frames, into coloured character cells on standard output.
 * Both routes read the same command-line options and meet in terminalArtBytes, which takes a
 * picture to a grid, to samples, to cells and to bytes. The route for one picture decodes no more
 * pixels than the cells need and writes once. The player takes frames from a FrameSource, keeps
 * them to a clock and owns the terminal's state while it runs. Signal handlers only set
 * process-wide flags, which the play loop polls. Bytes go straight to the file descriptor, so
 * buffered streams are flushed before a single picture is written.
 */
#include "cli/TerminalArt.h"

#include "cli/CommandArgs.h"
#include "core/ArtTable.h"

#include "cli/CommandTable.h"
#include "cli/Startup.h"
#include "base/SafeFile.h"
#include "base/StopSignals.h"
#include "base/ThreadBudget.h"
#include "core/SourcePicture.h"
#include "term/FastJpeg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace gm::cli {

namespace {


// Writes all of `bytes` to standard output; false when the reader went away.
bool writeOut(const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write to a pipe or terminal may take only part of the bytes, so the loop moves on by
        // what was taken. A signal that interrupts it, such as a window change during play, is no
        // failure and the write is tried again.
        const ssize_t n = ::write(STDOUT_FILENO, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // errno is left as write() set it; runTerminalArt puts it into its message.
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

// *value is written even when the result is false: "-3" stores -3 and an unreadable text stores 0.
// Callers must give up on false and not use the number.
bool parsePositive(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= 1;
}

} // namespace

bool writesTerminalArt(const Args &args, const QString &art)
{
    if (art != QLatin1String(artRow(ArtASCII)->cliName) || args.value("text-out") != QLatin1String("-"))
        return false;
    // One more output option means a render with several results, which is not this path even when
    // the text goes to standard output.
    for (const QString &other : outputOptions())
        if (other != QLatin1String("text-out") && args.has(other))
            return false;
    return true;
}

std::optional<TerminalArtOptions> readTerminalArtOptions(const Args &args, QString *error)
{
    TerminalArtOptions options;
    // A reference into options: what is set through it below is returned with them. Columns or
    // rows left at 0 mean "not asked for", which the --stretch and followWindow tests rely on.
    term::GridRequest &grid = options.grid;
    const QSize window = term::terminalWindowSize(STDOUT_FILENO);
    grid.window = window;
    if (args.has("size") && (args.has("columns") || args.has("rows"))) {
        *error = QStringLiteral("give either --size or --columns / --rows, not both");
        return std::nullopt;
    }
    if (args.has("size")) {
        // Lower case first, so that 100X40 reads like 100x40. "100x40x2" splits into three parts
        // and is refused, as is "100x", whose second part is no number.
        const QStringList parts = args.value("size").toLower().split(QLatin1Char('x'));
        if (parts.size() != 2 || !parsePositive(parts[0], &grid.columns) || !parsePositive(parts[1], &grid.rows)) {
            *error = QStringLiteral("--size takes COLUMNSxROWS (--size 100x40)");
            return std::nullopt;
        }
        grid.asked = QStringLiteral("--size %1").arg(args.value("size"));
    }
    if (args.has("columns")) {
        const QString columns = args.value("columns");
        if (columns == QLatin1String("auto")) {
            // With no window to measure, as when the output is a pipe, auto means 80 columns.
            // Either way columns are now set, so followWindow stays false and the width found here
            // holds for a whole play.
            grid.columns = window.isEmpty() ? 80 : window.width();
        } else if (!parsePositive(columns, &grid.columns) || grid.columns > term::kMaxGridSide) {
            *error = QStringLiteral("--columns takes a number from 1 to %1, or auto").arg(term::kMaxGridSide);
            return std::nullopt;
        }
        grid.asked = QStringLiteral("--columns %1").arg(columns);
    }
    if (args.has("rows")) {
        if (!parsePositive(args.value("rows"), &grid.rows) || grid.rows > term::kMaxGridSide) {
            *error = QStringLiteral("--rows takes a number from 1 to %1").arg(term::kMaxGridSide);
            return std::nullopt;
        }
        // This replaces the text set by --columns, so it has to name both options when both were
        // given.
        grid.asked = args.has("columns") ? QStringLiteral("--columns %1 --rows %2").arg(args.value("columns"), args.value("rows"))
                                         : QStringLiteral("--rows %1").arg(args.value("rows"));
    }
    grid.stretch = args.has("stretch");
    if (grid.stretch && (grid.columns == 0 || grid.rows == 0)) {
        *error = QStringLiteral("--stretch needs both --columns and --rows (or --size COLUMNSxROWS)");
        return std::nullopt;
    }
    // Must come after --size, --columns and --rows are read: giving any of them fixes the grid's
    // request, and the player then leaves it alone when the window changes.
    options.followWindow = grid.columns == 0 && grid.rows == 0;
    if (args.has("cell-ratio")) {
        // "1:2" or a number: a cell's width over its height.
        static const QRegularExpression pair(QStringLiteral("^\\s*([0-9.]+)\\s*:\\s*([0-9.]+)\\s*$"));
        const QString text = args.value("cell-ratio");
        const auto match = pair.match(text);
        // ok2 starts true because a plain number never sets it; only the WIDTH:HEIGHT form has a
        // second conversion that can fail.
        bool ok = false, ok2 = true;
        double ratio = match.hasMatch() ? match.captured(1).toDouble(&ok) / match.captured(2).toDouble(&ok2)
                                        : text.toDouble(&ok);
        // The range is tested in the negated form so that NaN is refused too: "0:0" divides to
        // NaN, for which both comparisons are false. "1:2" gives 0.5 and passes; "1:0" gives
        // infinity and fails.
        if (!ok || !ok2 || !(ratio >= 0.1 && ratio <= 10)) {
            *error = QStringLiteral("--cell-ratio takes WIDTH:HEIGHT or a number from 0.1 to 10 (--cell-ratio 1:2)");
            return std::nullopt;
        }
        grid.cellRatio = ratio;
    }

    term::CellStyle &style = options.style;
    // An absent --ansi is passed as nullopt, not as an empty text, so chooseColours can tell "not
    // given" from a value it must refuse. The colours are settled before the symbols, whose
    // default depends on them.
    const auto colours = term::chooseColours(args.has("ansi") ? std::optional<QString>(args.value("ansi")) : std::nullopt,
                                             term::TerminalEnvironment::current());
    if (!colours) {
        *error = QStringLiteral("--ansi takes none, 16, 256 or truecolor (--ansi=256)");
        return std::nullopt;
    }
    style.colours = *colours;
    style.invert = args.has("invert");
    // Inverting assumes a white background, but leaves paintBackground alone. --bg is read
    // afterwards, so its colour wins over this one and is also painted.
    if (style.invert)
        style.background = 0xFFFFFFFFu;
    if (args.has("bg")) {
        const QString text = args.value("bg");
        bool ok = text.size() == 6;
        const uint rgb = text.toUInt(&ok, 16);
        if (!ok || text.size() != 6) {
            *error = QStringLiteral("--bg takes a colour as RRGGBB (--bg 000000)");
            return std::nullopt;
        }
        style.background = 0xFF000000u | rgb;
        style.paintBackground = true;
    }
    if (args.has("symbols")) {
        const auto symbols = term::parseSymbols(args.value("symbols"));
        if (!symbols) {
            *error = QStringLiteral("--symbols takes %1 (or several joined by +; ascii and braille alone)")
                         .arg(term::symbolNames());
            return std::nullopt;
        }
        style.symbols = *symbols;
    } else {
        // Without colours the default is ASCII characters; with them, block and quadrant symbols.
        style.symbols = style.colours == term::ColourMode::None ? term::SymbolAscii
                                                                : term::SymbolBlocks | term::SymbolQuadrants;
    }
    if (args.has("chars")) {
        // UTF-32 makes each code point one element of the ramp, also those that take two units in
        // a QString.
        const std::u32string chars = args.value("chars").toStdU32String();
        // Control characters (below 0x20, 0x7F, and 0x80 to 0x9F) are refused because a terminal
        // acts on them instead of showing them: an escape in the ramp would start a control
        // sequence and break the grid.
        const bool printable = std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0); });
        if (chars.empty() || !printable) {
            *error = QStringLiteral("--chars takes the characters of the ramp, least ink first (--chars \" .:-=+*#%@\")");
            return std::nullopt;
        }
        // Only an explicit --symbols can clash. Without one the default, perhaps blocks, gives way
        // to ASCII below, so --chars works alone. This needs --symbols to have been read first.
        if (args.has("symbols") && style.symbols != term::SymbolAscii) {
            *error = QStringLiteral("--chars is for --symbols ascii");
            return std::nullopt;
        }
        style.chars = chars;
        style.symbols = term::SymbolAscii;
    }
    if (args.has("dither")) {
        const auto dither = term::parseDither(args.value("dither"));
        if (!dither) {
            *error = QStringLiteral("--dither takes none, ordered or diffusion");
            return std::nullopt;
        }
        style.dither = *dither;
    }
    return options;
}

std::optional<QByteArray> terminalArtBytes(const QImage &picture, const TerminalArtOptions &options, QSize *gridOut,
                                           QString *error)
{
    // The grid is worked out from the size of the picture handed in. Callers that hold a reduced
    // or rescaled picture fix columns and rows and set stretch beforehand, so that its rounded
    // shape does not change the grid.
    const auto grid = term::terminalGrid(picture.size(), options.grid, error);
    if (!grid)
        return std::nullopt;
    const QImage samples = term::cellSamples(picture, *grid, options.style.symbols, error, threadBudget());
    if (samples.isNull())
        return std::nullopt;
    const std::vector<term::Cell> cells = term::fitCells(samples, *grid, options.style, threadBudget());
    if (gridOut)
        *gridOut = *grid;
    // Lines end in a bare "\n" here; the callers turn that into "\r\n" where they need it, and the
    // player relies on it being one byte.
    return term::encodeCells(cells, *grid, options.style.colours, "\n");
}

int runTerminalArt(const Args &args, Streams &io)
{
    QString error;
    auto options = readTerminalArtOptions(args, &error);
    if (!options)
        return usageError(io, error);
    const QString path = args.value("picture");
    // An animation on a terminal plays.
    if (path != QLatin1String("-") && ::isatty(STDOUT_FILENO) && isAnimation(path)) {
        // The player reads the options again from args, because it adjusts the grid's window for
        // itself.
        auto frames = openAnimation(path, &error);
        if (!frames)
            return reportFailure(io, error);
        return playFrames(*frames, args, io);
    }
    QElapsedTimer timer;
    timer.start();
    // Enough pixels for the cells' samples: a JPEG is decoded reduced.
    const auto enough = [&](QSize fileSize) {
        // An error here is dropped on purpose: the file's full size is returned, and the exact
        // grid worked out after decoding reports the same kind of failure.
        QString ignored;
        const auto grid = term::terminalGrid(fileSize, options->grid, &ignored);
        const QSize cell = term::cellSampleSize(options->style.symbols);
        if (!grid)
            return fileSize;
        // With cells of 8x8 samples, for example, a grid of 80x24 needs 640x192 samples, and the
        // decoder is asked for three quarters of each side, 480x144.
        const QSize samples(grid->width() * cell.width(), grid->height() * cell.height());
        // Three quarters of the samples' pixels from the file are as good
        // (the resampler makes up the rest), and the decoder's next
        // reduction is much quicker.
        return samples * 3 / 4;
    };
    // A JPEG file straight through the decoder, anything else (and any
    // JPEG it will not take) through the picture loader with its messages.
    std::optional<DecodedPicture> picture;
    QSize jpegSize;
    if (auto jpeg = term::decodeJpegReduced(path, enough, &jpegSize)) {
        picture = DecodedPicture{std::move(*jpeg), jpegSize, path};
    } else {
        picture = decodePicture(path, &error, enough);
        if (!picture)
            return reportFailure(io, error);
    }
    // Microseconds, as the verbose line prints them: nanoseconds divided by 1000.
    const qint64 decodedMs = timer.nsecsElapsed() / 1000;
    // 32-bit pictures are read as they are (the resampler takes both).
    const QImage &decoded = picture->image;
    const QImage straight = decoded.format() == QImage::Format_RGB32 || decoded.format() == QImage::Format_ARGB32
                                ? decoded
                                : decoded.convertToFormat(QImage::Format_ARGB32);
    QSize size;
    // The grid follows the picture's own shape, not the reduced decode's.
    const auto exact = term::terminalGrid(picture->fileSize, options->grid, &error);
    if (!exact)
        return reportFailure(io, error);
    // The grid found from the file's size is pinned by giving both counts with stretch. A reduced
    // decode rounds its sides: 1001x667 halved is 501x334, a ratio of 1.5 instead of 1.5007, which
    // could tip a row or column the other way.
    TerminalArtOptions fixed = *options;
    fixed.grid.columns = exact->width();
    fixed.grid.rows = exact->height();
    fixed.grid.stretch = true;
    auto bytes = terminalArtBytes(straight, fixed, &size, &error);
    if (!bytes)
        return reportFailure(io, error);
    if (args.value("eol").toLower() == QLatin1String("crlf"))
        bytes->replace("\n", "\r\n");
    // writeOut bypasses this stream, so text still buffered in it would otherwise come out after
    // the picture.
    io.out.flush();
    if (!writeOut(*bytes))
        return reportFailure(io, QStringLiteral("cannot write to standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (args.has("verbose"))
        io.err << "ascii: " << size.width() << "x" << size.height() << " characters, "
               << QString::number(timer.elapsed() / 1000.0, 'f', 3) << " s (decoding " << decodedMs << " us of "
               << picture->image.width() << "x" << picture->image.height() << ")\n";
    io.err.flush();
    return Success;
}

// ---- animations --------------------------------------------------------------

namespace {

// Frames of an animated picture through QImageReader. It states no natural size and ignores
// preferSize, so the player goes by the size of the frames themselves.
class AnimationFrames : public FrameSource
{
public:
    explicit AnimationFrames(const QString &path) : m_path(path) { open(); }

    bool ok() const { return m_reader && m_reader->canRead(); }
    QString error() const { return m_reader ? m_reader->errorString() : QString(); }

    bool next(QImage *frame, qint64 *durationUs, QString *error) override
    {
        // canRead() is asked only after the first frame, where false means the end. For the first
        // one read() is tried regardless, so that an unreadable file yields a message and not a
        // silent end.
        if (!m_reader || (m_read > 0 && !m_reader->canRead()))
            return false;
        QImage image;
        if (!m_reader->read(&image)) {
            // A failure after at least one frame ends the animation quietly: *error stays unset
            // and the player treats it as the end, so a file cut short plays as far as it goes.
            if (m_read == 0)
                *error = QStringLiteral("cannot read %1: %2").arg(m_path, m_reader->errorString());
            return false;
        }
        ++m_read;
        // Asked after read(), when it tells how long the frame just read is to show. A delay of 10
        // ms becomes 100000 microseconds, one of 40 ms becomes 40000.
        const int delay = m_reader->nextImageDelay();
        // Browsers show a frame of no delay (or less than 20 ms) for 100 ms.
        *durationUs = qint64(delay < 20 ? 100 : delay) * 1000;
        *frame = image.convertToFormat(QImage::Format_ARGB32);
        return true;
    }

    bool rewind() override
    {
        // Starting again means a new reader on the same path, so the file must still be there; if
        // it is not, ok() is false and the looping ends.
        open();
        return ok();
    }

private:
    void open()
    {
        m_reader = std::make_unique<QImageReader>(m_path);
        m_reader->setAutoTransform(true);
        m_read = 0;
    }

    QString m_path;
    std::unique_ptr<QImageReader> m_reader;
    int m_read = 0;
};

// Set by the signal handlers and polled by playFrames. The handlers do nothing else, since little
// may be called safely inside one.
std::atomic<bool> g_resized{false};
std::atomic<bool> g_hangup{false};

extern "C" void onResize(int)
{
    g_resized = true;
}
extern "C" void onHangup(int)
{
    g_hangup = true;
}

// The terminal as the player found it, given back however the player ends.
class PlayScreen
{
public:
    PlayScreen()
    {
        // Fails when standard input is no terminal; then there is nothing to change and nothing to
        // give back.
        if (::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            m_haveSaved = true;
            termios quiet = m_saved;
            // Keys typed during play are not echoed over the picture. ISIG is untouched, so Ctrl-C
            // still raises its signal where the terminal had that on.
            quiet.c_lflag &= ~tcflag_t(ECHO | ICANON);
            ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        struct sigaction sa {};
        sa.sa_handler = onResize;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGWINCH, &sa, &m_oldWinch);
        sa.sa_handler = onHangup;
        ::sigaction(SIGHUP, &sa, &m_oldHup);
        // Switches to the alternate screen, hides the cursor, clears and goes to the top left
        // corner.
        writeOut("\x1b[?1049h\x1b[?25l\x1b[2J\x1b[H");
    }
    ~PlayScreen()
    {
        restore();
    }
    void restore()
    {
        // playFrames calls this before it reports anything, and the destructor calls it again; the
        // flag makes the second call do nothing.
        if (m_restored)
            return;
        m_restored = true;
        // Undoes the constructor's sequence: colours reset, cursor shown, then back to the normal
        // screen with its former contents.
        writeOut("\x1b[0m\x1b[?25h\x1b[?1049l");
        if (m_haveSaved)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
        ::sigaction(SIGWINCH, &m_oldWinch, nullptr);
        ::sigaction(SIGHUP, &m_oldHup, nullptr);
    }

private:
    termios m_saved{};
    bool m_haveSaved = false;
    bool m_restored = false;
    struct sigaction m_oldWinch {};
    struct sigaction m_oldHup {};
};

bool stopAsked()
{
    return stopRequested() || g_hangup;
}

} // namespace

bool isAnimation(const QString &path)
{
    QImageReader reader(path);
    // All three must hold: a format that can animate still counts as a single picture when the
    // file holds one frame.
    return reader.canRead() && reader.supportsAnimation() && reader.imageCount() > 1;
}

std::unique_ptr<FrameSource> openAnimation(const QString &path, QString *error)
{
    auto frames = std::make_unique<AnimationFrames>(path);
    if (!frames->ok()) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, frames->error());
        return nullptr;
    }
    return frames;
}

int playFrames(FrameSource &source, const Args &args, Streams &io)
{
    QString error;
    auto options = readTerminalArtOptions(args, &error);
    if (!options)
        return usageError(io, error);
    // -1 stands for no limit; the loop tests for a negative number.
    qint64 frameLimit = -1;
    if (args.has("frames")) {
        bool ok = false;
        frameLimit = args.value("frames").toLongLong(&ok);
        if (!ok || frameLimit < 1)
            return usageError(io, QStringLiteral("--frames takes a number of frames, 1 or more"));
    }
    const bool loop = args.has("loop");
    // The whole window is the picture's: no line is kept for a prompt.
    const auto fitWindow = [&options] {
        if (!options->followWindow)
            return;
        // The height is given as one line more than it is, to make up for the line otherwise kept
        // for a prompt: a window of 80x24 is passed as 80x25. An unknown window stays empty.
        const QSize window = term::terminalWindowSize(STDOUT_FILENO);
        options->grid.window = window.isEmpty() ? QSize() : QSize(window.width(), window.height() + 1);
    };
    fitWindow();

    CooperativeStop stop;
    // The flags outlive a play, so old values are cleared, and this happens before PlayScreen
    // installs the handlers; clearing them later could lose a signal.
    g_resized = false;
    g_hangup = false;
    PlayScreen screen;
    QElapsedTimer clock;
    clock.start();
    qint64 due = 0; // when the current frame is to show, in microseconds from the start
    qint64 frames = 0, shown = 0, dropped = 0;
    QSize lastGrid;
    TerminalArtOptions fixed;
    int code = Success;
    while (!stopAsked() && (frameLimit < 0 || frames < frameLimit)) {
        QImage frame;
        qint64 duration = 0;
        if (!source.next(&frame, &duration, &error)) {
            // next() returns false both for a failure and for the end; only a message in error
            // tells them apart.
            if (!error.isEmpty()) {
                code = Failure;
                break;
            }
            // A source that ended without giving a single frame is not rewound, which would go
            // round for ever.
            if (!loop || frames == 0 || !source.rewind())
                break;
            continue;
        }
        // Dropped frames count towards --frames as well, so the limit is on frames read, not on
        // frames drawn.
        ++frames;
        const qint64 now = clock.nsecsElapsed() / 1000;
        // A frame whose time is over by the time it is decoded is not drawn.
        if (now > due + duration && shown > 0) {
            due += duration;
            ++dropped;
            continue;
        }
        // The grid follows the frames' own shape and the window; the source
        // is asked for frames of the samples' size.
        const bool resized = g_resized.exchange(false);
        if (resized)
            fitWindow();
        // An empty lastGrid marks the first frame drawn. Otherwise the grid is kept, so that one
        // play does not work it out for each frame.
        if (resized || lastGrid.isEmpty()) {
            const QSize natural = source.naturalSize().isEmpty() ? frame.size() : source.naturalSize();
            const auto grid = term::terminalGrid(natural, options->grid, &error);
            if (!grid) {
                code = Failure;
                break;
            }
            fixed = *options;
            fixed.grid.columns = grid->width();
            fixed.grid.rows = grid->height();
            fixed.grid.stretch = true;
            const QSize cell = term::cellSampleSize(fixed.style.symbols);
            source.preferSize(QSize(grid->width() * cell.width(), grid->height() * cell.height()));
            // The old picture may be larger than the new one, and drawing from the top left corner
            // would leave its edges standing.
            if (!lastGrid.isEmpty())
                writeOut("\x1b[0m\x1b[2J");
            lastGrid = *grid;
        }
        auto bytes = terminalArtBytes(frame, fixed, nullptr, &error);
        if (!bytes) {
            code = Failure;
            break;
        }
        bytes->chop(1); // the last line's end would scroll the screen
        // After the chop, which counts on a line end of one byte. The carriage return brings each
        // line to the first column whatever the terminal does with a bare line feed.
        bytes->replace("\n", "\r\n");
        // Each frame is drawn over the last from the top left corner without clearing, which
        // avoids flicker.
        bytes->prepend("\x1b[H");
        // Wait for the frame's time, looking out for a stop.
        for (;;) {
            const qint64 wait = due - clock.nsecsElapsed() / 1000;
            if (wait <= 0 || stopAsked())
                break;
            // Sleeps are cut to 20 ms so that a stop is noticed soon: a wait of 50 ms is slept as
            // 20, 20 and about 10.
            std::this_thread::sleep_for(std::chrono::microseconds(std::min<qint64>(wait, 20000)));
        }
        if (stopAsked())
            break;
        if (!writeOut(*bytes))
            break;
        ++shown;
        // The next time is counted from when this frame was due, not from when it was drawn, so
        // small delays do not add up. It runs on through a rewind as well.
        due += duration;
    }
    // Before any message or exit: text written to the alternate screen would vanish with it.
    screen.restore();
    if (code != Success)
        return reportFailure(io, error);
    if (stopRequested())
        exitOnStop();
    if (g_hangup)
        return 128 + SIGHUP;
    if (args.has("verbose"))
        io.err << "play: " << frames << " frames, " << shown << " shown, " << dropped << " dropped, "
               << QString::number(clock.elapsed() / 1000.0, 'f', 2) << " s\n";
    io.err.flush();
    return Success;
}

int cmdPlay(const QStringList &argv, Streams &io,
            const std::function<std::unique_ptr<FrameSource>(const QString &, QString *)> &movies)
{
    int code = Success;
    const auto args = parseCommandArgs(argv, "play", io, &code, 1,
                                       QStringLiteral("play takes one FILE (an animated picture or a movie)"));
    if (!args)
        return code;
    QString error;
    // Checked before the file is opened or the movie tool started, so a wrong option is reported
    // first. The result is not kept; playFrames reads the options again.
    if (QString check; !readTerminalArtOptions(*args, &check))
        return usageError(io, check);
    if (const int code = readThreads(*args, io))
        return code;
    const QString path = args->positional().first();
    const InputPath input = inspectInputPath(path);
    if (!input.ok())
        return reportFailure(io, QStringLiteral("the file %1 %2").arg(path, input.problem()));
    std::unique_ptr<FrameSource> frames;
    // Pictures are tried first, so an animated picture never needs the video libraries, even where
    // a movie player was passed in.
    if (QImageReader(path).canRead()) {
        frames = openAnimation(path, &error);
    } else if (movies) {
        // Reached in a tool that brings its own movie player, which makes the frames in this
        // process.
        frames = movies(path, &error);
    } else if (QCoreApplication::applicationFilePath().endsWith(QLatin1String(kMovieToolName))) {
        return reportFailure(io, QStringLiteral("%1 is neither a picture nor a movie this tool can play").arg(path));
    } else {
        // A movie: the movie tool, which has the video libraries, plays it.
        std::vector<QByteArray> storage;
        for (const QString &a : argv)
            storage.push_back(a.toLocal8Bit());
        // raw points into the byte arrays of storage, so storage is filled first and must live
        // until the call. The closing null pointer ends the list as exec expects and is not part
        // of the count passed.
        std::vector<char *> raw;
        for (QByteArray &a : storage)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        // Replacing the process discards what these streams still hold.
        io.out.flush();
        io.err.flush();
        return execMovieTool(int(storage.size()), raw.data());
    }
    if (!frames)
        return reportFailure(io, error);
    return playFrames(*frames, *args, io);
}

} // namespace gm::cli
