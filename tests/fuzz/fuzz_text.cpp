// Source texts: decoding of any bytes (UTF-8, UTF-16 with and without a
// byte-order mark, Windows-1252, binary), line splitting and the length order.
#include "FuzzSupport.h"

#include "core/SourceText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData wraps the caller's buffer without copying, so these bytes are valid just for
    // this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    gm::TextEncoding used;
    const QString text = gm::decodeText(bytes, &used);
    // Windows-1252 has one byte per character, so decoding must keep the count; the other
    // encodings give no such relation.
    if (used == gm::TextEncoding::Windows1252)
        FUZZ_CHECK(text.size() == bytes.size());
    const QStringList lines = gm::splitTextLines(text);
    for (const QString &l : lines)
        FUZZ_CHECK(!l.contains(QLatin1Char('\n')) && !l.contains(QLatin1Char('\r')));

    const gm::SourceTextData src = gm::sourceTextFromLines(lines);
    long long count = 0;
    for (const QString &l : src.lines) {
        FUZZ_CHECK(!l.isEmpty());
        count += l.size();
    }
    FUZZ_CHECK(count == src.characterCount);
    FUZZ_CHECK(src.lastLineIndex == int(src.lines.size()) - 1);
    if (src.lastLineIndex >= 1) {
        FUZZ_CHECK(src.wordOrder.size() == size_t(src.lastLineIndex) + 1);
        FUZZ_CHECK(src.lengthKey.size() == src.wordOrder.size());
        std::vector<bool> seen(src.lines.size(), false);
        for (int i = 1; i <= src.lastLineIndex; ++i) {
            const int line = src.wordOrder[size_t(i)];
            // Distinct values within this range make the order a permutation. The range test runs
            // first, which keeps seen from being indexed out of bounds.
            FUZZ_CHECK(line >= 1 && line <= src.lastLineIndex && !seen[size_t(line)]);
            seen[size_t(line)] = true;
            FUZZ_CHECK(src.lengthKey[size_t(i)] == src.lines.at(line).size());
            if (i > 1)
                FUZZ_CHECK(src.lengthKey[size_t(i - 1)] <= src.lengthKey[size_t(i)]);
        }
    }
    return 0;
}
