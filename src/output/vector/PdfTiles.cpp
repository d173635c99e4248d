#include "output/PdfTiles.h"
#include "lang/LanguageTable.h"
#include "output/vector/VectorWriters.h"

#include "base/SafeFile.h"
#include "base/ThreadBudget.h"
#include "core/DiagnosticLog.h"
#include "core/Numeric.h"
#include "output/Exporter.h"
#include "output/vector/PdfDocument.h"
#include "output/vector/PdfFontSet.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace gm {

namespace {

constexpr double kPi = 3.14159265358979323846;
// zlib's level for the streams: on a poster's page level 3 takes 40 % of
// the time of level 6 for a file 20 % larger; level 1 saves a third more
// time for another 13 %.
constexpr int kCompression = 3;

QString fileError(const QString &path, const QString &why)
{
    return langMessage(234).arg(path, why);
}

// "D:20261215113000+01'00'", the date form of the document information.
std::string documentDate(const QDateTime &when)
{
    // The sign is written apart from the size, so the division works on a positive number: an
    // offset of -12600 seconds is 210 minutes and gives -03'30'.
    const int offset = when.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return (QStringLiteral("D:") + when.toString(QStringLiteral("yyyyMMddHHmmss"))
            + QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+', minutes / 60, minutes % 60))
        .toStdString();
}

// A text string of the document information: literal when plain ASCII,
// otherwise UTF-16 with its byte order mark.
void pdfText(std::string &out, const QString &text)
{
    // Empty text also passes this test and takes the literal path.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127; })) {
        pdfLiteral(out, text.toStdString());
        return;
    }
    out += "<FEFF";
    // A QChar is one UTF-16 unit, so a character beyond the basic plane goes out as its two
    // surrogates, which is what the UTF-16 form needs.
    for (QChar c : text)
        pdfHex4(out, c.unicode());
    out += '>';
}

// The fill operands of the 256 levels of a channel: "0.502" for 128.
const std::array<std::string, 256> &channelOperands()
{
    // Built once, on first use. Three decimals keep the levels distinct, since neighbours differ
    // by about 0.0039.
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int v = 0; v < 256; ++v)
            pdfDecimal(t[size_t(v)], v / 255.0, 3);
        return t;
    }();
    return table;
}

// Appends three operands and the operator; op brings its own leading space and ending, and chooses
// between fill (rg) and stroke (RG).
void appendColour(std::string &out, QRgb c, const char *op)
{
    const auto &levels = channelOperands();
    out += levels[size_t(qRed(c))];
    out += ' ';
    out += levels[size_t(qGreen(c))];
    out += ' ';
    out += levels[size_t(qBlue(c))];
    out += op;
}

// The shear of a face drawn oblique from an upright one, as the glyph cache
// draws it (12 degrees).
constexpr double kObliqueShear = 0x0366A / 65536.0;

// Placed records drawn as one piece of a page's content (on one thread,
// into one buffer, squeezed there too).
constexpr int kRecordsPerPiece = 8192;

// How a character of a face is shown: its advance, and the font and code
// it is drawn with, or why it is left blank.
struct ShownChar {
    enum Kind : uint8_t {
        Blank,   // no installed font has it: blank, as in the picture
        LeftOut, // its font cannot be embedded
        Shown,
    };
    Kind kind = Blank;
    bool embolden = false;
    bool oblique = false;
    int advance = 0;
    PdfGlyph glyph;
    QString file; // LeftOut: the font file and why
    QString why;
};

// The characters of the document, each face's worked out once: the first
// sight of each, in drawing order, registers its glyph with the font set
// (which numbers fonts, and a Type 1 file's codes, in the order of first
// use). One walker at a time resolves; any thread may look up what has been
// resolved meanwhile.
class ShownChars
{
public:
    explicit ShownChars(PdfFontSet &fonts) : m_fonts(fonts) {}

    const ShownChar &resolve(const GlyphFace &face, char32_t c)
    {
        // Only the walker changes the table, so it reads it without the lock.
        if (const auto it = m_map.find(Key{&face, c}); it != m_map.end())
            return it->second;
        ShownChar s;
        s.advance = face.advance(c);
        GlyphFontFile file;
        unsigned index = 0;
        if (face.fontFileFor(c, &file, &index)) {
            QString why;
            if (!m_fonts.glyph(file, index, c, &s.glyph, &why)) {
                s.kind = ShownChar::LeftOut;
                s.file = file.path;
                s.why = why;
            } else {
                s.kind = ShownChar::Shown;
                s.embolden = file.embolden;
                s.oblique = file.oblique;
            }
        }
        std::unique_lock lock(m_mutex);
        return m_map.emplace(Key{&face, c}, std::move(s)).first->second; // entries stay where they are
    }

    // A character resolve() has seen; null for one it has not.
    const ShownChar *find(const GlyphFace &face, char32_t c) const
    {
        std::shared_lock lock(m_mutex);
        const auto it = m_map.find(Key{&face, c});
        return it != m_map.end() ? &it->second : nullptr;
    }

private:
    struct Key {
        const GlyphFace *face;
        char32_t c;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const
        {
            return std::hash<const void *>()(k.face) ^ (size_t(k.c) * 0x9E3779B97F4A7C15ull);
        }
    };
    PdfFontSet &m_fonts;
    mutable std::shared_mutex m_mutex;
    std::unordered_map<Key, ShownChar, KeyHash> m_map;
};

// One thread's shortcut to the shown characters: the first 256 characters
// of each face it meets, asked of `lookup` once each.
template <class Lookup>
class CharCache
{
public:
    explicit CharCache(Lookup lookup) : m_lookup(std::move(lookup)) {}

    const ShownChar *get(const GlyphFace &face, char32_t c)
    {
        if (c >= 256)
            return m_lookup(face, c);
        if (&face != m_face)
            select(face);
        const ShownChar *&slot = m_entry->latin[c];
        if (!slot)
            slot = m_lookup(face, c);
        return slot;
    }

private:
    struct Entry {
        const GlyphFace *face = nullptr;
        std::array<const ShownChar *, 256> latin{};
    };
    void select(const GlyphFace &face)
    {
        m_face = &face;
        for (const auto &e : m_entries)
            if (e->face == &face) {
                m_entry = e.get();
                return;
            }
        m_entries.push_back(std::make_unique<Entry>());
        m_entry = m_entries.back().get();
        m_entry->face = &face;
    }
    Lookup m_lookup;
    std::vector<std::unique_ptr<Entry>> m_entries;
    Entry *m_entry = nullptr;
    const GlyphFace *m_face = nullptr;
};

// What a page's content has set, so that an operator is written only when
// what it sets changes: the font, the fill colour, the rendering mode and
// its stroke, and the last glyph's position for a short relative move.
struct ContentState {
    int font = -1, size = -1, mode = 0, strokeSize = -1;
    QRgb fill = 0, stroke = 0;
    bool haveFill = false, haveStroke = false;
    bool lineKnown = false;
    int lineX = 0, lineY = 0;
};

// One page's content: one text object for the page (the underline
// interrupts it), state changes as they come, glyphs shown one by one.
// Without `Emit` it only follows the state: the cheap walk in drawing order
// that tells each piece the state it starts from.
template <bool Emit>
class PageContent
{
public:
    explicit PageContent(const ContentState &start = {}) : m_s(start) {}

    std::string &out() { return m_out; }
    const ContentState &state() const { return m_s; }

    void put(std::string_view s)
    {
        if constexpr (Emit)
            m_out += s;
    }
    void beginText()
    {
        put("BT\n");
        m_s.lineKnown = false;
    }
    void endText() { put("ET\n"); }
    void fill(QRgb c)
    {
        if (m_s.haveFill && c == m_s.fill)
            return;
        if constexpr (Emit)
            appendColour(m_out, c, " rg\n");
        m_s.fill = c;
        m_s.haveFill = true;
    }

    // The glyphs of `text`, the first at pen position 0 on the baseline of a
    // record at (x, y): upright when `turned` is null, else along its angle.
    // shown(c) says how each character is shown.
    template <class Shown>
    void showText(const GlyphFace &metrics, QStringView text, int x, int y, const RotatedPlacement *turned,
                  Shown &&shown)
    {
        double cosA = 1.0, sinA = 0.0;
        if constexpr (Emit) {
            const double radians = turned ? turned->angle * kPi / 1800.0 : 0.0;
            cosA = std::cos(radians);
            sinA = std::sin(radians);
        }
        int penX = 0;
        forEachChar(text, [&](char32_t c) {
            const ShownChar &s = shown(c);
            if (s.kind != ShownChar::Shown) {
                penX += s.advance;
                return;
            }
            selectFont(s.glyph.font, metrics.pixelSize());
            setMode(s.embolden, metrics.pixelSize());
            if (!turned && !s.oblique) {
                const int gx = x + penX, gy = y + metrics.ascent();
                if constexpr (Emit) {
                    if (m_s.lineKnown)
                        pdfIntegers(m_out, {gx - m_s.lineX, m_s.lineY - gy}, " Td ");
                    else
                        pdfIntegers(m_out, {1, 0, 0, -1, gx, gy}, " Tm ");
                }
                m_s.lineKnown = true;
                m_s.lineX = gx;
                m_s.lineY = gy;
            } else {
                if constexpr (Emit) {
                    // In pixels, y down: the baseline runs along (cos, sin), the
                    // glyph's up along (sin, -cos), sheared along the baseline.
                    const double shear = s.oblique ? kObliqueShear : 0.0;
                    double ox = x + penX, oy = y + metrics.ascent();
                    if (turned) {
                        ox = turned->x + penX * cosA - metrics.ascent() * sinA;
                        oy = turned->y + penX * sinA + metrics.ascent() * cosA;
                    }
                    const double m[6] = {cosA, sinA, sinA + shear * cosA, -cosA + shear * sinA, ox, oy};
                    for (int k = 0; k < 6; ++k) {
                        pdfDecimal(m_out, m[k], k < 4 ? 4 : 2);
                        m_out += ' ';
                    }
                    m_out += "Tm ";
                }
                m_s.lineKnown = false;
            }
            if constexpr (Emit) {
                m_out += '<';
                if (s.glyph.twoBytes)
                    pdfHex4(m_out, s.glyph.code);
                else
                    pdfHex2(m_out, s.glyph.code);
                m_out += "> Tj\n";
            }
            penX += s.advance;
        });
    }

private:
    void selectFont(int font, int size)
    {
        if (font == m_s.font && size == m_s.size)
            return;
        if constexpr (Emit) {
            m_out += "/F";
            pdfIntegers(m_out, {font, size}, " Tf ");
        }
        m_s.font = font;
        m_s.size = size;
    }

    // Bold drawn from a regular face: the outline stroked as well, as wide
    // as the glyph cache thickens it (1/24 of the size).
    void setMode(bool embolden, int size)
    {
        if (embolden) {
            if (m_s.mode != 2) {
                put("2 Tr ");
                m_s.mode = 2;
            }
            if (size != m_s.strokeSize) {
                if constexpr (Emit) {
                    pdfDecimal(m_out, size / 24.0, 3);
                    m_out += " w ";
                }
                m_s.strokeSize = size;
            }
            if (!m_s.haveStroke || m_s.stroke != m_s.fill) {
                if constexpr (Emit)
                    appendColour(m_out, m_s.fill, " RG ");
                m_s.stroke = m_s.fill;
                m_s.haveStroke = true;
            }
        } else if (m_s.mode != 0) {
            put("0 Tr ");
            m_s.mode = 0;
        }
    }

    ContentState m_s;
    std::string m_out;
};

// One page of the grid as the record loop asks it, a record at a time:
// the same comparisons and positions as PdfPageGrid, the bounds worked out
// once (a page whose offset is whole needs no rounding).
struct PageFrame {
    double left, right, top, bottom, offsetX, offsetY;
    bool wholeX, wholeY;

    PageFrame(const PdfPageGrid &g, int i, int j)
        : left(g.tileWidth * (i - 1)), right(g.tileWidth * i + g.marginX), top(g.tileHeight * (j - 1)),
          bottom(g.tileHeight * j + g.marginY), offsetX(g.tileWidth * (i - 1)), offsetY(g.tileHeight * (j - 1)),
          wholeX(offsetX == std::floor(offsetX) && std::abs(offsetX) < 1e9),
          wholeY(offsetY == std::floor(offsetY) && std::abs(offsetY) < 1e9)
    {
    }
    bool contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
    int pageX(int x) const { return wholeX ? x - int(offsetX) : roundHalfEven(x - offsetX); }
    int pageY(int y) const { return wholeY ? y - int(offsetY) : roundHalfEven(y - offsetY); }
};

// What drawing a page's records needs.
struct PageJob {
    const DrawingSettings &d;
    const PlacedCharacterList &placed;
    PageFrame frame;
};

// Draws records first..last of the list that lie on the page; shown(face, c)
// says how each character is shown.
template <bool Emit, class Shown>
void drawRecords(PageContent<Emit> &page, const PageJob &job, int first, int last, Shown &&shown)
{
    const DrawingSettings &d = job.d;
    const PlacedCharacterList &placed = job.placed;
    const bool allTurned = d.art == ArtCrazy;
    GlyphCache &glyphs = GlyphCache::instance();
    const QString *lastFace = nullptr;
    int lastSize = 0;
    const GlyphFace *metrics = nullptr;
    for (int n = first; n <= last; ++n) {
        const int X = placed.x(n), Y = placed.y(n);
        if (!job.frame.contains(X, Y))
            continue;
        char16_t one = 0;
        const QStringView text = placed.textView(n, one);
        if (text.isEmpty())
            continue;
        // Records mostly repeat the face and size of the one before.
        const QString &face = placed.font(n);
        if (&face != lastFace || placed.size(n) != lastSize) {
            metrics = glyphs.face(recordFontKey(face, placed.size(n), d.font));
            lastFace = &face;
            lastSize = placed.size(n);
        }
        const GlyphFace &m = *metrics;
        auto shownHere = [&](char32_t c) -> const ShownChar & { return shown(m, c); };
        page.fill(WinColorToColor32(placed.color(n)));
        const int x = job.frame.pageX(X), y = job.frame.pageY(Y);
        if (allTurned || placed.angle(n) != 0) {
            // The walk needs only that the text is turned, not where it goes.
            RotatedPlacement at;
            if constexpr (Emit)
                at = rotatedPlacement(placed.angle(n), x, y, m.textWidth(text), m.lineHeight(),
                                      RotateRounding::Truncate);
            page.showText(m, text, x, y, &at, shownHere);
            if (d.font.underline) {
                if constexpr (Emit) {
                    const double radians = at.angle * kPi / 1800.0;
                    std::string bar = "ET q ";
                    for (double v : {std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians)}) {
                        pdfDecimal(bar, v, 4);
                        bar += ' ';
                    }
                    pdfIntegers(bar, {at.x, at.y}, " cm ");
                    pdfIntegers(bar,
                                {0, m.ascent() + m.underlinePosition(), m.textWidth(text), m.underlineThickness()},
                                " re f Q\n");
                    page.put(bar);
                }
                page.beginText();
            }
        } else {
            page.showText(m, text, x, y, nullptr, shownHere);
            if (d.font.underline && m.textWidth(text) > 0) {
                if constexpr (Emit) {
                    std::string bar = "ET ";
                    pdfIntegers(bar,
                                {x, y + m.ascent() + m.underlinePosition(), m.textWidth(text),
                                 m.underlineThickness()},
                                " re f\n");
                    page.put(bar);
                }
                page.beginText();
            }
        }
    }
}

// Writes one page's content stream; the texts of its failures (characters
// left out), or none.
QStringList writePage(PdfDocument &doc, int content, ShownChars &chars, const ExportSource &source,
                      const PdfPageGrid &grid, int i, int j, ExportProgress &progress, long long &visited,
                      bool &cancelled)
{
    const DrawingSettings &d = source.drawing;
    const PlacedCharacterList *placed = drawablePlaced(source);
    doc.beginStream(content, doc.reserve());
    // The page is drawn in result pixels, y down.
    PageContent<true> head;
    const double scale = 72.0 / d.pixelsPerInch;
    std::string cm = "q ";
    pdfDecimal(cm, scale, 6);
    cm += " 0 0 ";
    pdfDecimal(cm, -scale, 6);
    cm += ' ';
    pdfIntegers(cm, {0, grid.pagePoints.height()}, " cm\n");
    head.put(cm);
    if (!d.transparent) {
        head.fill(d.background);
        std::string box;
        pdfIntegers(box, {0, 0, grid.pagePixels.width(), grid.pagePixels.height()}, " re f\n");
        head.put(box);
    }
    head.beginText();
    doc.streamData(head.out());

    const int count = placed ? placed->count() : 0;
    const int pieceCount = (count + kRecordsPerPiece - 1) / kRecordsPerPiece;
    static const PlacedCharacterList none;
    const PageJob job{d, placed ? *placed : none, PageFrame(grid, i, j)};
    auto firstOf = [&](int k) { return k * kRecordsPerPiece + 1; };
    auto lastOf = [&](int k) { return std::min(count, (k + 1) * kRecordsPerPiece); };

    // The walk in drawing order, without writing: every character's glyph
    // registered in order, the characters left out, and the state each
    // piece starts from. Each piece walks its records (after the piece
    // before has) on the thread that then draws it, so the walk of one piece
    // runs beside the drawing of others.
    std::map<QString, std::pair<QString, int>> leftOut; // by font file: why, how many
    PageContent<false> walk(head.state());
    CharCache walkChars([&](const GlyphFace &face, char32_t c) { return &chars.resolve(face, c); });
    auto walkShown = [&](const GlyphFace &face, char32_t c) -> const ShownChar & {
        const ShownChar &s = *walkChars.get(face, c);
        if (s.kind == ShownChar::LeftOut) {
            auto &l = leftOut[s.file];
            l.first = s.why;
            ++l.second;
        }
        return s;
    };
    std::mutex walkMutex;
    std::condition_variable walkTurn;
    int walked = 0; // pieces walked

    // The pieces, drawn and squeezed side by side, go into the stream in order.
    std::vector<PdfDocument::Squeezed> done(size_t(std::max(pieceCount, 0)));
    // Buffers are filled again: a fresh one for every piece would cost page
    // faults, and unmapping it would stop every thread of the process to
    // flush its address cache.
    std::mutex buffersMutex;
    std::vector<std::string> buffers;
    auto takeBuffer = [&] {
        std::lock_guard lock(buffersMutex);
        if (buffers.empty())
            return std::string();
        std::string b = std::move(buffers.back());
        buffers.pop_back();
        b.clear();
        return b;
    };
    auto giveBuffer = [&](std::string &b) {
        std::lock_guard lock(buffersMutex);
        buffers.push_back(std::move(b));
        b = std::string();
    };
    const ShownChars &known = chars;
    makeAndWriteInOrder(
        pieceCount, threadBudget(),
        [&](int k) {
            ContentState start;
            {
                std::unique_lock lock(walkMutex);
                walkTurn.wait(lock, [&] { return walked == k; });
                start = walk.state();
                drawRecords(walk, job, firstOf(k), lastOf(k), walkShown);
                walked = k + 1;
            }
            walkTurn.notify_all();
            PageContent<true> page(start);
            page.out() = takeBuffer();
            page.out().reserve(size_t(lastOf(k) - firstOf(k) + 1) * 48);
            CharCache pieceChars([&](const GlyphFace &face, char32_t c) { return known.find(face, c); });
            static const ShownChar blank;
            bool unknown = false;
            drawRecords(page, job, firstOf(k), lastOf(k), [&](const GlyphFace &face, char32_t c) -> const ShownChar & {
                const ShownChar *s = pieceChars.get(face, c);
                unknown = unknown || !s;
                return s ? *s : blank;
            });
            PdfDocument::Squeezed squeezed = doc.squeezeData(page.out(), takeBuffer());
            giveBuffer(page.out());
            if (unknown) // the walk and the piece disagree: the file would be wrong
                squeezed.ok = false;
            done[size_t(k)] = std::move(squeezed); // into the shared array once, at the end
        },
        [&](int k) {
            visited += lastOf(k) - firstOf(k) + 1;
            if (!progress.step(visited)) {
                cancelled = true;
                return false;
            }
            doc.streamSqueezed(done[size_t(k)]);
            giveBuffer(done[size_t(k)].output);
            return !doc.failed();
        });
    if (cancelled)
        return {};
    doc.streamData("ET\nQ\n");
    doc.endStream();
    QStringList errors;
    for (const auto &[path, l] : leftOut)
        errors.append(langMessage(262).arg(path, l.first).arg(l.second));
    return errors;
}
} // namespace

bool drawPdfTiles(const ExportSource &source, const QString &path, QString *errorMessage, QStringList *pageErrors)
{
    auto fail = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    if (const QString problem = drawingProblem(source); !problem.isEmpty())
        return fail(problem);
    DrawingSettings settings = source.drawing;
    if (settings.pixelsPerInch <= 0)
        settings.pixelsPerInch = 96.0;
    ExportSource src = source;
    src.drawing = settings;
    const PdfPageGrid grid = pdfPageGrid(settings);

    const PlacedCharacterList *drawable = drawablePlaced(src);
    const long long total = (drawable ? drawable->count() : 0) * qint64(grid.pageCount()) + 1;
    ExportProgress progress(source.progress, total);
    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorMessage());
    PdfDocument doc(&file, kCompression);
    const int catalog = doc.reserve(), pages = doc.reserve(), resources = doc.reserve(), info = doc.reserve();
    PdfFontSet fonts;
    ShownChars chars(fonts);
    std::vector<int> pageObjects;
    long long visited = 0;
    bool cancelled = false;
    std::string pageEntries = " /Resources ";
    pdfIntegers(pageEntries, {resources}, " 0 R /MediaBox [ ");
    pdfIntegers(pageEntries, {0, 0, grid.pagePoints.width(), grid.pagePoints.height()}, " ] /Parent ");
    pdfIntegers(pageEntries, {pages}, " 0 R >>");
    // Column by column: down the first column, then down the second.
    for (int i = 1; i <= grid.across && !cancelled && !doc.failed(); ++i) {
        for (int j = 1; j <= grid.down && !cancelled && !doc.failed(); ++j) {
            const int page = doc.reserve(), content = doc.reserve();
            const QStringList errors = writePage(doc, content, chars, src, grid, i, j, progress, visited, cancelled);
            if (cancelled)
                break;
            for (const QString &error : errors) {
                const QString line = langMessage(263).arg(i).arg(j).arg(error);
                logLine(line);
                if (pageErrors)
                    pageErrors->append(line);
            }
            std::string s = "<< /Type /Page /Contents ";
            pdfIntegers(s, {content}, " 0 R");
            doc.object(page, s + pageEntries);
            pageObjects.push_back(page);
        }
    }
    if (cancelled || !progress.step(total)) {
        file.discard();
        return fail(exportCancelledMessage());
    }

    QStringList notes;
    std::string s = "<< /ProcSet [ /PDF /Text ] /Font << " + fonts.write(doc, &notes) + ">> >>";
    for (const QString &note : std::as_const(notes))
        logLine(note);
    doc.object(resources, s);
    s = "<< /Type /Pages /Count ";
    pdfInteger(s, (long long)pageObjects.size());
    s += " /Kids [ ";
    for (int page : pageObjects)
        pdfIntegers(s, {page}, " 0 R ");
    s += "] >>";
    doc.object(pages, s);
    s = "<< /Type /Catalog /Pages ";
    pdfIntegers(s, {pages}, " 0 R >>");
    doc.object(catalog, s);
    const std::string now = documentDate(QDateTime::currentDateTime());
    s = "<< /Title ";
    pdfText(s, pdfTitle(grid.pageCount()));
    s += " /Subject ";
    pdfText(s, QString::fromLatin1(kPdfSubject));
    s += " /Keywords ";
    pdfText(s, QString::fromLatin1(kPdfKeywords));
    s += " /Author ";
    pdfText(s, QString::fromLatin1(kPdfAuthor));
    s += " /Creator ";
    pdfText(s, QString::fromLatin1(kPdfCreator));
    s += " /Producer ";
    pdfText(s, QString::fromLatin1(kPdfCreator));
    s += " /CreationDate ";
    pdfLiteral(s, now);
    s += " /ModDate ";
    pdfLiteral(s, now);
    s += " >>";
    doc.object(info, s);
    if (!doc.finish(catalog, info)) {
        const QString why = file.failed() ? file.errorMessage() : fileError(path, langMessage(264));
        file.discard();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorMessage());
    return true;
}

} // namespace gm
