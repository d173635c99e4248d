#include "core/SourceText.h"

#include "base/SafeFile.h"
#include "lang/LanguageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace gm {

namespace {

// Shell sort of key[1..n] with index[1..n] moving along, gaps 1, 4, 13, 40 ...
// starting from the largest gap below the smallest member above n. An element
// moves down only while its key is strictly smaller, so equal keys of one gap
// class keep their incoming order.
void sortIndexByKey(std::vector<int> &key, std::vector<int> &index, int n)
{
    int gap = 1;
    while (gap <= n)
        gap = 3 * gap + 1;
    do {
        gap /= 3;
        for (int i = gap + 1; i <= n; ++i) {
            const int k = key[i];
            const int v = index[i];
            int j = i;
            while (j > gap && k < key[j - gap]) {
                key[j] = key[j - gap];
                index[j] = index[j - gap];
                j -= gap;
            }
            key[j] = k;
            index[j] = v;
        }
    } while (gap > 1);
}

// UTF-16 without a byte-order mark: text in the Latin range puts a zero in
// every other byte. Returns the byte order when the zero bytes all fall on one
// side and make up at least a quarter of that side.
std::optional<TextEncoding> guessUtf16(const QByteArray &bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype zeroEven = 0, zeroOdd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0)
            ++((i % 2 == 0) ? zeroEven : zeroOdd);
    }
    const qsizetype half = bytes.size() / 2;
    if (zeroEven == 0 && zeroOdd * 4 >= half)
        return TextEncoding::Utf16LE;
    if (zeroOdd == 0 && zeroEven * 4 >= half)
        return TextEncoding::Utf16BE;
    return std::nullopt;
}

QString decodeWith(QStringConverter::Encoding e, QByteArrayView bytes)
{
    QStringDecoder dec(e, QStringConverter::Flag::Stateless);
    return dec.decode(bytes);
}

} // namespace

QString decodeWindows1252(const QByteArray &bytes)
{
    // 0x80..0x9F differ from Latin-1; the rest are the same code points.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b <= 0x9F) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

QString decodeText(const QByteArray &bytes, TextEncoding *used)
{
    auto result = [used](TextEncoding e, QString s) {
        if (used)
            *used = e;
        return s;
    };
    const QByteArrayView v(bytes);
    if (v.startsWith("\xEF\xBB\xBF"))
        return result(TextEncoding::Utf8, decodeWith(QStringConverter::Utf8, v.sliced(3)));
    if (v.startsWith("\xFF\xFE"))
        return result(TextEncoding::Utf16LE, decodeWith(QStringConverter::Utf16LE, v.sliced(2)));
    if (v.startsWith("\xFE\xFF"))
        return result(TextEncoding::Utf16BE, decodeWith(QStringConverter::Utf16BE, v.sliced(2)));
    if (const auto e = guessUtf16(bytes)) {
        const auto enc = *e == TextEncoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        return result(*e, decodeWith(enc, v));
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = utf8.decode(v);
    if (!utf8.hasError())
        return result(TextEncoding::Utf8, std::move(s));
    return result(TextEncoding::Windows1252, decodeWindows1252(bytes));
}

QStringList splitTextLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start).toString();
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start).toString();
    return lines;
}

SourceTextData sourceTextFromLines(const QStringList &lines)
{
    SourceTextData t;
    t.lines.reserve(lines.size());
    for (const QString &l : lines) {
        if (!l.isEmpty()) {
            t.lines << l;
            t.characterCount += l.size();
        }
    }
    // Beyond 2^31 - 1 lines a QStringList cannot go, so the index fits an int.
    t.lastLineIndex = static_cast<int>(t.lines.size()) - 1;

    const int n = std::max(t.lastLineIndex, 0);
    t.wordOrder.assign(n + 1, 0);
    t.lengthKey.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
        t.lengthKey[i] = static_cast<int>(t.lines[i].size());
        t.wordOrder[i] = i;
    }
    sortIndexByKey(t.lengthKey, t.wordOrder, n);
    return t;
}

std::optional<SourceTextData> loadSourceText(const QString &path, QString *errorMessage)
{
    const QString name = QDir::toNativeSeparators(path);
    auto fail = [&](const QString &why) -> std::optional<SourceTextData> {
        if (errorMessage)
            *errorMessage = (langMessage(145) + QStringLiteral("\n%2")).arg(name, why);
        return std::nullopt;
    };

    const InputPath input = inspectInputPath(path);
    if (!input.ok())
        return fail(QStringLiteral("It %1.").arg(input.problem()));
    const QFileInfo info(path);
    QByteArray bytes;
    if (input.kind == InputPathKind::Stream) {
        // A pipe or standard input ("-"), read whole within the same limit.
        QString why;
        auto data = readStreamWhole(path, kMaxSourceTextBytes, &why);
        if (!data)
            return fail(langMessage(138).arg(why));
        bytes = std::move(*data);
    } else {
        if (info.size() > kMaxSourceTextBytes)
            return fail(langMessage(146).arg(kMaxSourceTextBytes >> 20));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        // Read one byte past the limit: the file may have grown since it was measured.
        bytes = file.read(kMaxSourceTextBytes + 1);
        if (file.error() != QFileDevice::NoError)
            return fail(file.errorString());
        if (bytes.size() > kMaxSourceTextBytes)
            return fail(langMessage(146).arg(kMaxSourceTextBytes >> 20));
    }

    TextEncoding enc = TextEncoding::Utf8;
    const QString text = decodeText(bytes, &enc);
    // Text never holds NUL characters; a file that decodes to one is a
    // program, a picture or some other binary file given by mistake.
    if (text.contains(QChar(u'\0')))
        return fail(langMessage(147));
    SourceTextData t = sourceTextFromLines(splitTextLines(text));
    t.path = path == QLatin1String("-") ? path : info.absoluteFilePath();
    t.encoding = enc;
    return t;
}

std::optional<SourceTextData> quickSourceText(const QString &quickEditText)
{
    SourceTextData t = sourceTextFromLines(splitTextLines(quickEditText));
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace gm
