/*
 * Turns a finished picture into printed sheets in three steps whose results the caller passes on:
 * printPage composes one page image, printTiles cuts it, and printTileSheets paints the pieces on
 * a paged device. Nothing is kept between calls. Because the page is built at the picture's
 * resolution, the printer's pixels set only its shape, and enlarging to paper size waits until the
 * painting step. Failures come back as a null image or false, with a message if the caller gave a
 * string for it.
 */
#include "output/PrintTiles.h"

#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"
#include "output/Exporter.h"

#include "core/Numeric.h"
#include "render/toolkit/Resample.h"

#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace gm {

bool printLandscape(const PrintLayout &layout, QSize previewArea)
{
    // With unequal counts the chosen orientation is ignored. A 300 x 200 preview cut 2 across and
    // 1 down has tiles of 150 x 200, so portrait; 1 across and 2 down gives 300 x 100, so
    // landscape. A square tile counts as portrait.
    if (layout.across == layout.down)
        return layout.landscape;
    return double(previewArea.width()) / layout.across > double(previewArea.height()) / layout.down;
}

QImage printPage(const QImage &picture, QSize printable, const PrintLayout &layout, QString *errorMessage)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return QImage();
    };
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return fail(langMessage(110));
    if (printable.width() <= 0 || printable.height() <= 0)
        return fail(langMessage(242));
    const int pw = picture.width(), ph = picture.height();
    const float PW = float(printable.width()), PH = float(printable.height());
    // The sheet at the picture's resolution (single precision, as the preview computes it).
    const float s = std::min(PW / float(pw), PH / float(ph));
    const double u = std::clamp(layout.userScale, 0.01, 1.0);
    int ox = 0, oy = 0;
    if (layout.centre) {
        // Only one axis has slack after fitting. A 1000 x 500 picture on 2000 x 2000 printer
        // pixels has s = 2 and a 1000 x 1000 sheet, so oy = 250 and ox stays 0.
        if (PH / PW > float(ph) / float(pw))
            oy = roundHalfEven((PH / s - float(ph)) / 2.0f);
        else
            ox = roundHalfEven((PW / s - float(pw)) / 2.0f);
    }
    // A reduced picture sits in the middle of the area it would fill at full scale, even without
    // centring. In the example above, u = 0.5 moves the 500 x 250 picture to (250, 375).
    ox += roundHalfEven((1.0 - u) * pw / 2.0);
    oy += roundHalfEven((1.0 - u) * ph / 2.0);

    QImage scaled = picture;
    const int qw = std::max(1, roundHalfEven(pw * u)), qh = std::max(1, roundHalfEven(ph * u));
    if (qw != pw || qh != ph) {
        QString error;
        scaled = ResampleBitmap(picture, qw, qh, &error);
        if (scaled.isNull())
            return fail(error);
    }
    const int bw = std::max(1, roundHalfEven(PW / s)), bh = std::max(1, roundHalfEven(PH / s));
    // A shape unlike the paper's can make the sheet far larger than the picture, so its size is
    // checked before allocation, in 64 bits because the product may overflow an int.
    if (qint64(bw) * bh > kMaxResamplePixels)
        return fail(langMessage(243).arg(bw).arg(bh));
    QImage page = allocateImage(QSize(bw, bh), QImage::Format_RGB32, nullptr, PictureKind::Resampled);
    if (page.isNull())
        return fail(langMessage(232).arg(bw).arg(bh));
    page.fill(Qt::white);
    QPainter p(&page);
    p.drawImage(ox, oy, scaled);
    p.end();
    return page;
}

QList<QImage> printTiles(const QImage &page, int across, int down)
{
    QList<QImage> tiles;
    if (page.isNull())
        return tiles;
    across = std::clamp(across, 1, kMaxPrintPages);
    down = std::clamp(down, 1, kMaxPrintPages);
    const int bw = page.width(), bh = page.height();
    const int tw = std::max(1, roundHalfEven(double(bw) / across));
    const int th = std::max(1, roundHalfEven(double(bh) / down));
    for (int i = 1; i <= across; ++i) {
        for (int j = 1; j <= down; ++j) {
            // Neighbouring tiles round the same shared edge, so no column is lost or doubled: a
            // width of 100 in 3 cuts at 0, 33, 67 and 100. The -1 is there because QRect's corner
            // points are inclusive.
            const QRect r(QPoint(roundHalfEven(double(bw) * (i - 1) / across), roundHalfEven(double(bh) * (j - 1) / down)),
                          QPoint(roundHalfEven(double(bw) * i / across) - 1, roundHalfEven(double(bh) * j / down) - 1));
            QImage tile = page.copy(r);
            // Rounding can leave a tile a pixel off, such as the 34 wide middle one above, which
            // is scaled to 33.
            if (tile.size() != QSize(tw, th))
                tile = tile.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            tiles.append(tile);
        }
    }
    return tiles;
}

bool printTileSheets(QPagedPaintDevice &device, const QList<QImage> &tiles, QString *errorMessage,
                     const ProgressFn &progress, const std::function<void()> &abort)
{
    const long long sheets = tiles.size();
    auto goOn = [&](long long done) {
        if (!progress || progress(done, sheets))
            return true;
        if (abort)
            abort();
        if (errorMessage)
            *errorMessage = exportCancelledMessage();
        return false;
    };
    if (!goOn(0))
        return false;
    QPainter p;
    if (!p.begin(&device)) {
        if (errorMessage)
            *errorMessage = langMessage(244);
        return false;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (qsizetype k = 0; k < tiles.size(); ++k) {
        // begin() has already opened the first sheet.
        if (k > 0 && !device.newPage()) {
            p.end();
            if (errorMessage)
                *errorMessage = langMessage(245);
            return false;
        }
        const QImage &tile = tiles.at(k);
        const QRect sheet = p.viewport();
        QSize fitted = tile.size().scaled(sheet.size(), Qt::KeepAspectRatio);
        const QRect target(sheet.left() + (sheet.width() - fitted.width()) / 2,
                           sheet.top() + (sheet.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        p.drawImage(target, tile);
        if (!goOn(k + 1)) {
            p.end();
            return false;
        }
    }
    if (!p.end()) {
        if (errorMessage)
            *errorMessage = langMessage(246);
        return false;
    }
    return true;
}

} // namespace gm
