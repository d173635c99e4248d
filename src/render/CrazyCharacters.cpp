#include "render/CrazyCharacters.h"

#include "core/Numeric.h"
#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"
#include "prep/ColourCorrection.h"
#include "prep/EffectFilters.h"
#include "render/toolkit/Colour.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/GlyphMetrics.h"
#include "render/toolkit/RotatedText.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>

#include "base/StartThread.h"
#include "base/ThreadBudget.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace gm {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The area a character of `size` points centred on p can cover at any angle.
QRect characterArea(QPoint p, int size, int textLength = 1)
{
    // Rotation can throw the character in any direction from p, so a square around p is taken,
    // with a margin of 4 pixels. The floors of 1 keep it from shrinking to the margin alone for a
    // size or length of 0.
    const int r = pointsToPixels(std::max(size, 1)) * std::max(textLength, 1) + 4;
    return QRect(p.x() - r, p.y() - r, 2 * r + 1, 2 * r + 1);
}

// Builds the font key of this tick and sets the font only if pixel size, style or family differ
// from what the painter holds. The family is compared with installedFamily's name, not with the
// face itself.
void setCanvasFont(QPainter &painter, const CrazySettings &s, const CrazyState &state, int size)
{
    FontKey key;
    key.face = state.face.isEmpty() ? fontListEntry(kFallbackFontEntry) : state.face;
    key.size = std::max(size, 1);
    key.bold = s.bold;
    key.italic = s.italic;
    if (painter.font().pixelSize() != pointsToPixels(key.size) || painter.font().family().isEmpty()
        || painter.font().bold() != key.bold || painter.font().italic() != key.italic
        || painter.font().family() != installedFamily(key.face, key.bold, key.italic))
        painter.setFont(canvasFont(key));
}

// The font change of a stroke start and of each character: with the chance
// of FontChangeBar3 tenths, a random face of the list (entries 1..18).
void maybeChangeFace(Random &random, const CrazySettings &s, CrazyState &state)
{
    // below(10) gives 0 to 9, so a setting of 3 is met by 0, 1 and 2, three times in ten. At 0 the
    // test stops before drawing a number, which leaves the random sequence untouched.
    if (s.fontChange > 0 && random.below(10) < s.fontChange)
        state.face = fontListEntry(random.below(18) + 1);
}

// QImage::pixel, read straight from the row for the 32-bit formats.
QRgb pixelAt(const QImage &picture, int x, int y)
{
    const QImage::Format f = picture.format();
    // The top byte of an RGB32 pixel carries no alpha, so it is set to 0xFF. The direct read does
    // not check x and y; callers must pass a point inside the picture.
    if (f == QImage::Format_ARGB32 || f == QImage::Format_RGB32)
        return reinterpret_cast<const QRgb *>(picture.constScanLine(y))[x] | (f == QImage::Format_RGB32 ? 0xFF000000u : 0u);
    return picture.pixel(x, y);
}

// Stores the character under state.face, so it has to run before a later tick can change the face.
void record(CrazyCanvas &canvas, CrazyState &state, QPoint p, int angleTenths, QRgb colour, int size,
            const QString &ch)
{
    if (!canvas.placed)
        return;
    // A full list keeps painting; only the record is lost.
    if (!RecordPlacedChar(*canvas.placed, p.x(), p.y(), angleTenths, Color32ToWinColor(colour), size,
                          state.face, ch))
        state.listFull = true;
}

} // namespace

// The glyphs of one face and size as one painter draws them: the font, and
// per character its glyph from the face itself (empty: the face lacks it).
struct RunGlyphs {
    QFont font;
    QRawFont raw;
    std::unordered_map<char16_t, QGlyphRun> glyphs;
};

// An automatic run draws thousands of characters in a handful of faces and
// sizes. It keeps, per face and size, the font exactly as DrawRotatedText
// would draw with it, its height and ascent and the widths and glyphs of the
// characters drawn, and leaves the font on the painter while the next
// character uses it. The painter's transformation is set per character
// instead of saved and restored. The pixels are those of DrawRotatedText.
//
// With `defer` the characters are not drawn but kept in `pending`, with the
// pixels each can touch, for painters that draw bands of the layer at once.
struct CrazyRunFonts {
    struct Key {
        QString face;
        int size = 0;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        // The size is multiplied by a large odd number first, so that neighbouring small sizes
        // differ in high bits of the hash as well as in low ones.
        size_t operator()(const Key &k) const { return qHash(k.face) ^ (size_t(k.size) * 0x9E3779B97F4A7C15ull); }
    };
    struct Font : RunGlyphs {
        Key key;
        qreal height = 0;
        qreal ascent = 0;
        std::unordered_map<char16_t, qreal> widths;
        std::unordered_map<char16_t, QRectF> inks; // the ink of each character about its origin
    };
    // A character chosen and placed, to be drawn. It carries what a band's
    // thread needs of its font, since the fonts grow while it draws.
    struct Draw {
        int font;
        QString face;
        int size;
        qreal ascent;
        RotatedPlacement at;
        QChar ch;
        QColor pen;
        QRect area; // the pixels it can touch
    };
    std::unordered_map<Key, int, KeyHash> index;
    std::vector<Font> fonts;
    int onPainter = -1;      // the font set on the painter, or -1
    int last = -1;           // the font of the last character
    bool defer = false;
    std::vector<Draw> pending;
};

namespace {

int runFont(QPainter &painter, CrazyRunFonts &run, const CrazySettings &s, const CrazyState &state, int size)
{
    CrazyRunFonts::Key key{state.face, std::max(size, 1)};
    const auto found = run.index.find(key);
    if (found != run.index.end())
        return found->second;
    // The font DrawRotatedText would draw with: the canvas font as the
    // painter holds it, in the run's style.
    FontKey canvasKey;
    canvasKey.face = state.face;
    canvasKey.size = key.size;
    canvasKey.bold = s.bold;
    canvasKey.italic = s.italic;
    painter.setFont(canvasFont(canvasKey));
    CrazyRunFonts::Font f;
    f.font = painter.font();
    f.font.setWeight(s.bold ? QFont::ExtraBold : QFont::Normal);
    f.font.setItalic(s.italic);
    const QFontMetricsF fm(f.font, painter.device());
    f.height = fm.height();
    f.ascent = fm.ascent();
    f.key = key;
    run.onPainter = -1;
    run.fonts.push_back(std::move(f));
    const int n = int(run.fonts.size()) - 1;
    run.index.emplace(std::move(key), n);
    return n;
}

// Draws ch with its text cell's top-left corner at `at`, turned by its angle.
void paintRunGlyph(QPainter &painter, RunGlyphs &f, qreal ascent, const RotatedPlacement &at, QChar ch)
{
    painter.setWorldTransform(QTransform::fromTranslate(at.x, at.y).rotate(at.angle / 10.0));
    // The character's glyph from the face itself, drawn without laying the
    // text out again; a character the face lacks goes through drawText,
    // which finds it in another face.
    auto g = f.glyphs.find(ch.unicode());
    if (g == f.glyphs.end()) {
        if (!f.raw.isValid())
            f.raw = QRawFont::fromFont(f.font);
        QGlyphRun glyph;
        const QList<quint32> indexes = f.raw.isValid() ? f.raw.glyphIndexesForString(QString(ch)) : QList<quint32>();
        if (indexes.size() == 1 && indexes.front() != 0) {
            glyph.setRawFont(f.raw);
            glyph.setGlyphIndexes(indexes);
            glyph.setPositions({QPointF(0, 0)});
        }
        g = f.glyphs.emplace(ch.unicode(), glyph).first;
    }
    if (g->second.isEmpty())
        painter.drawText(QPointF(0, ascent), QString(ch));
    else
        painter.drawGlyphRun(QPointF(0, ascent), g->second);
}

void drawRunCharacter(QPainter &painter, CrazyRunFonts &run, int font, int angle, QPoint p, QChar ch,
                      const QColor &pen)
{
    CrazyRunFonts::Font &f = run.fonts[size_t(font)];
    auto width = f.widths.find(ch.unicode());
    if (width == f.widths.end())
        width = f.widths.emplace(ch.unicode(), QFontMetricsF(f.font, painter.device()).horizontalAdvance(ch)).first;
    const RotatedPlacement at = rotatedPlacement(angle, p.x(), p.y(), width->second, f.height, RotateRounding::Truncate);
    if (run.defer) {
        auto ink = f.inks.find(ch.unicode());
        if (ink == f.inks.end())
            ink = f.inks.emplace(ch.unicode(), QFontMetricsF(f.font, painter.device()).boundingRect(ch)).first;
        // The ink turned as it is drawn, with room for the edges the
        // smoothing and the turned outline add.
        const QRectF box = QTransform::fromTranslate(at.x, at.y)
                               .rotate(at.angle / 10.0)
                               .mapRect(ink->second.translated(0, f.ascent));
        const int margin = 3 + int(f.height / 8);
        run.pending.push_back({font, f.key.face, f.key.size, f.ascent, at, ch, pen,
                               box.toAlignedRect().adjusted(-margin, -margin, margin, margin)});
        return;
    }
    if (run.onPainter != font) {
        painter.setFont(f.font);
        run.onPainter = font;
    }
    paintRunGlyph(painter, f, f.ascent, at, ch);
}

// Draws the characters of an automatic run with one painter per band of the
// layer's rows, each clipped to its rows, so that every pixel takes the
// characters that cover it in the order of the run: the pixels are those of
// one painter drawing them all. The characters come in pieces, in order.
// The bands' threads draw each piece as it comes while the caller chooses
// the next (they may fall two pieces behind); a band the caller draws
// itself, or one no thread could be had for, is drawn as its piece comes.
// Each painter has fonts of its own (fonts are not shared between threads),
// and the bands are kept for the whole run, so each keeps the glyphs it has
// made.
class RunBands
{
public:
    RunBands(QImage &layer, QPainter::RenderHints hints, const CrazySettings &s, int bands, bool callerDraws)
        : m_hints(hints), m_settings(s)
    {
        uchar *bits = layer.bits();
        for (int b = 0; b < bands; ++b) {
            auto band = std::make_unique<Band>();
            const int y0 = int(static_cast<long long>(layer.height()) * b / bands);
            const int y1 = int(static_cast<long long>(layer.height()) * (b + 1) / bands);
            band->rows = QRect(0, y0, layer.width(), y1 - y0);
            band->view = QImage(bits, layer.width(), layer.height(), layer.bytesPerLine(), layer.format());
            band->view.setDotsPerMeterX(layer.dotsPerMeterX());
            band->view.setDotsPerMeterY(layer.dotsPerMeterY());
            m_bands.push_back(std::move(band));
        }
        for (size_t b = 0; b < m_bands.size(); ++b) {
            Band *band = m_bands[b].get();
            if ((b == 0 && callerDraws) || !startThread(m_threads, [this, band] { serve(*band); }))
                m_local.push_back(band); // drawn here
        }
    }

    ~RunBands()
    {
        finish();
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        for (Band *band : m_local)
            band->painter.reset();
    }

    // The next piece of the run's characters.
    void add(std::vector<CrazyRunFonts::Draw> &&draws)
    {
        if (draws.empty())
            return;
        auto piece = std::make_unique<const std::vector<CrazyRunFonts::Draw>>(std::move(draws));
        for (Band *band : m_local)
            paint(*band, *piece);
        if (m_threads.empty())
            return;
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_published - m_completed < 2; });
        m_pieces.push_back(std::move(piece));
        m_left.push_back(int(m_threads.size()));
        ++m_published;
        lock.unlock();
        m_wake.notify_all();
    }

    // Returns when every band has drawn every piece.
    void finish()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_completed == m_published; });
    }

private:
    struct Band {
        QRect rows;
        QImage view; // the layer's own pixels
        std::unique_ptr<QPainter> painter;
        std::vector<RunGlyphs> fonts; // by the run's font index
        std::vector<char> made;
        int onPainter = -1;
    };

    void serve(Band &band)
    {
        for (int next = 0;; ++next) {
            const std::vector<CrazyRunFonts::Draw> *piece = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || next < m_published; });
                if (next >= m_published)
                    break; // stopped, and every piece drawn
                piece = m_pieces[size_t(next)].get();
            }
            paint(band, *piece);
            std::lock_guard lock(m_mutex);
            if (--m_left[size_t(next)] == 0) {
                // The last band to draw it: the pieces are done in order,
                // since every band draws them in order.
                m_pieces[size_t(next)].reset();
                m_completed = next + 1;
                m_done.notify_all();
            }
        }
        band.painter.reset(); // ended on the thread that drew with it
        band.fonts.clear();
    }

    void paint(Band &band, const std::vector<CrazyRunFonts::Draw> &draws)
    {
        if (!band.painter) {
            band.painter = std::make_unique<QPainter>(&band.view);
            band.painter->setRenderHints(QPainter::RenderHints(~0), false);
            band.painter->setRenderHints(m_hints, true);
            band.painter->setBackgroundMode(Qt::TransparentMode);
            band.painter->setClipRect(band.rows);
        }
        QPainter &painter = *band.painter;
        for (const CrazyRunFonts::Draw &d : draws) {
            if (!d.area.intersects(band.rows))
                continue;
            const size_t i = size_t(d.font);
            if (band.fonts.size() <= i) {
                band.fonts.resize(i + 1);
                band.made.resize(i + 1, 0);
            }
            if (!band.made[i]) {
                // The run's font made again on this thread, as runFont makes it.
                FontKey key;
                key.face = d.face;
                key.size = d.size;
                key.bold = m_settings.bold;
                key.italic = m_settings.italic;
                painter.setWorldTransform(QTransform());
                painter.setFont(canvasFont(key));
                QFont font = painter.font();
                font.setWeight(m_settings.bold ? QFont::ExtraBold : QFont::Normal);
                font.setItalic(m_settings.italic);
                band.fonts[i].font = font;
                band.made[i] = 1;
                band.onPainter = -1;
            }
            if (band.onPainter != d.font) {
                painter.setFont(band.fonts[i].font);
                band.onPainter = d.font;
            }
            painter.setPen(d.pen);
            paintRunGlyph(painter, band.fonts[i], d.ascent, d.at, d.ch);
        }
    }

    QPainter::RenderHints m_hints;
    const CrazySettings &m_settings;
    std::vector<std::unique_ptr<Band>> m_bands;
    std::vector<Band *> m_local;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::unique_ptr<const std::vector<CrazyRunFonts::Draw>>> m_pieces;
    std::vector<int> m_left; // per piece: the threads still to draw it
    int m_published = 0;
    int m_completed = 0;     // pieces every thread has drawn
    bool m_stop = false;
};

// The most bands an automatic run may draw in on this painter: each band at
// least four of the largest characters high (a character across two bands
// is drawn by both); 0 or 1 when it draws with the painter itself. Only a
// plain painter on a 32-bit picture of one device pixel a pixel, painting
// over what is there, unclipped, is split.
int runBandsFor(QPainter *painter, const CrazySettings &s)
{
    if (!painter || !painter->isActive() || painter->device()->devType() != QInternal::Image)
        return 0;
    const auto *layer = static_cast<const QImage *>(painter->device());
    const QImage::Format f = layer->format();
    if ((f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32 && f != QImage::Format_ARGB32)
        || painter->hasClipping() || painter->compositionMode() != QPainter::CompositionMode_SourceOver
        || painter->opacity() != 1.0 || !painter->worldTransform().isIdentity()
        || !painter->deviceTransform().isIdentity() || layer->devicePixelRatio() != 1.0)
        return 0;
    const int largest = pointsToPixels(std::max(1, s.fontSize) * (50 + std::clamp(s.sizeVariation, 0, 100)) / 50);
    return layer->height() / std::max(32, 4 * largest);
}

} // namespace

QColor defaultCrazySelectColour()
{
    // 0.5 * 255 is 127.5, which rounds to its even neighbour 128 for saturation and value alike.
    return QColor::fromHsv(200, roundHalfEven(0.5 * 255), roundHalfEven(0.5 * 255));
}

CrazySettings crazySettingsFrom(const ProjectParameters &params, const QColor &selectColour)
{
    CrazySettings s;
    s.fontSize = params.value(P::FontSizeBar4);
    s.sizeVariation = params.value(P::SizeVariationBar);
    s.fontAngle = params.value(P::FontAngleBar);
    s.angleVariation = params.value(P::AngleVariationBar);
    s.shade = params.flag(P::CBShade);
    s.shadeColour = params.colour(P::ShadShape);
    s.shadeAngle = params.value(P::ShadeAngleBar);
    s.shadeSize = params.value(P::ShadeSizeBar);
    // The first button that is set wins, RB1 before RB2; with neither, the colours come from the
    // picture.
    s.colourSource = params.flag(P::RB1)   ? CrazyColourSource::Select
                     : params.flag(P::RB2) ? CrazyColourSource::Random
                                           : CrazyColourSource::Picture;
    s.selectColour = selectColour.isValid() ? selectColour : defaultCrazySelectColour();
    s.sensitivity = params.value(P::SensitivityBar);
    s.fontChange = params.value(P::FontChangeBar3);
    s.constantKerning = params.flag(P::CBKern);
    s.kerning = params.value(P::KernBar);
    s.writeText = params.text(P::WordEdit);
    s.density = params.value(P::AmountBar);
    s.filter = params.value(P::FilterBox);
    s.intensity = params.value(P::IntensityBar);
    s.lumLimit = params.value(P::LumLimitBar);
    s.satLimit = params.value(P::SatLimitBar);
    s.invertLimits = params.flag(P::CBInvert);
    s.bold = params.font.bold;
    s.italic = params.font.italic;
    return s;
}

// Scales the channels to 0..99 and relates their spread to the largest. For (200, 100, 50) they
// become 78, 39 and 19, so the value is 78 and the saturation (78 - 19) * 99 / 78 = 74, cut to a
// whole number. Black would divide by 0 and gets saturation 0.
ValueSaturation valueSaturation(QRgb colour)
{
    const int r = roundHalfEven(qRed(colour) / 255.0 * 99);
    const int g = roundHalfEven(qGreen(colour) / 255.0 * 99);
    const int b = roundHalfEven(qBlue(colour) / 255.0 * 99);
    const int hi = std::max({r, g, b});
    const int lo = std::min({r, g, b});
    return {hi, hi == 0 ? 0 : (hi - lo) * 99 / hi};
}

QRgb crazyColourAt(const QImage &colourPicture, QPoint p)
{
    if (colourPicture.isNull())
        return qRgb(0, 0, 0);
    // The clamp keeps pixelAt's unchecked row read inside the picture: at a width of 100, an x of
    // 130 reads column 99.
    const int x = std::clamp(p.x(), 0, colourPicture.width() - 1);
    const int y = std::clamp(p.y(), 0, colourPicture.height() - 1);
    return pixelAt(colourPicture, x, y) | 0xFF000000u;
}

void beginCrazyStroke(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state, QPoint p)
{
    // Pen and pointer start together, so the eraser's first line does not run from the end of the
    // previous stroke. The mode is left alone and is the caller's to set.
    state.pointer = p;
    state.pen = p;
    state.drawing = true;
    if (state.face.isEmpty())
        state.face = fontListEntry(kFallbackFontEntry);
    maybeChangeFace(*canvas.random, s, state);
}

void endCrazyStroke(CrazyState &state)
{
    // The face and the previous point are left as they are: the next stroke goes on with the
    // current face, and constant kerning measures its first distance from the last point taken in
    // writing mode.
    state.mode = CrazyMode::Characters;
    state.firstPoint = true;
    state.writeIndex = 1;
    state.drawing = false;
}

void CharacterStep(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state)
{
    if (!state.drawing || !canvas.painter)
        return;
    Random &random = *canvas.random;
    QPainter &painter = *canvas.painter;
    if (state.face.isEmpty())
        state.face = fontListEntry(kFallbackFontEntry);
    const QPoint p = state.pointer;
    const int fs = s.fontSize;
    const int a = s.sizeVariation;
    const QRgb c = crazyColourAt(*canvas.colourPicture, p);

    int size = fs;
    if (a != 0) {
        const int e = s.sensitivity;
        const int v = valueSaturation(c).value;
        const int lo = roundHalfEven(a * fs / 200.0 * (1.0 - e * (99.0 - v) / 20000.0));
        const int hi = roundHalfEven(a * fs / 50.0 * (1.0 + e * (99.0 - v) / 10000.0));
        size = lo + random.below(hi - lo);
    }
    // A size of 0 (tiny variation of a small font) would draw at a default
    // size; the smallest character is 1 point.
    size = std::max(size, 1);
    maybeChangeFace(random, s, state);
    CrazyRunFonts *run = state.mode == CrazyMode::Characters ? canvas.runFonts : nullptr;
    if (run)
        run->last = runFont(painter, *run, s, state, size);
    else
        setCanvasFont(painter, s, state, size);
    state.lastSize = size;

    const double shade = size * s.shadeSize / 100.0;
    const int dx = roundHalfEven(shade * std::sin(s.shadeAngle * kPi / 180.0));
    const int dy = roundHalfEven(shade * std::cos(s.shadeAngle * kPi / 180.0));

    QRgb colour = c;
    switch (s.colourSource) {
    case CrazyColourSource::Select: colour = s.selectColour.rgb(); break;
    case CrazyColourSource::Random: {
        // Random(255) each, drawn red, green, blue: a channel never reaches 255.
        const int r = random.below(255);
        const int g = random.below(255);
        const int b = random.below(255);
        colour = qRgb(r, g, b);
        break;
    }
    case CrazyColourSource::Picture: break;
    }

    if (state.mode != CrazyMode::Characters) {
        WriteStep(canvas, s, state, size, colour);
        return;
    }

    const QString ch(QChar(char16_t(random.below(93) + 33)));
    int angle = s.fontAngle;
    const int d = roundHalfEven(s.angleVariation * 1.8);
    if (s.angleVariation != 0)
        angle = angle + random.below(2 * d) - d;

    if (s.shade) {
        const QPoint at(p.x() - dx, p.y() - dy);
        painter.setPen(s.shadeColour);
        if (run)
            drawRunCharacter(painter, *run, run->last, angle * 10, at, ch.at(0), s.shadeColour);
        else
            DrawRotatedText(painter, angle * 10, at.x(), at.y(), s.bold, s.italic, ch, RotateRounding::Truncate);
        record(canvas, state, at, angle * 10, s.shadeColour.rgb(), size, ch);
        canvas.touched |= characterArea(at, size);
    }
    painter.setPen(QColor::fromRgb(colour));
    if (run)
        drawRunCharacter(painter, *run, run->last, angle * 10, p, ch.at(0), QColor::fromRgb(colour));
    else
        DrawRotatedText(painter, angle * 10, p.x(), p.y(), s.bold, s.italic, ch, RotateRounding::Truncate);
    record(canvas, state, p, angle * 10, colour, size, ch);
    canvas.touched |= characterArea(p, size);
}

// Draws at most one character of the text per tick. With constant kerning, a tick too close to the
// last accepted point is dropped without moving that point, so the distance can grow until the
// character fits.
void WriteStep(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state, int size, QRgb colour)
{
    const QString &text = s.writeText;
    if (text.isEmpty() || state.writeIndex < 1 || state.writeIndex > text.size()) {
        // Nothing (more) to write in this stroke.
        state.drawing = false;
        return;
    }
    QPainter &painter = *canvas.painter;
    const QString ch = text.mid(state.writeIndex - 1, 1);
    const QPoint p = state.pointer;
    if (s.constantKerning) {
        // At kerning 0 the pointer must have moved by the character's own width. At 5, k is about
        // 0.67 and a character 12 pixels wide needs 18 pixels; at -10, k is about 1.67 and 7.2
        // pixels are enough.
        const double k = 1.0 - s.kerning / 15.0;
        const double dist = std::hypot(double(p.x() - state.previous.x()), double(p.y() - state.previous.y()));
        const double width = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(ch);
        if (width > dist * k)
            return;
    }
    double direction = 90.0;
    // Picture y grows downward, so a move of 10 right and 10 down gives 45 degrees, passed on as
    // 450 tenths.
    if (p.x() != state.previous.x())
        direction = std::atan2(double(p.y() - state.previous.y()), double(p.x() - state.previous.x())) * 180.0 / kPi;
    // The first accepted point has no movement within the stroke to take a direction from. It only
    // becomes the previous point, and the first character waits for the next accepted one.
    if (!state.firstPoint) {
        painter.setPen(QColor::fromRgb(colour));
        DrawRotatedText(painter, roundHalfEven(direction * 10), p.x(), p.y(), s.bold, s.italic, ch,
                        RotateRounding::Truncate);
        canvas.touched |= characterArea(p, size);
    }
    state.previous = p;
    // The index moves on only after a character was drawn. Past the end of the text drawing goes
    // false, and the stroke's remaining ticks do nothing.
    if (state.firstPoint) {
        state.firstPoint = false;
    } else {
        ++state.writeIndex;
        if (state.writeIndex > text.size())
            state.drawing = false;
    }
}

void EraseCharacter(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state)
{
    if (!state.drawing || !canvas.painter)
        return;
    QPainter &painter = *canvas.painter;
    // Keeps the wide white pen from staying on the painter after this step.
    painter.save();
    painter.setPen(QPen(Qt::white, std::max(s.fontSize, 1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(state.pen, state.pointer);
    painter.restore();
    // Half the line's width plus 2 pixels of margin: 14 for a font size of 24. The rectangle is
    // normalized first, because the pointer may lie left of or above the pen.
    const int r = s.fontSize / 2 + 2;
    canvas.touched |= QRect(state.pen, state.pointer).normalized().adjusted(-r, -r, r, r);
    // The next line starts where this one ended, so the erased track has no gaps.
    state.pen = state.pointer;
}

void crazyTick(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state)
{
    // Writing takes the second branch too, since CharacterStep prepares size, font and colour for
    // WriteStep.
    if (state.mode == CrazyMode::Eraser)
        EraseCharacter(canvas, s, state);
    else
        CharacterStep(canvas, s, state);
}

CrazyGrid crazyGrid(QSize picture, int fontSize, int density)
{
    CrazyGrid g;
    if (fontSize <= 0)
        return g;
    // For 800 x 600 pixels, font size 20 and density 75, this gives 1600 / 20 * 0.75 = 60 columns
    // and 45 rows, with cells of 13 x 13 pixels after rounding.
    g.columns = roundHalfEven(2.0 * picture.width() / fontSize * density / 100.0);
    g.rows = roundHalfEven(2.0 * picture.height() / fontSize * density / 100.0);
    // The counts are divisors here. An empty grid keeps cell sizes of 0, so callers test columns
    // and rows first.
    if (g.columns > 0 && g.rows > 0) {
        g.cellWidth = roundHalfEven(double(picture.width()) / g.columns);
        g.cellHeight = roundHalfEven(double(picture.height()) / g.rows);
    }
    return g;
}

GridOutcome GridPlacement(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state, const QImage &alpha,
                          const ProgressFn &progress)
{
    GridOutcome out;
    const QImage &picture = *canvas.colourPicture;
    const int w = picture.width();
    const int h = picture.height();
    const int fs = s.fontSize;
    out.grid = crazyGrid(picture.size(), fs, s.density);
    const CrazyGrid &g = out.grid;
    if (g.columns <= 0 || g.rows <= 0) {
        out.message = langMessage(286)
                          .arg(g.columns)
                          .arg(g.rows);
        return out;
    }
    const bool checkAlpha = !alpha.isNull() && alpha.size() == picture.size();
    Random &random = *canvas.random;
    // The run's fonts; afterwards the painter holds its transformation and
    // background mode of before and the canvas font of the last character,
    // as after DrawRotatedText.
    CrazyRunFonts run;
    QPainter *painter = canvas.painter;
    const QTransform transform = painter ? painter->worldTransform() : QTransform();
    const bool transformed = painter && painter->worldMatrixEnabled();
    const Qt::BGMode background = painter ? painter->backgroundMode() : Qt::TransparentMode;
    const bool plainPainter = painter && transform.isIdentity();
    if (plainPainter) {
        painter->setBackgroundMode(Qt::TransparentMode);
        canvas.runFonts = &run;
    }
    // The characters are chosen and placed here, one after the other, as
    // always: every random number in its order. Their drawing goes to
    // painters on bands of the layer, a few columns of the grid at a time.
    // With a few threads this thread draws a band too; with more, choosing
    // the characters keeps it busy while the others draw.
    std::unique_ptr<RunBands> bands;
    const int most = plainPainter && state.mode == CrazyMode::Characters ? runBandsFor(painter, s) : 0;
    const int threads = threadBudget();
    const bool callerDraws = threads <= 4;
    const int bandCount = std::min(most, callerDraws ? threads : threads - 1);
    if (bandCount > 1) {
        run.defer = true;
        bands = std::make_unique<RunBands>(*static_cast<QImage *>(painter->device()), painter->renderHints(), s,
                                           bandCount, callerDraws);
    }
    const int columnsAtOnce = std::max(1, (g.columns + 1) / 32);
    auto drawPending = [&] {
        if (bands)
            bands->add(std::move(run.pending));
        run.pending.clear();
    };
    struct Restore {
        CrazyCanvas &canvas;
        CrazyRunFonts &run;
        const CrazySettings &s;
        const CrazyState &state;
        QTransform transform;
        bool transformed;
        Qt::BGMode background;
        bool active;
        ~Restore()
        {
            if (!active)
                return;
            canvas.runFonts = nullptr;
            QPainter &p = *canvas.painter;
            p.setWorldTransform(transform);
            p.setWorldMatrixEnabled(transformed);
            p.setBackgroundMode(background);
            if (run.last >= 0) {
                FontKey key;
                key.face = state.face;
                key.size = std::max(state.lastSize, 1);
                key.bold = s.bold;
                key.italic = s.italic;
                p.setFont(canvasFont(key));
            }
        }
    } restore{canvas, run, s, state, transform, transformed, background, plainPainter};
    state.drawing = true;
    keepGoing(progress, 0, g.columns);
    for (int col = 0; col <= g.columns; ++col) {
        for (int row = 0; row <= g.rows; ++row) {
            const int u = random.below(2 * fs), v = random.below(2 * fs);
            const int x = g.cellWidth * col + v - u;
            const int u2 = random.below(2 * fs), v2 = random.below(2 * fs);
            const int y = g.cellHeight * row + v2 - u2;
            state.pointer = QPoint(x, y);
            if (x >= 0 && x < w && y >= 0 && y < h && (!checkAlpha || qGray(alpha.pixel(x, y)) != 0)) {
                const ValueSaturation vs = valueSaturation(pixelAt(picture, x, y));
                const bool inside = s.satLimit > vs.saturation && s.lumLimit > vs.value;
                if (s.invertLimits == inside) {
                    CharacterStep(canvas, s, state);
                    ++out.placed;
                }
            }
            // Cancel is looked at after every point tried.
            if (!keepGoing(progress, col, g.columns)) {
                drawPending();
                out.cancelled = true;
                state.drawing = false;
                return out;
            }
        }
        if ((col + 1) % columnsAtOnce == 0)
            drawPending();
    }
    drawPending();
    if (bands)
        bands->finish();
    state.drawing = false;
    return out;
}

QImage crazyColourPicture(const QImage &source, const ProjectParameters &params, bool withFilter)
{
    QImage picture = convertImage(source, QImage::Format_ARGB32);
    applyColourCorrection(picture, params);
    if (withFilter && params.value(P::FilterBox) != 0)
    {
        const EdgeKernel edge = MakeEdgeKernel(params.value(P::IntensityBar));
        Kernel3x3 kernel;
        kernel.k = edge.k;
        kernel.divisor = edge.divisor;
        applyEffectFilter(picture, static_cast<EffectFilter>(params.value(P::FilterBox)),
                          params.value(P::IntensityBar), kernel);
    }
    return picture;
}

CrazyRunResult renderCrazyArt(const QImage &source, const QImage &alpha, const ProjectParameters &params,
                              Random &random, const ProgressFn &progress, QImage layer,
                              const QColor &selectColour)
{
    CrazyRunResult result;
    if (layer.isNull() || layer.size() != source.size()) {
        layer = allocateImage(source.size(), QImage::Format_ARGB32_Premultiplied, &result.outcome.message);
        if (layer.isNull())
            return result;
        // The background, as QImage::fill gives it, filled band by band on
        // the threads (the fresh pages are faulted in there too).
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        one.fill(params.colour(P::BackShape));
        const QRgb background = reinterpret_cast<const QRgb *>(one.constScanLine(0))[0];
        uchar *const bits = layer.bits();
        const qsizetype stride = layer.bytesPerLine();
        const int width = layer.width();
        forRowBandsOnBudget(layer.height(), 64, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                std::fill_n(reinterpret_cast<QRgb *>(bits + y * stride), width, background);
        });
    } else {
        layer = convertImage(layer, QImage::Format_ARGB32_Premultiplied);
    }
    const QImage colours = crazyColourPicture(source, params, true);
    const CrazySettings s = crazySettingsFrom(params, selectColour);
    CrazyState state;
    state.face = params.font.name;
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        CrazyCanvas canvas{&painter, &colours, &random, &result.placed, {}};
        result.outcome = GridPlacement(canvas, s, state, alpha, progress);
    }
    // In the layer's own rows: no second full-size picture.
    convertImageInPlace(layer, QImage::Format_RGB32, &result.outcome.message, threadBudget());
    result.layer = std::move(layer);
    return result;
}

void replayCrazyStrokes(CrazyCanvas &canvas, const CrazySettings &s, CrazyState &state,
                        const std::vector<Stroke> &strokes)
{
    for (const Stroke &stroke : strokes) {
        // front() needs at least one point. Skipping also means that an empty stroke draws no
        // random number for a face change.
        if (stroke.points.empty())
            continue;
        const QPoint first = stroke.points.front().toPoint();
        beginCrazyStroke(canvas, s, state, first);
        // Has to be set before the first tick of every stroke, because endCrazyStroke puts the
        // mode back to characters.
        state.mode = stroke.mode == StrokeMode::Eraser    ? CrazyMode::Eraser
                     : stroke.mode == StrokeMode::Writing ? CrazyMode::Writing
                                                          : CrazyMode::Characters;
        for (const QPointF &point : stroke.points) {
            state.pointer = QPoint(roundHalfEven(point.x()), roundHalfEven(point.y()));
            crazyTick(canvas, s, state);
        }
        endCrazyStroke(state);
    }
}

} // namespace gm
