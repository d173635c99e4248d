#include "render/TextMosaicCommon.h"

#include "prep/ColourCorrection.h"
#include "render/Colour.h"
#include "render/FontList.h"
#include "render/Resample.h"
#include "render/TextMosaic.h"

#include <algorithm>
#include <thread>

namespace gm::mosaic {

QString sizeText(int w, int h) { return QStringLiteral("%1 x %2").arg(w).arg(h); }

} // namespace gm::mosaic

namespace gm {

bool mosaicSizeAllowed(QSize size, QString *errorMessage)
{
    QString message;
    if (size.width() < 1 || size.height() < 1) {
        message = QStringLiteral("The text mosaic would have no pixels (%1).")
                      .arg(mosaic::sizeText(size.width(), size.height()));
    } else if (static_cast<long long>(size.width()) * size.height() > kMaxMosaicPixels
               || size.width() > 65535 || size.height() > 65535) {
        message = QStringLiteral("The text mosaic would be %1 pixels, more than can be held in "
                                 "memory. Choose a smaller size multiplier or a smaller picture.")
                      .arg(mosaic::sizeText(size.width(), size.height()));
    }
    if (message.isEmpty())
        return true;
    if (errorMessage)
        *errorMessage = message;
    return false;
}

} // namespace gm

namespace gm::mosaic {

bool prepareRun(const MosaicInput &input, Run &run, QString *error)
{
    const ProjectParameters &p = input.params;

    run.lines.clear();
    for (const QString &line : input.text) {
        if (line.isEmpty())
            continue;
        std::u32string codes;
        codes.reserve(size_t(line.size()));
        for (char32_t c : line.toUcs4())
            codes.push_back(c);
        run.lines.push_back(std::move(codes));
    }
    if (run.lines.empty()) {
        *error = QStringLiteral("There is no text to write: the source text is empty. "
                                "Open a text file or type a quick text first.");
        return false;
    }

    const QImage *samplePicture = input.presizedSample ? input.presizedSample : &input.source;
    if (samplePicture->isNull() || samplePicture->width() < 1 || samplePicture->height() < 1) {
        *error = QStringLiteral("There is no picture to turn into a text mosaic.");
        return false;
    }

    const QSize size = input.presizedSample
                           ? input.presizedSample->size()
                           : mosaicResultSize(input.source.size(), p.value(P::SizeBar));
    if (!mosaicSizeAllowed(size, error))
        return false;

    run.width = size.width();
    run.height = size.height();
    run.background = p.rgb(P::BackShape);

    run.result = QImage(size, QImage::Format_ARGB32);
    if (run.result.isNull()) {
        *error = QStringLiteral("Not enough memory for a text mosaic of %1 pixels.")
                     .arg(sizeText(size.width(), size.height()));
        return false;
    }

    QString resampleError;
    if (input.presizedSample) {
        run.sample = input.presizedSample->convertToFormat(QImage::Format_ARGB32);
    } else {
        run.sample = ResampleBitmap(input.source, run.width, run.height, &resampleError,
                                    std::max(1, input.threads));
    }
    if (run.sample.isNull()) {
        run.result = QImage();
        *error = resampleError.isEmpty()
                     ? QStringLiteral("Not enough memory for a text mosaic of %1 pixels.")
                           .arg(sizeText(size.width(), size.height()))
                     : resampleError;
        return false;
    }
    applyColourCorrection(run.sample, p);
    if (run.sample.format() != QImage::Format_ARGB32
        && run.sample.format() != QImage::Format_RGB32)
        run.sample = run.sample.convertToFormat(QImage::Format_ARGB32);

    // The background fill, in bands.
    const QRgb bg = run.background;
    QImage &result = run.result;
    forRowBands(run.height, input.threads, [&result, bg](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
            std::fill(row, row + result.width(), bg);
        }
    });
    return true;
}

// ---------------------------------------------------------------------------

FaceTable::FaceTable(const ProjectFont &font, bool highQuality)
    : m_bold(font.bold), m_italic(font.italic), m_highQuality(highQuality)
{
    m_names.push_back(font.name.isEmpty() ? fontListEntry(kFallbackFontEntry) : font.name);
    for (int n = 1; n <= 18; ++n)
        m_names.push_back(fontListEntry(n));
    m_plain.resize(m_names.size());
    m_fine.resize(m_names.size());
}

int FaceTable::indexOf(const QString &name) const
{
    for (size_t i = 1; i < m_names.size(); ++i) {
        if (m_names[i] == name)
            return int(i);
    }
    return 0;
}

const GlyphFace *FaceTable::lookup(std::vector<Sizes> &table, int entry, int size, bool fine)
{
    size = std::clamp(size, 1, kMaxCharSize);
    Sizes &sizes = table[size_t(entry)];
    if (sizes.size() <= size_t(size))
        sizes.resize(size_t(size) + 1, nullptr);
    const GlyphFace *&face = sizes[size_t(size)];
    if (!face) {
        FontSpec spec;
        spec.face = m_names[size_t(entry)];
        spec.size = size;
        spec.bold = m_bold;
        spec.italic = m_italic;
        face = GlyphCache::instance().face(
            spec, fine ? GlyphQuality::Supersampled2x : GlyphQuality::Plain);
    }
    return face;
}

// ---------------------------------------------------------------------------

void forRowBands(int rows, int threads, const std::function<void(int, int)> &fn)
{
    if (rows <= 0)
        return;
    const int n = std::clamp(threads, 1, std::max(1, std::min(rows / 64, 16)));
    if (n == 1) {
        fn(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(size_t(n - 1));
    for (int t = 1; t < n; ++t) {
        const int y0 = int(static_cast<long long>(rows) * t / n);
        const int y1 = int(static_cast<long long>(rows) * (t + 1) / n);
        workers.emplace_back([&fn, y0, y1] { fn(y0, y1); });
    }
    fn(0, int(static_cast<long long>(rows) / n));
    for (std::thread &w : workers)
        w.join();
}

void finishBlend(QImage &result, const QImage *mask, const QImage &sample, bool mix, int threads)
{
    if (!mask && !mix)
        return;
    const auto &md = MulDiv255();
    const int w = std::min(result.width(), sample.width());
    const int h = std::min(result.height(), sample.height());
    forRowBands(h, threads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto *r = reinterpret_cast<QRgb *>(result.scanLine(y));
            const auto *s = reinterpret_cast<const QRgb *>(sample.constScanLine(y));
            const auto *m = mask ? reinterpret_cast<const QRgb *>(mask->constScanLine(y))
                                 : nullptr;
            for (int x = 0; x < w; ++x) {
                QRgb f = r[x];
                if (m) {
                    const QRgb inv = ~m[x];
                    const int a = (61 * int(qRed(inv)) + 174 * int(qGreen(inv))
                                   + 21 * int(qBlue(inv))) >> 8;
                    f = (f & 0x00FFFFFFu) | (QRgb(a) << 24);
                }
                if (mix && f != 0xFFFFFFFFu) {
                    const QRgb b = s[x];
                    const int a = md[qAlpha(b)][qAlpha(f)];
                    if (a == 0) {
                        f = b;
                    } else if (a != 255) {
                        const auto &fa = md[size_t(a)];
                        const auto &ba = md[size_t(255 - a)];
                        f = qRgba(std::min(255, fa[qRed(f)] + ba[qRed(b)]),
                                  std::min(255, fa[qGreen(f)] + ba[qGreen(b)]),
                                  std::min(255, fa[qBlue(f)] + ba[qBlue(b)]), 255);
                    }
                }
                r[x] = f;
            }
        }
    });
}

} // namespace gm::mosaic
