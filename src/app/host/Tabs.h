#pragma once
// The window's pages: the viewer tabs and the docked settings panels, by
// index. The art types' tabs and panels come first, at the places their rows
// in the art table give; the other pages follow them.

#include "core/ArtTable.h"

namespace gm::app {

// Viewer tabs: an art type's is artTab(code), then the others in their order.
enum class ViewerTab : int {
    Mask = kArtTypeCount,
    Video,
    Others,
};
inline constexpr int kArtViewCount = kArtTypeCount;
inline constexpr int kViewerTabCount = int(ViewerTab::Others) + 1;

consteval ViewerTab artTab(ArtCode code) { return ViewerTab(artRowOf(code).tab); }

// Docked settings panels, in the order of the mode buttons' panels: an art
// type's is artPanel(code), then Tools and Preferences.
enum class PanelIndex : int {
    Tools = kArtTypeCount,
    Prefs,
};
inline constexpr int kPanelCount = int(PanelIndex::Prefs) + 1;

consteval PanelIndex artPanel(ArtCode code) { return PanelIndex(artRowOf(code).panel); }

} // namespace gm::app
