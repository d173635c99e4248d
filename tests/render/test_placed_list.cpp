// The log of placed characters: numbering, round trip of every field,
// compact texts and fonts, and the full list refusing further records.

#include "support/TestHome.h"

#include "render/toolkit/PlacedCharacterList.h"

#include <gtest/gtest.h>

using namespace gm;

// Exercises the log of placed characters through recording, reading back and clearing. Records go
// in through RecordPlacedChar, append or appendSingles and come back by a number that starts at 1,
// whole through at() or in part through text() and font(). The first test checks field values, the
// second the limit and the count of refusals, and the third that adding a run at once matches
// adding its records singly. Each test builds its own lists, so none depends on another.
TEST(PlacedCharacterList, RecordsRoundTripFromOne)
{
    PlacedCharacterList list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(RecordPlacedChar(list, 10, -5, 900, 0x0000FF, 12, QStringLiteral("Arial"), u"A"));
    EXPECT_TRUE(RecordPlacedChar(list, 3, 4, -450, 0x123456, 30, QStringLiteral("Georgia"), u"word"));
    // Repeats the text of record 2 and the font of record 1, so a repeated value must still read
    // back under its own record number.
    EXPECT_TRUE(RecordPlacedChar(list, 7, 8, 0, 0, 9, QStringLiteral("Arial"), u"word"));
    EXPECT_TRUE(RecordPlacedChar(list, 1, 1, 0, 0, 9, QStringLiteral("Arial"), u"\u00E9"));
    ASSERT_EQ(list.count(), 4);

    const TPlaced a = list.at(1);
    EXPECT_EQ(a.X, 10);
    EXPECT_EQ(a.Y, -5);
    EXPECT_EQ(a.Angle, 900);
    EXPECT_EQ(a.Color, 0x0000FF);
    EXPECT_EQ(a.Size, 12);
    EXPECT_EQ(a.Font, QStringLiteral("Arial"));
    EXPECT_EQ(a.Text, QStringLiteral("A"));
    const TPlaced b = list.at(2);
    EXPECT_EQ(b.Text, QStringLiteral("word"));
    EXPECT_EQ(b.Font, QStringLiteral("Georgia"));
    EXPECT_EQ(b.Angle, -450);
    EXPECT_EQ(list.text(3), QStringLiteral("word"));
    EXPECT_EQ(list.font(3), QStringLiteral("Arial"));
    EXPECT_EQ(list.text(4), QStringLiteral("\u00E9"));
    // Out of range: an empty record, no crash.
    EXPECT_TRUE(list.at(0).Text.isEmpty());
    EXPECT_TRUE(list.at(5).Font.isEmpty());

    // Record 1 had Arial before the clear. Reading Verdana from the new record 1 shows that
    // numbering restarts and no old font shows through.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    RecordPlacedChar(list, 1, 2, 0, 0, 5, QStringLiteral("Verdana"), u"z");
    EXPECT_EQ(list.at(1).Font, QStringLiteral("Verdana"));
}

TEST(PlacedCharacterList, GrowsPastAMillionAndRefusesRecordsOnlyAtItsLimit)
{
    const QString font = QStringLiteral("Arial");
    {
        PlacedCharacterList poster; // the limit of the limits table
        EXPECT_EQ(poster.limit(), kMaxPlacedCharacters);
        // The loop counts from 0 and records are numbered from 1, so record 1,000,001 holds X =
        // 1,000,000.
        for (int i = 0; i < 1'000'001; ++i)
            ASSERT_TRUE(poster.append(i, i, 0, 0, 10, font, u"x"));
        EXPECT_FALSE(poster.full());
        EXPECT_EQ(poster.refused(), 0);
        EXPECT_EQ(poster.at(1'000'001).X, 1'000'000);
    }
    PlacedCharacterList list;
    list.setLimit(1000);
    for (int i = 0; i < list.limit(); ++i)
        ASSERT_TRUE(list.append(i, i, 0, 0, 10, font, u"x"));
    EXPECT_TRUE(list.full());
    // A refused record returns false and leaves the stored ones alone: count stays 1000, refused
    // reaches 2, and offered is their sum, 1002.
    EXPECT_FALSE(RecordPlacedChar(list, -1, -1, 0, 0, 10, font, u"y"));
    EXPECT_FALSE(RecordPlacedChar(list, -1, -1, 0, 0, 10, font, u"y"));
    EXPECT_EQ(list.count(), 1000);
    EXPECT_EQ(list.refused(), 2);
    EXPECT_EQ(list.offered(), 1002LL); // the true count
    EXPECT_EQ(list.at(1000).X, 999);
    // Clearing resets the refusals but keeps the limit of 1000, so the next record is accepted and
    // offered starts again at 1.
    list.clear();
    EXPECT_EQ(list.refused(), 0);
    EXPECT_EQ(list.limit(), 1000);
    EXPECT_TRUE(RecordPlacedChar(list, 0, 0, 0, 0, 10, font, u"y"));
    EXPECT_EQ(list.offered(), 1);
}

TEST(PlacedCharacterList, RunsOfOneUnitTextsGoInAsRecordByRecord)
{
    // Runs appended at once give the list that append() gives record by
    // record: the same records, fonts in the order first used, and the
    // records past the limit refused and counted.
    auto fill = [](PlacedCharacterList &list, bool runs) {
        // One word plus runs of 3, 5, 7, 9, 11 and 13 make 49 records. The first 36 fit before the
        // last run, which therefore straddles the limit: 4 of its records go in and 9 are refused.
        list.setLimit(40);
        RecordPlacedChar(list, 1, 2, 0, 3, 4, QStringLiteral("Georgia"), u"word");
        const QString fonts[] = {QStringLiteral("Arial"), QStringLiteral("Georgia"), QStringLiteral("Verdana")};
        int n = 0;
        for (int run = 0; run < 6; ++run) {
            const QString &font = fonts[run % 3];
            const size_t length = size_t(3 + run * 2);
            // Captures n by reference and i restarts at 0 in each run, so n may only advance once
            // the run is finished; otherwise the two ways of filling would get different values.
            auto record = [&](size_t i) {
                const int k = n + int(i);
                return PlacedCharacterList::Single{k, -k, WinColor(k * 977), 5 + k % 7,
                                                   char16_t(u'a' + k % 26)};
            };
            if (runs) {
                list.appendSingles(length, font, record);
            } else {
                for (size_t i = 0; i < length; ++i) {
                    const PlacedCharacterList::Single r = record(i);
                    // The view points into r, so r must stay alive for the call.
                    RecordPlacedChar(list, r.x, r.y, 0, r.colour, r.size, font, QStringView(&r.unit, 1));
                }
            }
            n += int(length);
        }
    };
    PlacedCharacterList one, many;
    fill(one, false);
    fill(many, true);
    ASSERT_EQ(many.count(), 40);
    EXPECT_EQ(many.refused(), one.refused());
    EXPECT_GT(many.refused(), 0);
    ASSERT_EQ(many.count(), one.count());
    for (int i = 1; i <= one.count(); ++i) {
        const TPlaced a = one.at(i), b = many.at(i);
        ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.Color == b.Color && a.Size == b.Size && a.Angle == b.Angle
                    && a.Text == b.Text && a.Font == b.Font)
            << i;
    }
}
