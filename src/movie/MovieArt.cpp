/*
 * Draws one movie frame as a mosaic or as ASCII art with settings fixed at construction. render()
 * checks the frame, derives a seed from its number and takes one of two paths, which either draw
 * into the frame or make a separate picture that handOver moves into it. Frames may be rendered
 * concurrently: the only member changed after construction is the glyph density table, built once
 * under a once_flag.
 */
#include "movie/MovieArt.h"

#include "lang/LanguageTable.h"
#include "render/AsciiArt.h"
#include "render/TextMosaic.h"

namespace gm::movie {

namespace {

// The art, an opaque 32-bit picture of the frame's size, becomes the frame
// without a copy: its pixels are read as they are, whatever its alpha.
void handOver(QImage &frame, QImage art)
{
    // Qt relabels a picture only between formats of equal depth, so art that is not 32-bit must be
    // converted before it gets here.
    if (art.format() != QImage::Format_RGB32 && art.depth() == 32)
        art.reinterpretAsFormat(QImage::Format_RGB32);
    // The frame now has another pixel buffer. The encoder's worker notices the changed constBits()
    // and converts every row again.
    frame = std::move(art);
}

// An empty keepGoing means go on. It is captured by value, so the result does not depend on the
// caller's reference.
ProgressFn progressFrom(const std::function<bool()> &keepGoing)
{
    return [keepGoing](long long, long long) { return !keepGoing || keepGoing(); };
}

} // namespace

quint64 frameSeed(quint64 seed, qint64 frameNumber)
{
    // The multiplier is odd and the arithmetic wraps at 64 bits, so under one seed no two frame
    // numbers share a result. The added constant keeps frame 0 from using the plain seed.
    return seed ^ (quint64(frameNumber) * 0xD1B54A32D192ED03ull + 0x632BE59BD9B4E019ull);
}

MovieFrameRenderer::MovieFrameRenderer(MovieArtSettings settings)
    : m_settings(std::move(settings)), m_asciiParams(m_settings.params)
{
    // Only the ASCII copy changes; the mosaic path still reads the caller's value from m_settings.
    m_asciiParams.setValue(P::SizeBar2, 10);
}

FrameRenderer MovieFrameRenderer::function() const
{
    return [this](QImage &frame, qint64 number, const std::function<bool()> &keepGoing, const FrameRowsDone &rowsDone,
                  QString *error) { return render(frame, number, keepGoing, error, rowsDone); };
}

bool MovieFrameRenderer::render(QImage &frame, qint64 frameNumber, const std::function<bool()> &keepGoing,
                                QString *error, const FrameRowsDone &rowsDone) const
{
    if (frame.isNull() || frame.format() != QImage::Format_RGB32) {
        *error = langMessage(161);
        return false;
    }
    const quint64 seed = frameSeed(m_settings.seed, frameNumber);
    return m_settings.type == MovieArtType::Mosaic ? renderMosaicFrame(frame, seed, keepGoing, rowsDone, error)
                                                   : renderAsciiFrame(frame, seed, keepGoing, rowsDone, error);
}

bool MovieFrameRenderer::renderMosaicFrame(QImage &frame, quint64 seed, const std::function<bool()> &keepGoing,
                                           const FrameRowsDone &rowsDone, QString *error) const
{
    MosaicInput input{frame, m_settings.text, m_settings.params};
    input.highQuality = m_settings.highQuality;
    input.densityMask = m_settings.densityMask.isNull() ? nullptr : &m_settings.densityMask;
    input.presizedSample = &frame;
    input.drawOnto = &frame;
    input.rowsDone = rowsDone;
    input.threads = 1; // each worker renders a frame of its own
    Random random(seed);
    MosaicResult result = renderMosaic(input, random, progressFrom(keepGoing));
    if (!result.ok()) {
        *error = result.error;
        return false;
    }
    if (result.cancelled) {
        *error = QStringLiteral("Stopped.");
        return false;
    }
    // The art is already in the frame, so result.image is not looked at.
    if (result.drawnOnto)
        return true;
    if (result.image.size() != frame.size()) {
        *error = langMessage(162);
        return false;
    }
    handOver(frame, std::move(result.image));
    return true;
}

bool MovieFrameRenderer::renderAsciiFrame(QImage &frame, quint64 seed, const std::function<bool()> &keepGoing,
                                          const FrameRowsDone &rowsDone, QString *error) const
{
    const bool blocks = m_asciiParams.flag(P::CBBlok);
    // The text variant draws into the frame itself; the block variant makes
    // its own canvas of tiles.
    std::optional<AsciiCanvas> canvas = prepareAsciiCanvas(frame.size(), m_asciiParams, error, blocks, false);
    if (!canvas)
        return false;
    canvas->drawThreads = 1; // each worker renders a frame of its own
    QStringList html;
    ArtStatus status;
    // Blocks get neither seed nor rowsDone: their art replaces the frame at the end, so no row is
    // final earlier.
    if (blocks) {
        status = renderAsciiBlocks(*canvas, frame, m_asciiParams, progressFrom(keepGoing), html, error);
    } else {
        // The first text frame builds the table from its font while other threads wait; later
        // frames reuse it, so the font must not vary between frames.
        std::call_once(m_tableOnce, [&] { m_densityTable = BuildGlyphDensityTable(canvas->font); });
        Random random(seed);
        status = renderAsciiTextOnto(frame, *canvas, m_densityTable, m_asciiParams, random, progressFrom(keepGoing),
                                     error, rowsDone);
    }
    if (status == ArtStatus::Failed)
        return false;
    if (status == ArtStatus::Cancelled) {
        *error = QStringLiteral("Stopped.");
        return false;
    }
    if (!blocks)
        return true;
    // The image is moved out before reset() destroys the canvas, whose other memory is then
    // released before scaling allocates more.
    QImage art = std::move(canvas->image);
    canvas.reset();
    if (art.size() != frame.size()) // the block tiles have a grid of their own
        art = art.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (art.depth() != 32)
        art = art.convertToFormat(QImage::Format_RGB32);
    handOver(frame, std::move(art));
    return true;
}

} // namespace gm::movie
