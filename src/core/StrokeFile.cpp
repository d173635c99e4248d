/*
 * Turns JSON text into a list of strokes and a list of strokes back into JSON text. Loading reads
 * a bounded number of bytes and hands them to the parser, which checks size, syntax, outer shape
 * and total counts before it builds a single stroke. The first rule broken ends the parse with a
 * message and no list, so a caller gets the whole file or nothing. Reading and writing share one
 * table of mode names, which keeps the two directions in step.
 */
#include "core/StrokeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace gm {

namespace {

void setError(QString *errorMessage, const QString &text)
{
    if (errorMessage)
        *errorMessage = text;
}

QByteArray numberText(double v)
{
    // The shortest form keeps the fewest digits that still read back as the same double: 0.1 is
    // written as 0.1, not 0.10000000000000001. The decimal sign is a point in every locale, as
    // JSON requires.
    return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString strokeModeName(StrokeMode mode)
{
    switch (mode) {
    case StrokeMode::Characters: return QStringLiteral("characters");
    case StrokeMode::Writing: return QStringLiteral("writing");
    case StrokeMode::Eraser: return QStringLiteral("eraser");
    }
    return QStringLiteral("characters");
}

std::optional<StrokeMode> strokeModeFromName(const QString &name)
{
    // Searches through strokeModeName instead of keeping a second table. A new mode must join this
    // list too, or its name could be written but not read back. The match is exact, so "Eraser" is
    // refused.
    for (StrokeMode m : {StrokeMode::Characters, StrokeMode::Writing, StrokeMode::Eraser})
        if (name == strokeModeName(m))
            return m;
    return std::nullopt;
}

std::optional<std::vector<Stroke>> parseStrokes(const QByteArray &json, QString *errorMessage)
{
    // loadStrokeFile relies on this check as well: it reads one byte past the limit, and that
    // extra byte is refused here.
    if (json.size() > kMaxStrokeFileBytes) {
        setError(errorMessage, QStringLiteral("The stroke file is larger than %1 MB.")
                                   .arg(kMaxStrokeFileBytes / (1024 * 1024)));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(errorMessage, QStringLiteral("The stroke file is not valid JSON (%1 at byte %2).")
                                   .arg(parseError.errorString())
                                   .arg(parseError.offset));
        return std::nullopt;
    }
    // A missing key yields an undefined value, which is not an array, so a missing and a mistyped
    // "strokes" end in the same message.
    if (!doc.isObject() || !doc.object().value(QLatin1String("strokes")).isArray()) {
        setError(errorMessage,
                 QStringLiteral("The stroke file needs an object with a \"strokes\" array."));
        return std::nullopt;
    }
    const QJsonArray strokes = doc.object().value(QLatin1String("strokes")).toArray();
    if (strokes.size() > kMaxStrokes) {
        setError(errorMessage, QStringLiteral("The stroke file has %1 strokes; at most %2 are allowed.")
                                   .arg(strokes.size())
                                   .arg(kMaxStrokes));
        return std::nullopt;
    }

    // Count first, so a file over the point limit is refused before anything
    // is allocated for it.
    qint64 totalPoints = 0;
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        // An entry that is not an object converts to an empty one and counts as zero points; the
        // loop below then refuses it by its number.
        const QJsonValue points = strokes.at(i).toObject().value(QLatin1String("points"));
        totalPoints += points.isArray() ? points.toArray().size() : 0;
    }
    if (totalPoints > kMaxStrokePoints) {
        setError(errorMessage, QStringLiteral("The stroke file has %1 points; at most %2 are allowed.")
                                   .arg(totalPoints)
                                   .arg(kMaxStrokePoints));
        return std::nullopt;
    }

    std::vector<Stroke> result;
    result.reserve(static_cast<size_t>(strokes.size()));
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        const QString where = QStringLiteral("Stroke %1").arg(i + 1);
        if (!strokes.at(i).isObject()) {
            setError(errorMessage, where + QStringLiteral(" is not an object."));
            return std::nullopt;
        }
        const QJsonObject obj = strokes.at(i).toObject();
        Stroke stroke;
        const QJsonValue mode = obj.value(QLatin1String("mode"));
        // Without a "mode" key the stroke keeps its default mode. An explicit null is not
        // undefined, so it is refused like any other non-string.
        if (!mode.isUndefined()) {
            const auto m = mode.isString() ? strokeModeFromName(mode.toString()) : std::nullopt;
            if (!m) {
                setError(errorMessage,
                         where + QStringLiteral(": the mode must be \"characters\", \"writing\" or \"eraser\"."));
                return std::nullopt;
            }
            stroke.mode = *m;
        }
        const QJsonValue pointsValue = obj.value(QLatin1String("points"));
        // Every stroke returned therefore has at least one point.
        if (!pointsValue.isArray() || pointsValue.toArray().isEmpty()) {
            setError(errorMessage, where + QStringLiteral(" needs a \"points\" array with at least one point."));
            return std::nullopt;
        }
        const QJsonArray points = pointsValue.toArray();
        stroke.points.reserve(static_cast<size_t>(points.size()));
        for (qsizetype p = 0; p < points.size(); ++p) {
            const QJsonArray xy = points.at(p).toArray();
            const bool pair = points.at(p).isArray() && xy.size() == 2 && xy.at(0).isDouble()
                && xy.at(1).isDouble();
            // The zeros only stand in until the test below refuses the entry; they are never
            // stored.
            const double x = pair ? xy.at(0).toDouble() : 0.0;
            const double y = pair ? xy.at(1).toDouble() : 0.0;
            // The limit itself is allowed. The finite test is separate because a NaN compares
            // false with everything and would slip through the range tests.
            if (!pair || !std::isfinite(x) || !std::isfinite(y) || std::abs(x) > kMaxStrokeCoordinate
                || std::abs(y) > kMaxStrokeCoordinate) {
                setError(errorMessage,
                         where + QStringLiteral(", point %1: a point is [x, y], two numbers between -%2 and %2.")
                                     .arg(p + 1)
                                     .arg(kMaxStrokeCoordinate, 0, 'f', 0));
                return std::nullopt;
            }
            stroke.points.emplace_back(x, y);
        }
        result.push_back(std::move(stroke));
    }
    // An empty "strokes" array gives an empty list, which is a success and differs from nullopt.
    return result;
}

std::optional<std::vector<Stroke>> loadStrokeFile(const QString &path, QString *errorMessage)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(errorMessage, QStringLiteral("Cannot read the stroke file %1: %2").arg(name, file.errorString()));
        return std::nullopt;
    }
    if (file.size() > kMaxStrokeFileBytes) {
        setError(errorMessage, QStringLiteral("The stroke file %1 is larger than %2 MB.")
                                   .arg(name)
                                   .arg(kMaxStrokeFileBytes / (1024 * 1024)));
        return std::nullopt;
    }
    // Read at most one byte past the limit: a file that grows while we read
    // (or a device without a size) is still refused.
    const QByteArray bytes = file.read(kMaxStrokeFileBytes + 1);
    // A failed read can return few or no bytes, which would otherwise be reported as invalid JSON.
    if (file.error() != QFileDevice::NoError) {
        setError(errorMessage, QStringLiteral("Cannot read the stroke file %1: %2").arg(name, file.errorString()));
        return std::nullopt;
    }
    // Kept apart from errorMessage so that the file name can be put in front of the parser's
    // message.
    QString inner;
    auto strokes = parseStrokes(bytes, &inner);
    if (!strokes)
        setError(errorMessage, QStringLiteral("%1: %2").arg(name, inner));
    return strokes;
}

// Puts each stroke on its own line, such as {"mode": "writing", "points": [[1.5, 2]]}.
QByteArray strokesToJson(const std::vector<Stroke> &strokes)
{
    QByteArray out = "{\"strokes\": [";
    for (size_t i = 0; i < strokes.size(); ++i) {
        out += i ? ",\n  " : "\n  ";
        out += "{\"mode\": \"" + strokeModeName(strokes[i].mode).toLatin1() + "\", \"points\": [";
        for (size_t p = 0; p < strokes[i].points.size(); ++p) {
            const QPointF &pt = strokes[i].points[p];
            if (p)
                out += ", ";
            out += '[' + numberText(pt.x()) + ", " + numberText(pt.y()) + ']';
        }
        out += "]}";
    }
    // An empty list closes on the same line, giving {"strokes": []}.
    out += strokes.empty() ? "]}\n" : "\n]}\n";
    return out;
}

} // namespace gm
