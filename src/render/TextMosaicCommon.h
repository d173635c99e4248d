#pragma once
// Pieces the row and the spiral layouts of the text mosaic share: the
// preparation of the working pictures, the table of faces a run draws with,
// and the final blend pass. Internal to the renderers.

#include "render/GlyphCache.h"
#include "render/MosaicTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace gm::mosaic {

// The working pictures and the text of one run.
struct Run {
    QImage result;               // ResultBitmap, Format_ARGB32, filled with the background
    QImage sample;               // SampleBitmap, the picture at the result size, colour-corrected
    int width = 0;
    int height = 0;
    Color32 background = 0xFFFFFFFF;
    std::vector<std::u32string> lines; // SourceText without empty lines, one code point per entry
};

// "W x H" for messages.
QString sizeText(int w, int h);

// Checks the input, allocates and fills the pictures. On failure returns
// false with a message for the user in *error and allocates nothing big.
// `sampledRows`, when given, says which rows of the sample the layout will
// read (one entry per result row, computed from the result's height): only
// those are resampled, and the others are left unset. It is used only when
// the picture is resampled without colour correction.
using RowFunction = std::function<std::vector<uint8_t>(int height)>;
bool prepareRun(const MosaicInput &input, Run &run, QString *error,
                const RowFunction &sampledRows = {});

// The faces a run draws with: entry 0 is the project font, entries 1..18 the
// FontList faces that "Font change" picks from; each at any point size, for
// measuring (plain) and for drawing (plain or supersampled). Lookups after
// the first of a (face, size) are an array read.
class FaceTable
{
public:
    FaceTable(const ProjectFont &font, bool highQuality);

    // The entry of a face name (one of the FontList names); 0 when unknown.
    int indexOf(const QString &name) const;
    const QString &name(int entry) const { return m_names[size_t(entry)]; }

    // The face that measures text at `size` points (sizes below 1 measure as 1).
    const GlyphFace &measure(int entry, int size) { return *lookup(m_plain, entry, size, false); }
    // The face that draws: supersampled with high quality, plain otherwise.
    const GlyphFace &draw(int entry, int size)
    {
        return *lookup(m_highQuality ? m_fine : m_plain, entry, size, m_highQuality);
    }
    const GlyphFace &plain(int entry, int size) { return measure(entry, size); }

    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }

private:
    using Sizes = std::vector<const GlyphFace *>;
    const GlyphFace *lookup(std::vector<Sizes> &table, int entry, int size, bool fine);

    std::vector<QString> m_names;
    std::vector<Sizes> m_plain;
    std::vector<Sizes> m_fine;
    bool m_bold = false;
    bool m_italic = false;
    bool m_highQuality = false;
};

// Largest point size a character is drawn at; larger sizes are drawn at it.
inline constexpr int kMaxCharSize = 2000;

// The picture resized to width x height with a Lanczos-3 (windowed sinc)
// kernel, widened when shrinking; colours filtered premultiplied. Format_ARGB32.
// The same for any thread count. Null when memory runs out.
// With `rows`, only the destination rows y with rows[y] != 0 are made.
QImage resampleLanczos3(const QImage &source, int width, int height, int threads,
                        const std::vector<uint8_t> *rows = nullptr);

// Runs fn(firstRow, endRow) over `rows` split into bands on up to `threads`
// threads (the calling thread takes the first band).
void forRowBands(int rows, int threads, const std::function<void(int, int)> &fn);

// The end of a run with the Blend engine type, done in one pass over bands:
//  - when `mask` is given (the row layout's BlendMask, characters drawn
//    plain in their colour onto black), every pixel of `result` first gets
//    as alpha the intensity (61 R + 174 G + 21 B) >> 8 of the inverted mask
//    pixel;
//  - when `mix` is set, every pixel of `result` that is not opaque white
//    becomes BlendEx(result, sample, alpha of sample).
void finishBlend(QImage &result, const QImage *mask, const QImage &sample, bool mix, int threads);

// One character as the placed-character list takes it.
struct CharText {
    char16_t units[2];
    int length;
    explicit CharText(char32_t c)
    {
        if (c > 0xFFFF) {
            units[0] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            units[1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            length = 2;
        } else {
            units[0] = char16_t(c);
            units[1] = 0;
            length = 1;
        }
    }
    QStringView view() const { return QStringView(units, length); }
};

} // namespace gm::mosaic
