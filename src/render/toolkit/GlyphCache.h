#pragma once
// Fast character drawing. Each (face, style, pixel size, character) is
// rasterised once with FreeType into an 8-bit coverage mask (light hinting,
// so the masks match what QPainter draws) and kept for the program run.
// Drawing blends a mask onto a 32-bit picture with SSE2 or AVX2, chosen at
// run time, clipped to the picture; a GlyphBatch draws many characters on
// several threads by horizontal bands with a result identical to one thread.
//
// Sizes: a FontKey holds a size in points. Working pictures are 96 dots per
// inch, so a size of S points is an em of pointsToPixels(S) pixels.
//
// Text positions: "top-left" is the top-left corner of the text cell (the
// baseline lies ascent() pixels below it); "baseline" is the pen position on
// the baseline. Advances are whole pixels, and a string is laid out by adding
// them up (no kerning), so widths and drawing always agree.
//
// Thread safety: GlyphCache::face() and GlyphFace::glyph()/advance() may be
// called from any thread. The returned pointers stay valid until the cache is
// destroyed at program exit.

#include "base/ThreadBudget.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gm {

constexpr int kBitmapDpi = 96;

// Em height in pixels of a font of `points` points on a 96 dpi picture
// (integer multiply-divide, halves away from zero). Sizes below 1 give 1.
int pointsToPixels(int points);

// The font a working picture draws with: face name, size in points, style.
struct FontKey {
    QString face = QStringLiteral("Arial");
    int size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontKey &) const = default;
};

enum class GlyphQuality {
    Plain,          // rasterised at the size itself
    Supersampled2x  // rasterised at twice the size and reduced 2 x 2 to coverage
};

// One rasterised character.
struct GlyphMask {
    int left = 0;     // columns from the pen position to the mask's first column
    int top = 0;      // rows from the baseline up to the mask's first row
    int width = 0;
    int height = 0;
    int pitch = 0;    // bytes per mask row (rows are padded; padding is zero)
    int advance = 0;  // pen advance in whole pixels
    const uint8_t *coverage = nullptr; // height rows of pitch bytes, 0..255
    bool empty() const { return width == 0 || height == 0; }
};

class GlyphCache;

// The font file a character is drawn from, for writers that embed fonts.
struct GlyphFontFile {
    QString path;
    int index = 0;
    bool embolden = false; // bold asked for, drawn from a regular weight
    bool oblique = false;  // italic asked for, drawn from an upright face
    bool operator==(const GlyphFontFile &o) const
    {
        return path == o.path && index == o.index && embolden == o.embolden && oblique == o.oblique;
    }
};

// One face in one style at one pixel size and quality.
class GlyphFace
{
public:
    ~GlyphFace();
    GlyphFace(const GlyphFace &) = delete;
    GlyphFace &operator=(const GlyphFace &) = delete;

    // The mask of a character. A character the face lacks is taken from the
    // next font fontconfig proposes that has it; with none, an empty glyph
    // with the advance of the face's missing-glyph box.
    const GlyphMask &glyph(char32_t c) const;
    int advance(char32_t c) const { return glyph(c).advance; }
    // The file character c is drawn from: the face's own, or the fallback
    // font that has it, and the glyph's index in that file when asked for.
    // False when no installed font has it.
    bool fontFileFor(char32_t c, GlyphFontFile *out, unsigned *glyphIndex = nullptr) const;

    // Width of a string: the sum of the advances of its characters
    // (surrogate pairs are one character).
    int textWidth(QStringView text) const;

    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int lineHeight() const { return m_ascent + m_descent; } // text cell height
    int pixelSize() const { return m_pixelSize; }

    const FontKey &fontKey() const { return m_fontKey; }
    GlyphQuality quality() const { return m_quality; }
    // The installed family that actually renders this face ("Liberation Sans"
    // for "Arial"); the program reports it where a face was replaced.
    QString familyUsed() const;
    // Underline bar: rows below the baseline and thickness, in pixels.
    int underlinePosition() const { return m_underlinePos; }
    int underlineThickness() const { return m_underlineThickness; }

    struct Impl; // FreeType state, private to the cache

private:
    friend class GlyphCache;
    GlyphFace(const FontKey &fontKey, GlyphQuality quality, std::unique_ptr<Impl> impl);

    FontKey m_fontKey;
    GlyphQuality m_quality;
    int m_pixelSize = 0;
    int m_ascent = 0;
    int m_descent = 0;
    int m_underlinePos = 0;
    int m_underlineThickness = 1;
    std::unique_ptr<Impl> m_impl;
};

class GlyphCache
{
public:
    // The program-wide cache.
    static GlyphCache &instance();

    // The face for a font; never null. Sizes are taken as 1..3000 points. A face name that is not installed is
    // resolved through the built-in substitutes and fontconfig; when even that
    // fails, the fallback face (FontList entry 1) is used. Cheap: a thread's
    // recent faces of one face name and style are found without a lock.
    const GlyphFace *face(const FontKey &fontKey, GlyphQuality quality = GlyphQuality::Plain);

    GlyphCache();
    ~GlyphCache();
    GlyphCache(const GlyphCache &) = delete;
    GlyphCache &operator=(const GlyphCache &) = delete;

private:
    const GlyphFace *findOrMake(const FontKey &fontKey, GlyphQuality quality);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The blend kernel in use: "avx2", "sse2" or "scalar". The fastest the
// processor has is chosen at start (GM_BLEND=scalar|sse2 in the environment
// forces a slower one). All kernels give identical pixels.
const char *blendKernelName();
// Selects a kernel by name, for comparisons in benchmarks and tests; false
// (and no change) when the name is unknown or the processor lacks it.
// Not to be called while drawing is under way.
bool setBlendKernel(const char *name);

// Blends one mask onto `image` with its pen at (penX, baselineY). colour is
// Color32; its alpha scales the coverage. Pixels outside `clip` (and outside
// the image) are never touched; an empty clip means the whole image.
// Supported formats: ARGB32_Premultiplied (src-over on premultiplied pixels,
// transparent pixels included), RGB32 and ARGB32. Other formats are left
// unchanged (returns false).
bool drawGlyph(QImage &image, const GlyphMask &glyph, int penX, int baselineY,
               QRgb colour, const QRect &clip = QRect());

// Draws a string whose text cell has its top-left corner at (x, y), with an
// underline when the face's font is underlined. Returns the string's width.
int drawText(QImage &image, const GlyphFace &face, int x, int y, QStringView text,
             QRgb colour, const QRect &clip = QRect());
// The same for one character.
int drawChar(QImage &image, const GlyphFace &face, int x, int y, char32_t c,
             QRgb colour, const QRect &clip = QRect());
// The underline of an underlined face under `width` pixels from penX (does
// nothing when the face is not underlined).
void drawUnderlineOf(QImage &image, const GlyphFace &face, int penX, int baselineY, int width,
                     QRgb colour, const QRect &clip = QRect());
// One row of full coverage, kUnderlineBarWidth pixels wide: the stuff
// underlines are drawn from (a part of it is used for shorter bars).
inline constexpr int kUnderlineBarWidth = 4096;
const GlyphMask &underlineBar();

// Calls f(c) for each character of a string, surrogate pairs joined.
template <typename F>
void forEachChar(QStringView text, F &&f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        f(c);
    }
}

// Many characters collected first and drawn together, in the order they were
// added, on up to `threads` threads. The picture is drawn strip by strip of
// rows (each strip gets the glyphs that touch it, clipped to it), which keeps
// the work in the processor's cache. The outcome does not depend on the
// thread count.
class GlyphBatch
{
public:
    GlyphBatch() = default;
    GlyphBatch(const GlyphBatch &) = default;
    GlyphBatch(GlyphBatch &&) noexcept = default;
    GlyphBatch &operator=(const GlyphBatch &) = default;
    GlyphBatch &operator=(GlyphBatch &&) noexcept = default;
    ~GlyphBatch();

    // Room for n characters; large batches reuse the storage of earlier ones.
    void reserve(size_t n);
    void clear() { m_items.clear(); }
    size_t size() const { return m_items.size(); }

    void add(const GlyphMask *glyph, int penX, int baselineY, QRgb colour)
    {
        if (glyph && !glyph->empty())
            m_items.push_back({glyph, penX, baselineY, colour, glyph->width});
    }
    // The characters of another batch after this one's, in their order.
    void append(const GlyphBatch &other)
    {
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    }
    // A string with its text cell's top-left corner at (x, y); returns its width.
    int addText(const GlyphFace &face, int x, int y, QStringView text, QRgb colour);
    // The underline of an underlined face under `width` pixels from penX
    // (nothing when the face is not underlined).
    void addUnderline(const GlyphFace &face, int penX, int baselineY, int width, QRgb colour);
    // The first `count` characters of another batch, after these.
    void append(const GlyphBatch &other, size_t count)
    {
        count = std::min(count, other.m_items.size());
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.begin() + std::ptrdiff_t(count));
    }

    void draw(QImage &image, int threads = threadBudget()) const;
    // The same onto `image` filled with `background` first: each strip of
    // rows is filled just before its glyphs are drawn, while it is in the
    // cache. Every pixel ends as when the image was filled whole first.
    // When given, rowsDone(n) is called on the calling thread whenever rows
    // [0, n) of the image are final, n rising, the last time with its height
    // (on one thread after every strip, so that the caller can read the
    // rows while they are still in the cache).
    void drawOnBackground(QImage &image, QRgb background, int threads = threadBudget(),
                          const std::function<void(int rows)> &rowsDone = {}) const;

    // Batches made side by side and drawn strip by strip as they come:
    // once complete, a batch lists its characters by strip (the strips
    // drawOnBackground uses) of a picture, and drawListedStrip draws those
    // of one strip, clipped to it, in order. Filling strip s with the
    // background and drawing it from every batch, batch after batch, gives
    // the strip drawOnBackground of all of them joined in that order gives.
    struct Canvas {
        uchar *bits = nullptr; // null: not a format the batches draw on
        qsizetype bpl = 0;
        int width = 0, height = 0, stripRows = 1, strips = 0;
        bool straight = false;
    };
    static Canvas canvasOf(QImage &image);
    static void fillStrip(const Canvas &canvas, int strip, QRgb background);
    struct StripList {
        int firstStrip = 0;
        std::vector<uint32_t> start; // per strip from firstStrip: its entries' range in `entries`
        std::vector<uint32_t> entries;
        int topRow = INT_MAX; // the highest picture row a listed character reaches
    };
    StripList listStrips(const Canvas &canvas) const;
    void drawListedStrip(const Canvas &canvas, const StripList &list, int strip) const;

private:
    void drawStrips(QImage &image, const QRgb *background, int threads,
                    const std::function<void(int rows)> &rowsDone = {}) const;

    struct Item {
        const GlyphMask *glyph;
        int x;
        int y;
        QRgb colour;
        int width; // columns of the mask to draw (underline bars use fewer)
    };
    std::vector<Item> m_items;
};

} // namespace gm
