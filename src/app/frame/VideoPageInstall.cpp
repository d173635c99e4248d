#include "app/frame/VideoPageInstall.h"

#include "app/video/VideoPageEntry.h"
#include "core/DiagnosticLog.h"
#include "core/ModuleLoader.h"

// Defined where the Video page's code is linked in (app/video/VideoPageInstall.cpp);
// null in the window, which loads it as a module.
extern "C" const gm::app::VideoPageTable *glyphmesh_video_page() __attribute__((weak));

namespace gm::app {

namespace {

const VideoPageTable *videoPageCode()
{
    static const LoadedModule<VideoPageTable> loaded = [] {
        if (glyphmesh_video_page)
            return LoadedModule<VideoPageTable>{glyphmesh_video_page(), QString()};
        // The movie module's texts: the page is the movie feature's too.
        return openModule<VideoPageTable>(kVideoPageModuleFile, kVideoPageModuleEntry, {332, 333, 334},
                                          [](const VideoPageTable &table) {
                                              return table.version == kVideoPageModuleVersion && table.install
                                                     && table.openMovie;
                                          });
    }();
    if (!loaded.table)
        logLine(loaded.error);
    return loaded.table;
}

} // namespace

QWidget *installVideoPage(MainWindow &window, QWidget *holder)
{
    const VideoPageTable *code = videoPageCode();
    return code ? code->install(window, holder) : nullptr;
}

void openMovieOnPage(QWidget *page, const QString &path)
{
    if (const VideoPageTable *code = videoPageCode(); code && page)
        code->openMovie(page, path);
}

} // namespace gm::app
