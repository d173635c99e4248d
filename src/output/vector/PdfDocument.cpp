/*
 * Writes PDF objects in sequence to a device, buffering about a megabyte and noting the byte
 * offset at which an object starts. Object numbers come from reserve(), so an object can be
 * referred to before it is written; finish() turns the noted offsets into the cross-reference
 * table. Streams share one zlib state, so only one can be open at a time: beginStream(), then
 * streamData() as often as needed, then endStream(). Errors set a lasting flag instead of stopping
 * the caller, and finish() reports it.
 */
#include "output/vector/PdfDocument.h"

#include <QIODevice>

#include <charconv>
#include <cmath>

namespace gm {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr size_t kFlushAt = 1 << 20;

} // namespace

void pdfInteger(std::string &out, long long v)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// Works on a scaled integer: -1.25 with 3 decimals becomes -1250, which gives the sign, 1 and a
// fraction of 250, cut to 25 with two places left. Filling the digits from the right keeps inner
// zeros, as in 1.05. A value that rounds to zero prints as 0 without a sign. decimals must be 0 to
// 6, the range of the table.
void pdfDecimal(std::string &out, double v, int decimals)
{
    static constexpr long long kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const long long scale = kScale[decimals];
    long long n = static_cast<long long>(std::nearbyint(v * double(scale))); // half to even
    if (n < 0) {
        out.push_back('-');
        n = -n;
    }
    pdfInteger(out, n / scale);
    long long frac = n % scale;
    if (frac == 0)
        return;
    int places = decimals;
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
        if (c == '(' || c == ')' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(')');
}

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

PdfDocument::PdfDocument(QIODevice *out, int level) : m_out(out), m_level(level), m_zOut(1 << 16)
{
    // The binary bytes in the comment mark the file as binary for transfer tools.
    put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

PdfDocument::~PdfDocument()
{
    if (m_zOpen)
        deflateEnd(&m_z);
}

int PdfDocument::reserve()
{
    m_offsets.push_back(-1);
    return int(m_offsets.size());
}

// The offset counts flushed and buffered bytes together and is taken before the object's header is
// appended. n must come from reserve(), which starts at 1.
void PdfDocument::beginObject(int n)
{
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

// The dictionary comes before the data, when the compressed size is still unknown, so it refers to
// a second object that endStream() fills in.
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
    m_z = z_stream{};
    m_zOpen = deflateInit(&m_z, m_level) == Z_OK;
    if (!m_zOpen)
        m_failed = true;
}

void PdfDocument::streamData(std::string_view data)
{
    deflateInto(data, Z_NO_FLUSH);
}

void PdfDocument::endStream()
{
    deflateInto({}, Z_FINISH);
    if (m_zOpen)
        deflateEnd(&m_z);
    m_zOpen = false;
    // Taken before the newline and "endstream" are added, since the length covers the compressed
    // bytes alone.
    const long long length = m_written + (long long)m_buffer.size() - m_streamStart;
    m_buffer.append("\nendstream");
    endObject();
    beginObject(m_lengthObject);
    pdfInteger(m_buffer, length);
    endObject();
}

// Drains zlib through a fixed buffer into m_buffer. Without a flush it is done once the input is
// used up and the output buffer was not filled, as a full buffer could mean that more is waiting.
// When finishing, only Z_STREAM_END counts as done.
void PdfDocument::deflateInto(std::string_view data, int flush)
{
    if (!m_zOpen)
        return;
    m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    m_z.avail_in = uInt(data.size());
    for (;;) {
        m_z.next_out = m_zOut.data();
        m_z.avail_out = uInt(m_zOut.size());
        const int r = deflate(&m_z, flush);
        if (r == Z_STREAM_ERROR) {
            m_failed = true;
            return;
        }
        m_buffer.append(reinterpret_cast<const char *>(m_zOut.data()), m_zOut.size() - m_z.avail_out);
        if (m_buffer.size() >= kFlushAt)
            this->flush();
        if (flush == Z_FINISH ? r == Z_STREAM_END : (m_z.avail_in == 0 && m_z.avail_out != 0))
            return;
    }
}

void PdfDocument::flush()
{
    if (m_buffer.empty())
        return;
    if (!m_failed && m_out->write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
        m_failed = true;
    // After a failure the bytes are dropped, but counting and clearing go on, so the buffer does
    // not pile up.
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
        // An entry is exactly 20 bytes, because readers find it by position: offset 1234 becomes
        // "0000001234 00000 n", a space and a newline. The array's extra byte takes the terminator
        // that copy_n brings along.
        char line[21];
        long long v = offset;
        for (int k = 9; k >= 0; --k) {
            line[k] = char('0' + v % 10);
            v /= 10;
        }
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
