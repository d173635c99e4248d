#include "output/SvgWriter.h"

#include "base/SafeFile.h"
#include "base/ThreadBudget.h"
#include "lang/LanguageTable.h"
#include "output/Exporter.h"
#include "render/toolkit/FontList.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"

#include <QBuffer>
#include <QHash>
#include <QXmlStreamWriter>

#include <algorithm>
#include <mutex>
#include <vector>

namespace gm {

namespace {

// Records formatted as one piece (on one thread, into one buffer).
constexpr int kRecordsPerRun = 4096;
// About what one record takes in the file, with room to spare.
constexpr int kBytesPerRecord = 96;

QString fileError(const QString &path, const QString &why)
{
    return langMessage(234).arg(path, why);
}

QString hexColour(QRgb c)
{
    // Alpha is left out: red 255, green 128, blue 0 gives #ff8000 whatever the opacity.
    return QString::asprintf("#%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
}

// The family list of a face: the name the user chose, then the installed
// family that renders it here when that is another one.
QString familyList(const QString &face, bool bold, bool italic)
{
    // Apostrophes inside the name are dropped, as one would end the quoted CSS string early.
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

    // The characters are written in runs of a fixed number of records, each
    // run formatted on the thread budget into a buffer of its own (with its
    // own groups of one face) and the runs put into the file in order as they
    // are done: the same bytes on any number of threads.
    xml.writeCharacters(QString()); // closes the open tag: the file is whole up to here
    const bool allTurned = d.art == ArtCrazy;
    const int count = placed ? placed->count() : 0;
    const int runs = (count + kRecordsPerRun - 1) / kRecordsPerRun;
    std::mutex familiesMutex;
    QHash<QString, QString> families;
    auto familyOf = [&](const FontKey &key) {
        std::lock_guard lock(familiesMutex);
        auto it = families.find(key.face);
        if (it == families.end())
            it = families.insert(key.face, familyList(key.face, key.bold, key.italic));
        return *it;
    };
    // Buffers of written runs are filled again: a fresh buffer for every run
    // would cost page faults, and unmapping it would stop every thread of
    // the process to flush its address cache.
    std::mutex buffersMutex;
    std::vector<QByteArray> buffers;
    auto takeBuffer = [&] {
        std::lock_guard lock(buffersMutex);
        if (buffers.empty())
            return QByteArray();
        QByteArray b = std::move(buffers.back());
        buffers.pop_back();
        b.resize(0); // keeps the room
        return b;
    };
    auto giveBuffer = [&](QByteArray &b) {
        std::lock_guard lock(buffersMutex);
        buffers.push_back(std::move(b));
        b = QByteArray();
    };
    auto formatRun = [&](int run, QByteArray &out) {
        // Room for the run at once: the buffer would otherwise grow a write at a time.
        out.reserve(qsizetype(kRecordsPerRun) * kBytesPerRecord);
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter w(&buffer);
        // Upright records of plain characters are put together here, as the
        // XML writer would write them; the writer takes the others.
        QByteArray plain = takeBuffer();
        plain.reserve(qsizetype(kRecordsPerRun) * kBytesPerRecord);
        auto flushPlain = [&] {
            if (!plain.isEmpty())
                buffer.write(plain);
            plain.resize(0); // keeps the room
        };
        GlyphCache &glyphs = GlyphCache::instance();
        QString openFace;
        bool groupOpen = false;
        // Records mostly repeat the face and size of the one before; the key
        // is made again only when they change (a shared name is not copied a
        // record at a time by every thread).
        const QString *lastName = nullptr;
        int lastSize = 0;
        FontKey key;
        const GlyphFace *face = nullptr;
        const int first = run * kRecordsPerRun + 1, last = std::min(count, (run + 1) * kRecordsPerRun);
        for (int n = first; n <= last; ++n) {
            char16_t one = 0;
            const QStringView text = placed->textView(n, one);
            if (text.isEmpty())
                continue;
            if (&placed->font(n) != lastName || placed->size(n) != lastSize) {
                lastName = &placed->font(n);
                lastSize = placed->size(n);
                key = recordFontKey(*lastName, lastSize, d.font);
                face = glyphs.face(key);
            }
            if (!groupOpen || key.face != openFace) {
                // One group per run of records in one face carries the family and style.
                flushPlain();
                if (groupOpen)
                    w.writeEndElement();
                w.writeStartElement(QStringLiteral("g"));
                w.writeAttribute(QStringLiteral("font-family"), familyOf(key));
                if (key.bold)
                    w.writeAttribute(QStringLiteral("font-weight"), QStringLiteral("bold"));
                if (key.italic)
                    w.writeAttribute(QStringLiteral("font-style"), QStringLiteral("italic"));
                w.writeCharacters(QString()); // closes the start tag: plain records may follow
                openFace = key.face;
                groupOpen = true;
            }
            const int x = placed->x(n), y = placed->y(n);
            const bool turned = allTurned || placed->angle(n) != 0;
            const bool plainText = std::all_of(text.begin(), text.end(), [](QChar c) {
                return c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'<' && c != u'>' && c != u'&'
                       && c != u'"';
            });
            if (!turned && plainText) {
                const QRgb c = WinColorToColor32(placed->color(n));
                plain += "<text x=\"";
                plain += QByteArray::number(x);
                plain += "\" y=\"";
                plain += QByteArray::number(y + face->ascent());
                plain += "\" font-size=\"";
                plain += QByteArray::number(face->pixelSize());
                plain += "\" fill=\"#";
                static constexpr char kHex[] = "0123456789abcdef";
                for (int v : {qRed(c), qGreen(c), qBlue(c)}) {
                    plain += kHex[v >> 4];
                    plain += kHex[v & 15];
                }
                plain += '"';
                if (d.font.underline)
                    plain += " text-decoration=\"underline\"";
                plain += '>';
                for (QChar ch : text)
                    plain += char(ch.unicode());
                plain += "</text>";
                continue;
            }
            flushPlain();
            w.writeStartElement(QStringLiteral("text"));
            if (turned) {
                const RotatedPlacement at = rotatedPlacement(placed->angle(n), x, y, face->textWidth(text),
                                                             face->lineHeight(), RotateRounding::Round);
                w.writeAttribute(QStringLiteral("transform"), QStringLiteral("translate(%1 %2) rotate(%3)")
                                                                  .arg(at.x)
                                                                  .arg(at.y)
                                                                  .arg(QString::number(at.angle / 10.0, 'g', 6)));
                w.writeAttribute(QStringLiteral("y"), QString::number(face->ascent()));
            } else {
                w.writeAttribute(QStringLiteral("x"), QString::number(x));
                w.writeAttribute(QStringLiteral("y"), QString::number(y + face->ascent()));
            }
            w.writeAttribute(QStringLiteral("font-size"), QString::number(face->pixelSize()));
            w.writeAttribute(QStringLiteral("fill"), hexColour(WinColorToColor32(placed->color(n))));
            // On each text, where readers draw it (in the text's own colour, as
            // the picture and the PDF do); a group's would be passed over.
            if (d.font.underline)
                w.writeAttribute(QStringLiteral("text-decoration"), QStringLiteral("underline"));
            w.writeCharacters(text.toString());
            w.writeEndElement();
        }
        flushPlain();
        giveBuffer(plain);
        if (groupOpen)
            w.writeEndElement();
        return !w.hasError();
    };

    ExportProgress progress(source.progress, count, kRecordsPerRun);
    // Runs are formatted on the threads and written in order.
    std::vector<QByteArray> done(size_t(std::max(runs, 0)));
    std::vector<char> good(done.size(), 0);
    bool cancelled = false, formatted = true;
    makeAndWriteInOrder(
        runs, threadBudget(),
        [&](int run) {
            // Into a buffer of the thread's own: the runs' buffers side by side
            // in one array share cache lines, which every write would pull
            // from thread to thread.
            QByteArray out = takeBuffer();
            const bool ok = formatRun(run, out);
            good[size_t(run)] = ok;
            done[size_t(run)] = std::move(out);
        },
        [&](int run) {
            if (!progress.step(qint64(run) * kRecordsPerRun)) { // a report a run
                cancelled = true;
                return false;
            }
            formatted = good[size_t(run)] != 0;
            if (!formatted)
                return false;
            file.write(done[size_t(run)]);
            giveBuffer(done[size_t(run)]);
            return true;
        });
    if (cancelled) {
        file.discard();
        return fail(exportCancelledMessage());
    }
    if (!formatted) {
        file.discard();
        return fail(fileError(path, langMessage(250)));
    }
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
