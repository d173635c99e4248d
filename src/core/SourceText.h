#pragma once
// The source text: the lines the text-based renderers consume. A text file,
// the quick text typed into the window, lines edited in the text window and
// the text of a web page all end up here the same way: empty lines removed,
// the character total and last line index counted, and the lines ordered by
// length for the renderers that look for a word of a given width.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace gm {

// Largest text file we read.
inline constexpr qint64 kMaxSourceTextBytes = 64LL * 1024 * 1024;

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

struct SourceTextData {
    // SourceText: the lines in file order, none of them empty.
    QStringList lines;
    // Sum of the lengths of all lines (line breaks are not counted).
    long long characterCount = 0;
    // Number of lines minus 1 (-1 for an empty text).
    int lastLineIndex = -1;
    // WordOrder and LengthKey: 1-based over lines 1..lastLineIndex (line 0 is
    // not part of it; index 0 of both vectors is unused), ascending by line
    // length; LengthKey holds the lengths in the same order. Lines of equal
    // length keep the order the gap-sorted passes leave them in.
    std::vector<int> wordOrder;
    std::vector<int> lengthKey;
    // The file the lines came from (empty for typed or fetched text) and how
    // its bytes were decoded.
    QString path;
    TextEncoding encoding = TextEncoding::Utf8;

    // True when no line is left: the text is loaded, but renderers refuse it.
    bool isEmpty() const { return lines.isEmpty(); }
};

// Decodes the bytes of a text file: UTF-8 (with or without byte-order mark)
// and UTF-16 LE/BE with byte-order mark; UTF-16 without a mark is recognised
// by its zero bytes; 8-bit text that is not valid UTF-8 is read as
// Windows-1252. The byte-order mark is not part of the result.
QString decodeText(const QByteArray &bytes, TextEncoding *used = nullptr);
// Windows-1252 bytes to text (bytes the code page leaves undefined map to the
// control character of the same number).
QString decodeWindows1252(const QByteArray &bytes);

// Splits at CR LF, LF and CR. A line end at the very end gives no extra line.
QStringList splitTextLines(QStringView text);

// The source text made of these lines: empty lines dropped, counts and the
// length order built.
SourceTextData sourceTextFromLines(const QStringList &lines);

// Reads and prepares the text file at `path` ("-" standard input; a pipe is
// read whole within the same limit). Returns nullopt with a message
// naming the file when it cannot be read or is larger than the limit above;
// a file without any non-empty line loads as an empty text (isEmpty()).
std::optional<SourceTextData> loadSourceText(const QString &path, QString *errorMessage);

// The quick text typed into the window as the text for a render. Returns
// nullopt when it holds no non-empty line: the caller then switches the quick
// text off and reads the text file again.
std::optional<SourceTextData> quickSourceText(const QString &quickEditText);

} // namespace gm
