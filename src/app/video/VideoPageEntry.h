#pragma once
// The Video page's code and the multimedia library it plays movies with:
// linked into the tests, and the module libglyphmesh-video.so, which the
// window loads when the movie feature is on (app/frame/VideoPageInstall.h),
// so that a start without it maps no multimedia libraries.

class QString;
class QWidget;

namespace gm::app {

class MainWindow;

struct VideoPageTable {
    int version = 0; // kVideoPageModuleVersion of the module's build
    QWidget *(*install)(MainWindow &window, QWidget *holder) = nullptr;
    void (*openMovie)(QWidget *page, const QString &path) = nullptr;
};

inline constexpr int kVideoPageModuleVersion = 1;
inline constexpr char kVideoPageModuleFile[] = "libglyphmesh-video.so";
inline constexpr char kVideoPageModuleEntry[] = "glyphmesh_video_page";

// What the table's entries do, where the page's code is linked in.
QWidget *installVideoPageHere(MainWindow &window, QWidget *holder);
void openMovieOnPageHere(QWidget *page, const QString &path);

} // namespace gm::app
