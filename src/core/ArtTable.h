#pragma once
// The one table of art types. Each row names an art type for the user, the
// command line and the window, and says what it does: whether it places
// characters (the drawing exports and the placed-character list read them),
// whether it has a live preview, and where its viewer tab, settings panel and
// mode button are. Every list of art types (the command line's --art, the
// self test, the exports, the window's tabs, panels and buttons) is read
// from here; the renderers sit above the core and keep their own table keyed
// by the art code.
//
// A new art type is a renderer, a view and one row.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <iterator>
#include <span>

namespace gm {

// The art types' codes, shared by everything that acts on "the current
// result" (the window's art mode, the drawing exports, the placed list);
// 0 is none.
enum ArtCode : int {
    ArtNone = 0,
    ArtMosaic = 1,
    ArtASCII = 2,
    ArtWord = 3,
    ArtText = 4,
    ArtCrazy = 5,
    ArtDraw = 6,
    ArtExpand = 7,
};

struct ArtRow {
    ArtCode code;
    const char *cliName;    // the value of --art and the self test's name ("mosaic")
    const char *paramPanel; // the parameter table's panel of its settings ("Mosaic")
    bool placesCharacters;  // its render fills the placed-character list
    bool hasPreview;        // the live preview draws it while its panel is docked

    // The window.
    int tab;                // its viewer tab, in the tabs' order
    int panel;              // its settings panel, in the panels' order
    int modeButton;         // its mode button's place in the left column
    const char *viewerName; // the viewer widget's control name ("MosaicViewer32")
    const char *tabName;    // the tab page's control name ("MosViewerTab")
    const char *tabCaption; // the tab's design caption, when the language has none
    const char *panelName;  // the settings panel's control name ("MosaicPanel")
    const char *buttonName; // the mode button's control name ("MosaicBtn")
    int panelCaption;       // interface text of the settings window's caption
    int kindText;           // interface text naming the art kind (the export questions)
    int startCaption;       // Start's caption while the panel is docked ...
    bool startIsMessage;    // ... an interactive message, not an interface text
    bool showsSaveText;     // Save text / Save HTML are offered while docked
    ArtCode dockedMode;     // the art mode docking its panel sets
};

// The rows, in the order the command line lists them (read them through
// artTable()).
// clang-format off
inline constexpr ArtRow kArtRows[] = {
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

// Every art type, in the order the command line lists them.
constexpr std::span<const ArtRow> artTable() { return kArtRows; }
inline constexpr int kArtTypeCount = int(std::size(kArtRows));

// The row of an art type, for the constant places (its tab, its panel); an
// art code with no row does not compile.
consteval const ArtRow &artRowOf(ArtCode code)
{
    for (const ArtRow &row : kArtRows)
        if (row.code == code)
            return row;
    throw "no art row";
}

// The window's places of the art types are 0..n-1, each once, so the other
// pages follow them.
constexpr bool eachPlaceOnce(int ArtRow::*column)
{
    for (int place = 0; place < kArtTypeCount; ++place) {
        int rows = 0;
        for (const ArtRow &row : kArtRows)
            rows += row.*column == place;
        if (rows != 1)
            return false;
    }
    return true;
}
static_assert(eachPlaceOnce(&ArtRow::tab) && eachPlaceOnce(&ArtRow::panel) && eachPlaceOnce(&ArtRow::modeButton),
              "each viewer tab, settings panel and mode button place belongs to one art row");

// By code, by the name on the command line, by viewer tab, by settings
// panel; null for none.
const ArtRow *artRow(int code);
const ArtRow *artNamed(const QString &cliName);
const ArtRow *artOfTab(int tab);
const ArtRow *artOfPanel(int panel);

// The command-line names in table order ("mosaic", "ascii", ...).
QStringList artNames();

} // namespace gm
