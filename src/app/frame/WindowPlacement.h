#pragma once
// The window's place, size and maximised state, kept for the next start in
// an INI file (the settings folder's "Settings/Window.ini").

class QString;
class QWidget;

namespace gm::app {

void saveWindowPlacement(const QWidget &window, const QString &file);
// Puts the window where it was, when that place lies on a screen now.
void restoreWindowPlacement(QWidget &window, const QString &file);

} // namespace gm::app
