#pragma once
// The bytes of a PDF file, written front to back: numbered objects, streams
// squeezed with Flate as they are produced (in pieces of 256 KiB squeezed on
// the thread budget side by side and written in order, or in pieces the
// caller squeezed on its own threads: the same bytes on any number of
// threads), and the cross-reference table at the end. Numbers are formatted by hand (no locale, no printf), since a page
// of a poster holds hundreds of thousands of them.

#include <QString>

#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <zlib.h>

class QIODevice;

namespace gm {

// Appends numbers in PDF's notation: integers, and decimals rounded (half to
// even) to at most `decimals` places without trailing zeros.
void pdfInteger(std::string &out, long long v);
void pdfDecimal(std::string &out, double v, int decimals);
// Integers separated by spaces, then `after` (an operator, " 0 R", ...).
void pdfIntegers(std::string &out, std::initializer_list<long long> values, std::string_view after);
// A literal string "(...)" with its delimiters escaped (bytes as given).
void pdfLiteral(std::string &out, std::string_view text);
// Four or two hexadecimal digits, upper case.
void pdfHex4(std::string &out, unsigned v);
void pdfHex2(std::string &out, unsigned v);

class PdfDocument
{
public:
    // Compression level of every stream (zlib's 1..9).
    PdfDocument(QIODevice *out, int level);
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // A number for an object written later.
    int reserve();
    // "n 0 obj" ... "endobj" around what is put in between.
    void beginObject(int n);
    void endObject();
    void put(std::string_view bytes);
    // A whole object that is not a stream.
    void object(int n, std::string_view body);

    // A stream object: `entries` are the dictionary's other entries.
    void streamObject(int n, std::string_view entries, std::string_view data);
    // A stream written in pieces: its length goes into the object `lengthObject`.
    void beginStream(int n, int lengthObject, std::string_view entries = {});
    void streamData(std::string_view data);
    void endStream();

    // A piece of a stream's data squeezed on its own (raw deflate ending on a
    // byte boundary). Any thread may make one while a stream is open;
    // streamSqueezed appends it to the stream after the data given before.
    struct Squeezed {
        std::string output;
        size_t inputLength = 0;
        uLong adler = 1;
        bool ok = false;
    };
    // `room` is a buffer to squeeze into (one used before saves new memory).
    Squeezed squeezeData(std::string_view input, std::string room = {}) const;
    void streamSqueezed(const Squeezed &piece);

    // The cross-reference table and trailer; false when anything failed.
    bool finish(int catalog, int info);

    bool failed() const { return m_failed; }
    // Bytes handed to the device so far.
    long long written() const { return m_written; }

private:
    // A piece of a stream's data, squeezed on its own (raw deflate ending
    // on a byte boundary) so that pieces can be squeezed side by side.
    struct Piece {
        std::string input;
        std::string output;
        size_t inputLength = 0;
        uLong adler = 1;
        bool ok = false;
        bool done = false;
    };
    void cutPiece();
    void takeDonePieces(bool all);
    void squeeze(Piece &piece) const;
    void startWorkers();
    void stopWorkers();
    void flush();

    QIODevice *m_out;
    int m_level;
    std::string m_buffer;
    long long m_written = 0; // bytes flushed to the device
    bool m_failed = false;
    std::vector<long long> m_offsets; // of object n at n - 1; -1 until written
    long long m_streamStart = 0;
    int m_lengthObject = 0;
    std::string m_pendingInput; // data not yet cut into a piece
    uLong m_streamAdler = 1;

    // Pieces in stream order, squeezed by the workers (at most two a worker
    // ahead) and written by the calling thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Piece>> m_pieces; // waiting or squeezed, in order
    std::deque<std::shared_ptr<Piece>> m_queue;  // not yet taken by a worker
    std::vector<std::thread> m_workers;
    bool m_stop = false;
};

} // namespace gm
