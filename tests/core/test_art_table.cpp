// The art-type table: every list of art types is read from it, so a row that
// repeats another's place or names a settings panel that does not exist
// breaks the window, the command line or the exports at once.
#include "core/ArtTable.h"
#include "core/ParamTable.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <vector>

using namespace gm;

namespace {

// The values of one column: each place 0..n-1 exactly once.
template <typename Column>
void expectEachPlaceOnce(Column column, const char *what)
{
    std::vector<int> places;
    for (const ArtRow &row : artTable())
        places.push_back(column(row));
    std::sort(places.begin(), places.end());
    for (int i = 0; i < int(places.size()); ++i)
        EXPECT_EQ(places[size_t(i)], i) << what;
}

} // namespace

TEST(ArtTable, EveryPlaceOfTheWindowIsOneRowsAndTheLookupsFindIt)
{
    ASSERT_FALSE(artTable().empty());
    expectEachPlaceOnce([](const ArtRow &r) { return r.tab; }, "viewer tab");
    expectEachPlaceOnce([](const ArtRow &r) { return r.panel; }, "settings panel");
    expectEachPlaceOnce([](const ArtRow &r) { return r.modeButton; }, "mode button");
    expectEachPlaceOnce([](const ArtRow &r) { return int(r.code) - 1; }, "art code");
    for (const ArtRow &row : artTable()) {
        EXPECT_EQ(artRow(row.code), &row) << row.cliName;
        EXPECT_EQ(artNamed(QString::fromLatin1(row.cliName)), &row) << row.cliName;
        EXPECT_EQ(artOfTab(row.tab), &row) << row.cliName;
        EXPECT_EQ(artOfPanel(row.panel), &row) << row.cliName;
    }
    EXPECT_EQ(artRow(ArtNone), nullptr);
    EXPECT_EQ(artNamed(QStringLiteral("movie")), nullptr);
    EXPECT_EQ(artOfTab(int(artTable().size())), nullptr);
}

TEST(ArtTable, NamesAreUniqueAndEachSettingsPanelHoldsParameters)
{
    QSet<QString> names;
    for (const char *const ArtRow::*column :
         {&ArtRow::cliName, &ArtRow::viewerName, &ArtRow::tabName, &ArtRow::panelName, &ArtRow::buttonName}) {
        names.clear();
        for (const ArtRow &row : artTable())
            names.insert(QLatin1String(row.*column));
        EXPECT_EQ(names.size(), qsizetype(artTable().size()));
    }
    EXPECT_EQ(artNames().size(), qsizetype(artTable().size()));
    for (const ArtRow &row : artTable()) {
        const bool found = std::any_of(paramTable().begin(), paramTable().end(), [&](const ParamDef &d) {
            return QLatin1String(d.panel) == QLatin1String(row.paramPanel);
        });
        EXPECT_TRUE(found) << row.cliName << " names the panel " << row.paramPanel;
    }
}
