#pragma once
// Screen scaling of design lengths. Qt lays windows out in device-independent
// pixels, so the factor is the logical dots per inch over 96; s(x) rounds a
// design length in pixels to the current screen.

namespace gm::app {

double uiScaleFactor();
void setUiScaleFactor(double factor);
int s(int x);

} // namespace gm::app
