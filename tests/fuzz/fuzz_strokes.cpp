// Stroke files: any bytes are refused with a message or give strokes within
// the limits, which the writer turns into a file that reads back the same.
#include "FuzzSupport.h"

#include "core/StrokeFile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto strokes = gm::parseStrokes(bytes, &error);
    if (!strokes) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(strokes->size() <= size_t(gm::kMaxStrokes));
    qint64 points = 0;
    for (const gm::Stroke &s : *strokes) {
        FUZZ_CHECK(!s.points.empty());
        points += qint64(s.points.size());
        for (const QPointF &p : s.points)
            FUZZ_CHECK(std::isfinite(p.x()) && std::isfinite(p.y())
                       && std::abs(p.x()) <= gm::kMaxStrokeCoordinate
                       && std::abs(p.y()) <= gm::kMaxStrokeCoordinate);
    }
    FUZZ_CHECK(points <= gm::kMaxStrokePoints);

    const auto back = gm::parseStrokes(gm::strokesToJson(*strokes), &error);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->size() == strokes->size());
    for (size_t i = 0; i < back->size(); ++i) {
        FUZZ_CHECK((*back)[i].mode == (*strokes)[i].mode);
        FUZZ_CHECK((*back)[i].points == (*strokes)[i].points);
    }
    return 0;
}
