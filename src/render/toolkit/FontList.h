#pragma once
// The 19 built-in font face names and the installed families that render
// them. Most of the names are not installed on Linux; each is mapped to the
// closest installed face (a built-in table of substitutes first, then
// fontconfig's own choice), and the program can say which face was used.

#include <QString>
#include <QStringList>

namespace gm {

// The built-in names, FontList()[0] is entry 1 ("Arial").
const QStringList &FontList();
constexpr int kFontListCount = 19;
constexpr int kTypewriterFontEntry = 18; // the "Use typewriter font" face
constexpr int kFallbackFontEntry = 1;    // the face used when another is missing

// Entry n (1-based); out of range gives the fallback entry.
QString fontListEntry(int n);

// The installed family that renders `face` in this style, as fontconfig
// resolves it (after the built-in substitutes). Never empty.
QString installedFamily(const QString &face, bool bold = false, bool italic = false);

// The font file and face index fontconfig picks for `face`; false when
// nothing at all can be found.
struct FontFile {
    QString path;
    int index = 0;
    QString family;   // the family of that file
    bool embolden = false; // bold asked for, only a regular weight found
    bool oblique = false;  // italic asked for, only an upright face found
};
bool resolveFontFile(const QString &face, bool bold, bool italic, FontFile *out);

// Registers the built-in substitutes with QFont, so that QPainter text (PDF,
// metafile, layered views) uses the same families as the glyph cache. Safe to
// call more than once; needs a QGuiApplication.
void registerFontSubstitutes();

} // namespace gm
