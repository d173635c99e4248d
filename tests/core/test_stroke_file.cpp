/*
 * Exercises the JSON form of strokes: parseStrokes() on bytes in memory, strokesToJson() for the
 * way back, and loadStrokeFile() on files under a TestHome. Success is a set optional; a refusal
 * is an empty one plus a message in err, which the tests match by a fragment, not in full. Limits
 * are tried from both sides: one stroke, point or byte too many is refused, and a file exactly at
 * the limits loads.
 */
#include "core/StrokeFile.h"
#include "support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace gm;

TEST(StrokeFile, ReadsModesAndPointsAndWritesThemBack)
{
    // The keys note and pen must not make the parse fail. The second stroke names no mode and has
    // to come out as Characters.
    const QByteArray json = R"({"note": "kept aside",
        "strokes": [{"mode": "writing", "points": [[1.5, 2], [3, -4.25]]},
                    {"points": [[0, 0]]},
                    {"mode": "eraser", "points": [[1e5, 7]], "pen": 3}]})";
    QString err;
    const auto strokes = parseStrokes(json, &err);
    ASSERT_TRUE(strokes) << err.toStdString();
    ASSERT_EQ(strokes->size(), 3u);
    EXPECT_EQ((*strokes)[0].mode, StrokeMode::Writing);
    EXPECT_EQ((*strokes)[0].points, (std::vector<QPointF>{{1.5, 2}, {3, -4.25}}));
    EXPECT_EQ((*strokes)[1].mode, StrokeMode::Characters);
    EXPECT_EQ((*strokes)[2].mode, StrokeMode::Eraser);
    EXPECT_EQ((*strokes)[2].points.front(), QPointF(1e5, 7));

    // Goes through the text form and back, so writer and parser have to agree on modes as well as
    // on fractions, negative numbers and 1e5.
    const auto again = parseStrokes(strokesToJson(*strokes), &err);
    ASSERT_TRUE(again) << err.toStdString();
    ASSERT_EQ(again->size(), strokes->size());
    for (size_t i = 0; i < again->size(); ++i) {
        EXPECT_EQ((*again)[i].mode, (*strokes)[i].mode);
        EXPECT_EQ((*again)[i].points, (*strokes)[i].points);
    }
    // An empty array is valid: the optional is set and holds no strokes. A stroke with an empty
    // points array, in contrast, is refused.
    EXPECT_TRUE(parseStrokes(R"({"strokes": []})", &err)->empty());
}

TEST(StrokeFile, RefusesHostileInputWithAMessage)
{
    struct Case { const char *name; QByteArray json; const char *mentions; };
    // Messages number strokes and points from 1, so the bad point after [0,0] is point 2. 1e400 is
    // above the largest double, about 1.8e308, and is refused as a JSON error; -1000001 is one
    // past the coordinate limit.
    const Case cases[] = {
        {"not json", "{\"strokes\": [", "not valid JSON"},
        {"top is an array", "[]", "\"strokes\" array"},
        {"strokes not an array", R"({"strokes": {}})", "\"strokes\" array"},
        {"stroke not an object", R"({"strokes": [3]})", "Stroke 1 is not an object"},
        {"no points", R"({"strokes": [{"mode": "writing"}]})", "Stroke 1 needs"},
        {"empty points", R"({"strokes": [{"points": [[1,1]]}, {"points": []}]})", "Stroke 2 needs"},
        {"unknown mode", R"({"strokes": [{"mode": "spray", "points": [[1,1]]}]})", "mode must be"},
        {"mode not text", R"({"strokes": [{"mode": 1, "points": [[1,1]]}]})", "mode must be"},
        {"point of three", R"({"strokes": [{"points": [[1,2,3]]}]})", "point 1"},
        {"point as text", R"({"strokes": [{"points": [[0,0], ["1", 2]]}]})", "point 2"},
        {"point as object", R"({"strokes": [{"points": [{"x": 1, "y": 2}]}]})", "point 1"},
        {"overflowing number", R"({"strokes": [{"points": [[1e400, 2]]}]})", "JSON"},
        {"beyond the limit", R"({"strokes": [{"points": [[0, -1000001]]}]})", "point 1"},
        {"nested too deep", QByteArray(5000, '[') + QByteArray(5000, ']'), "not valid JSON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString err;
        EXPECT_FALSE(parseStrokes(c.json, &err));
        EXPECT_TRUE(err.contains(QLatin1String(c.mentions))) << err.toStdString();
    }
}

TEST(StrokeFile, RefusesTooManyStrokesOrPointsAndLargeFiles)
{
    QByteArray manyStrokes = "{\"strokes\": [";
    // Runs up to and including kMaxStrokes, which makes one stroke more than allowed.
    for (int i = 0; i <= kMaxStrokes; ++i)
        manyStrokes += i ? ",{\"points\":[[0,0]]}" : "{\"points\":[[0,0]]}";
    manyStrokes += "]}";
    QString err;
    EXPECT_FALSE(parseStrokes(manyStrokes, &err));
    EXPECT_TRUE(err.contains(QLatin1String("strokes; at most"))) << err.toStdString();

    QByteArray manyPoints = "{\"strokes\": [{\"points\": [[0,0]";
    manyPoints.reserve(8 * kMaxStrokePoints);
    // The stroke already holds [0,0], so this brings it to kMaxStrokePoints + 1. Each added point
    // takes 6 bytes, within the 8 reserved.
    for (qint64 i = 0; i < kMaxStrokePoints; ++i)
        manyPoints += ",[1,2]";
    manyPoints += "]}]}";
    EXPECT_FALSE(parseStrokes(manyPoints, &err));
    EXPECT_TRUE(err.contains(QLatin1String("points; at most"))) << err.toStdString();

    gmtest::TestHome home;
    const QString big = home.file("big.json");
    ASSERT_TRUE(gmtest::writeFile(big, "{\"strokes\": []}"));
    ASSERT_TRUE(QFile::resize(big, kMaxStrokeFileBytes + 1)); // sparse, quick to make
    EXPECT_FALSE(loadStrokeFile(big, &err));
    EXPECT_TRUE(err.contains(QLatin1String("big.json is larger than"))) << err.toStdString();
    EXPECT_FALSE(loadStrokeFile(home.file("missing.json"), &err));
    EXPECT_TRUE(err.contains(QLatin1String("missing.json"))) << err.toStdString();

    const QString good = home.file("one.json");
    ASSERT_TRUE(gmtest::writeFile(good, R"({"strokes": [{"points": [[4, 5]]}]})"));
    const auto one = loadStrokeFile(good, &err);
    ASSERT_TRUE(one) << err.toStdString();
    EXPECT_EQ(one->at(0).points.at(0), QPointF(4, 5));
}

TEST(StrokeFile, AcceptsAFileExactlyAtEveryLimit)
{
    // 10,000 strokes of 100 points: 1,000,000 points, coordinates at
    // +-1,000,000, the file padded to exactly 32 MiB.
    QByteArray json = "{\"strokes\": [";
    json.reserve(32 * 1024 * 1024);
    for (int s = 0; s < 10'000; ++s) {
        json += s ? ",{\"points\":[" : "{\"points\":[";
        // Only the first stroke carries the extreme coordinates, and the last check looks for them
        // there. The loop below starts at 1 because this is already point 0.
        json += s == 0 ? "[-1000000,1000000]" : "[1,2]";
        for (int p = 1; p < 100; ++p)
            json += ",[1,2]";
        json += "]}";
    }
    json += "]}";
    ASSERT_LT(json.size(), 32 * 1024 * 1024);
    // The strokes take 6,130,027 bytes; the rest, up to 33,554,432, is spaces, which JSON allows
    // after the closing brace. Because the sizes are written as numbers and not taken from the
    // constants, lowering a limit makes this test fail.
    json += QByteArray(32 * 1024 * 1024 - json.size(), ' ');

    gmtest::TestHome home;
    const QString path = home.file("limits.json");
    ASSERT_TRUE(gmtest::writeFile(path, json));
    QString err;
    const auto strokes = loadStrokeFile(path, &err);
    ASSERT_TRUE(strokes) << err.toStdString();
    ASSERT_EQ(strokes->size(), 10'000u);
    size_t points = 0;
    for (const Stroke &s : *strokes)
        points += s.points.size();
    EXPECT_EQ(points, 1'000'000u);
    EXPECT_EQ(strokes->front().points.front(), QPointF(-1'000'000, 1'000'000));
}
