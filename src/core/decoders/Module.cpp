// libglyphmesh-pictures.so: the picture readers of gm_picture_decoders as a
// module of their own. Its entry, glyphmesh_picture_decoders
// (core/decoders/Entry.cpp), is pulled in from that library by the link;
// this file only gives the module a source of its own.
namespace gm {
extern const char kPictureModuleBuild[] = GM_VERSION;
} // namespace gm
