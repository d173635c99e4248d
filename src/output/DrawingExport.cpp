/*
 * Gathers and checks what a drawing export needs. drawingSettingsFrom fills the settings,
 * drawingProblem tells whether they and the placed characters fit together, and drawablePlaced and
 * recordFontKey supply the characters and their fonts.
 */
#include "output/DrawingExport.h"

#include "lang/LanguageTable.h"
#include "output/Exporter.h"
#include "render/toolkit/PlacedCharacterList.h"

namespace gm {

DrawingSettings drawingSettingsFrom(const ProjectParameters &params, ArtCode art, QSize resultSize)
{
    DrawingSettings d;
    d.art = art;
    // Assumes the placed characters come from this same kind; unless a caller sets the kind that
    // really filled the list, drawingProblem cannot notice a mismatch.
    d.placedArt = art;
    d.resultSize = resultSize;
    d.fontSize = params.value(P::FontSizeBar);
    d.font = params.font;
    d.background = params.rgb(P::BackShape);
    d.transparent = params.flag(P::CBbackground);
    return d;
}

ArtCode drawingArtNamed(const QString &name)
{
    const ArtRow *row = artNamed(name);
    return row ? row->code : ArtNone;
}

QString drawingProblem(const ExportSource &source)
{
    const DrawingSettings &d = source.drawing;
    if (d.art == ArtNone || d.resultSize.width() <= 0 || d.resultSize.height() <= 0)
        return langMessage(227);
    // An empty list passes whatever its kind, as it holds no record to draw.
    if (source.placed && source.placed->count() > 0 && d.placedArt != d.art)
        return langMessage(228);
    if (d.fontSize <= 0)
        return langMessage(229);
    if (source.placed && source.placed->refused() > 0)
        return langMessage(312)
            .arg(source.placed->count())
            .arg(source.placed->offered());
    return {};
}

const PlacedCharacterList *drawablePlaced(const ExportSource &source)
{
    if (!source.placed || source.drawing.placedArt != source.drawing.art)
        return nullptr;
    return source.placed;
}

FontKey recordFontKey(const QString &face, int size, const ProjectFont &style)
{
    FontKey key;
    // Only the face falls back to the render font; the size is the record's own.
    key.face = face.isEmpty() ? style.name : face;
    key.size = size;
    key.bold = style.bold;
    key.italic = style.italic;
    key.underline = style.underline;
    return key;
}

} // namespace gm
