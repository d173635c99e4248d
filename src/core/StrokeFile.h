#pragma once
// Strokes drawn with the mouse, kept as a file so a drawing can be replayed
// without a window (command line, tests, the self test). The file is JSON:
//
//   {"strokes": [{"mode": "characters", "points": [[x, y], [x, y], ...]}, ...]}
//
// Points are picture pixels, one per 20 ms tick of the held mouse button, in
// drawing order. "mode" may be left out (characters). Members we do not know
// are ignored, so a file may carry notes of its own.
//
// Every file is outside input: size, counts, types and numbers are checked
// before anything is built, and a bad file gives one message that says where
// the fault is.

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace gm {

// What a stroke does where the art type has modes (crazy characters); the
// others ignore it.
enum class StrokeMode { Characters, Writing, Eraser };

struct Stroke {
    StrokeMode mode = StrokeMode::Characters;
    std::vector<QPointF> points; // never empty in a parsed file
};

// Limits of a stroke file.
inline constexpr qint64 kMaxStrokeFileBytes = 32LL * 1024 * 1024;
inline constexpr int kMaxStrokes = 10'000;
inline constexpr qint64 kMaxStrokePoints = 1'000'000; // over all strokes
// Largest coordinate magnitude; far beyond any picture, small enough that
// sums and squares of coordinates stay exact in a double and fit an int.
inline constexpr double kMaxStrokeCoordinate = 1'000'000.0;

// "characters", "writing", "eraser".
QString strokeModeName(StrokeMode mode);
std::optional<StrokeMode> strokeModeFromName(const QString &name);

// Parses the JSON text of a stroke file. nullopt with a message when it is
// not such a file: not JSON, no "strokes" array, a stroke without points,
// an unknown mode, a point that is not two finite numbers within the
// coordinate limit, or more strokes or points than the limits allow.
std::optional<std::vector<Stroke>> parseStrokes(const QByteArray &json, QString *errorMessage);

// Reads and parses the file at `path`; the message names the file.
std::optional<std::vector<Stroke>> loadStrokeFile(const QString &path, QString *errorMessage);

// The JSON text of these strokes (compact, one stroke per line), which
// parseStrokes reads back to the same strokes.
QByteArray strokesToJson(const std::vector<Stroke> &strokes);

} // namespace gm
