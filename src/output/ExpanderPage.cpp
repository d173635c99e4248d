/*
 * Draws placed characters onto an A-series page image and saves such an image to a file. A list
 * index picks the page size, rendering scales each character from the view to that page, and
 * writing takes the format from the path's extension. The two steps are joined by the returned
 * ARGB32 image: a null one marks a failed rendering, and the writing step refuses it. Errors go
 * out through a message pointer that may be null.
 */
#include "output/ExpanderPage.h"

#include "core/Numeric.h"
#include "base/SafeFile.h"
#include "core/PictureMemory.h"
#include "lang/LanguageTable.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/GlyphCache.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace gm {

namespace {

constexpr int kPageDpi = 300;

void setError(QString *errorMessage, const QString &text)
{
    if (errorMessage)
        *errorMessage = text;
}

} // namespace

const QStringList &expanderPageNames()
{
    static const QStringList names = {QStringLiteral("A5"), QStringLiteral("A4"), QStringLiteral("A3"),
                                      QStringLiteral("A2")};
    return names;
}

QSize expanderPageSize(int index)
{
    // The bounds match the four entries of expanderPageNames(), so a name added there needs a
    // wider range here.
    if (index < 0 || index > 3)
        return {};
    // Each step up the series doubles the area: the sides grow by sqrt 2.
    const float f = std::pow(std::sqrt(2.0f), float(index));
    // For index 1, 2480.3 * 1.4142 gives 3508 and 1748.03 * 1.4142 gives 2472. All sizes are
    // scaled from A5, so the A4 height is 2472 and not the 2480 that 210 mm would give.
    return QSize(roundHalfEven(double(f) * kPageDpi * 210 / 25.4), roundHalfEven(double(f) * kPageDpi * 148 / 25.4));
}

QImage RenderExpanderPage(const PlacedCharacterList &placed, QSize viewSize, int pageIndex,
                          QString *errorMessage)
{
    const QSize page = expanderPageSize(pageIndex);
    if (page.isEmpty()) {
        setError(errorMessage, langMessage(230));
        return {};
    }
    // Both sides are divisors in the scale below, so a zero has to stop here.
    if (viewSize.width() <= 0 || viewSize.height() <= 0) {
        setError(errorMessage, langMessage(231));
        return {};
    }
    QImage canvas = allocateImage(page, QImage::Format_ARGB32_Premultiplied, nullptr, PictureKind::Result);
    if (canvas.isNull()) {
        setError(errorMessage, langMessage(232)
                                   .arg(page.width())
                                   .arg(page.height()));
        return {};
    }
    // Transparent with black characters is the white page with its negative
    // as the alpha plane, in one step.
    canvas.fill(Qt::transparent);
    // The smaller ratio keeps the whole view on the page: 1000 x 800 on A4 gives min(3.09, 3.508)
    // = 3.09. The view then covers 3090 of the 3508 columns, and the rest stays empty on the
    // right.
    const float s = std::min(float(page.height()) / float(viewSize.height()),
                             float(page.width()) / float(viewSize.width()));
    {
        // The enclosing block ends the painter before the canvas is read for the conversion.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::black);
        // Characters are numbered from 1, so count() itself is a valid number.
        for (int n = 1; n <= placed.count(); ++n) {
            FontKey font;
            // The face the expander laid the character out in, so the page
            // looks like the view.
            font.face = placed.font(n).isEmpty() ? fontListEntry(kFallbackFontEntry) : placed.font(n);
            // A small character scaled down could round to 0, so the size is held at 1 or more.
            font.size = std::max(1, roundHalfEven(double(s) * placed.size(n)));
            painter.setFont(canvasFont(font));
            DrawRotatedText(painter, placed.angle(n), roundHalfEven(double(s) * placed.x(n)),
                            roundHalfEven(double(s) * placed.y(n)), false, false, placed.text(n),
                            RotateRounding::Truncate);
        }
    }
    QImage out = convertImage(canvas, QImage::Format_ARGB32);
    if (out.isNull()) {
        setError(errorMessage, langMessage(233));
        return {};
    }
    const int dotsPerMeter = int(std::lround(kPageDpi / 0.0254));
    out.setDotsPerMeterX(dotsPerMeter);
    out.setDotsPerMeterY(dotsPerMeter);
    return out;
}

bool writeExpanderPage(const QImage &page, const QString &path, QString *errorMessage)
{
    const auto fail = [&](const QString &why) {
        setError(errorMessage, langMessage(234).arg(path, why));
        return false;
    };
    if (page.isNull())
        return fail(langMessage(235));
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "jpeg")
        format = "jpg";
    else if (format == "tif")
        format = "tiff";
    if (format != "png" && format != "tiff" && format != "bmp" && format != "jpg")
        return fail(langMessage(236));

    QImage image = convertImage(page, QImage::Format_ARGB32);
    if (format == "jpg" || format == "bmp") {
        QImage flat = image.isNull() ? QImage()
                                     : allocateImage(image.size(), QImage::Format_RGB32, nullptr, PictureKind::Result);
        if (flat.isNull())
            return fail(langMessage(232).arg(page.width()).arg(page.height()));
        flat.fill(Qt::white);
        // The temporary painter is gone at the end of this statement, so flat is no longer being
        // painted on when image takes it over.
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    // Set after the flattening, because flat is a new picture without the page's resolution. 300 /
    // 0.0254 rounds to 11811.
    const int dotsPerMeter = int(std::lround(kPageDpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);

    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(errorMessage, file.errorMessage());
        return false;
    }
    QImageWriter writer(&file, format);
    if (format == "jpg")
        writer.setQuality(60);
    if (format == "tiff")
        writer.setCompression(1); // LZW
    // The file is asked even when the writer reports success, and its message is preferred and
    // read before discard().
    if (!writer.write(image) || file.failed()) {
        if (file.failed())
            setError(errorMessage, file.errorMessage());
        else
            fail(writer.errorString());
        file.discard();
        return false;
    }
    if (!file.commit()) {
        setError(errorMessage, file.errorMessage());
        return false;
    }
    return true;
}

} // namespace gm
