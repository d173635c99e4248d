#include "render/TextMosaic.h"

#include "base/StartThread.h"
#include "core/Numeric.h"
#include "lang/LanguageTable.h"
#include "prep/DensityMask.h"
#include "render/CircularMosaic.h"
#include "render/toolkit/Colour.h"
#include "render/toolkit/GlyphMetrics.h"
#include "render/toolkit/ImagePool.h"
#include "render/TextMosaicCommon.h"

#include <QDir>
#include <QFontMetrics>

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gm {

using mosaic::CharText;
using mosaic::FaceTable;

namespace {

// With "Keep words": when the word that starts at pos (1-based; 0 or less is
// the gap before the line, which starts the line's first word) would reach
// the right edge, the pen moves to the start of the next row band.
void keepWordOnLine(const GlyphFace &face, int width, int height, const std::u32string &line,
                    int pos, int fontSize, int lineDistance, int &x, int &y)
{
    // The caller asks for every character, so at a position inside a word the rest of that word is
    // measured. The width includes the space that ends the word, and uses the face and size of the
    // character placed before.
    const size_t len = line.size();
    size_t i = pos > 0 ? size_t(pos - 1) : 0;
    if (i >= len || (pos > 0 && line[i] == U' '))
        return;
    int wordWidth = 0;
    for (; i < len; ++i) {
        wordWidth += face.advance(line[i]);
        if (line[i] == U' ')
            break;
    }
    // With width 400, a pen at 380 and a word 40 wide, 420 reaches the edge and the pen wraps. The
    // caller's row goes on after a wrap, so one counted row can span several bands. The test on y
    // ends the wrapping at the bottom; without it a row of long words might never reach its right
    // edge.
    if (x + wordWidth >= width && y < height) {
        y += lineDistance;
        x = fontSize;
    }
}

} // namespace

// The bar counts tenths: at 15 a picture 333 wide gives 499.5, rounded to the even 500, and one
// 331 wide gives 496.5, rounded to 496.
QSize mosaicResultSize(QSize pictureSize, int sizeBar)
{
    const double f = sizeBar / 10.0;
    return QSize(roundHalfEven(f * pictureSize.width()), roundHalfEven(f * pictureSize.height()));
}

// Quick text wins only if it has a line that is not empty; a line of spaces counts as one.
// Otherwise the file's lines are used and quickTextCleared, which may be null, reports that the
// quick text was asked for but held nothing.
QStringList chooseMosaicText(bool useQuickText, const QStringList &quickLines,
                             const QStringList &fileLines, bool *quickTextCleared)
{
    auto nonEmpty = [](const QStringList &lines) {
        QStringList kept;
        for (const QString &l : lines) {
            if (!l.isEmpty())
                kept.append(l);
        }
        return kept;
    };
    if (quickTextCleared)
        *quickTextCleared = false;
    if (useQuickText) {
        QStringList quick = nonEmpty(quickLines);
        if (!quick.isEmpty())
            return quick;
        if (quickTextCleared)
            *quickTextCleared = true;
    }
    return nonEmpty(fileLines);
}

// The average row length: 250 characters in 4 rows are 62.5, rounded to the even 62.
int mosaicColumns(int characters, int rows)
{
    if (rows <= 0)
        return 0;
    return roundHalfEven(static_cast<double>(characters) / rows);
}

QString mosaicStageText(MosaicStage stage)
{
    switch (stage) {
    case MosaicStage::Rows:
        return lang().interactive(15) + QStringLiteral("...");
    case MosaicStage::Spiral:
        return lang().interactive(13) + QStringLiteral("...");
    case MosaicStage::Blending:
        break;
    }
    return lang().interactive(10) + QStringLiteral("...");
}

QString mosaicPreparingText() { return lang().interactive(28) + QStringLiteral("..."); }

void prepareMosaicFaces(const ProjectParameters &p, bool highQuality)
{
    const int FS = p.value(P::FontSizeBar);
    FaceTable faces(p.font, highQuality);
    faces.measure(0, FS);
    // The sizes as the layout works them out (Luminance; Fixed keeps FS).
    std::vector<int> sizes{FS};
    if (matchEngineFromIndex(p.value(P::MatchBox)) == MatchEngine::Luminance) {
        const float dynamicFactor = p.value(P::DynamicBar) / 20.0f + 1.0f;
        for (int l = 0; l < 256; ++l)
            sizes.push_back(roundHalfEven(FS * ((2.0f - l / 170.0f) * dynamicFactor)));
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    for (int size : sizes) {
        if (size < 1 || size > 3000)
            continue;
        const GlyphFace &measured = faces.measure(0, size);
        const GlyphFace &face = faces.draw(0, size);
        for (char32_t c = U' '; c <= U'~'; ++c) {
            measured.advance(c);
            face.glyph(c);
        }
    }
}

MosaicResult renderMosaic(const MosaicInput &input, Random &random, const ProgressFn &progress)
{
    if (input.params.flag(P::CBCirc))
        return renderCircularMosaic(input, random, progress);
    return renderTextMosaic(input, random, progress);
}

namespace {

// One character as the layout places it. Its colour, glyphs, record and row
// text are made afterwards, on any thread.
struct LaidChar {
    LaidChar() {} // left unset: the walk's storage grows without being written twice
    LaidChar(int x_, int y_, int dx_, int dy_, int size_, char32_t ch, int face)
        : x(x_), y(y_), dx(dx_), dy(dy_), size(size_), chFace(uint32_t(ch) | uint32_t(face) << 24)
    {
    }
    int32_t x, y;   // the cell it samples
    int32_t dx, dy; // its text cell's top-left corner
    int32_t size;
    uint32_t chFace; // the code point, and the FaceTable entry in the top byte
    char32_t ch() const { return chFace & 0xFFFFFFu; }
    int face() const { return int(chFace >> 24); }
};

static_assert(sizeof(LaidChar) == 24);

// The walk's characters go through a small staging area of its own and on
// to a chunk's storage past the processor's caches: the storage was last
// read on other threads, and stores that first had to fetch or take over
// those cache lines would hold up the walk.
class LaidWriter
{
public:
    void push(int x, int y, int dx, int dy, int size, char32_t ch, int face)
    {
        if (m_staged == kStaged)
            flush();
        LaidChar &c = m_stage[m_staged++];
        c.x = x;
        c.y = y;
        c.dx = dx;
        c.dy = dy;
        c.size = size;
        c.chFace = uint32_t(ch) | uint32_t(face) << 24;
    }
    size_t size() const { return m_to ? m_to->size() + m_staged : 0; }
    void start(std::vector<LaidChar> &to)
    {
        m_to = &to;
        m_staged = 0;
    }
    // Everything staged goes to the storage, and is seen by the thread that
    // next takes the chunk under the pipeline's lock.
    void flush()
    {
        if (!m_to || m_staged == 0)
            return;
        std::vector<LaidChar> &to = *m_to;
        const size_t at = to.size(); // a multiple of kStaged, so its address is 16-byte aligned
        to.resize(at + m_staged);
        auto *dst = reinterpret_cast<__m128i *>(to.data() + at);
        const auto *src = reinterpret_cast<const __m128i *>(m_stage);
        const size_t bytes = m_staged * sizeof(LaidChar);
        size_t i = 0;
        for (; (i + 1) * 16 <= bytes; ++i)
            _mm_stream_si128(dst + i, _mm_load_si128(src + i));
        if (i * 16 < bytes)
            std::memcpy(dst + i, src + i, bytes - i * 16);
        _mm_sfence();
        m_staged = 0;
    }

private:
    static constexpr size_t kStaged = 256;
    alignas(64) LaidChar m_stage[kStaged];
    size_t m_staged = 0;
    std::vector<LaidChar> *m_to = nullptr;
};

// Adds a laid character's glyphs in `colour`: drawn onto `now` at once
// when given, else to `draw`; with a blend mask also to `mask`.
void addGlyphs(FaceTable &faces, const LaidChar &c, Color32 colour, bool blend, QImage *now,
               GlyphBatch &draw, GlyphBatch &mask)
{
    if (c.size < 1)
        return;
    const GlyphFace &face = faces.draw(c.face(), c.size);
    const GlyphMask &glyph = face.glyph(c.ch());
    const int baseline = c.dy + face.ascent();
    if (now) {
        drawGlyph(*now, glyph, c.dx, baseline, colour);
        drawUnderlineOf(*now, face, c.dx, baseline, glyph.advance, colour);
    } else {
        draw.add(&glyph, c.dx, baseline, colour);
        draw.addUnderline(face, c.dx, baseline, glyph.advance, colour);
    }
    if (blend) {
        const GlyphFace &plainFace = faces.plain(c.face(), c.size);
        const GlyphMask &plainGlyph = plainFace.glyph(c.ch());
        const int plainBaseline = c.dy + plainFace.ascent();
        mask.add(&plainGlyph, c.dx, plainBaseline, colour);
        mask.addUnderline(plainFace, c.dx, plainBaseline, plainGlyph.advance, colour);
    }
}

// The draw faces of one thread and their masks of the first 256 code
// points, by FaceTable entry and size, as the thread finds them again and
// again (the same faces and masks the table gives).
class DrawFaces
{
public:
    struct Sized {
        const GlyphFace *face = nullptr;
        int ascent = 0;
        bool underline = false;
        std::array<const GlyphMask *, 256> masks{};
        const GlyphMask &mask(char32_t c)
        {
            if (c >= 256)
                return face->glyph(c);
            const GlyphMask *&m = masks[c];
            if (!m)
                m = &face->glyph(c);
            return *m;
        }
    };
    explicit DrawFaces(FaceTable &faces) : m_faces(faces) {}
    Sized &at(int entry, int size)
    {
        size = std::clamp(size, 1, mosaic::kMaxCharSize);
        std::vector<std::unique_ptr<Sized>> &sizes = m_sized[size_t(entry)];
        if (sizes.size() <= size_t(size))
            sizes.resize(size_t(size) + 1);
        std::unique_ptr<Sized> &s = sizes[size_t(size)];
        if (!s) {
            s = std::make_unique<Sized>();
            s->face = &m_faces.draw(entry, size);
            s->ascent = s->face->ascent();
            s->underline = s->face->fontKey().underline;
        }
        return *s;
    }

private:
    FaceTable &m_faces;
    std::array<std::vector<std::unique_ptr<Sized>>, 256> m_sized;
};

// The rows of a layout go through a ring of chunks of kRowsPerChunk rows.
// For each chunk, in turn: the cells of its rows are worked out (when the
// layout reads them from a table), the layout walks its rows on the calling
// thread, its characters get their colours, glyphs and row texts, and at
// last, in chunk order, it is joined to the result. Everything but the walk
// runs on the other threads, side by side with it.
class ChunkPipeline
{
public:
    static constexpr int kRowsPerChunk = 4;
    // The walk gives work to a few threads at most; more would wait for it
    // (and each would keep memory of its own for what it allocates).
    static constexpr int kMaxWorkers = 4;

    struct Chunk {
        // The cells of its rows, kRowsPerChunk rows of `width` entries:
        // lightness (or skipped) for the walk, colours for its glyphs.
        std::vector<uint16_t> cells;
        std::vector<Color32> colours;
        std::vector<LaidChar> laid;    // written by the walk alone
        std::vector<Color32> charColours; // one per laid character
        std::vector<uint32_t> rowEnds; // laid.size() at the end of each row
        GlyphBatch draw, mask;
        GlyphBatch::StripList stripList; // draw's glyphs by strip, when drawn as it comes
        std::vector<QString> rowTexts;
    };

    // makeTable(chunk, cells) fills a chunk's table (`tableChunks` chunks
    // have one; 0: the layout samples the cells itself); finish(chunk,
    // worker) makes a walked chunk's glyphs on one of `threads` workers
    // (worker 0 is the calling thread); join(chunk) takes it into the
    // result, in order.
    ChunkPipeline(int threads, int tableChunks,
                  std::function<void(int chunk, Chunk &, std::vector<uint16_t> &scratch)> makeTable,
                  std::function<void(Chunk &, int worker)> finish, std::function<void(Chunk &)> join)
        : m_tableChunks(tableChunks), m_makeTable(std::move(makeTable)),
          m_finish(std::move(finish)), m_join(std::move(join))
    {
        const int workers = std::clamp(threads, 1, kMaxWorkers + 1) - 1;
        m_ring.resize(size_t(2 * workers + 2));
        m_scratch.resize(size_t(workers + 1));
        m_tableReady.assign(size_t(std::max(0, tableChunks)), 0);
        for (int t = 1; t <= workers; ++t) {
            if (!startThread(m_threads, [this, t] { work(t); }))
                break;
        }
    }
    ~ChunkPipeline()
    {
        try {
            end();
        } catch (...) {
            // already on the way out with another exception
        }
    }

    // The chunk the walk fills next, once its table is made and its place
    // in the ring is free.
    Chunk &begin(int chunk)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const bool ready = chunk < m_tableChunks ? m_tableReady[size_t(chunk)] != 0
                                                     : chunk < m_joined + ringSize();
            if (ready)
                break;
            // While it waits the walk does what it can: its own table first.
            if (!runTask(lock, 0, chunk))
                walkWait(lock);
        }
        return m_ring[size_t(chunk) % m_ring.size()];
    }

    // The walk has filled the chunk (rows may be fewer than kRowsPerChunk).
    void walked(int chunk)
    {
        std::unique_lock lock(m_mutex);
        m_walked = chunk + 1;
        m_finished.push_back(0);
        if (m_threads.empty()) {
            // No other thread: the chunk is made while it is in the cache.
            while (runTask(lock, 0, -1)) {
            }
        }
        m_workerWake.notify_one(); // one thread for the new chunk
    }

    // The walk is over: the chunks walked are made and joined, here too.
    void end()
    {
        {
            std::unique_lock lock(m_mutex);
            if (m_over)
                return;
            m_walkOver = true;
            m_tableChunks = std::min(m_tableChunks, m_walked);
            m_workerWake.notify_all();
            while (m_joined < m_walked) {
                if (!runTask(lock, 0, -1))
                    walkWait(lock);
            }
            m_over = true;
            m_workerWake.notify_all();
        }
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

    // The threads it started besides the calling one.
    int workers() const { return int(m_threads.size()); }

private:
    int ringSize() const { return int(m_ring.size()); }

    void work(int worker)
    {
        std::unique_lock lock(m_mutex);
        while (!m_over) {
            if (!runTask(lock, worker, -1))
                m_workerWake.wait(lock);
        }
    }

    // The walk waits for a table or a place in the ring; the threads wake
    // it only then (and wake each other only for work there is).
    void walkWait(std::unique_lock<std::mutex> &lock)
    {
        m_walkWaiting = true;
        m_walkWake.wait(lock);
        m_walkWaiting = false;
    }
    void wakeWalk()
    {
        if (m_walkWaiting)
            m_walkWake.notify_one();
    }
    bool tableFree() const { return m_tablesGiven < m_tableChunks && m_tablesGiven < m_joined + ringSize(); }
    bool workLeft() const { return tableFree() || m_finishGiven < m_walked; }

    // A task that fails (out of memory) leaves its chunk done, and its
    // failure is thrown on the calling thread at the end.
    template <typename F>
    void guarded(F &&task)
    {
        try {
            task();
        } catch (...) {
            std::lock_guard lock(m_errorMutex);
            if (!m_error)
                m_error = std::current_exception();
        }
    }

    // Runs one task that can run now, with the lock let go while it runs;
    // false when there is none. `wantedTable`: the walk waits for that
    // chunk's table, which then comes first.
    bool runTask(std::unique_lock<std::mutex> &lock, int worker, int wantedTable)
    {
        const bool free = tableFree();
        // Tables a little ahead of the walk come first, then the chunks
        // walked, then tables further ahead.
        const bool tableSoon = free && (m_tablesGiven <= m_walked + 1 || m_tablesGiven <= wantedTable);
        if (tableSoon || (free && m_finishGiven >= m_walked)) {
            const int c = m_tablesGiven++;
            if (workLeft())
                m_workerWake.notify_one();
            lock.unlock();
            guarded([&] { m_makeTable(c, m_ring[size_t(c) % m_ring.size()], m_scratch[size_t(worker)]); });
            lock.lock();
            m_tableReady[size_t(c)] = 1;
            wakeWalk();
            return true;
        }
        if (m_finishGiven < m_walked) {
            const int c = m_finishGiven++;
            if (workLeft())
                m_workerWake.notify_one();
            lock.unlock();
            guarded([&] { m_finish(m_ring[size_t(c) % m_ring.size()], worker); });
            lock.lock();
            m_finished[size_t(c)] = 1;
            if (!m_joining) {
                m_joining = true;
                while (m_joined < m_walked && m_finished[size_t(m_joined)]) {
                    const int j = m_joined;
                    lock.unlock();
                            guarded([&] { m_join(m_ring[size_t(j) % m_ring.size()]); });
                    lock.lock();
                    ++m_joined;
                    wakeWalk(); // a place in the ring is free
                    if (workLeft())
                        m_workerWake.notify_one();
                }
                m_joining = false;
            }
            return true;
        }
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_workerWake;
    std::condition_variable m_walkWake;
    bool m_walkWaiting = false;
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
    std::vector<Chunk> m_ring;
    std::vector<std::thread> m_threads;
    std::vector<std::vector<uint16_t>> m_scratch;
    int m_tableChunks;
    std::vector<char> m_tableReady;
    std::vector<char> m_finished;
    int m_tablesGiven = 0;
    int m_walked = 0;
    int m_finishGiven = 0;
    int m_joined = 0;
    bool m_joining = false;
    bool m_walkOver = false;
    bool m_over = false;
    std::function<void(int, Chunk &, std::vector<uint16_t> &)> m_makeTable;
    std::function<void(Chunk &, int)> m_finish;
    std::function<void(Chunk &)> m_join;
};

} // namespace

namespace {

MosaicResult layOutTextMosaic(const MosaicInput &input, Random &random, const ProgressFn &progress)
{
    MosaicResult out;
    const ProjectParameters &p = input.params;
    const int FS = p.value(P::FontSizeBar);
    const int LD = std::max(1, p.value(P::LineDistBar));

    // Cells are sampled on the rows y + dy k (k = 1..6) of row bands that
    // start at multiples of LD ("Keep words" moves by whole bands too). The
    // blend pass reads the whole sample.
    mosaic::RowFunction sampledRows;
    if (p.engine() != EngineType::Blend) {
        sampledRows = [LD](int height) {
            std::vector<uint8_t> rows(size_t(height), 0);
            const int dy = std::max(roundHalfEven(LD / 6.0), 1);
            for (int y = 0; y < height; y += LD)
                for (int k = 1; k <= 6; ++k)
                    if (y + dy * k < height)
                        rows[size_t(y + dy * k)] = 1;
            return rows;
        };
    }
    // The "Dynamic" engine reads the characters drawn so far, so it draws at
    // once; the others lay everything out first and draw in bands afterwards,
    // and their sample is made while the layout runs.
    const MatchEngine engine = matchEngineFromIndex(p.value(P::MatchBox));
    const bool drawAtOnce = engine == MatchEngine::Dynamic;
    // A movie frame becomes its own result when nothing reads the result
    // before it is drawn: the frame is read while the text is laid out, then
    // filled and drawn on.
    const bool ontoFrame = input.drawOnto && input.presizedSample == input.drawOnto
                           && (input.drawOnto->format() == QImage::Format_RGB32
                               || input.drawOnto->format() == QImage::Format_ARGB32);
    QImage *const onto = ontoFrame && !drawAtOnce && p.engine() != EngineType::Blend ? input.drawOnto : nullptr;
    mosaic::Run run;
    // What is drawn in bands fills each band with the background just before.
    if (!mosaic::prepareRun(input, run, &out.error, sampledRows, !drawAtOnce,
                            onto ? mosaic::ResultPicture::None
                                 : (drawAtOnce ? mosaic::ResultPicture::Filled
                                               : mosaic::ResultPicture::Unfilled)))
        return out;

    const int C = p.value(P::ChaoticBar);
    const int D = p.value(P::DynamicBar);
    const int FC = p.value(P::FontChangeBar);
    const EngineType type = p.engine();
    const bool emboss = type == EngineType::Emboss;
    const bool blend = type == EngineType::Blend;
    const bool dynamicWords = p.flag(P::CBDynWord);
    const bool randomChars = p.flag(P::CBRandChar);
    const bool keepWords = p.flag(P::CBWord);
    const int W = run.width;
    const int H = run.height;

    if (input.stage)
        input.stage(MosaicStage::Rows);
    int kerning = roundHalfEven(p.value(P::MosKernBar) * FS / 100.0);
    if (engine == MatchEngine::DensityMask)
        kerning = idiv(kerning, 5);

    FaceTable faces(p.font, input.highQuality);
    out.faceUsed = faces.measure(0, FS).familyUsed();

    InkRowTable inkRows;
    if (engine == MatchEngine::Dynamic)
        inkRows = faces.inkRows(FS);
    MaskSampler maskSampler;
    if (engine == MatchEngine::DensityMask)
        maskSampler = MaskSampler(input.densityMask ? *input.densityMask : QImage(),
                                  QSize(W, H), p.value(P::MaskRangeBar));

    QImage blendMask;
    if (blend) {
        blendMask = pooledImage(W, H, QImage::Format_RGB32);
        if (blendMask.isNull()) {
            out.error = langMessage(290)
                            .arg(W)
                            .arg(H);
            return out;
        }
        blendMask.fill(0xFF000000u);
    }
    GlyphBatch drawBatch;
    GlyphBatch maskBatch;
    const long long cellsEstimate =
        std::min<long long>(kMaxPlacedCharacters,
                            static_cast<long long>(W / std::max(1, FS / 2 + 1) + 1)
                                * (H / LD + 1));
    out.placed.reserve(int(cellsEstimate));
    if (blend)
        maskBatch.reserve(size_t(cellsEstimate));

    const mosaic::CellSampler sampleCell(run.sample, FS, LD, run.background);
    int sampleRowsReady = 0;
    int walkLineIndex = 0;
    const std::u32string *walkLine = &run.lines[0];
    int walkPos = 0;
    int rows = 0;
    int walkCount = 0;
    int faceEntry = 0; // the result's current face and size
    int walkFaceSize = FS;
    const float dynamicFactor = D / 20.0f + 1.0f;
    const float embossFactor = (5 - D) / 10.0f + 1.0f;
    // The factor and the Luminance engine's size of each lightness, worked
    // out once (the same arithmetic as cell by cell).
    std::array<float, 256> factorOf{};
    std::array<int, 256> luminanceSize{};
    for (int l = 0; l < 256; ++l) {
        factorOf[size_t(l)] = (2.0f - l / 170.0f) * dynamicFactor;
        luminanceSize[size_t(l)] = roundHalfEven(FS * factorOf[size_t(l)]);
    }
    const long long progressTotal = std::max(0, H - LD);

    // The walk: each character's place follows from the one before (its
    // advance at the size its cell's lightness gave), and the text carries on
    // from row to row, so it runs on this thread alone. Without "Keep words"
    // the rows are y = 0, LD, 2 LD, ... and their cells are worked out on the
    // other threads first, for every x, into a table the walk reads.
    using Chunk = ChunkPipeline::Chunk;
    const int G = ChunkPipeline::kRowsPerChunk;
    const int plannedRows = H > LD ? (H - LD + LD - 1) / LD : 0;
    const bool tables = !drawAtOnce && !keepWords;
    // With the usual settings the table holds each cell's size instead.
    const bool fixedSize = engine == MatchEngine::Fixed;
    constexpr uint16_t kSkippedSize = 0xFFFF;
    const bool plain = tables && !randomChars && C == 0 && FC == 0 && !emboss
                       && (engine == MatchEngine::Luminance || fixedSize)
                       && std::all_of(luminanceSize.begin(), luminanceSize.end(),
                                      [](int size) { return size >= 0 && size < kSkippedSize; });
    auto makeTable = [&](int chunk, Chunk &c, std::vector<uint16_t> &scratch) {
        const int first = chunk * G;
        const int n = std::min(G, plannedRows - first);
        c.cells.resize(size_t(G) * size_t(W));
        c.colours.resize(size_t(G) * size_t(W));
        if (n > 0)
            run.waitRows(sampleCell.rowsNeeded((first + n - 1) * LD));
        for (int j = 0; j < n; ++j) {
            uint16_t *cells = c.cells.data() + size_t(j) * size_t(W);
            sampleCell.row((first + j) * LD, cells, c.colours.data() + size_t(j) * size_t(W), scratch);
            if (plain) {
                for (int x = 0; x < W; ++x) {
                    const uint16_t l = cells[x];
                    cells[x] = l == mosaic::CellSampler::kSkippedCell
                                   ? kSkippedSize
                                   : uint16_t(fixedSize ? FS : luminanceSize[l]);
                }
            }
        }
    };
    // Colours, glyphs and row texts of a walked chunk, on one of the threads.
    std::vector<FaceTable> workerFaces(size_t(ChunkPipeline::kMaxWorkers + 1), faces);
    // With the usual settings and no blend mask or movie frame, the result is
    // drawn strip by strip while the walk is still below: a strip is done
    // once no later row's glyph can reach it. How far up a row's glyphs can
    // reach follows from the masks of every character the text has, at every
    // size the walk can give (when they are not too many to look at).
    GlyphBatch::Canvas canvas;
    bool early = false;
    int minTop = 0; // the highest glyph row of a text row at y lies at y + minTop or below
    if (plain && !onto && !blend) {
        std::vector<char32_t> chars{U' '};
        for (const std::u32string &l : run.lines)
            chars.insert(chars.end(), l.begin(), l.end());
        std::sort(chars.begin(), chars.end());
        chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
        std::vector<int> sizes;
        if (fixedSize)
            sizes.push_back(FS);
        else
            sizes.assign(luminanceSize.begin(), luminanceSize.end());
        std::sort(sizes.begin(), sizes.end());
        sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
        sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [](int size) { return size < 1; }), sizes.end());
        if (chars.size() * sizes.size() <= 4096) {
            early = true;
            minTop = INT_MAX;
            for (int size : sizes) {
                const GlyphFace &face = faces.draw(0, size);
                const int baseline = (fixedSize ? 0 : LD - size) + face.ascent();
                if (face.fontKey().underline)
                    minTop = std::min(minTop, baseline + face.underlinePosition());
                for (char32_t ch : chars) {
                    const GlyphMask &m = face.glyph(ch);
                    if (!m.empty())
                        minTop = std::min(minTop, baseline - m.top);
                }
            }
            if (minTop == INT_MAX)
                minTop = 0;
            canvas = GlyphBatch::canvasOf(run.result);
        }
    }
    struct Part {
        GlyphBatch batch;
        GlyphBatch::StripList list;
    };
    std::vector<Part> parts(early ? size_t((plannedRows + G - 1) / G) : 0);
    if (!drawAtOnce && !early) // drawn as it comes, each chunk keeps its own batch
        drawBatch.reserve(size_t(cellsEstimate));
    std::atomic<int> partsJoined{0};
    std::atomic<int> drawProgress{0}; // changes whenever more may be drawn
    std::atomic<bool> allJoined{false};
    std::atomic<int> nextStrip{0};
    std::atomic<bool> reachBroken{false};
    int joinIndex = 0;
    std::vector<std::unique_ptr<DrawFaces>> workerDrawFaces;
    for (FaceTable &f : workerFaces)
        workerDrawFaces.push_back(std::make_unique<DrawFaces>(f));
    auto finish = [&](Chunk &c, int worker) {
        FaceTable &f = workerFaces[size_t(worker)];
        DrawFaces &drawFaces = *workerDrawFaces[size_t(worker)];
        size_t i = 0;
        const Color32 *colours = c.colours.empty() ? nullptr : c.colours.data();
        c.charColours.resize(c.laid.size());
        std::u16string text;
        for (const uint32_t end : c.rowEnds) {
            text.clear();
            for (; i < end; ++i) {
                const LaidChar &l = c.laid[i];
                Color32 colour;
                if (emboss)
                    colour = 0xFF000000u;
                else if (colours && l.x >= 0 && l.x < W)
                    colour = colours[l.x];
                else
                    colour = sampleCell(l.x, l.y).colour;
                c.charColours[i] = colour;
                if (blend) {
                    addGlyphs(f, l, colour, blend, nullptr, c.draw, c.mask);
                } else if (l.size >= 1) {
                    DrawFaces::Sized &face = drawFaces.at(l.face(), l.size);
                    const GlyphMask &glyph = face.mask(l.ch());
                    const int baseline = l.dy + face.ascent;
                    c.draw.add(&glyph, l.dx, baseline, colour);
                    if (face.underline)
                        c.draw.addUnderline(*face.face, l.dx, baseline, glyph.advance, colour);
                }
                const CharText unit(l.ch());
                text.append(unit.units, size_t(unit.length));
            }
            c.rowTexts.push_back(QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size())));
            if (colours)
                colours += W;
        }
        if (early)
            c.stripList = c.draw.listStrips(canvas);
    };
    auto join = [&](Chunk &c) {
        // Runs of one face and of one-unit characters go in at once.
        const size_t n = c.laid.size();
        for (size_t i = 0; i < n;) {
            const LaidChar &first = c.laid[i];
            if (first.ch() > 0xFFFF) {
                RecordPlacedChar(out.placed, first.dx, first.dy, 0, Color32ToWinColor(c.charColours[i]),
                                 first.size, faces.name(first.face()), CharText(first.ch()).view());
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < n && c.laid[end].face() == first.face() && c.laid[end].ch() <= 0xFFFF)
                ++end;
            out.placed.appendSingles(end - i, faces.name(first.face()), [&c, i](size_t k) {
                const LaidChar &l = c.laid[i + k];
                return PlacedCharacterList::Single{l.dx, l.dy, Color32ToWinColor(c.charColours[i + k]),
                                                   l.size, char16_t(l.ch())};
            });
            i = end;
        }
        if (early) {
            Part &part = parts[size_t(joinIndex)];
            part.batch = std::move(c.draw);
            part.list = std::move(c.stripList);
            // Every glyph stays within the reach worked out; if one did not,
            // the strips drawn early are drawn again at the end.
            if (part.list.topRow < joinIndex * G * LD + minTop)
                reachBroken.store(true, std::memory_order_relaxed);
            c.draw = GlyphBatch();
            c.stripList = {};
            partsJoined.store(++joinIndex, std::memory_order_release);
            drawProgress.fetch_add(1, std::memory_order_release);
            drawProgress.notify_all();
        } else {
            drawBatch.append(c.draw);
        }
        maskBatch.append(c.mask);
        for (QString &t : c.rowTexts)
            out.textRows.append(std::move(t));
        c.laid.clear();
        c.charColours.clear();
        c.rowEnds.clear();
        c.draw.clear();
        c.mask.clear();
        c.rowTexts.clear();
    };
    std::optional<ChunkPipeline> pipeline;
    if (!drawAtOnce)
        pipeline.emplace(input.threads, tables ? (plannedRows + G - 1) / G : 0, makeTable, finish,
                         join);

    // The strips are handed out in order, each once, to threads the layout
    // leaves free, as far as the rows joined allow.
    auto drawStrips = [&] {
        for (;;) {
            const int seen = drawProgress.load(std::memory_order_acquire);
            const bool all = allJoined.load(std::memory_order_acquire);
            const int joined = partsJoined.load(std::memory_order_acquire);
            int limit = canvas.strips;
            if (!all) {
                const long long reach = static_cast<long long>(std::min(joined * G, plannedRows)) * LD + minTop;
                limit = int(std::clamp<long long>(reach / canvas.stripRows, 0, canvas.strips));
            }
            int strip = nextStrip.load();
            if (strip >= canvas.strips)
                return;
            if (strip >= limit) {
                drawProgress.wait(seen, std::memory_order_acquire);
                continue;
            }
            if (!nextStrip.compare_exchange_weak(strip, strip + 1))
                continue;
            GlyphBatch::fillStrip(canvas, strip, run.background);
            for (int p = 0; p < joined; ++p)
                parts[size_t(p)].batch.drawListedStrip(canvas, parts[size_t(p)].list, strip);
        }
    };
    std::vector<std::thread> drawers;
    auto finishDrawing = [&](int moreThreads) {
        allJoined.store(true, std::memory_order_release);
        drawProgress.fetch_add(1, std::memory_order_release);
        drawProgress.notify_all();
        for (int t = 0; t < moreThreads && startThread(drawers, drawStrips); ++t) {
        }
        drawStrips();
        for (std::thread &t : drawers)
            t.join();
        drawers.clear();
        if (reachBroken.load()) {
            nextStrip.store(0);
            for (int t = 0; t < moreThreads && startThread(drawers, drawStrips); ++t) {
            }
            drawStrips();
            for (std::thread &t : drawers)
                t.join();
            drawers.clear();
        }
    };
    struct DrawersStop { // on the way out with an exception too
        std::vector<std::thread> &drawers;
        std::function<void(int)> finish;
        ~DrawersStop()
        {
            if (!drawers.empty())
                finish(0);
        }
    } drawersStop{drawers, finishDrawing};
    if (early && pipeline) {
        // A few keep up with the walk; more would only wait (and be woken) with them.
        const int spare = std::min(4, std::clamp(input.threads, 1, kMaxThreadBudget) - 1 - pipeline->workers());
        for (int t = 0; t < spare && startThread(drawers, drawStrips); ++t) {
        }
    }

    // With the "Dynamic" engine each character is finished as it is placed.
    QString rowText;
    LaidChar now{};
    auto finishNow = [&] {
        const Color32 colour = emboss ? 0xFF000000u : sampleCell(now.x, now.y).colour;
        addGlyphs(faces, now, colour, blend, &run.result, drawBatch, maskBatch);
        const CharText text(now.ch());
        RecordPlacedChar(out.placed, now.dx, now.dy, 0, Color32ToWinColor(colour), now.size,
                         faces.name(now.face()), text.view());
        rowText.append(text.view());
    };

    Chunk *chunk = nullptr;
    std::vector<uint16_t> rowCells(tables ? size_t(W) : 0);
    auto writerStore = std::make_unique<LaidWriter>();
    LaidWriter &writer = *writerStore;
    int chunkIndex = -1;
    bool chunkOpen = false;
    int walkY = 0;
    // One row of the walk. The plain walk (the usual settings: no random
    // numbers, no "Keep words", one face, the Luminance or Fixed engine)
    // reads each cell's size from the table and is compiled without the rest.
    auto walkRow = [&](const uint16_t *cellRow, auto plainWalk) {
        constexpr bool kPlain = decltype(plainWalk)::value;
        // Local copies, kept in registers while the row is walked (the
        // stores of the characters could otherwise change them for all the
        // compiler knows).
        const int W = run.width, FS = p.value(P::FontSizeBar), LD = std::max(1, p.value(P::LineDistBar));
        const int K = kerning;
        const int lineCount = int(run.lines.size());
        const std::u32string *line = walkLine;
        int lineIndex = walkLineIndex;
        int pos = walkPos;
        int faceSize = walkFaceSize;
        int count = walkCount;
        int y = walkY;
        int x = FS / 3;
        char32_t prev = 0;
        bool havePrev = false;
        while (x < W + K - FS) {
            ++pos;
            if (havePrev) {
                // A strongly negative kerning must not stop the pen.
                x += std::max(1, faces.advance(kPlain ? 0 : faceEntry, faceSize, prev) + K);
            } else {
                x += K;
            }
            if (pos > int(line->size())) {
                lineIndex = (lineIndex + 1) % lineCount;
                line = &run.lines[size_t(lineIndex)];
                pos = 0;
            }
            char32_t ch = !kPlain && randomChars ? char32_t(33 + random.below(93))
                                      : (pos > 0 ? (*line)[size_t(pos - 1)] : U' ');
            if (pos <= 0)
                ch = U' ';
            prev = ch;
            havePrev = true;

            if (!kPlain && keepWords)
                keepWordOnLine(faces.measure(faceEntry, faceSize), W, H, *line, pos, FS, LD, x,
                               y);

            int lightness = 0;
            if (cellRow && x >= 0 && x < W) {
                if constexpr (kPlain) {
                    const int size = cellRow[x];
                    if (size == kSkippedSize) {
                        --pos;
                        continue;
                    }
                    const int dy = fixedSize ? y : y + LD - size;
                    if (dy < 0) {
                        faceSize = FS;
                        continue; // consumed, but neither drawn nor counted
                    }
                    faceSize = size;
                    writer.push(x, y, x, dy, size, ch, 0);
                    ++count;
                    continue;
                }
                lightness = cellRow[x];
                if (lightness == mosaic::CellSampler::kSkippedCell) {
                    --pos;
                    continue;
                }
            } else {
                if (sampleCell.rowsNeeded(y) > sampleRowsReady)
                    sampleRowsReady = run.waitRows(sampleCell.rowsNeeded(y));
                const CellSample cell = sampleCell(x, y);
                if (cell.skip) {
                    --pos;
                    continue;
                }
                lightness = cell.lightness;
            }
            const float m = factorOf[size_t(lightness)];

            faceSize = FS;
            if (FC > 0) {
                if (auto face = ChangeFontRandomly(random, FC, dynamicWords, ch))
                    faceEntry = faces.indexOf(*face);
            }

            int size = FS;
            int dx = x;
            int dy = y;
            switch (engine) {
            case MatchEngine::Luminance:
                size = luminanceSize[size_t(lightness)];
                dy = y + LD - size;
                break;
            case MatchEngine::Dynamic: {
                const int base = DynamicCharSize(x, y, ch, run.result,
                                                 faces.measure(faceEntry, FS), inkRows, FS, LD);
                size = roundHalfEven(base * dynamicFactor);
                dy = y + LD - size;
                break;
            }
            case MatchEngine::Fixed:
                size = FS;
                dy = y;
                break;
            case MatchEngine::DensityMask:
                size = maskSampler.fontSize(x, y, FS);
                dy = y + LD - size;
                break;
            }

            if (C > 0) {
                const int r1 = random.below(C / 2);
                dx = x + roundHalfEven(C - r1 * size / 20.0);
                const int r2 = random.below(C / 2);
                dy = dy + roundHalfEven(C - r2 * size / 10.0);
            }
            if (dy < 0)
                continue; // consumed, but neither drawn nor counted

            if (emboss) {
                size = roundHalfEven(size * m * embossFactor);
                dy = y + LD - size;
            }
            faceSize = size;
            if (chunk) {
                writer.push(x, y, dx, dy, size, ch, faceEntry);
            } else {
                now = LaidChar(x, y, dx, dy, size, ch, faceEntry);
                finishNow();
            }
            ++count;
        }
        walkLine = line;
        walkLineIndex = lineIndex;
        walkPos = pos;
        walkFaceSize = faceSize;
        walkCount = count;
        walkY = y;
    };

    while (walkY < H - LD) {
        const int rowInChunk = rows % G;
        if (pipeline && rowInChunk == 0) {
            chunkIndex = rows / G;
            chunk = &pipeline->begin(chunkIndex);
            writer.start(chunk->laid);
            chunkOpen = true;
        }
        const uint16_t *cellRow = nullptr;
        if (tables && rows < plannedRows) {
            // The table was made on another thread: one copy brings it here
            // faster than the walk's scattered reads would.
            std::memcpy(rowCells.data(), chunk->cells.data() + size_t(rowInChunk) * size_t(W),
                        size_t(W) * sizeof(uint16_t));
            cellRow = rowCells.data();
        }
        rowText.clear();
        ++rows;
        if (plain)
            walkRow(cellRow, std::true_type{});
        else
            walkRow(cellRow, std::false_type{});
        walkY += LD;
        if (chunk) {
            chunk->rowEnds.push_back(uint32_t(writer.size()));
            if (rowInChunk == G - 1) {
                writer.flush();
                pipeline->walked(chunkIndex);
                chunkOpen = false;
            }
        } else {
            out.textRows.append(rowText);
        }
        if (!keepGoing(progress, walkY, progressTotal)) {
            out.cancelled = true;
            break;
        }
    }
    if (chunkOpen) {
        writer.flush();
        pipeline->walked(chunkIndex);
    }
    if (pipeline)
        pipeline->end();

    if (input.stage)
        input.stage(MosaicStage::Blending);
    run.finishPreparation();
    if (!out.cancelled) {
        out.stats.characters = walkCount;
        out.stats.rows = rows;
        out.stats.columns = mosaicColumns(walkCount, rows);
    }
    if (onto) {
        if (!out.cancelled) {
            run.sample = QImage(); // may share the frame: let go of it before it is written
            drawBatch.drawOnBackground(*onto, run.background, input.threads, input.rowsDone);
            out.drawnOnto = true;
        }
        return out;
    }
    if (early) {
        finishDrawing(std::clamp(input.threads, 1, kMaxThreadBudget) - 1 - int(drawers.size()));
    } else if (!drawAtOnce) {
        drawBatch.drawOnBackground(run.result, run.background, input.threads);
    }
    if (blend) {
        maskBatch.draw(blendMask, input.threads);
        // A cancelled run keeps its alpha as drawn: only a finished run turns
        // the mask into the result's alpha.
        mosaic::finishBlend(run.result, out.cancelled ? nullptr : &blendMask, run.sample,
                            input.blendPass, input.threads);
    }
    out.image = std::move(run.result);
    return out;
}

} // namespace

MosaicResult renderTextMosaic(const MosaicInput &input, Random &random,
                              const ProgressFn &progress)
{
    try {
        return layOutTextMosaic(input, random, progress);
    } catch (const std::bad_alloc &) {
        // Memory ran out on the way (the layout's and the drawing's working
        // lists grow as they go): a refusal, as when the pictures do not fit.
        MosaicResult out;
        const QSize size = input.presizedSample
                               ? input.presizedSample->size()
                               : mosaicResultSize(input.pictureSize.isEmpty() ? input.source.size()
                                                                               : input.pictureSize,
                                                  input.params.value(P::SizeBar));
        out.error = langMessage(295).arg(mosaic::sizeText(size.width(), size.height()));
        return out;
    }
}

// Three counts come first, then the rows. A spiral result fills neither, so it gives just the
// three lines with zeros.
QStringList mosaicTextLines(const MosaicResult &result)
{
    QStringList lines;
    lines.reserve(result.textRows.size() + 3);
    lines << QStringLiteral("Number of characters: %1").arg(result.stats.characters)
          << QStringLiteral("Number of columns: %1").arg(result.stats.columns)
          << QStringLiteral("Number of rows: %1").arg(result.stats.rows);
    lines += result.textRows;
    return lines;
}

QString mosaicEstimate(const ProjectParameters &params, QSize pictureSize)
{
    FontKey fontKey;
    fontKey.face = params.font.name;
    fontKey.size = params.value(P::FontSizeBar);
    fontKey.bold = params.font.bold;
    fontKey.italic = params.font.italic;
    const int mWidth = GlyphCache::instance().face(fontKey)->advance(U'M');
    const double f = params.value(P::SizeBar) / 10.0;
    // The kerning bar counts as pixels here; a cell of no width counts as one.
    const int cell = std::max(1, mWidth + params.value(P::MosKernBar));
    const int ld = std::max(1, params.value(P::LineDistBar));
    // An estimate that takes each character to be as wide as "M". For 800 x 600 with a cell of 15
    // and LD 20 it gives 52.33, so 52 columns, and 29 rows, the number of bands the layout starts
    // for that height.
    const int columns = roundHalfEven(f * pictureSize.width() / cell - 1);
    const int rows = roundHalfEven(f * pictureSize.height() / ld - 1);
    return QStringLiteral("%1 x %2").arg(columns).arg(rows);
}

} // namespace gm
