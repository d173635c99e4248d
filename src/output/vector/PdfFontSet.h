#pragma once
// The fonts of one PDF document, embedded from the same font files the glyph
// cache draws with. TrueType and CFF-flavoured OpenType faces (collections
// included) become composite fonts cut down to the glyphs used (code = glyph
// index, with a map back to the characters so the text can be extracted);
// a Type 1 file, which cannot be cut, is embedded whole and shown through
// simple fonts of up to 256 glyphs each.

#include "render/toolkit/GlyphCache.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace gm {

class PdfDocument;

// Where a glyph is shown from: the font resource /F<font> and the code in it
// (two bytes for composite fonts, one for simple ones).
struct PdfGlyph {
    int font = 0;
    unsigned code = 0;
    bool twoBytes = true;
};

class PdfFontSet
{
public:
    PdfFontSet();
    ~PdfFontSet();
    PdfFontSet(const PdfFontSet &) = delete;
    PdfFontSet &operator=(const PdfFontSet &) = delete;

    // The glyph `glyph` of `file`, shown for character c. False when the
    // file cannot be embedded; *problem then says why.
    bool glyph(const GlyphFontFile &file, unsigned glyph, char32_t c, PdfGlyph *out, QString *problem);

    // Writes every font used and returns the entries of the /Font resource
    // dictionary ("/F1 12 0 R ..."). Fonts that could not be cut down and were
    // embedded whole are listed in *notes.
    std::string write(PdfDocument &doc, QStringList *notes);

    struct Face;

private:
    Face *open(const GlyphFontFile &file);

    std::vector<std::unique_ptr<Face>> m_faces;
    Face *m_last = nullptr;
    QString m_lastPath;
    int m_lastIndex = -1;
    int m_resources = 0;
    void *m_library = nullptr; // FT_Library
};

} // namespace gm
