#pragma once
// Developer mode "--screenshot DIR": pictures of the main window, the nine
// settings panels, a finished text mosaic, the progress window and the help
// window, written as PNG files for a look at the layout.

#include <QString>

namespace gm::app {

class MainWindow;

bool takeScreenshots(MainWindow &window, const QString &dir);

} // namespace gm::app
