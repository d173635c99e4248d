// The self-test runner: its log format and how a run stops.
#include "selftest/SelfTest.h"
#include "core/ArtTable.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>

using namespace gm::selftest;

namespace {

// GM_TEST_DATA has to be a plain string literal: the compiler joins it to the relative part.
QString shippedProjects() { return QStringLiteral(GM_TEST_DATA "/../../resources/projects"); }

TEST(SelfTestCsv, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    // A comma, a quote or a line break forces quotes around the field, and quotes inside it are
    // doubled. Other fields stay bare, so ordinary rows remain readable.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"ok", "ok"},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csvField(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // The size, count and time are not set here and must come out as 0, so the row's defaults are
    // tested too. The last line also ends in CR LF.
    SelfTestRow row;
    row.project = QStringLiteral("My, project");
    row.art = QStringLiteral("ascii");
    row.result = QStringLiteral("failed: \"x\"");
    EXPECT_EQ(selfTestCsv({row}), QByteArray("project,art,width,height,characters,milliseconds,result\r\n"
                                             "\"My, project\",ascii,0,0,0,0,\"failed: \"\"x\"\"\"\r\n"));
}

TEST(SelfTestRun, StoppingBeforeARenderKeepsTheLinesDone)
{
    gmtest::TestHome home;
    SelfTestOptions options;
    options.projectsFolder = shippedProjects();
    options.outFolder = home.file(QStringLiteral("out"));
    // Returning false stops the run before that render: indexes 0 and 1 go ahead, index 2 is
    // refused and leaves no row.
    options.beforeRender = [](int index, int count, const QString &) {
        EXPECT_GE(count, 4 * 3);
        return index < 2;
    };
    const SelfTestReport report = runSelfTest(options);
    ASSERT_TRUE(report.started) << report.error.toStdString();
    EXPECT_TRUE(report.cancelled);
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.failures(), 0);
    const QByteArray csv = gmtest::readFile(report.logPath);
    // The header and two rows make three line ends, so the log on disk holds what was done before
    // the stop.
    EXPECT_EQ(csv.count("\r\n"), 3) << csv.constData();
    EXPECT_EQ(QDir(options.outFolder).entryList({QStringLiteral("*.png")}).size(), 2);
}

TEST(SelfTestRun, ACancelledRenderEndsTheRunAsCancelled)
{
    gmtest::TestHome home;
    SelfTestOptions options;
    options.projectsFolder = shippedProjects();
    options.outFolder = home.file(QStringLiteral("out"));
    // This stop comes from inside the first render. Unlike a refusal in beforeRender it leaves a
    // row, marked as not ok, and the render is listed among the failed ones.
    options.progress = [](long long, long long) { return false; };
    const SelfTestReport report = runSelfTest(options);
    ASSERT_TRUE(report.started);
    EXPECT_TRUE(report.cancelled);
    ASSERT_EQ(report.rows.size(), 1u);
    EXPECT_FALSE(report.rows[0].ok);
    EXPECT_EQ(report.rows[0].result, QStringLiteral("cancelled"));
    EXPECT_EQ(report.failedRenders(), QStringList{report.rows[0].project + QStringLiteral("/mosaic")});
}

} // namespace

// A new row of the art table is tried by the self test under its own name.
TEST(SelfTestArts, EveryArtTypeOfTheTableIsRendered)
{
    for (const gm::ArtRow &row : gm::artTable()) {
        const auto &arts = gm::selftest::selfTestArts();
        // A matching name is not enough: the entry needs a render function as well.
        const bool listed = std::any_of(arts.begin(), arts.end(), [&](const gm::selftest::SelfTestArt &a) {
            return a.name == QLatin1String(row.cliName) && a.render;
        });
        EXPECT_TRUE(listed) << row.cliName;
    }
}
