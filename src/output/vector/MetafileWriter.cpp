#include "output/MetafileWriter.h"
#include "lang/LanguageTable.h"
#include "output/vector/VectorWriters.h"

#include "base/SafeFile.h"
#include "core/Numeric.h"
#include "output/Exporter.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"

#include <QHash>

#include <cstdlib>
#include <cstring>

#include <uemf.h>

#include <vector>

namespace gm {

namespace {

// The reference device: 96 pixels per inch (1920 pixels in 508 mm).
constexpr int kDevicePixels[2] = {1920, 960};
constexpr int kDeviceMillimetres[2] = {508, 254};

QString fileError(const QString &path, const QString &why)
{
    return langMessage(234).arg(path, why);
}

U_COLORREF colorRef(QRgb c)
{
    return colorref3_set(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

std::vector<uint16_t> utf16(const QString &s)
{
    std::vector<uint16_t> out(s.utf16(), s.utf16() + s.size());
    return out;
}

// The metafile under construction. libuemf builds it in memory; the bytes
// are written at the end in one checked, atomic write.
class EmfBuilder
{
public:
    ~EmfBuilder()
    {
        if (m_et)
            emf_free(&m_et);
        if (m_handles)
            htable_free(&m_handles);
    }

    bool start()
    {
        // libuemf opens the name it is given; the bytes are taken from its
        // buffer rather than from that file.
        return emf_start("/dev/null", 1u << 20, 1u << 20, &m_et) == 0
            && htable_create(128, 128, &m_handles) == 0;
    }

    bool add(char *record)
    {
        if (!record)
            return false;
        return emf_append(reinterpret_cast<U_ENHMETARECORD *>(record), m_et, U_REC_FREE) == 0;
    }

    EMFHANDLES *handles() { return m_handles; }

    // Closes the metafile and returns its bytes.
    bool finish(QByteArray *bytes)
    {
        if (!add(U_EMREOF_set(0, nullptr, m_et)))
            return false;
        if (emf_finish(m_et, m_handles) != 0)
            return false;
        *bytes = QByteArray(m_et->buf, qsizetype(m_et->used));
        return true;
    }

private:
    EMFTRACK *m_et = nullptr;
    EMFHANDLES *m_handles = nullptr;
};

// One font of the metafile: size in points and angle drawn (0 upright).
struct FontUse {
    int size = 0;
    int angle = 0;
    bool rotated = false;
    bool operator==(const FontUse &) const = default;
};

U_LOGFONT logFont(const ProjectFont &style, const FontUse &use)
{
    std::vector<uint16_t> face = utf16(style.name.left(U_LF_FACESIZE - 1));
    face.push_back(0);
    // A turned record takes weight 800 when bold, the default weight otherwise.
    const int weight = use.rotated ? (style.bold ? U_FW_EXTRABOLD : U_FW_NORMAL)
                                   : (style.bold ? U_FW_BOLD : U_FW_NORMAL);
    // Escapement counts tenths of a degree; readers take only one turn, so
    // the many turns of a spiral's outer rings are reduced to it.
    const int escapement = -(use.angle % 3600);
    return logfont_set(-pointsToPixels(use.size), 0, escapement, escapement, weight, style.italic ? 1 : 0,
                       style.underline ? 1 : 0, 0, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS,
                       U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face.data());
}

} // namespace

bool drawMetafile(const ExportSource &source, const QString &path, QString *errorMessage)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    if (const QString problem = drawingProblem(source); !problem.isEmpty())
        return fail(problem);
    const DrawingSettings &d = source.drawing;
    const PlacedCharacterList *placed = drawablePlaced(source);
    const int width = d.resultSize.width() + 2 * d.fontSize;
    const int height = d.resultSize.height() + 2 * d.fontSize;
    const bool allTurned = d.art == ArtCrazy;

    EmfBuilder emf;
    if (!emf.start())
        return fail(fileError(path, langMessage(254)));

    // Header with the description: creator, title, each ended by a zero, and a closing zero.
    std::vector<uint16_t> description = utf16(QString::fromLatin1(kMetafileCreator));
    description.push_back(0);
    const std::vector<uint16_t> title = utf16(QString::fromLatin1(kMetafileTitle));
    description.insert(description.end(), title.begin(), title.end());
    description.push_back(0);
    description.push_back(0);
    const U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(width - 1, height - 1));
    // The frame in hundredths of a millimetre at 96 pixels per inch.
    const U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(roundHalfEven(width * 2540.0 / 96.0),
                                                                 roundHalfEven(height * 2540.0 / 96.0)));
    bool ok = emf.add(U_EMRHEADER_set(bounds, frame, nullptr, U_CBSTR(description.size()), description.data(),
                                      sizel_set(kDevicePixels[0], kDevicePixels[1]),
                                      sizel_set(kDeviceMillimetres[0], kDeviceMillimetres[1]), 0));
    ok = ok && emf.add(U_EMRSETMAPMODE_set(U_MM_TEXT));
    ok = ok && emf.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    ok = ok && emf.add(U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));

    if (ok && !d.transparent) {
        uint32_t brush = 0, pen = 0;
        const U_COLORREF bg = colorRef(d.background);
        ok = emf.add(createbrushindirect_set(&brush, emf.handles(), logbrush_set(U_BS_SOLID, bg, 0)))
            && emf.add(selectobject_set(brush, emf.handles()))
            && emf.add(createpen_set(&pen, emf.handles(), logpen_set(U_PS_SOLID, point32_set(1, 1), bg)))
            && emf.add(selectobject_set(pen, emf.handles()))
            && emf.add(U_EMRRECTANGLE_set(rectl_set(pointl_set(0, 0), pointl_set(width, height))))
            && emf.add(selectobject_set(U_NULL_BRUSH, emf.handles()))
            && emf.add(selectobject_set(U_NULL_PEN, emf.handles()))
            && emf.add(deleteobject_set(&brush, emf.handles())) && emf.add(deleteobject_set(&pen, emf.handles()));
    }

    uint32_t fontHandle = 0;
    FontUse currentFont;
    bool haveColour = false;
    U_COLORREF currentColour{};
    std::vector<uint32_t> dx;
    GlyphCache &glyphs = GlyphCache::instance();
    const int count = placed ? placed->count() : 0;
    ExportProgress progress(source.progress, count);
    for (int n = 1; ok && n <= count; ++n) {
        if (!progress.step(n - 1))
            return fail(exportCancelledMessage());
        const QString text = placed->text(n);
        if (text.isEmpty())
            continue;
        const int size = placed->size(n);
        const GlyphFace *face = glyphs.face(recordFontKey(d.font.name, size, d.font));

        FontUse use{size, 0, false};
        int x = placed->x(n), y = placed->y(n);
        if (allTurned || placed->angle(n) != 0) {
            const RotatedPlacement at = rotatedPlacement(placed->angle(n), x, y, face->textWidth(text),
                                                         face->lineHeight(), RotateRounding::Round);
            use = {size, at.angle, true};
            x = at.x;
            y = at.y;
        }
        if (fontHandle == 0 || !(use == currentFont)) {
            const U_LOGFONT lf = logFont(d.font, use);
            uint32_t next = 0;
            ok = emf.add(extcreatefontindirectw_set(&next, emf.handles(), reinterpret_cast<const char *>(&lf),
                                                    nullptr))
                && emf.add(selectobject_set(next, emf.handles()));
            if (ok && fontHandle != 0)
                ok = emf.add(deleteobject_set(&fontHandle, emf.handles()));
            fontHandle = next;
            currentFont = use;
        }
        const U_COLORREF colour = colorRef(WinColorToColor32(placed->color(n)));
        if (ok && (!haveColour || std::memcmp(&colour, &currentColour, sizeof colour) != 0)) {
            ok = emf.add(U_EMRSETTEXTCOLOR_set(colour));
            currentColour = colour;
            haveColour = true;
        }
        if (!ok)
            break;

        // Character advances as the render measured them; the second half of
        // a surrogate pair advances by nothing.
        dx.assign(size_t(text.size()), 0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                dx[size_t(i)] = uint32_t(face->advance(QChar::surrogateToUcs4(c, text.at(i + 1))));
                ++i;
            } else {
                dx[size_t(i)] = uint32_t(face->advance(c.unicode()));
            }
        }
        std::vector<uint16_t> chars = utf16(text);
        char *textPart = emrtext_set(pointl_set(x, y), U_NUM_STR(chars.size()), 2, chars.data(), U_ETO_NONE,
                                     U_RCL_DEF, dx.data());
        if (!textPart) {
            ok = false;
            break;
        }
        ok = emf.add(U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1.0f, 1.0f,
                                          reinterpret_cast<PU_EMRTEXT>(textPart)));
        std::free(textPart);
    }
    if (ok && fontHandle != 0)
        ok = emf.add(deleteobject_set(&fontHandle, emf.handles()));

    QByteArray bytes;
    if (!ok || !emf.finish(&bytes))
        return fail(fileError(path, langMessage(255)));

    if (!progress.step(count))
        return fail(exportCancelledMessage());
    QString error;
    if (!writeFileAtomically(path, bytes, &error))
        return fail(error);
    return true;
}

} // namespace gm
