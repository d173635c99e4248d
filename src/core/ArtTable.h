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

// Every art type, in the order the command line lists them.
std::span<const ArtRow> artTable();

// By code, by the name on the command line, by viewer tab, by settings
// panel; null for none.
const ArtRow *artRow(int code);
const ArtRow *artNamed(const QString &cliName);
const ArtRow *artOfTab(int tab);
const ArtRow *artOfPanel(int panel);

// The command-line names in table order ("mosaic", "ascii", ...).
QStringList artNames();

} // namespace gm
