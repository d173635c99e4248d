#pragma once
// The art of one movie frame: the frame, already at the output size, drawn
// as a text mosaic (rows or spiral, by "Apply circular text") or as ASCII
// art (text or blocks), with the same renderer functions as a still picture.

#include "core/ProjectParameters.h"
#include "movie/MovieEncoder.h"
#include "render/toolkit/GlyphMetrics.h"

#include <QImage>
#include <QStringList>

#include <memory>
#include <mutex>

namespace gm::movie {

enum class MovieArtType { Mosaic, Ascii };

struct MovieArtSettings {
    MovieArtType type = MovieArtType::Mosaic;
    ProjectParameters params;
    QStringList text;            // the text a mosaic writes
    bool highQuality = true;     // "Use a High Quality preview"
    quint64 seed = 0;            // frame n draws with a generator seeded from seed and n
    QImage densityMask;          // the captured mask of the last still render; null = none
};

// Renders frames with one set of settings; safe to call from several
// threads at once.
class MovieFrameRenderer
{
public:
    explicit MovieFrameRenderer(MovieArtSettings settings);

    // Leaves the art of `frame` (Format_RGB32) in it: drawn into it, or
    // `frame` replaced by a Format_RGB32 picture of the same size. On failure or when keepGoing turns false the frame is
    // left unchanged and false comes back with a message. rowsDone (may be
    // empty) is told as rows of the frame become final, as FrameRenderer says.
    bool render(QImage &frame, qint64 frameNumber, const std::function<bool()> &keepGoing,
                QString *error, const FrameRowsDone &rowsDone = {}) const;

    // As a FrameRenderer for the encoder; the renderer must outlive it.
    FrameRenderer function() const;

    const MovieArtSettings &settings() const { return m_settings; }

private:
    bool renderMosaicFrame(QImage &frame, quint64 seed, const std::function<bool()> &keepGoing,
                           const FrameRowsDone &rowsDone, QString *error) const;
    bool renderAsciiFrame(QImage &frame, quint64 seed, const std::function<bool()> &keepGoing,
                          const FrameRowsDone &rowsDone, QString *error) const;

    MovieArtSettings m_settings;
    ProjectParameters m_asciiParams;   // the canvas at the frame's own size
    mutable std::once_flag m_tableOnce;
    mutable GlyphDensityTable m_densityTable;
};

// The seed of frame n's generator: every frame has its own sequence, so the
// frames do not depend on the order or the thread they are rendered in.
quint64 frameSeed(quint64 seed, qint64 frameNumber);

} // namespace gm::movie
