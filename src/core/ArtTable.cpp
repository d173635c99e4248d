#include "core/ArtTable.h"

namespace gm {

namespace {

// clang-format off
constexpr ArtRow kArts[] = {
    // code      cli          param panel  places preview  tab panel button  viewer            tab page           tab caption      panel           button       caption kind start  message saveText docked as
    {ArtMosaic, "mosaic",    "Mosaic",    true,  true,    0,  0,    0,      "MosaicViewer32", "MosViewerTab",    "Mosaic Viewer", "MosaicPanel",  "MosaicBtn", 153,    148,  4,     false,  false,   ArtMosaic},
    {ArtASCII,  "ascii",     "ASCII",     true,  true,    1,  1,    1,      "ASCIIViewer32",  "ASCIIViewerTab",  "ASCII Viewer",  "ASCIIPanel",   "ASCIIBtn",  154,    149,  22,    true,   true,    ArtASCII},
    {ArtWord,   "word",      "Word",      true,  true,    2,  2,    2,      "WordViewer32",   "WordViewerTab",   "Word Viewer",   "WordPanel",    "WordBtn",   155,    95,   26,    true,   false,   ArtWord},
    {ArtText,   "text",      "Text",      true,  false,   5,  5,    3,      "TextViewer32",   "TextViewerTab",   "Text Viewer",   "TextPanel",    "TextBtn",   138,    35,   24,    true,   true,    ArtNone},
    {ArtDraw,   "drawlines", "Draw",      true,  false,   4,  4,    5,      "DrawImage",      "DrawViewerTab",   "Draw Viewer",   "DrawPanel",    "DrawBtn",   157,    112,  21,    true,   true,    ArtDraw},
    {ArtExpand, "expander",  "Expander",  true,  false,   6,  6,    6,      "ExpandImage",    "ExpandViewerTab", "Expander",      "ExpandPanel",  "ExpandBtn", 241,    218,  219,   false,  false,   ArtExpand},
    {ArtCrazy,  "crazy",     "Crazy",     true,  true,    3,  3,    4,      "CrazyImage",     "CrazyViewerTab",  "Crazy Viewer",  "CrazyPanel",   "CrazyBtn",  156,    111,  23,    true,   false,   ArtCrazy},
};
// clang-format on

template <typename Pred>
const ArtRow *findArt(Pred pred)
{
    for (const ArtRow &row : kArts)
        if (pred(row))
            return &row;
    return nullptr;
}

} // namespace

std::span<const ArtRow> artTable() { return kArts; }

const ArtRow *artRow(int code)
{
    return findArt([code](const ArtRow &r) { return r.code == code; });
}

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
    for (const ArtRow &row : kArts)
        names << QLatin1String(row.cliName);
    return names;
}

} // namespace gm
