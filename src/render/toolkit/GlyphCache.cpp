#include "render/toolkit/GlyphCache.h"

#include "base/StartThread.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/Recycle.h"

#include <QHash>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

namespace gm {

int pointsToPixels(int points)
{
    // MulDiv(points, 96, 72): halves away from zero.
    const long long n = static_cast<long long>(points) * kBitmapDpi;
    const long long px = (n >= 0) ? (n + 36) / 72 : -((-n + 36) / 72);
    return static_cast<int>(std::clamp<long long>(px, 1, 10000));
}

// ---------------------------------------------------------------------------
// FreeType state. All FreeType calls go through one mutex: rasterising is rare
// (once per glyph), lookups of finished glyphs never take it.

namespace {

constexpr int kMaskTailPadding = 32; // vector loads may read past a row's end
// Sizes beyond these are drawn at the limit: a mask of a 4000 px em is
// already 16 MB.
constexpr int kMaxPointSize = 3000;
constexpr int kMaxSupersampledPixels = 1024;

struct FreeTypeState {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::map<std::pair<QString, int>, FT_Face> faces; // by file and index

    FreeTypeState() { FT_Init_FreeType(&library); }
    ~FreeTypeState()
    {
        for (auto &f : faces)
            FT_Done_Face(f.second);
        if (library)
            FT_Done_FreeType(library);
    }

    // Caller holds the mutex.
    FT_Face open(const QString &path, int index)
    {
        const auto key = std::make_pair(path, index);
        auto it = faces.find(key);
        if (it != faces.end())
            return it->second;
        FT_Face face = nullptr;
        if (!library || FT_New_Face(library, path.toLocal8Bit().constData(), index, &face) != 0)
            face = nullptr;
        if (face)
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        faces.emplace(key, face); // a failure is remembered too
        return face;
    }
};

FreeTypeState &freeType()
{
    static FreeTypeState state;
    return state;
}

// Owned storage of one glyph.
struct GlyphStore {
    GlyphMask mask;
    std::unique_ptr<uint8_t[]> data;
};

} // namespace

// One (file, style) source of glyphs: the primary font or a fallback.
struct GlyphSource {
    FT_Face face = nullptr;
    bool embolden = false;
    bool oblique = false;
    QString path; // the font file, for writers that embed it
    int index = 0;
};

struct GlyphFace::Impl {
    GlyphSource primary;
    QString family;
    FcFontSet *fallbacks = nullptr;  // fontconfig's sort for the face, made when needed
    bool fallbacksTried = false;
    std::vector<GlyphSource> fallbackSources; // parallel to fallbacks->fonts

    std::atomic<const GlyphMask *> latin[256] = {};
    std::shared_mutex otherMutex;
    std::unordered_map<char32_t, const GlyphMask *> other;
    std::deque<GlyphStore> store; // guarded by the FreeType mutex

    ~Impl()
    {
        if (fallbacks)
            FcFontSetDestroy(fallbacks);
    }
};

GlyphFace::GlyphFace(const FontKey &fontKey, GlyphQuality quality, std::unique_ptr<Impl> impl)
    : m_fontKey(fontKey), m_quality(quality), m_impl(std::move(impl))
{
}

GlyphFace::~GlyphFace() = default;

QString GlyphFace::familyUsed() const
{
    return m_impl->family;
}

namespace {

// Loads glyph index gi of src at pixelSize with light hinting and renders it
// into an 8-bit coverage bitmap. Caller holds the FreeType mutex.
bool renderGlyph(const GlyphSource &src, FT_UInt gi, int pixelSize, FT_Bitmap *out, int *left,
                 int *top, int *advance)
{
    FT_Face face = src.face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return false;
    if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0
        && FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (src.oblique && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_GlyphSlot_Oblique(slot);
    // Advances as QPainter lays text out under light hinting: the unhinted
    // advance rounded to whole pixels, plus what synthetic bold adds.
    const FT_Pos hinted = slot->advance.x;
    if (src.embolden)
        FT_GlyphSlot_Embolden(slot);
    *advance = static_cast<int>((slot->linearHoriAdvance + 0x8000) >> 16)
               + static_cast<int>((slot->advance.x - hinted + 32) >> 6);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0)
        return false;
    FT_Bitmap_Init(out);
    if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && slot->bitmap.num_grays == 256) {
        if (FT_Bitmap_Copy(freeType().library, &slot->bitmap, out) != 0)
            return false;
    } else {
        if (FT_Bitmap_Convert(freeType().library, &slot->bitmap, out, 1) != 0)
            return false;
        // Converted bitmaps hold levels 0..num_grays-1; spread them to 0..255.
        const int levels = std::max<int>(2, out->num_grays);
        for (unsigned r = 0; r < out->rows; ++r) {
            uint8_t *row = out->buffer + static_cast<ptrdiff_t>(r) * out->pitch;
            for (unsigned c = 0; c < out->width; ++c)
                row[c] = static_cast<uint8_t>(std::min(255, row[c] * 255 / (levels - 1)));
        }
    }
    *left = slot->bitmap_left;
    *top = slot->bitmap_top;
    return true;
}

void fillStore(GlyphStore &g, int left, int top, int width, int height)
{
    g.mask.left = left;
    g.mask.top = top;
    g.mask.width = width;
    g.mask.height = height;
    g.mask.pitch = (width + 15) & ~15;
    const size_t bytes = static_cast<size_t>(g.mask.pitch) * static_cast<size_t>(height)
                         + kMaskTailPadding;
    g.data.reset(new uint8_t[bytes]);
    std::memset(g.data.get(), 0, bytes);
    g.mask.coverage = g.data.get();
}

} // namespace

// ---------------------------------------------------------------------------

struct GlyphCache::Impl {
    struct Key {
        QString face;
        int size;
        bool bold, italic, underline;
        GlyphQuality quality;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const
        {
            return qHash(k.face.toLower()) ^ (size_t(k.size) * 131) ^ (size_t(k.bold) << 20)
                   ^ (size_t(k.italic) << 21) ^ (size_t(k.underline) << 22)
                   ^ (size_t(k.quality) << 23);
        }
    };
    std::mutex mutex;
    std::unordered_map<Key, std::unique_ptr<GlyphFace>, KeyHash> faces;
};

GlyphCache::GlyphCache() : m_impl(std::make_unique<Impl>()) {}
GlyphCache::~GlyphCache() = default;

GlyphCache &GlyphCache::instance()
{
    static GlyphCache cache;
    return cache;
}

namespace {

// Font-wide metrics of a face at a pixel size, as QFontMetrics gives them:
// ascent and descent from the horizontal header, each rounded to whole
// pixels, so text laid out here lines up with text QPainter draws.
void faceMetrics(FT_Face face, int px, int *ascent, int *descent, int *ulPos, int *ulThick)
{
    const double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    double asc = face->ascender;
    double desc = -face->descender;
    if (asc <= 0 && desc <= 0) {
        if (auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            if (os2->version != 0xFFFF) {
                asc = os2->usWinAscent;
                desc = os2->usWinDescent;
            }
        }
    }
    *ascent = std::max(1, static_cast<int>(std::lround(asc * px / upem)));
    *descent = std::max(0, static_cast<int>(std::lround(desc * px / upem)));
    *ulPos = std::max(1, static_cast<int>(std::lround(-face->underline_position * px / upem)));
    *ulThick = std::max(1, static_cast<int>(std::lround(face->underline_thickness * px / upem)));
}

} // namespace

namespace {

// Renderers change the size from one character to the next but rarely the
// face: each thread remembers the faces of its last face and style by size,
// so most look-ups take no lock.
struct RecentFaces {
    const void *owner = nullptr;
    FontKey fontKey;
    GlyphQuality quality = GlyphQuality::Plain;
    std::array<const GlyphFace *, 256> bySize{};

    bool sameStyle(const void *o, const FontKey &s, GlyphQuality q) const
    {
        return owner == o && quality == q && fontKey.bold == s.bold && fontKey.italic == s.italic
               && fontKey.underline == s.underline && fontKey.face == s.face;
    }
};
thread_local RecentFaces t_recent;

} // namespace

const GlyphFace *GlyphCache::face(const FontKey &keyIn, GlyphQuality quality)
{
    const bool recentSize = keyIn.size > 0 && keyIn.size < 256;
    if (recentSize && t_recent.sameStyle(this, keyIn, quality)) {
        if (const GlyphFace *f = t_recent.bySize[size_t(keyIn.size)])
            return f;
    }
    const GlyphFace *found = findOrMake(keyIn, quality);
    if (recentSize) {
        if (!t_recent.sameStyle(this, keyIn, quality)) {
            t_recent.owner = this;
            t_recent.fontKey = keyIn;
            t_recent.quality = quality;
            t_recent.bySize.fill(nullptr);
        }
        t_recent.bySize[size_t(keyIn.size)] = found;
    }
    return found;
}

const GlyphFace *GlyphCache::findOrMake(const FontKey &keyIn, GlyphQuality quality)
{
    FontKey fontKey = keyIn;
    if (fontKey.face.isEmpty())
        fontKey.face = fontListEntry(kFallbackFontEntry);
    fontKey.size = std::clamp(fontKey.size, 1, kMaxPointSize);
    Impl::Key key{fontKey.face, fontKey.size, fontKey.bold, fontKey.italic, fontKey.underline, quality};

    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->faces.find(key);
    if (it != m_impl->faces.end())
        return it->second.get();

    auto impl = std::make_unique<GlyphFace::Impl>();
    FontFile file;
    FreeTypeState &ft = freeType();
    {
        std::lock_guard<std::mutex> ftLock(ft.mutex);
        if (resolveFontFile(fontKey.face, fontKey.bold, fontKey.italic, &file))
            impl->primary.face = ft.open(file.path, file.index);
        if (!impl->primary.face
            && resolveFontFile(fontListEntry(kFallbackFontEntry), fontKey.bold, fontKey.italic, &file))
            impl->primary.face = ft.open(file.path, file.index);
    }
    impl->primary.embolden = file.embolden;
    impl->primary.oblique = file.oblique;
    impl->primary.path = file.path;
    impl->primary.index = file.index;
    impl->family = file.family;

    std::unique_ptr<GlyphFace> face(new GlyphFace(fontKey, quality, std::move(impl)));
    face->m_pixelSize = pointsToPixels(fontKey.size);
    if (FT_Face f = face->m_impl->primary.face) {
        std::lock_guard<std::mutex> ftLock(ft.mutex);
        faceMetrics(f, face->m_pixelSize, &face->m_ascent, &face->m_descent,
                    &face->m_underlinePos, &face->m_underlineThickness);
    } else {
        // No font at all: a plain box layout so callers still get sane sizes.
        face->m_ascent = (face->m_pixelSize * 9 + 5) / 10;
        face->m_descent = face->m_pixelSize - face->m_ascent + 1;
    }
    const GlyphFace *result = face.get();
    m_impl->faces.emplace(std::move(key), std::move(face));
    return result;
}

namespace {

// Finds a source that has character c: the primary face, else the first of
// fontconfig's sorted fallbacks that covers it. Caller holds the FreeType mutex.
const GlyphSource *sourceFor(GlyphFace::Impl &impl, const FontKey &fontKey, char32_t c, FT_UInt *gi)
{
    if (impl.primary.face) {
        *gi = FT_Get_Char_Index(impl.primary.face, c);
        if (*gi != 0)
            return &impl.primary;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return nullptr; // control characters draw nothing
    if (!impl.fallbacksTried) {
        impl.fallbacksTried = true;
        FcPattern *p = FcPatternCreate();
        const QByteArray fam = impl.family.toUtf8();
        if (p) {
            FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(fam.constData()));
            FcPatternAddInteger(p, FC_WEIGHT, fontKey.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(p, FC_SLANT, fontKey.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcPatternAddBool(p, FC_SCALABLE, FcTrue);
            FcConfigSubstitute(nullptr, p, FcMatchPattern);
            FcDefaultSubstitute(p);
            FcResult r;
            impl.fallbacks = FcFontSort(nullptr, p, FcTrue, nullptr, &r);
            FcPatternDestroy(p);
        }
        if (impl.fallbacks)
            impl.fallbackSources.resize(static_cast<size_t>(impl.fallbacks->nfont));
    }
    if (!impl.fallbacks)
        return nullptr;
    for (int i = 0; i < impl.fallbacks->nfont; ++i) {
        FcPattern *font = impl.fallbacks->fonts[i];
        FcCharSet *cs = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch || !cs
            || !FcCharSetHasChar(cs, c))
            continue;
        GlyphSource &src = impl.fallbackSources[static_cast<size_t>(i)];
        if (!src.face) {
            FcChar8 *file = nullptr;
            int index = 0;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
                continue;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            src.path = QString::fromUtf8(reinterpret_cast<char *>(file));
            src.index = index;
            src.face = freeType().open(src.path, index);
            if (!src.face)
                continue;
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(font, FC_SLANT, 0, &slant);
            src.embolden = fontKey.bold && weight < FC_WEIGHT_DEMIBOLD;
            src.oblique = fontKey.italic && slant == FC_SLANT_ROMAN;
        }
        *gi = FT_Get_Char_Index(src.face, c);
        if (*gi != 0)
            return &src;
    }
    return nullptr;
}

} // namespace

const GlyphMask &GlyphFace::glyph(char32_t c) const
{
    Impl &impl = *m_impl;
    auto cached = [&impl, c]() -> const GlyphMask * {
        if (c < 256)
            return impl.latin[c].load(std::memory_order_acquire);
        std::shared_lock<std::shared_mutex> read(impl.otherMutex);
        auto it = impl.other.find(c);
        return it != impl.other.end() ? it->second : nullptr;
    };
    if (const GlyphMask *g = cached())
        return *g;

    FreeTypeState &ft = freeType();
    std::lock_guard<std::mutex> lock(ft.mutex);
    // Another thread may have made it meanwhile.
    if (const GlyphMask *g = cached())
        return *g;

    GlyphStore &g = impl.store.emplace_back();
    FT_UInt gi = 0;
    const GlyphSource *src = sourceFor(impl, m_fontKey, c, &gi);
    if (!src && impl.primary.face && !(c < 0x20 || (c >= 0x7F && c < 0xA0))) {
        // Nothing has it: keep the advance of the missing-glyph box, draw nothing.
        FT_Bitmap bm;
        int l, t, adv = 0;
        if (renderGlyph(impl.primary, 0, m_pixelSize, &bm, &l, &t, &adv))
            FT_Bitmap_Done(ft.library, &bm);
        g.mask.advance = adv;
    }
    if (src) {
        FT_Bitmap bm;
        int left = 0, top = 0, advance = 0;
        // Large characters gain nothing from supersampling; the double-size
        // bitmap would only cost memory.
        if (m_quality == GlyphQuality::Plain || m_pixelSize > kMaxSupersampledPixels) {
            if (renderGlyph(*src, gi, m_pixelSize, &bm, &left, &top, &advance)) {
                fillStore(g, left, top, static_cast<int>(bm.width), static_cast<int>(bm.rows));
                for (unsigned r = 0; r < bm.rows; ++r)
                    std::memcpy(g.data.get() + static_cast<size_t>(r) * g.mask.pitch,
                                bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch, bm.width);
                FT_Bitmap_Done(ft.library, &bm);
            }
        } else {
            // The advance of the plain size keeps layouts alike in both qualities.
            FT_Bitmap plain;
            int pl, pt;
            if (renderGlyph(*src, gi, m_pixelSize, &plain, &pl, &pt, &advance))
                FT_Bitmap_Done(ft.library, &plain);
            int adv2 = 0;
            if (renderGlyph(*src, gi, m_pixelSize * 2, &bm, &left, &top, &adv2)) {
                // Align the double-size bitmap to the 2 x 2 grid of the pen
                // position, then average each 2 x 2 block into one pixel.
                const int l0 = static_cast<int>(std::floor(left / 2.0));
                const int t0 = static_cast<int>(std::ceil(top / 2.0));
                const int sx = left - 2 * l0;    // 0 or 1 columns of shift
                const int sy = 2 * t0 - top;     // 0 or 1 rows of shift
                const int w = (static_cast<int>(bm.width) + sx + 1) / 2;
                const int h = (static_cast<int>(bm.rows) + sy + 1) / 2;
                fillStore(g, l0, t0, w, h);
                auto at = [&](int r, int c2) -> int {
                    r -= sy;
                    c2 -= sx;
                    if (r < 0 || c2 < 0 || r >= static_cast<int>(bm.rows)
                        || c2 >= static_cast<int>(bm.width))
                        return 0;
                    return bm.buffer[static_cast<ptrdiff_t>(r) * bm.pitch + c2];
                };
                for (int r = 0; r < h; ++r) {
                    uint8_t *row = g.data.get() + static_cast<size_t>(r) * g.mask.pitch;
                    for (int c2 = 0; c2 < w; ++c2) {
                        const int sum = at(2 * r, 2 * c2) + at(2 * r, 2 * c2 + 1)
                                        + at(2 * r + 1, 2 * c2) + at(2 * r + 1, 2 * c2 + 1);
                        row[c2] = static_cast<uint8_t>((sum + 2) / 4);
                    }
                }
                FT_Bitmap_Done(ft.library, &bm);
            }
        }
        g.mask.advance = advance;
    }

    const GlyphMask *result = &g.mask;
    if (c < 256) {
        impl.latin[c].store(result, std::memory_order_release);
    } else {
        std::unique_lock<std::shared_mutex> write(impl.otherMutex);
        impl.other.emplace(c, result);
    }
    return *result;
}

bool GlyphFace::fontFileFor(char32_t c, GlyphFontFile *out, unsigned *glyphIndex) const
{
    FreeTypeState &ft = freeType();
    std::lock_guard<std::mutex> lock(ft.mutex);
    FT_UInt gi = 0;
    const GlyphSource *src = sourceFor(*m_impl, m_fontKey, c, &gi);
    if (!src || src->path.isEmpty())
        return false;
    out->path = src->path;
    out->index = src->index;
    out->embolden = src->embolden;
    out->oblique = src->oblique;
    if (glyphIndex)
        *glyphIndex = gi;
    return true;
}

int GlyphFace::textWidth(QStringView text) const
{
    int w = 0;
    forEachChar(text, [&](char32_t c) { w += advance(c); });
    return w;
}

// ---------------------------------------------------------------------------
// Blending. A pixel p of a premultiplied picture moves toward the colour
// (255, R, G, B) by m = coverage x colour alpha / 255:
//     out = round((p x (255 - m) + target x m) / 255)   for each channel.
// That is src-over on premultiplied pixels, transparent ones included. The
// scalar, SSE2 and AVX2 kernels compute exactly the same numbers.

namespace {

inline uint32_t div255r(uint32_t v)
{
    v += 128;
    return (v + (v >> 8)) >> 8;
}

struct BlendColour {
    uint32_t target; // 0xFF RR GG BB
    uint32_t alpha;  // colour alpha 0..255
};

void blendRowScalar(uint32_t *dst, const uint8_t *cov, int n, BlendColour col)
{
    const uint32_t t[4] = {col.target & 0xFF, (col.target >> 8) & 0xFF,
                           (col.target >> 16) & 0xFF, 255};
    for (int i = 0; i < n; ++i) {
        uint32_t m = cov[i];
        if (col.alpha != 255)
            m = div255r(m * col.alpha);
        if (m == 0)
            continue;
        const uint32_t p = dst[i];
        const uint32_t im = 255 - m;
        uint32_t out = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const uint32_t pc = (p >> (8 * ch)) & 0xFF;
            out |= div255r(pc * im + t[ch] * m) << (8 * ch);
        }
        dst[i] = out;
    }
}

// 16-bit lanes: round(v / 255) for v <= 65025.
inline __m128i div255r_sse2(__m128i v)
{
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

void blendRowSse2(uint32_t *dst, const uint8_t *cov, int n, BlendColour col)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v255 = _mm_set1_epi16(255);
    const __m128i target = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(col.target)), zero);
    const __m128i alpha = _mm_set1_epi16(static_cast<short>(col.alpha));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        int32_t c4;
        std::memcpy(&c4, cov + i, 4);
        if (c4 == 0)
            continue;
        __m128i m = _mm_unpacklo_epi8(_mm_cvtsi32_si128(c4), zero); // m0..m3 as 16-bit
        if (col.alpha != 255)
            m = div255r_sse2(_mm_mullo_epi16(m, alpha));
        m = _mm_unpacklo_epi16(m, m);               // m0 m0 m1 m1 m2 m2 m3 m3
        const __m128i mlo = _mm_unpacklo_epi32(m, m); // m0 x4, m1 x4
        const __m128i mhi = _mm_unpackhi_epi32(m, m); // m2 x4, m3 x4
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
        __m128i lo = _mm_unpacklo_epi8(d, zero);
        __m128i hi = _mm_unpackhi_epi8(d, zero);
        lo = div255r_sse2(_mm_add_epi16(_mm_mullo_epi16(lo, _mm_sub_epi16(v255, mlo)),
                                        _mm_mullo_epi16(target, mlo)));
        hi = div255r_sse2(_mm_add_epi16(_mm_mullo_epi16(hi, _mm_sub_epi16(v255, mhi)),
                                        _mm_mullo_epi16(target, mhi)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(lo, hi));
    }
    if (i < n)
        blendRowScalar(dst + i, cov + i, n - i, col);
}

__attribute__((target("avx2"))) inline __m256i div255r_avx2(__m256i v)
{
    v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i blend8(__m256i d, __m256i m32, __m256i target,
                                                      __m256i alpha, bool partAlpha)
{
    // m32: one coverage per 32-bit lane (pixels 0..3 in the low half, 4..7 high).
    const __m256i zero = _mm256_setzero_si256();
    const __m256i v255 = _mm256_set1_epi16(255);
    __m256i m = _mm256_or_si256(m32, _mm256_slli_epi32(m32, 16)); // (m, m) per pixel
    if (partAlpha)
        m = div255r_avx2(_mm256_mullo_epi16(m, alpha));
    const __m256i mlo = _mm256_unpacklo_epi32(m, m); // pixels 0,1 | 4,5
    const __m256i mhi = _mm256_unpackhi_epi32(m, m); // pixels 2,3 | 6,7
    __m256i lo = _mm256_unpacklo_epi8(d, zero);
    __m256i hi = _mm256_unpackhi_epi8(d, zero);
    lo = div255r_avx2(_mm256_add_epi16(_mm256_mullo_epi16(lo, _mm256_sub_epi16(v255, mlo)),
                                       _mm256_mullo_epi16(target, mlo)));
    hi = div255r_avx2(_mm256_add_epi16(_mm256_mullo_epi16(hi, _mm256_sub_epi16(v255, mhi)),
                                       _mm256_mullo_epi16(target, mhi)));
    return _mm256_packus_epi16(lo, hi);
}

__attribute__((target("avx2"))) void blendRowAvx2(uint32_t *dst, const uint8_t *cov, int n,
                                                  BlendColour col)
{
    const __m256i target = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(col.target)),
                                                _mm256_setzero_si256());
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(col.alpha));
    const bool partAlpha = col.alpha != 255;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        int64_t c8;
        std::memcpy(&c8, cov + i, 8);
        if (c8 == 0)
            continue;
        const __m256i m32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(c8));
        __m256i *p = reinterpret_cast<__m256i *>(dst + i);
        _mm256_storeu_si256(p, blend8(_mm256_loadu_si256(p), m32, target, alpha, partAlpha));
    }
    const int rest = n - i;
    if (rest > 0) {
        // The row's last pixels: masked load and store, so nothing past the
        // row end is read or written (the mask rows are padded, the picture
        // is not).
        int64_t c8 = 0;
        std::memcpy(&c8, cov + i, static_cast<size_t>(rest));
        if (c8 != 0) {
            const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), lanes);
            int *p = reinterpret_cast<int *>(dst + i);
            const __m256i d = _mm256_maskload_epi32(p, mask);
            const __m256i m32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(c8));
            _mm256_maskstore_epi32(p, mask, blend8(d, m32, target, alpha, partAlpha));
        }
    }
}

__attribute__((target("avx"))) void clearUpperAvx()
{
    _mm256_zeroupper();
}

using BlendRowFn = void (*)(uint32_t *, const uint8_t *, int, BlendColour);

struct Kernel {
    BlendRowFn fn;
    const char *name;
    bool avx;
};

Kernel chooseKernel()
{
    __builtin_cpu_init();
    const bool hasAvx = __builtin_cpu_supports("avx");
    const bool hasAvx2 = __builtin_cpu_supports("avx2");
    const char *forced = std::getenv("GM_BLEND");
    const QByteArray f = forced ? QByteArray(forced) : QByteArray();
    if (f == "scalar")
        return {blendRowScalar, "scalar", hasAvx};
    if (f == "sse2" || !hasAvx2)
        return {blendRowSse2, "sse2", hasAvx};
    return {blendRowAvx2, "avx2", hasAvx};
}

Kernel &kernel()
{
    static Kernel k = chooseKernel();
    return k;
}

BlendColour blendColour(QRgb colour)
{
    return {0xFF000000u | (colour & 0xFFFFFFu), static_cast<uint32_t>(qAlpha(colour))};
}

// Blends a rectangle of a mask (or a solid span when cov is null) onto one
// row of a straight-alpha picture.
void blendRowStraight(uint32_t *dst, const uint8_t *cov, int n, BlendColour col)
{
    for (int i = 0; i < n; ++i) {
        if (cov[i] == 0)
            continue;
        uint32_t p = qPremultiply(dst[i]);
        blendRowScalar(&p, cov + i, 1, col);
        dst[i] = qUnpremultiply(p);
    }
}

// Opaque pixels read the same straight and premultiplied, and stay opaque
// when blended, so a run of them takes the fast kernels on any format.
inline bool opaqueRun(const uint32_t *row, int n)
{
    uint32_t all = 0xFF000000u;
    for (int i = 0; i < n; ++i)
        all &= row[i];
    return (all & 0xFF000000u) == 0xFF000000u;
}

bool blendable(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return true;
    default:
        return false;
    }
}

// Clip rectangle for drawing: the image, narrowed by an optional clip.
QRect clipRect(const QImage &image, const QRect &clip)
{
    const QRect all = image.rect();
    return clip.isNull() ? all : all.intersected(clip);
}

// Draws one mask with the clip already made; `rows` are the picture's rows.
void blendMask(uchar *bits, qsizetype bpl, bool straight, const GlyphMask &g, int width, int penX,
               int baselineY, BlendColour col, const QRect &clip, BlendRowFn fn)
{
    const int x0 = penX + g.left;
    const int y0 = baselineY - g.top;
    const int cx0 = std::max(x0, clip.left());
    const int cx1 = std::min(x0 + std::min(width, g.width), clip.right() + 1);
    const int cy0 = std::max(y0, clip.top());
    const int cy1 = std::min(y0 + g.height, clip.bottom() + 1);
    if (cx0 >= cx1 || cy0 >= cy1)
        return;
    const int n = cx1 - cx0;
    // The kernels are fastest on whole vectors. Past the glyph's last column
    // the mask rows hold zero coverage, which leaves pixels as they are, so a
    // row may be run to a multiple of 8 when that stays inside the clip (the
    // same row of the same band) and inside the mask row's zero padding.
    const int n8 = (n + 7) & ~7;
    const int nRun = (width == g.width && cx0 + n8 <= clip.right() + 1
                      && (cx0 - x0) + n8 <= g.pitch)
                         ? n8
                         : n;
    for (int y = cy0; y < cy1; ++y) {
        uint32_t *row = reinterpret_cast<uint32_t *>(bits + static_cast<qsizetype>(y) * bpl) + cx0;
        const uint8_t *cov = g.coverage + static_cast<size_t>(y - y0) * g.pitch + (cx0 - x0);
        if (straight && !opaqueRun(row, nRun))
            blendRowStraight(row, cov, n, col);
        else
            fn(row, cov, nRun, col);
    }
}

const GlyphMask &solidRow() { return underlineBar(); }

void drawUnderline(QImage &image, const GlyphFace &face, int x, int baseline, int width,
                   QRgb colour, const QRect &clip)
{
    const GlyphMask &bar = solidRow();
    for (int t = 0; t < face.underlineThickness(); ++t) {
        for (int start = 0; start < width; start += bar.width) {
            // A shorter bar is the end of the long one, so that zero
            // coverage follows it as after any mask row.
            GlyphMask part = bar;
            part.width = std::min(bar.width, width - start);
            part.coverage = bar.coverage + (bar.width - part.width);
            part.pitch = part.width + 16;
            drawGlyph(image, part, x + start, baseline + face.underlinePosition() + t, colour,
                      clip);
        }
    }
}

} // namespace

// A solid bar (the underline) as a mask of full coverage.
const GlyphMask &underlineBar()
{
    static const std::vector<uint8_t> ones = [] {
        std::vector<uint8_t> v(kUnderlineBarWidth + kMaskTailPadding, 0);
        std::fill(v.begin(), v.begin() + kUnderlineBarWidth, uint8_t(255));
        return v;
    }();
    static GlyphMask g = [] {
        GlyphMask m;
        m.width = kUnderlineBarWidth;
        m.height = 1;
        m.pitch = kUnderlineBarWidth;
        m.coverage = ones.data();
        return m;
    }();
    return g;
}

void drawUnderlineOf(QImage &image, const GlyphFace &face, int penX, int baselineY, int width,
                     QRgb colour, const QRect &clip)
{
    if (face.fontKey().underline && width > 0)
        drawUnderline(image, face, penX, baselineY, width, colour, clip);
}

const char *blendKernelName()
{
    return kernel().name;
}

bool setBlendKernel(const char *name)
{
    const QByteArray n(name ? name : "");
    Kernel &k = kernel();
    if (n == "scalar")
        k = {blendRowScalar, "scalar", k.avx};
    else if (n == "sse2")
        k = {blendRowSse2, "sse2", k.avx};
    else if (n == "avx2" && __builtin_cpu_supports("avx2"))
        k = {blendRowAvx2, "avx2", k.avx};
    else
        return false;
    return true;
}

bool drawGlyph(QImage &image, const GlyphMask &glyph, int penX, int baselineY, QRgb colour,
               const QRect &clip)
{
    if (!blendable(image))
        return false;
    if (glyph.empty() || qAlpha(colour) == 0)
        return true;
    const QRect c = clipRect(image, clip);
    if (c.isEmpty())
        return true;
    const Kernel &k = kernel();
    blendMask(image.bits(), image.bytesPerLine(), image.format() == QImage::Format_ARGB32, glyph,
              glyph.width, penX, baselineY, blendColour(colour), c, k.fn);
    return true;
}

int drawText(QImage &image, const GlyphFace &face, int x, int y, QStringView text, QRgb colour,
             const QRect &clip)
{
    const int baseline = y + face.ascent();
    int pen = x;
    forEachChar(text, [&](char32_t c) {
        const GlyphMask &g = face.glyph(c);
        drawGlyph(image, g, pen, baseline, colour, clip);
        pen += g.advance;
    });
    if (face.fontKey().underline && pen > x)
        drawUnderline(image, face, x, baseline, pen - x, colour, clip);
    return pen - x;
}

int drawChar(QImage &image, const GlyphFace &face, int x, int y, char32_t c, QRgb colour,
             const QRect &clip)
{
    const GlyphMask &g = face.glyph(c);
    const int baseline = y + face.ascent();
    drawGlyph(image, g, x, baseline, colour, clip);
    if (face.fontKey().underline && g.advance > 0)
        drawUnderline(image, face, x, baseline, g.advance, colour, clip);
    return g.advance;
}

int GlyphBatch::addText(const GlyphFace &face, int x, int y, QStringView text, QRgb colour)
{
    const int baseline = y + face.ascent();
    int pen = x;
    forEachChar(text, [&](char32_t c) {
        const GlyphMask &g = face.glyph(c);
        add(&g, pen, baseline, colour);
        pen += g.advance;
    });
    addUnderline(face, x, baseline, pen - x, colour);
    return pen - x;
}

void GlyphBatch::addUnderline(const GlyphFace &face, int penX, int baselineY, int width,
                              QRgb colour)
{
    if (!face.fontKey().underline || width <= 0)
        return;
    const GlyphMask &bar = underlineBar();
    for (int t = 0; t < face.underlineThickness(); ++t) {
        for (int start = 0; start < width; start += bar.width)
            m_items.push_back({&bar, penX + start, baselineY + face.underlinePosition() + t,
                               colour, std::min(bar.width, width - start)});
    }
}

GlyphBatch::~GlyphBatch()
{
    RecycledVectors<Item>::give(std::move(m_items));
}

void GlyphBatch::reserve(size_t n)
{
    if (m_items.empty() && m_items.capacity() < n)
        m_items = RecycledVectors<Item>::take(n);
    else
        m_items.reserve(n);
}

void GlyphBatch::draw(QImage &image, int threads) const
{
    drawStrips(image, nullptr, threads);
}

void GlyphBatch::drawOnBackground(QImage &image, QRgb background, int threads,
                                  const std::function<void(int rows)> &rowsDone) const
{
    drawStrips(image, &background, threads, rowsDone);
}

namespace {
int stripRowsOf(qsizetype bpl)
{
    return std::clamp(static_cast<int>((256 * 1024) / std::max<qsizetype>(bpl, 1)), 8, 256);
}
} // namespace

GlyphBatch::Canvas GlyphBatch::canvasOf(QImage &image)
{
    Canvas c;
    c.width = image.width();
    c.height = image.height();
    c.bpl = image.bytesPerLine();
    c.stripRows = stripRowsOf(c.bpl);
    c.strips = (c.height + c.stripRows - 1) / c.stripRows;
    if (blendable(image)) {
        c.bits = image.bits();
        c.straight = image.format() == QImage::Format_ARGB32;
    }
    return c;
}

void GlyphBatch::fillStrip(const Canvas &canvas, int strip, QRgb background)
{
    if (!canvas.bits)
        return;
    const int top = strip * canvas.stripRows;
    const int bottom = std::min(top + canvas.stripRows, canvas.height);
    for (int y = top; y < bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(canvas.bits + qsizetype(y) * canvas.bpl);
        std::fill(row, row + canvas.width, background);
    }
}

GlyphBatch::StripList GlyphBatch::listStrips(const Canvas &canvas) const
{
    StripList list;
    const int height = canvas.height, stripRows = canvas.stripRows;
    int first = INT_MAX, last = -1;
    auto range = [&](const Item &it, int *a, int *b) {
        const int y0 = it.y - it.glyph->top;
        const int y1 = y0 + it.glyph->height; // exclusive
        if (y1 <= 0 || y0 >= height)
            return false;
        *a = std::max(y0, 0) / stripRows;
        *b = (std::min(y1, height) - 1) / stripRows;
        return true;
    };
    for (const Item &it : m_items) {
        int a, b;
        if (range(it, &a, &b)) {
            first = std::min(first, a);
            last = std::max(last, b);
            list.topRow = std::min(list.topRow, std::max(it.y - it.glyph->top, 0));
        }
    }
    if (last < 0)
        return list;
    list.firstStrip = first;
    const size_t n = size_t(last - first + 1);
    list.start.assign(n + 1, 0);
    for (const Item &it : m_items) {
        int a, b;
        if (range(it, &a, &b))
            for (int s2 = a; s2 <= b; ++s2)
                ++list.start[size_t(s2 - first) + 1];
    }
    for (size_t i = 0; i < n; ++i)
        list.start[i + 1] += list.start[i];
    list.entries.resize(list.start[n]);
    std::vector<uint32_t> fill(list.start.begin(), list.start.end() - 1);
    for (size_t i = 0; i < m_items.size(); ++i) {
        int a, b;
        if (range(m_items[i], &a, &b))
            for (int s2 = a; s2 <= b; ++s2)
                list.entries[fill[size_t(s2 - first)]++] = static_cast<uint32_t>(i);
    }
    return list;
}

void GlyphBatch::drawListedStrip(const Canvas &canvas, const StripList &list, int strip) const
{
    const int i = strip - list.firstStrip;
    if (!canvas.bits || i < 0 || size_t(i) + 1 >= list.start.size())
        return;
    const Kernel &k = kernel();
    const int top = strip * canvas.stripRows;
    const QRect clip(0, top, canvas.width, std::min(top + canvas.stripRows, canvas.height) - top);
    for (uint32_t j = list.start[size_t(i)]; j < list.start[size_t(i) + 1]; ++j) {
        const Item &it = m_items[list.entries[j]];
        blendMask(canvas.bits, canvas.bpl, canvas.straight, *it.glyph, it.width, it.x, it.y,
                  blendColour(it.colour), clip, k.fn);
    }
}

void GlyphBatch::drawStrips(QImage &image, const QRgb *background, int threads,
                            const std::function<void(int rows)> &rowsDone) const
{
    if (!blendable(image) || m_items.empty()) {
        if (background)
            image.fill(*background);
        if (rowsDone)
            rowsDone(image.height());
        return;
    }
    const Kernel &k = kernel();
    if (k.avx)
        clearUpperAvx(); // SSE code after 256-bit code runs slowly without it
    const bool straight = image.format() == QImage::Format_ARGB32;
    uchar *bits = image.bits();
    const qsizetype bpl = image.bytesPerLine();
    const int w = image.width();
    const int h = image.height();

    // The picture is cut into strips of rows small enough to stay in the
    // processor's cache. Each glyph is listed, in the batch's order, under
    // every strip its box touches, and drawn there clipped to the strip.
    // Every pixel belongs to exactly one strip and sees its glyphs in the
    // batch's order, so the result is the same however the strips are
    // shared out among threads.
    const int stripRows = stripRowsOf(bpl);
    const int strips = (h + stripRows - 1) / stripRows;
    auto range = [&](const Item &it, int *first, int *last) {
        const int y0 = it.y - it.glyph->top;
        const int y1 = y0 + it.glyph->height; // exclusive
        if (y1 <= 0 || y0 >= h)
            return false;
        *first = std::max(y0, 0) / stripRows;
        *last = (std::min(y1, h) - 1) / stripRows;
        return true;
    };
    threads = std::clamp(threads, 1, kMaxThreadBudget);
    if (threads > strips)
        threads = std::max(1, strips);
    // The listing is made in parts of the batch side by side: each part
    // counts its glyphs per strip, the counts give each part its place in
    // each strip's list (the parts in order), and each part fills its places.
    // The lists come out as one pass over the whole batch would make them.
    // One team of threads does it all: counting, filling, then drawing.
    const size_t itemCount = m_items.size();
    const int parts = int(std::clamp<size_t>(itemCount / 65536, 1, size_t(threads)));
    std::vector<uint32_t> counts(size_t(parts) * size_t(strips + 1), 0); // part p's row: its count per strip
    std::vector<uint32_t> start(size_t(strips) + 1, 0); // where each strip's list begins
    // The lists, one after the other (entries are written once each, so the
    // storage grows without being cleared first).
    struct Index {
        Index() {} // left unset
        uint32_t item;
    };
    std::vector<Index> order = RecycledVectors<Index>::take(itemCount + itemCount / 4);
    struct GiveBack {
        std::vector<Index> &v;
        ~GiveBack() { RecycledVectors<Index>::give(std::move(v)); }
    } giveBack{order};
    auto count = [&](int part) {
        uint32_t *c = counts.data() + size_t(part) * size_t(strips + 1);
        const size_t from = itemCount * size_t(part) / size_t(parts), to = itemCount * size_t(part + 1) / size_t(parts);
        for (size_t i = from; i < to; ++i) {
            int a, b;
            if (range(m_items[i], &a, &b))
                for (int s2 = a; s2 <= b; ++s2)
                    ++c[s2];
        }
    };
    auto places = [&] { // the counts turn into each part's first place in each strip
        uint32_t total = 0;
        for (int s2 = 0; s2 < strips; ++s2) {
            start[size_t(s2)] = total;
            for (int part = 0; part < parts; ++part) {
                uint32_t &c = counts[size_t(part) * size_t(strips + 1) + size_t(s2)];
                const uint32_t n = c;
                c = total;
                total += n;
            }
        }
        start[size_t(strips)] = total;
        order.resize(total);
    };
    auto fill = [&](int part) {
        uint32_t *f = counts.data() + size_t(part) * size_t(strips + 1);
        const size_t from = itemCount * size_t(part) / size_t(parts), to = itemCount * size_t(part + 1) / size_t(parts);
        for (size_t i = from; i < to; ++i) {
            int a, b;
            if (range(m_items[i], &a, &b))
                for (int s2 = a; s2 <= b; ++s2)
                    order[f[s2]++].item = static_cast<uint32_t>(i);
        }
    };

    auto drawStrip = [&](int s2) {
        const int top = s2 * stripRows;
        const int bottom = std::min(top + stripRows, h);
        const QRect clip(0, top, w, bottom - top);
        if (background) {
            for (int y = top; y < bottom; ++y) {
                auto *row = reinterpret_cast<QRgb *>(bits + qsizetype(y) * bpl);
                std::fill(row, row + w, *background);
            }
        }
        for (uint32_t j = start[size_t(s2)]; j < start[size_t(s2) + 1]; ++j) {
            const Item &it = m_items[order[j].item];
            blendMask(bits, bpl, straight, *it.glyph, it.width, it.x, it.y,
                      blendColour(it.colour), clip, k.fn);
        }
    };

    if (threads == 1) {
        count(0);
        places();
        fill(0);
        for (int s2 = 0; s2 < strips; ++s2) {
            drawStrip(s2);
            if (rowsDone)
                rowsDone(std::min((s2 + 1) * stripRows, h));
        }
        return;
    }
    // The team starts first; its members wait for the word, then go through
    // the steps together. Parts whose thread cannot be started are done by
    // the calling thread (member 0).
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(threads - 1));
    std::atomic<int> go{0};
    std::optional<std::barrier<>> step;
    std::atomic<int> nextStrip{0};
    auto member = [&](int index, int members) {
        for (int part = index; part < parts; part += members)
            count(part);
        step->arrive_and_wait();
        if (index == 0)
            places();
        step->arrive_and_wait();
        for (int part = index; part < parts; part += members)
            fill(part);
        step->arrive_and_wait();
        // Strips are handed out one at a time, so a thread that meets
        // crowded strips does not hold up the others.
        for (int s2 = nextStrip.fetch_add(1); s2 < strips; s2 = nextStrip.fetch_add(1))
            drawStrip(s2);
    };
    std::atomic<int> members{0};
    for (int t = 1; t < threads; ++t) {
        if (!startThread(workers, [&member, &go, &members, t] {
                go.wait(0);
                member(t, members.load());
            }))
            break;
    }
    members.store(int(workers.size()) + 1);
    step.emplace(std::ptrdiff_t(workers.size()) + 1);
    go.store(1);
    go.notify_all();
    member(0, members.load());
    for (std::thread &t : workers)
        t.join();
    if (rowsDone)
        rowsDone(h);
}

} // namespace gm
