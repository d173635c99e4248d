#pragma once

class QString;
class QWidget;

namespace gm::app {

class MainWindow;

// Puts the Video page into the window's "Video" tab (holder) and ties it to
// the window: the "Open source movie" menu entry, the log, the parameters,
// text and mask a frame is rendered with, and "Process this frame". The
// page's code is loaded with it (app/video/VideoPageEntry.h); when it cannot
// be, the log says why and there is no page (null).
QWidget *installVideoPage(MainWindow &window, QWidget *holder);

// Opens a movie on a page installVideoPage gave.
void openMovieOnPage(QWidget *page, const QString &path);

} // namespace gm::app
