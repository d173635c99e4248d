#include "output/SvgWriter.h"

#include "base/SafeFile.h"
#include "lang/LanguageTable.h"
#include "output/Exporter.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"

#include <QHash>
#include <QXmlStreamWriter>

namespace gm {

namespace {

QString fileError(const QString &path, const QString &why)
{
    return langMessage(234).arg(path, why);
}

QString hexColour(QRgb c)
{
    return QString::asprintf("#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
}

// The family list of a face: the name the user chose, then the installed
// family that renders it here when that is another one.
QString familyList(const QString &face, bool bold, bool italic)
{
    auto quoted = [](QString name) { return QLatin1Char('\'') + name.remove(QLatin1Char('\'')) + QLatin1Char('\''); };
    const QString used = installedFamily(face, bold, italic);
    if (used.compare(face, Qt::CaseInsensitive) == 0)
        return quoted(face);
    return quoted(face) + QStringLiteral(", ") + quoted(used);
}

} // namespace

bool writeSvg(const ExportSource &source, const QString &path, QString *errorMessage)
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
    const int width = d.resultSize.width(), height = d.resultSize.height();

    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorMessage());
    QXmlStreamWriter xml(&file);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml.writeAttribute(QStringLiteral("width"), QString::number(width));
    xml.writeAttribute(QStringLiteral("height"), QString::number(height));
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %2").arg(width).arg(height));
    xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Text Mosaic"));
    xml.writeTextElement(QStringLiteral("desc"), QStringLiteral("Created with Glyphmesh 7"));
    if (!d.transparent) {
        xml.writeEmptyElement(QStringLiteral("rect"));
        xml.writeAttribute(QStringLiteral("width"), QString::number(width));
        xml.writeAttribute(QStringLiteral("height"), QString::number(height));
        xml.writeAttribute(QStringLiteral("fill"), hexColour(d.background));
    }

    const bool allTurned = d.art == ArtCrazy;
    GlyphCache &glyphs = GlyphCache::instance();
    QHash<QString, QString> families;
    QString openFace;
    bool groupOpen = false;
    const int count = placed ? placed->count() : 0;
    ExportProgress progress(source.progress, count);
    for (int n = 1; n <= count; ++n) {
        if (!progress.step(n - 1)) {
            file.discard();
            return fail(exportCancelledMessage());
        }
        const QString text = placed->text(n);
        if (text.isEmpty())
            continue;
        const FontKey key = recordFontKey(placed->font(n), placed->size(n), d.font);
        if (!groupOpen || key.face != openFace) {
            // One group per run of records in one face carries the family and style.
            if (groupOpen)
                xml.writeEndElement();
            auto it = families.find(key.face);
            if (it == families.end())
                it = families.insert(key.face, familyList(key.face, key.bold, key.italic));
            xml.writeStartElement(QStringLiteral("g"));
            xml.writeAttribute(QStringLiteral("font-family"), *it);
            if (key.bold)
                xml.writeAttribute(QStringLiteral("font-weight"), QStringLiteral("bold"));
            if (key.italic)
                xml.writeAttribute(QStringLiteral("font-style"), QStringLiteral("italic"));
            openFace = key.face;
            groupOpen = true;
        }
        const GlyphFace *face = glyphs.face(key);
        xml.writeStartElement(QStringLiteral("text"));
        const int x = placed->x(n), y = placed->y(n);
        if (allTurned || placed->angle(n) != 0) {
            const RotatedPlacement at = rotatedPlacement(placed->angle(n), x, y, face->textWidth(text),
                                                         face->lineHeight(), RotateRounding::Round);
            xml.writeAttribute(QStringLiteral("transform"), QStringLiteral("translate(%1 %2) rotate(%3)")
                                                                .arg(at.x)
                                                                .arg(at.y)
                                                                .arg(QString::number(at.angle / 10.0, 'g', 6)));
            xml.writeAttribute(QStringLiteral("y"), QString::number(face->ascent()));
        } else {
            xml.writeAttribute(QStringLiteral("x"), QString::number(x));
            xml.writeAttribute(QStringLiteral("y"), QString::number(y + face->ascent()));
        }
        xml.writeAttribute(QStringLiteral("font-size"), QString::number(face->pixelSize()));
        xml.writeAttribute(QStringLiteral("fill"), hexColour(WinColorToColor32(placed->color(n))));
        // On each text, where readers draw it (in the text's own colour, as
        // the picture and the PDF do); a group's would be passed over.
        if (d.font.underline)
            xml.writeAttribute(QStringLiteral("text-decoration"), QStringLiteral("underline"));
        xml.writeCharacters(text);
        xml.writeEndElement();
    }
    if (groupOpen)
        xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || file.failed()) {
        const QString why = file.failed() ? file.errorMessage() : fileError(path, langMessage(250));
        file.discard();
        return fail(why);
    }
    if (!progress.step(count)) {
        file.discard();
        return fail(exportCancelledMessage());
    }
    if (!file.commit())
        return fail(file.errorMessage());
    return true;
}

} // namespace gm
