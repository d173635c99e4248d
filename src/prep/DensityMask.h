#pragma once
// The density mask: a grey picture of the source picture's size that says
// where the text mosaic's characters are large (black) and where they are
// small (white). The user paints it (pen, eraser, bucket, restart, one step of
// undo) or loads a ready-made mask picture; at the start of a text-mosaic
// render it is captured and softened, and the renderer asks maskFontSize()
// for every character's size.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

namespace gm {

class ProjectParameters;

// ---------------------------------------------------------------------------
// Reading the mask while rendering

// The density of a mask pixel is its blue channel: 0 (black) gives the
// largest characters, 255 (white) the smallest.
//
// Font size for a character at (x, y) of a result picture of `resultSize`,
// with the mosaic's base font size and the size range r (MaskRangeBar, 0..10):
//   k = (10 - r) * 0.02 + 0.05 (single precision)
//   size = round((1 - k) * ((255 - g) / 255 + k) * base), at least 4.
// (x, y) is scaled to the mask's own size, so a mask a few pixels smaller than
// the result is fine; positions outside are clamped to the edge. A null mask
// reads as white.
int maskFontSize(const QImage &densityMask, int x, int y, int baseSize, QSize resultSize,
                 int range);

// The same for many characters without per-call overhead: holds the mask
// (as RGB32), the result size and the range. Cheap to copy (shares the mask).
class MaskSampler
{
public:
    MaskSampler() = default;
    MaskSampler(const QImage &densityMask, QSize resultSize, int range);

    int fontSize(int x, int y, int baseSize) const;
    // The density (blue channel) under the result position (x, y); 255 without a mask.
    int density(int x, int y) const;

private:
    QImage m_mask;
    int m_wm = 0, m_hm = 0;
    int m_wr = 1, m_hr = 1;
    double m_k = 0.25;
};

// ---------------------------------------------------------------------------
// Capture, blur, load and save

// Copy of the painted mask layer as an opaque RGB32 picture, softened with
// blurMask() when `fuzziness` (FuzzyBar, 0..10) is above 0. Fuzziness 0 gives
// the painted mask unchanged. A null layer gives a null picture.
QImage captureMask(const QImage &maskLayer, int fuzziness);
QImage captureMask(const QImage &maskLayer, const ProjectParameters &params);

// Softens a mask with fuzziness f (1..10): shrink by f (Lanczos), pad with f
// white pixels, blur with radius f, stretch the grey levels to the full range,
// enlarge back by the shrink ratio (bilinear) and crop the border off. The
// result has the mask's size and stays aligned with it. f <= 0 returns the
// mask unchanged (as RGB32).
QImage blurMask(const QImage &mask, int fuzziness);

// Reads any picture file the picture readers know and resamples it (bilinear)
// to `sourceSize` (kept at its own size when `sourceSize` is empty), as an
// opaque RGB32 picture; transparent parts read as white. Unreadable, empty or oversized
// files give std::nullopt and a readable message in *errorMessage.
std::optional<QImage> loadMaskFile(const QString &path, QSize sourceSize, QString *errorMessage);

// The file a mask named `name` is saved to: `masksFolder` + "/" + name + ".jpg".
// Refuses (empty result and a message) names that are empty or would leave
// the folder (path separators, "..", control characters).
QString maskSavePath(const QString &masksFolder, const QString &name, QString *errorMessage);

// Writes the mask layer as a JPEG picture, atomically.
bool saveMaskFile(const QImage &maskLayer, const QString &path, QString *errorMessage);

// The default name offered when saving a mask.
inline QString defaultMaskName() { return QStringLiteral("MySmartMask"); }
// The mask shipped and first offered in the open dialog.
inline QString defaultMaskFileName() { return QStringLiteral("BallMask.jpg"); }

// The ten masks shipped with the program, as file names ("EyeMask.jpg", ...),
// and their resource folder (":/masks").
QStringList shippedMaskFileNames();
inline QString shippedMasksResourceFolder() { return QStringLiteral(":/masks"); }

// ---------------------------------------------------------------------------
// Painting the mask (pure picture operations; the view converts its mouse
// positions to picture pixels first)

enum class MaskTool { Pen = 0, Eraser = 1, Bucket = 2 };

// A fresh mask: `size`, opaque RGB32, all white. A size outside the picture
// limits gives a null picture.
QImage newMaskLayer(QSize size);

// A line of width `penWidth` (MaskBar, 3..25) with round ends, black for the
// pen and white for the eraser, not anti-aliased; clipped at the picture.
void drawMaskLine(QImage &layer, QPoint from, QPoint to, int penWidth, MaskTool tool);

// Fills with black the 4-connected region around `at` that is not black; the
// fill stops at black pixels (grey level up to kMaskBorderGrey, so JPEG noise
// on a loaded mask does not let it leak). Nothing happens outside the picture
// or on a black start pixel. Returns the number of pixels filled.
inline constexpr int kMaskBorderGrey = 24;
long long bucketFillMask(QImage &layer, QPoint at);

// Restart: the whole layer white again.
void clearMaskLayer(QImage &layer);

// The mask being painted, with one step of undo, as the "Density mask" view
// uses it. A stroke or a bucket fill saves an undo point first; Restart does
// not; undo restores the last point and forgets it.
class MaskEditor
{
public:
    MaskEditor() = default;

    // A new source picture: a white layer of its size, no undo point, Pen tool.
    void reset(QSize sourceSize);

    const QImage &layer() const { return m_layer; }
    QSize size() const { return m_layer.size(); }

    MaskTool tool() const { return m_tool; }
    void setTool(MaskTool tool) { m_tool = tool; }

    // Mouse down at a picture pixel: Bucket fills there; Pen and Eraser start
    // a stroke of width `penWidth` at that point (drawing begins with the
    // first move). Saves an undo point first.
    void press(QPoint at, int penWidth);
    // Mouse move: continues the stroke from the last position, when painting.
    void move(QPoint to);
    // Mouse up: ends the stroke.
    void release() { m_painting = false; }
    bool painting() const { return m_painting; }

    // Restart: white layer, then the Pen tool. No undo point is saved.
    void restart();

    bool canUndo() const { return !m_undo.isNull(); }
    // Restores the last undo point and empties the store. False when there is none.
    bool undo();

    // Loads a mask file into the layer at the layer's size (see loadMaskFile).
    // Saves no undo point. On failure the layer is kept and false returned.
    bool loadFile(const QString &path, QString *errorMessage);

private:
    QImage m_layer;
    QImage m_undo;
    MaskTool m_tool = MaskTool::Pen;
    bool m_painting = false;
    QPoint m_last;
    int m_penWidth = 4;
};

} // namespace gm
