#pragma once

class QWidget;

namespace gm::app {

class MainWindow;
class VideoPage;

// Puts the Video page into the window's "Video" tab (holder) and ties it to
// the window: the "Open source movie" menu entry, the log, the parameters,
// text and mask a frame is rendered with, and "Process this frame".
VideoPage *installVideoPage(MainWindow &window, QWidget *holder);

} // namespace gm::app
