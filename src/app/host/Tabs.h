#pragma once
// The window's pages: the viewer tabs and the docked settings panels, by index.

namespace gm::app {

// Viewer tabs, in their order.
enum class ViewerTab : int {
    Mosaic = 0,
    ASCII,
    Word,
    Crazy,
    Draw,
    Text,
    Expand,
    Mask,
    Video,
    Others,
};

// The art types' tabs come first.
inline constexpr int kArtViewCount = 7;

// Docked panel indexes, in the order of the mode buttons.
enum class PanelIndex : int {
    Mosaic = 0,
    ASCII = 1,
    Word = 2,
    Crazy = 3,
    Draw = 4,
    Text = 5,
    Expand = 6,
    Tools = 7,
    Prefs = 8,
};
inline constexpr int kPanelCount = 9;

} // namespace gm::app
