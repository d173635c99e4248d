/*
 * Reads, changes and writes INI text as a list of lines, so that whatever is not changed keeps its
 * wording and place. load() checks and reads the file, decode() turns the bytes into text, and
 * fromText() splits that into lines which parseLine() classifies. Lookups go through findSection()
 * and findEntry(), which scan the list and return an index or -1; such an index holds only until a
 * line is inserted or erased. toText() writes each line's raw text alone, so a change to a value
 * must rebuild raw as well.
 */
#include "core/IniFile.h"

#include "base/SafeFile.h"
#include "lang/LanguageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace gm {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Maps each byte to one UTF-16 unit, so it cannot fail: 0x80 takes table entry 0, the euro sign
// 0x20AC, while 0xE9 lies outside the table's range and stays 0x00E9.
QString fromWindows1252(QByteArrayView bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Plain char may be signed, and a byte from 0x80 up would then be negative and miss the
        // range test.
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString IniFile::decode(const QByteArray &bytes)
{
    // The byte-order marks are tested first, as UTF-16 bytes could otherwise end up in the
    // Windows-1252 fallback, which accepts anything.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        return utf16(QByteArrayView(bytes).sliced(2));
    }
    QByteArrayView body(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    // Stateless makes a sequence cut off at the end of the data count as an error, instead of
    // being held back for a further call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result in a QString runs the decoding, so hasError() has its answer only after
    // this line.
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(body);
}

// Sorts one line, given without its line end, into Section, Entry or Other. The caller tracks the
// current section and passes it in.
IniFile::Line IniFile::parseLine(const QString &raw, const QString &currentSection, bool inSection)
{
    Line line;
    line.raw = raw;
    const QString t = raw.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        // Text after the bracket is ignored for the name: "[ Mesh ] x" gives "Mesh". Without a
        // closing bracket the line stays Other, even when it holds a "=".
        if (close > 0) {
            line.kind = Line::Kind::Section;
            line.section = t.mid(1, close - 1).trimmed();
        }
        return line;
    }
    // A "key=value" line above the first header belongs to no section and stays Other, so lookups
    // do not find it.
    if (!inSection || t.startsWith(QLatin1Char(';')))
        return line;
    // Searched in raw, not in the trimmed text, to keep the spaces of the value: " a = b " gives
    // the key "a" and the value " b ".
    const qsizetype eq = raw.indexOf(QLatin1Char('='));
    if (eq < 0)
        return line;
    const QString key = raw.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Line::Kind::Entry;
    line.section = currentSection;
    line.key = key;
    line.value = raw.mid(eq + 1);
    return line;
}

IniFile IniFile::fromText(const QString &text)
{
    IniFile ini;
    QString section;
    bool inSection = false;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        Line line = parseLine(text.mid(start, end - start), section, inSection);
        if (line.kind == Line::Kind::Section) {
            section = line.section;
            inSection = true;
        }
        ini.m_lines.push_back(std::move(line));
        // CR LF is taken as one line end; otherwise each such line would be followed by an extra
        // blank one.
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        // A line end at the very end of the text opens no further line: "a" and LF has size 2,
        // start becomes 2 and the loop ends with one line.
        start = end + 1;
    }
    return ini;
}

bool IniFile::load(const QString &path, QString *errorMessage, bool *missing)
{
    // Cleared before the checks, so after any failure the object is empty and holds nothing of an
    // earlier file.
    m_lines.clear();
    if (missing)
        *missing = false;
    const InputPath input = inspectInputPath(path);
    if (input.kind == InputPathKind::Missing && missing)
        *missing = true;
    if (input.kind != InputPathKind::File) {
        if (errorMessage)
            *errorMessage = langMessage(118)
                                .arg(QDir::toNativeSeparators(path),
                                     input.kind == InputPathKind::Stream ? langMessage(119)
                                                                         : input.problem());
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (errorMessage)
            *errorMessage = langMessage(120).arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    if (f.size() > kMaxFileSize) {
        if (errorMessage)
            *errorMessage = langMessage(121)
                                .arg(QDir::toNativeSeparators(path))
                                .arg(f.size());
        return false;
    }
    // A buffer of the file's size, not of the limit (a few kB, not 4 MB per
    // file read); files without a size (pipes) are read up to the limit.
    const QByteArray bytes = f.read((f.size() > 0 ? f.size() : kMaxFileSize) + 1);
    // The extra byte asked for above tells a file of exactly the limit from a longer one: 4194304
    // bytes pass, 4194305 do not. It matters when the size was not known, or the file grew after
    // the check.
    if (bytes.size() > kMaxFileSize) {
        if (errorMessage)
            *errorMessage = langMessage(122)
                                .arg(QDir::toNativeSeparators(path));
        return false;
    }
    *this = fromText(decode(bytes));
    return true;
}

QString IniFile::toText() const
{
    QString out;
    for (const Line &l : m_lines) {
        out += l.raw;
        // Added after the last line too, even when the file read had no line end there.
        out += QLatin1String("\r\n");
    }
    return out;
}

bool IniFile::save(const QString &path, QString *errorMessage) const
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (errorMessage)
            *errorMessage = langMessage(115).arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    // toUtf8() adds no byte-order mark, so a file read as UTF-16 or Windows-1252 becomes plain
    // UTF-8 when saved.
    return writeFileAtomically(path, toText().toUtf8(), errorMessage);
}

int IniFile::findSection(const QString &section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Kind::Section && sameName(m_lines[i].section, section))
            return static_cast<int>(i);
    }
    return -1;
}

// Looks only between the first header of that name and the next header. When a section appears
// twice, the keys under its second header are not found.
int IniFile::findEntry(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    if (header < 0)
        return -1;
    for (size_t i = header + 1; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        if (l.kind == Line::Kind::Section)
            break;
        if (l.kind == Line::Kind::Entry && sameName(l.key, key))
            return static_cast<int>(i);
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return findEntry(section, key) >= 0;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const int i = findEntry(section, key);
    if (i < 0)
        return std::nullopt;
    return m_lines[i].value;
}

// The fallback is for a missing key only: a line "key=" gives an empty value, not the fallback.
QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    return value(section, key).value_or(fallback);
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    // A value cannot hold a line break: it would split into a line of its own.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));

    const int existing = findEntry(section, key);
    if (existing >= 0) {
        Line &l = m_lines[existing];
        l.value = v;
        // Uses the key as the file spells it, but drops spaces around it: setting "size" to 4
        // turns " Size = 3" into "Size=4".
        l.raw = l.key + QLatin1Char('=') + v;
        return;
    }
    Line entry;
    entry.kind = Line::Kind::Entry;
    entry.key = key;
    entry.value = v;
    entry.raw = key + QLatin1Char('=') + v;

    const int header = findSection(section);
    if (header < 0) {
        Line head;
        head.kind = Line::Kind::Section;
        head.section = section;
        head.raw = QLatin1Char('[') + section + QLatin1Char(']');
        entry.section = section;
        // The header must go in before its entry, since an entry belongs to the header above it.
        m_lines.push_back(std::move(head));
        m_lines.push_back(std::move(entry));
        return;
    }
    // Takes the file's spelling of the section, which may differ from the argument in case.
    entry.section = m_lines[header].section;
    // After the last entry of the section (blank lines and comments that
    // follow it stay below the new key).
    size_t insertAt = header + 1;
    // With the header at 4, entries at 5 and 6, a blank line at 7 and the next header at 8,
    // insertAt becomes 7. A section without entries gets the key directly below its header.
    for (size_t i = header + 1; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Kind::Section)
            break;
        if (m_lines[i].kind == Line::Kind::Entry)
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

bool IniFile::remove(const QString &section, const QString &key)
{
    bool removed = false;
    // Searches afresh after each erase, because the lines behind the erased one have moved up by
    // one.
    for (int i = findEntry(section, key); i >= 0; i = findEntry(section, key)) {
        m_lines.erase(m_lines.begin() + i);
        removed = true;
    }
    return removed;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &l : m_lines) {
        if (l.kind != Line::Kind::Section)
            continue;
        // Compares without regard to case, so "[Mesh]" and a later "[MESH]" are listed once, as
        // "Mesh".
        bool seen = false;
        for (const QString &s : out)
            seen = seen || sameName(s, l.section);
        if (!seen)
            out << l.section;
    }
    return out;
}

// Lists the keys under the first matching header in file order. A key written twice is listed
// twice, and an unknown section gives an empty list.
QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int header = findSection(section);
    if (header < 0)
        return out;
    for (size_t i = header + 1; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Kind::Section)
            break;
        if (m_lines[i].kind == Line::Kind::Entry)
            out << m_lines[i].key;
    }
    return out;
}

} // namespace gm
