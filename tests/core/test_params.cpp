/*
 * Checks the fixed parameter table, the rules that parameter values keep when they are set, and
 * the text shown for a value. A setter can change more than its own parameter: it may lift a
 * dependent value or switch off the rest of a radio group.
 */
#include "core/ProjectParameters.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace gm;

TEST(ParamTable, KeysAndControlsAreUniqueAndNumbered)
{
    const auto &t = paramTable();
    for (int i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(t[i].number, i + 1);
        EXPECT_EQ(QString::fromLatin1(t[i].key), QStringLiteral("Val%1").arg(i + 1, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(findParam(QLatin1String(t[i].control)), &t[i]) << t[i].control;
        EXPECT_EQ(findParam(QString::fromLatin1(t[i].key).toLower()), &t[i]);
    }
    EXPECT_EQ(findParam(u"NoSuchBar"), nullptr);
}

TEST(ProjectParameters, FollowingMinimumsClampDependents)
{
    ProjectParameters p;
    p.setValue(P::LineDistBar, 10);
    p.setValue(P::FontSizeBar, 32);
    // Half the font size is the lowest line distance: 32 / 2 = 16, so the 10 stored earlier is
    // lifted to 16.
    EXPECT_EQ(p.minimum(P::LineDistBar), 16);
    EXPECT_EQ(p.value(P::LineDistBar), 16);
    // setValue returns the value really stored, here 99 cut to the maximum.
    EXPECT_EQ(p.setValue(P::FontSizeBar, 99), 32);
    EXPECT_EQ(p.setValue(P::BrightnessBar, -100), -64);
}

TEST(ProjectParameters, RadioGroupsExcludeEachOther)
{
    ProjectParameters p;
    p.setFlag(P::RB1, true);
    EXPECT_TRUE(p.flag(P::RB1));
    EXPECT_FALSE(p.flag(P::RB3));
    p.setFlag(P::OwnChrRadio, true);
    EXPECT_FALSE(p.flag(P::UseXChrRadio));
}

TEST(ShownValue, Formats)
{
    struct Case { ShownFormat f; int n; const char *text; };
    // Per255 turns 166 into 166 * 100 / 255 = 65.1, shown as 65%.
    const Case cases[] = {
        {ShownFormat::Plain, -7, "-7"},          {ShownFormat::Percent, 75, "75%"},
        {ShownFormat::DoublePercent, 25, "50%"}, {ShownFormat::Tenths, 10, "1.0"},
        {ShownFormat::TenthsTimes, 15, "1.5x"},  {ShownFormat::Per255, 166, "65%"},
        {ShownFormat::Minus180Degree, 0, "-180\u00B0"},
        {ShownFormat::BrightnessCurve, 128, "100%"}, {ShownFormat::ContrastCurve, 100, "100%"},
        {ShownFormat::None, 3, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shownValue(c.f, c.n), QString::fromUtf8(c.text)) << c.text;
}
