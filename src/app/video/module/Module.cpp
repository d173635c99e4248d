// libglyphmesh-video.so: the Video page of gm_app_video as a module of its
// own. Its entry, glyphmesh_video_page (app/video/VideoPageInstall.cpp), is
// pulled in from gm_app_video by the link; this file only gives the module a
// source of its own. It takes the window's own copies of everything else:
// the program that loads it exports its symbols.
namespace gm::app {
extern const char kVideoPageModuleBuild[] = GM_VERSION;
} // namespace gm::app
