#include "output/MetafileWriter.h"
#include "lang/LanguageTable.h"
#include "output/vector/VectorWriters.h"

#include "base/SafeFile.h"
#include "base/ThreadBudget.h"
#include "core/Numeric.h"
#include "output/Exporter.h"
#include "render/toolkit/PlacedCharacterList.h"
#include "render/toolkit/RotatedText.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <uemf.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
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

// Copies the UTF-16 units without a closing zero; callers that need one add it.
std::vector<uint16_t> utf16(const QString &s)
{
    std::vector<uint16_t> out(s.utf16(), s.utf16() + s.size());
    return out;
}

// One font of the metafile: size in points and angle drawn (0 upright).
struct FontUse {
    int size = 0;
    int angle = 0;
    bool rotated = false;
    bool operator==(const FontUse &) const = default;
};

// The height is passed as negative because GDI then takes it as character height rather than cell
// height.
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
    // An angle of 7500 leaves 300 and gives -300. The same value serves as escapement and
    // orientation, so the letters turn with their baseline.
    return logfont_set(-pointsToPixels(use.size), 0, escapement, escapement, weight, style.italic ? 1 : 0,
                       style.underline ? 1 : 0, 0, U_DEFAULT_CHARSET, U_OUT_DEFAULT_PRECIS,
                       U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face.data());
}

// Placed records formatted as one piece of the file (on one thread, into one buffer).
constexpr int kRecordsPerPiece = 8192;

// A handle table of libuemf: the number a new object gets depends on every
// object made and deleted before it, so each piece starts from a copy of the
// table as it stood there.
class HandleTable
{
public:
    HandleTable() = default;
    ~HandleTable()
    {
        if (m_table)
            htable_free(&m_table);
    }
    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;

    bool create() { return htable_create(128, 128, &m_table) == 0; }
    bool copyOf(const HandleTable &from)
    {
        const EMFHANDLES *f = from.m_table;
        if (!f || htable_create(uint32_t(f->allocated), uint32_t(f->chunk), &m_table) != 0
            || m_table->allocated != f->allocated)
            return false;
        std::memcpy(m_table->table, f->table, f->allocated * sizeof *f->table);
        std::memcpy(m_table->stack, f->stack, f->allocated * sizeof *f->stack);
        m_table->sptr = f->sptr;
        m_table->top = f->top;
        m_table->peak = f->peak;
        return true;
    }
    EMFHANDLES *get() const { return m_table; }

private:
    EMFHANDLES *m_table = nullptr;
};

// The bytes of records made by libuemf, and how many.
struct Records {
    std::string bytes;
    uint32_t count = 0;

    // Takes a record (and frees it); false when it could not be made.
    bool add(char *record)
    {
        if (!record)
            return false;
        bytes.append(record, reinterpret_cast<const U_EMR *>(record)->nSize);
        std::free(record);
        ++count;
        return true;
    }
};

// The size of a record made by libuemf (freed again); 0 when it could not be made.
uint32_t recordSize(char *record)
{
    if (!record)
        return 0;
    const uint32_t size = reinterpret_cast<const U_EMR *>(record)->nSize;
    std::free(record);
    return size;
}

// Buffers of written pieces come back here to be filled again: a fresh
// buffer for every piece would cost page faults, and unmapping it would stop
// every thread of the process to flush its address cache.
class BufferPool
{
public:
    std::string take()
    {
        std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return {};
        std::string s = std::move(m_free.back());
        m_free.pop_back();
        s.clear();
        return s;
    }
    void give(std::string &s)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(s));
        s = std::string();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_free;
};

// What carries from one text record to the next: the font selected and the
// text colour set.
struct Carry {
    uint32_t fontHandle = 0;
    FontUse font;
    bool haveColour = false;
    U_COLORREF colour{};

    bool fontChanges(const FontUse &use) const { return fontHandle == 0 || !(use == font); }
    bool colourChanges(const U_COLORREF &c) const
    {
        return !haveColour || std::memcmp(&c, &colour, sizeof c) != 0;
    }
};

// A piece: placed records first..last and the state before the first.
struct Piece {
    int first = 0, last = 0;
    Carry carry;
    HandleTable handles;
    Records out;
    bool ok = false;
};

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
    const QString buildError = fileError(path, langMessage(255));

    // The records before the characters, with the handle table they leave.
    HandleTable handles;
    if (!handles.create())
        return fail(fileError(path, langMessage(254)));
    Records head;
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
    bool ok = head.add(U_EMRHEADER_set(bounds, frame, nullptr, U_CBSTR(description.size()), description.data(),
                                       sizel_set(kDevicePixels[0], kDevicePixels[1]),
                                       sizel_set(kDeviceMillimetres[0], kDeviceMillimetres[1]), 0));
    ok = ok && head.add(U_EMRSETMAPMODE_set(U_MM_TEXT));
    ok = ok && head.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    ok = ok && head.add(U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));
    if (ok && !d.transparent) {
        uint32_t brush = 0, pen = 0;
        const U_COLORREF bg = colorRef(d.background);
        EMFHANDLES *h = handles.get();
        ok = head.add(createbrushindirect_set(&brush, h, logbrush_set(U_BS_SOLID, bg, 0)))
            && head.add(selectobject_set(brush, h))
            && head.add(createpen_set(&pen, h, logpen_set(U_PS_SOLID, point32_set(1, 1), bg)))
            && head.add(selectobject_set(pen, h))
            && head.add(U_EMRRECTANGLE_set(rectl_set(pointl_set(0, 0), pointl_set(width, height))))
            && head.add(selectobject_set(U_NULL_BRUSH, h)) && head.add(selectobject_set(U_NULL_PEN, h))
            && head.add(deleteobject_set(&brush, h)) && head.add(deleteobject_set(&pen, h));
    }
    if (!ok)
        return fail(buildError);

    // A cheap walk over the records in order works out where fonts and
    // colours change, the handle numbers, the state each piece starts from,
    // and the size of the whole file, which the header gives. The pieces are
    // formatted side by side and written in order: the same bytes on any
    // number of threads. Into a regular file each piece walks its records
    // on the thread that formats it, after the piece before (the header is
    // written again at the end); into a pipe, whose header cannot be
    // rewritten, the whole walk comes first.
    const int count = placed ? placed->count() : 0;
    const int pieceCount = (count + kRecordsPerPiece - 1) / kRecordsPerPiece;
    std::vector<Piece> pieces(static_cast<size_t>(pieceCount));
    const U_LOGFONT probe = logFont(d.font, FontUse{});
    const uint32_t fontSize =
        recordSize(U_EMREXTCREATEFONTINDIRECTW_set(1, reinterpret_cast<const char *>(&probe), nullptr));
    const uint32_t selectSize = recordSize(U_EMRSELECTOBJECT_set(1));
    const uint32_t deleteSize = recordSize(U_EMRDELETEOBJECT_set(1));
    const uint32_t colourSize = recordSize(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 0)));
    std::vector<uint32_t> textSizes; // by the number of UTF-16 units
    auto textSize = [&](int units) -> uint32_t {
        if (size_t(units) >= textSizes.size())
            textSizes.resize(size_t(units) + 1, 0);
        uint32_t &size = textSizes[size_t(units)];
        if (size == 0) {
            const std::vector<uint16_t> chars(size_t(units), uint16_t('x'));
            const std::vector<uint32_t> dx(size_t(units), 0);
            char *part = emrtext_set(pointl_set(0, 0), U_NUM_STR(units), 2, const_cast<uint16_t *>(chars.data()),
                                     U_ETO_NONE, U_RCL_DEF, const_cast<uint32_t *>(dx.data()));
            if (part) {
                size = recordSize(U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1.0f, 1.0f,
                                                       reinterpret_cast<PU_EMRTEXT>(part)));
                std::free(part);
            }
        }
        return size;
    };
    if (!fontSize || !selectSize || !deleteSize || !colourSize)
        return fail(buildError);
    uint64_t bodyBytes = 0, bodyRecords = 0;
    Carry carry;
    QString walkError;
    auto walkPiece = [&](int k) {
        Piece &piece = pieces[size_t(k)];
        piece.first = k * kRecordsPerPiece + 1;
        piece.last = std::min(count, (k + 1) * kRecordsPerPiece);
        piece.carry = carry;
        if (!piece.handles.copyOf(handles)) {
            walkError = fileError(path, langMessage(254));
            return false;
        }
        for (int n = piece.first; n <= piece.last; ++n) {
            const int units = placed->textLength(n);
            if (units == 0)
                continue;
            const int size = placed->size(n);
            const FontUse use = allTurned || placed->angle(n) != 0
                                    ? FontUse{size, adjustedRotationAngle(placed->angle(n), RotateRounding::Round), true}
                                    : FontUse{size, 0, false};
            if (carry.fontChanges(use)) {
                uint32_t next = 0;
                if (htable_insert(&next, handles.get()) != 0) {
                    walkError = buildError;
                    return false;
                }
                bodyBytes += fontSize + selectSize;
                bodyRecords += 2;
                if (carry.fontHandle != 0) {
                    if (htable_delete(&carry.fontHandle, handles.get()) != 0) {
                        walkError = buildError;
                        return false;
                    }
                    bodyBytes += deleteSize;
                    ++bodyRecords;
                }
                carry.fontHandle = next;
                carry.font = use;
            }
            const U_COLORREF colour = colorRef(WinColorToColor32(placed->color(n)));
            if (carry.colourChanges(colour)) {
                carry.colour = colour;
                carry.haveColour = true;
                bodyBytes += colourSize;
                ++bodyRecords;
            }
            const uint32_t recordBytes = textSize(units);
            if (!recordBytes) {
                walkError = buildError;
                return false;
            }
            bodyBytes += recordBytes;
            ++bodyRecords;
        }
        return true;
    };

    // The records after the characters, and the header's totals: bytes,
    // records and handles (the table's slots).
    Records tail;
    uint64_t totalBytes = 0, totalRecords = 0;
    bool tooLarge = false;
    auto finishTotals = [&] {
        if (carry.fontHandle != 0 && !tail.add(deleteobject_set(&carry.fontHandle, handles.get())))
            return false;
        // The end record's last field counts the bytes of the whole file, read
        // from the track of what comes before it.
        EMFTRACK track{};
        track.used = head.bytes.size() + bodyBytes + tail.bytes.size();
        if (!tail.add(U_EMREOF_set(0, nullptr, &track)))
            return false;
        totalBytes = head.bytes.size() + bodyBytes + tail.bytes.size();
        totalRecords = head.count + bodyRecords + tail.count;
        // The header counts the bytes in 32 bits: a larger file is refused
        // rather than written with a count that readers take for the end.
        if (totalBytes > UINT32_MAX) {
            tooLarge = true;
            return false;
        }
        U_EMRHEADER header;
        std::memcpy(&header, head.bytes.data(), sizeof header);
        header.nBytes = uint32_t(totalBytes);
        header.nRecords = uint32_t(totalRecords);
        header.nHandles = uint16_t(handles.get()->peak + 1);
        std::memcpy(head.bytes.data(), &header, sizeof header);
        return true;
    };

    GlyphCache &glyphs = GlyphCache::instance();
    BufferPool buffers;
    // Into a buffer of the thread's own: pieces side by side in one array
    // would share cache lines, and every record written would pull them from
    // thread to thread.
    auto formatInto = [&](const Piece &piece, Records &out) {
        out.bytes = buffers.take();
        out.bytes.reserve(size_t(piece.last - piece.first + 1) * 96);
        EMFHANDLES *h = piece.handles.get();
        Carry c = piece.carry;
        std::vector<uint32_t> dx;
        // The faces by size, looked up once a piece (the shared name is not
        // copied a record at a time by every thread).
        std::vector<std::pair<int, const GlyphFace *>> faces;
        int faceSize = 0;
        const GlyphFace *face = nullptr;
        for (int n = piece.first; n <= piece.last; ++n) {
            char16_t one = 0;
            const QStringView text = placed->textView(n, one);
            if (text.isEmpty())
                continue;
            const int size = placed->size(n);
            if (!face || size != faceSize) {
                const auto known = std::find_if(faces.begin(), faces.end(), [&](const auto &f) { return f.first == size; });
                if (known != faces.end()) {
                    face = known->second;
                } else {
                    face = glyphs.face(recordFontKey(d.font.name, size, d.font));
                    faces.push_back({size, face});
                }
                faceSize = size;
            }
            FontUse use{size, 0, false};
            int x = placed->x(n), y = placed->y(n);
            if (allTurned || placed->angle(n) != 0) {
                const RotatedPlacement at = rotatedPlacement(placed->angle(n), x, y, face->textWidth(text),
                                                             face->lineHeight(), RotateRounding::Round);
                use = {size, at.angle, true};
                x = at.x;
                y = at.y;
            }
            if (c.fontChanges(use)) {
                const U_LOGFONT lf = logFont(d.font, use);
                uint32_t next = 0;
                if (!out.add(extcreatefontindirectw_set(&next, h, reinterpret_cast<const char *>(&lf), nullptr))
                    || !out.add(selectobject_set(next, h)))
                    return false;
                if (c.fontHandle != 0 && !out.add(deleteobject_set(&c.fontHandle, h)))
                    return false;
                c.fontHandle = next;
                c.font = use;
            }
            const U_COLORREF colour = colorRef(WinColorToColor32(placed->color(n)));
            if (c.colourChanges(colour)) {
                if (!out.add(U_EMRSETTEXTCOLOR_set(colour)))
                    return false;
                c.colour = colour;
                c.haveColour = true;
            }
            // Character advances as the render measured them; the second half of
            // a surrogate pair advances by nothing.
            dx.assign(size_t(text.size()), 0);
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar ch = text.at(i);
                if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                    dx[size_t(i)] = uint32_t(face->advance(QChar::surrogateToUcs4(ch, text.at(i + 1))));
                    ++i;
                } else {
                    dx[size_t(i)] = uint32_t(face->advance(ch.unicode()));
                }
            }
            // QChar and uint16_t share their layout: the text's own code units.
            uint16_t *chars = const_cast<uint16_t *>(reinterpret_cast<const uint16_t *>(text.utf16()));
            char *textPart = emrtext_set(pointl_set(x, y), U_NUM_STR(text.size()), 2, chars, U_ETO_NONE,
                                         U_RCL_DEF, dx.data());
            if (!textPart)
                return false;
            const bool added = out.add(U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1.0f, 1.0f,
                                                            reinterpret_cast<PU_EMRTEXT>(textPart)));
            std::free(textPart);
            if (!added)
                return false;
        }
        return true;
    };

    AtomicFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorMessage());
    const bool walkAlong = !file.isSequential();
    if (!walkAlong) {
        for (int k = 0; k < pieceCount; ++k)
            if (!walkPiece(k)) {
                file.discard();
                return fail(walkError);
            }
        if (!finishTotals()) {
            file.discard();
            return fail(tooLarge ? fileError(path, langMessage(372).arg(totalBytes)) : buildError);
        }
    }
    file.write(head.bytes.data(), qint64(head.bytes.size())); // along the walk: its totals come at the end
    ExportProgress progress(source.progress, count, kRecordsPerPiece);
    std::mutex walkMutex;
    std::condition_variable walkTurn;
    int walked = 0; // pieces walked
    bool walkFailed = false;
    uint64_t writtenBytes = 0, writtenRecords = 0;
    bool cancelled = false, built = true;
    makeAndWriteInOrder(
        pieceCount, threadBudget(),
        [&](int i) {
            Piece &piece = pieces[size_t(i)];
            if (walkAlong) {
                bool walkedHere = false;
                {
                    std::unique_lock lock(walkMutex);
                    walkTurn.wait(lock, [&] { return walked == i; });
                    walkedHere = !walkFailed && walkPiece(i);
                    walkFailed = !walkedHere;
                    walked = i + 1;
                }
                walkTurn.notify_all();
                if (!walkedHere) {
                    piece.ok = false;
                    return;
                }
            }
            Records out;
            piece.ok = formatInto(piece, out);
            piece.out = std::move(out);
        },
        [&](int i) {
            Piece &piece = pieces[size_t(i)];
            if (!progress.step(qint64(i) * kRecordsPerPiece)) { // a report a piece
                cancelled = true;
                return false;
            }
            built = piece.ok;
            if (!built)
                return false;
            file.write(piece.out.bytes.data(), qint64(piece.out.bytes.size()));
            writtenBytes += piece.out.bytes.size();
            writtenRecords += piece.out.count;
            buffers.give(piece.out.bytes);
            return !file.failed();
        });
    if (cancelled) {
        file.discard();
        return fail(exportCancelledMessage());
    }
    if (file.failed()) { // the system's reason (a full disk, a size limit), not the pieces'
        const QString why = file.errorMessage();
        file.discard();
        return fail(why);
    }
    if (!built) {
        file.discard();
        return fail(walkFailed ? walkError : buildError);
    }
    if (walkAlong && !finishTotals()) {
        file.discard();
        return fail(tooLarge ? fileError(path, langMessage(372).arg(totalBytes)) : buildError);
    }
    // The header promised what the pieces hold.
    if (writtenBytes != bodyBytes || writtenRecords != bodyRecords) {
        file.discard();
        return fail(buildError);
    }
    file.write(tail.bytes.data(), qint64(tail.bytes.size()));
    if (walkAlong && file.seek(0))
        file.write(head.bytes.data(), qint64(head.bytes.size()));
    if (file.failed() || (walkAlong && file.pos() != qint64(head.bytes.size()))) {
        const QString why = file.failed() ? file.errorMessage() : buildError;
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
