/*
 * Finds art rows by walking the constant table in order, with one predicate for each kind of key;
 * the pointers returned lead into that table and stay valid for the whole run.
 */
#include "core/ArtTable.h"

namespace gm {

namespace {

template <typename Pred>
const ArtRow *findArt(Pred pred)
{
    for (const ArtRow &row : artTable())
        if (pred(row))
            return &row;
    return nullptr;
}

} // namespace

const ArtRow *artRow(int code)
{
    return findArt([code](const ArtRow &r) { return r.code == code; });
}

// The match is exact and case-sensitive: "ascii" finds its row, "ASCII" gives null.
const ArtRow *artNamed(const QString &cliName)
{
    return findArt([&cliName](const ArtRow &r) { return cliName == QLatin1String(r.cliName); });
}

const ArtRow *artOfTab(int tab)
{
    return findArt([tab](const ArtRow &r) { return r.tab == tab; });
}

const ArtRow *artOfPanel(int panel)
{
    return findArt([panel](const ArtRow &r) { return r.panel == panel; });
}

QStringList artNames()
{
    QStringList names;
    for (const ArtRow &row : artTable())
        names << QLatin1String(row.cliName);
    return names;
}

} // namespace gm
