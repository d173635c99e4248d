/*
 * Builds a PDF in a memory buffer that is passed to the device whenever it grows past a limit,
 * noting where each object starts so that the closing table can point to it. Stream data is
 * collected into pieces, compressed by worker threads or the calling one, and joined in order into
 * a single zlib stream whose checksum is combined from those of the pieces. Only the calling
 * thread touches the buffer, the offsets and the device; the mutex guards the piece queues, the
 * done marks and the stop flag. Streams cannot be nested, and the table must come last, after
 * every reserved number has been written.
 */
#include "output/vector/PdfDocument.h"

#include "base/ThreadBudget.h"

#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <system_error>

namespace gm {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// The size is checked after an append, so the buffer may pass this limit by the length of whatever
// was last added.
constexpr size_t kFlushAt = 1 << 20;
// A stream's data is squeezed in pieces of this size (the last one shorter).
constexpr size_t kPieceBytes = 1 << 18;

} // namespace

void pdfInteger(std::string &out, long long v)
{
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// Works on a scaled integer: -2.5 with 3 decimals becomes -2500, split into 2 and 500, and gives
// "-2.5". The table limits `decimals` to 0..6, and the scaled value must fit a long long.
void pdfDecimal(std::string &out, double v, int decimals)
{
    static constexpr long long kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const long long scale = kScale[decimals];
    long long n = static_cast<long long>(std::nearbyint(v * double(scale))); // half to even
    // The sign is taken after rounding, so -0.0001 with 3 decimals gives "0" and not "-0".
    if (n < 0) {
        out.push_back('-');
        n = -n;
    }
    pdfInteger(out, n / scale);
    long long frac = n % scale;
    if (frac == 0)
        return;
    int places = decimals;
    // Dropping a trailing zero also drops a place, which keeps the leading zeros right: 0.05 with
    // 3 decimals has frac 50, then 5 with 2 places, and is written as "0.05".
    while (frac % 10 == 0) {
        frac /= 10;
        --places;
    }
    char digits[8];
    for (int k = places - 1; k >= 0; --k) {
        digits[k] = char('0' + frac % 10);
        frac /= 10;
    }
    out.push_back('.');
    out.append(digits, size_t(places));
}

void pdfIntegers(std::string &out, std::initializer_list<long long> values, std::string_view after)
{
    bool first = true;
    for (long long v : values) {
        if (!first)
            out.push_back(' ');
        first = false;
        pdfInteger(out, v);
    }
    out.append(after);
}

void pdfLiteral(std::string &out, std::string_view text)
{
    out.push_back('(');
    for (char c : text) {
        // Parentheses are escaped even when they balance, so the text needs no look ahead.
        if (c == '(' || c == ')' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(')');
}

// Only the low 16 bits are written; higher ones are dropped silently.
void pdfHex4(std::string &out, unsigned v)
{
    const char d[4] = {kHexDigits[(v >> 12) & 15], kHexDigits[(v >> 8) & 15], kHexDigits[(v >> 4) & 15],
                       kHexDigits[v & 15]};
    out.append(d, 4);
}

void pdfHex2(std::string &out, unsigned v)
{
    const char d[2] = {kHexDigits[(v >> 4) & 15], kHexDigits[v & 15]};
    out.append(d, 2);
}

PdfDocument::PdfDocument(QIODevice *out, int level) : m_out(out), m_level(level)
{
    // The binary bytes in the comment mark the file as binary for transfer tools.
    put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

// The workers use this object's mutex and queue, and a thread still joinable when destroyed ends
// the program, so they are joined before the members go. Nothing is flushed here: what finish()
// did not write is lost.
PdfDocument::~PdfDocument()
{
    stopWorkers();
}

// Numbers start at 1, so the new size of the vector is the number just handed out.
int PdfDocument::reserve()
{
    m_offsets.push_back(-1);
    return int(m_offsets.size());
}

void PdfDocument::beginObject(int n)
{
    // The offset counts from the start of the file: bytes already flushed plus those still waiting
    // in the buffer.
    m_offsets[size_t(n - 1)] = m_written + (long long)m_buffer.size();
    pdfInteger(m_buffer, n);
    m_buffer.append(" 0 obj\n");
}

void PdfDocument::endObject()
{
    m_buffer.append("\nendobj\n");
    if (m_buffer.size() >= kFlushAt)
        flush();
}

void PdfDocument::put(std::string_view bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() >= kFlushAt)
        flush();
}

void PdfDocument::object(int n, std::string_view body)
{
    beginObject(n);
    m_buffer.append(body);
    endObject();
}

void PdfDocument::streamObject(int n, std::string_view entries, std::string_view data)
{
    const int length = reserve();
    beginStream(n, length, entries);
    streamData(data);
    endStream();
}

// The dictionary may be flushed long before the data ends, so the length is given as a reference
// to an object that endStream writes. Until then nothing else may be put into the document, since
// it would land inside the stream.
void PdfDocument::beginStream(int n, int lengthObject, std::string_view entries)
{
    beginObject(n);
    m_buffer.append("<< /Length ");
    pdfInteger(m_buffer, lengthObject);
    m_buffer.append(" 0 R /Filter /FlateDecode ");
    m_buffer.append(entries);
    m_buffer.append(" >>\nstream\n");
    m_lengthObject = lengthObject;
    m_streamStart = m_written + (long long)m_buffer.size();
    // The zlib header of the level, as zlib writes it: deflate, 32K window.
    const int levelFlag = m_level < 2 ? 0 : m_level < 6 ? 1 : m_level == 6 ? 2 : 3;
    int flags = levelFlag << 6;
    // The two header bytes read as one big-endian number must be a multiple of 31. At level 6,
    // flags is 128 and 30848 % 31 is 3, so 28 is added and the byte becomes 0x9C.
    flags += 31 - (0x78 * 256 + flags) % 31;
    m_buffer.push_back(char(0x78));
    m_buffer.push_back(char(flags));
    // An Adler-32 checksum starts at 1, not 0.
    m_streamAdler = 1;
    m_pendingInput.clear();
}

void PdfDocument::streamData(std::string_view data)
{
    while (!data.empty()) {
        // Never zero, because a full buffer is cut at once. Pieces therefore break at the same
        // places however the caller splits its data: 600000 bytes give two pieces of 262144 and
        // leave 75712 pending.
        const size_t take = std::min(data.size(), kPieceBytes - m_pendingInput.size());
        m_pendingInput.append(data.substr(0, take));
        data.remove_prefix(take);
        if (m_pendingInput.size() >= kPieceBytes)
            cutPiece();
    }
}

void PdfDocument::endStream()
{
    if (!m_pendingInput.empty())
        cutPiece();
    takeDonePieces(true);
    // The last block: empty, fixed codes, final; then the checksum of it all.
    m_buffer.push_back(char(0x03));
    m_buffer.push_back(char(0x00));
    // The zlib checksum is stored with its highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        m_buffer.push_back(char((m_streamAdler >> shift) & 0xFF));
    // Taken before "\nendstream" is added, as that line end does not belong to the data; the
    // header and checksum do count.
    const long long length = m_written + (long long)m_buffer.size() - m_streamStart;
    m_buffer.append("\nendstream");
    endObject();
    beginObject(m_lengthObject);
    pdfInteger(m_buffer, length);
    endObject();
}

namespace {

// Squeezes `input` at `level` as a raw deflate that ends on a byte boundary
// (a sync flush), so that the next piece's blocks follow it directly.
bool squeezeInto(int level, std::string_view input, std::string &output)
{
    z_stream z{};
    // Negative window bits ask for raw deflate: the header and checksum belong to the whole stream
    // and are written once, around all the pieces.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // An exception leaving a worker thread would end the program, so running out of memory is
    // reported as a failed piece instead.
    try {
        // The extra bytes leave room for the marker of the sync flush, so that a single deflate
        // call can take all the input.
        output.resize(deflateBound(&z, uLong(input.size())) + 16);
    } catch (const std::bad_alloc &) {
        deflateEnd(&z);
        return false;
    }
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
    z.avail_in = uInt(input.size());
    z.next_out = reinterpret_cast<Bytef *>(output.data());
    z.avail_out = uInt(output.size());
    const int r = deflate(&z, Z_SYNC_FLUSH);
    const bool ok = r == Z_OK && z.avail_in == 0;
    output.resize(z.total_out);
    deflateEnd(&z);
    return ok;
}

} // namespace

void PdfDocument::squeeze(Piece &piece) const
{
    piece.ok = squeezeInto(m_level, piece.input, piece.output);
    piece.adler = adler32_z(1, reinterpret_cast<const Bytef *>(piece.input.data()), piece.input.size());
    piece.inputLength = piece.input.size();
    // Frees the input now, since the piece may wait a while for earlier ones to be written.
    piece.input = std::string();
}

// Reads only m_level, which does not change after construction, and the caller's own arguments, so
// several threads can run it at once without the mutex.
PdfDocument::Squeezed PdfDocument::squeezeData(std::string_view input, std::string room) const
{
    Squeezed s;
    s.output = std::move(room);
    s.output.clear();
    s.inputLength = input.size();
    // Empty input gives an empty, successful piece, which streamSqueezed then skips.
    if (input.empty()) {
        s.ok = true;
        return s;
    }
    s.ok = squeezeInto(m_level, input, s.output);
    s.adler = adler32_z(1, reinterpret_cast<const Bytef *>(input.data()), input.size());
    return s;
}

void PdfDocument::streamSqueezed(const Squeezed &piece)
{
    // What was given before goes first.
    if (!m_pendingInput.empty())
        cutPiece();
    takeDonePieces(true);
    if (!piece.ok)
        m_failed = true;
    if (!piece.ok || piece.inputLength == 0)
        return;
    // Gives the checksum of the joined data from the two checksums and the second length, without
    // reading the data again.
    m_streamAdler = adler32_combine(m_streamAdler, piece.adler, z_off_t(piece.inputLength));
    m_buffer.append(piece.output);
    if (m_buffer.size() >= kFlushAt)
        flush();
}

void PdfDocument::startWorkers()
{
    const int threads = std::min(threadBudget(), 16);
    // With a budget of one no thread is started, and cutPiece squeezes on the calling thread.
    for (int t = 0; t < threads && threads > 1; ++t) {
        try {
            m_workers.emplace_back([this] {
                std::unique_lock lock(m_mutex);
                for (;;) {
                    m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                    if (m_queue.empty())
                        return; // stopping, nothing left
                    std::shared_ptr<Piece> piece = m_queue.front();
                    m_queue.pop_front();
                    // The lock is dropped while squeezing so that the others can work; `done` is
                    // set only after it is taken again, which makes the results visible to the
                    // writing thread.
                    lock.unlock();
                    squeeze(*piece);
                    lock.lock();
                    piece->done = true;
                    m_changed.notify_all();
                }
            });
        } catch (const std::system_error &) {
            break; // fewer workers: those that started do the work
        }
    }
}

// Workers leave only once the queue is empty, so pieces already queued are still squeezed before
// the joins return.
void PdfDocument::stopWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread &t : m_workers)
        t.join();
    m_workers.clear();
}

void PdfDocument::cutPiece()
{
    auto piece = std::make_shared<Piece>();
    piece->input.swap(m_pendingInput);
    m_pendingInput.reserve(kPieceBytes);
    if (m_workers.empty() && !m_stop)
        startWorkers();
    if (m_workers.empty()) {
        squeeze(*piece);
        piece->done = true;
        std::lock_guard lock(m_mutex);
        m_pieces.push_back(piece);
    } else {
        std::lock_guard lock(m_mutex);
        // The piece goes into both lists under one lock: m_pieces keeps the stream order for
        // writing, m_queue hands out the work.
        m_pieces.push_back(piece);
        m_queue.push_back(piece);
    }
    m_changed.notify_all();
    takeDonePieces(false);
}

// Takes finished pieces from the front only, so a later piece that is done first waits its turn.
// With 4 workers the window is 8: a ninth unfinished piece makes the caller wait, which bounds the
// memory held.
void PdfDocument::takeDonePieces(bool all)
{
    // Waits while too many pieces are in flight (or, at the end, for all).
    const size_t window = 2 * std::max<size_t>(1, m_workers.size());
    for (;;) {
        std::shared_ptr<Piece> piece;
        {
            std::unique_lock lock(m_mutex);
            if (m_pieces.empty())
                return;
            if (!m_pieces.front()->done) {
                if (!all && m_pieces.size() <= window)
                    return;
                // Only this thread removes pieces, so the front stays the same during the wait.
                m_changed.wait(lock, [this] { return m_pieces.front()->done; });
            }
            // The piece is taken out under the lock but appended after it is released, so a slow
            // device does not hold up the workers.
            piece = m_pieces.front();
            m_pieces.pop_front();
        }
        if (!piece->ok)
            m_failed = true;
        m_streamAdler = adler32_combine(m_streamAdler, piece->adler, z_off_t(piece->inputLength));
        m_buffer.append(piece->output);
        if (m_buffer.size() >= kFlushAt)
            flush();
    }
}

void PdfDocument::flush()
{
    if (m_buffer.empty())
        return;
    if (!m_failed && m_out->write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
        m_failed = true;
    // Counted even after a failure, so offsets and lengths stay consistent while the caller
    // carries on; finish() reports the failure.
    m_written += (long long)m_buffer.size();
    m_buffer.clear();
}

bool PdfDocument::finish(int catalog, int info)
{
    const long long xref = m_written + (long long)m_buffer.size();
    m_buffer.append("xref\n0 ");
    pdfInteger(m_buffer, (long long)m_offsets.size() + 1);
    m_buffer.append("\n0000000000 65535 f \n");
    for (long long offset : m_offsets) {
        if (offset < 0) { // reserved and never written: a free entry
            m_failed = true;
            m_buffer.append("0000000000 65535 f \n");
            continue;
        }
        char line[21];
        long long v = offset;
        for (int k = 9; k >= 0; --k) {
            line[k] = char('0' + v % 10);
            v /= 10;
        }
        // Each table entry must be exactly 20 bytes. Offset 1234 gives "0000001234 00000 n \n";
        // the copy also takes the closing null, hence 21 characters of room and 20 appended.
        std::copy_n(" 00000 n \n", 11, line + 10);
        m_buffer.append(line, 20);
    }
    m_buffer.append("trailer\n<< /Size ");
    pdfInteger(m_buffer, (long long)m_offsets.size() + 1);
    m_buffer.append(" /Root ");
    pdfInteger(m_buffer, catalog);
    m_buffer.append(" 0 R /Info ");
    pdfInteger(m_buffer, info);
    m_buffer.append(" 0 R >>\nstartxref\n");
    pdfInteger(m_buffer, xref);
    m_buffer.append("\n%%EOF\n");
    flush();
    return !m_failed;
}

} // namespace gm
