#include "lang/LanguageTable.h"

#include "base/BaseTexts.h"

#include "base/SafeFile.h"

#include <QFile>
#include <QStringDecoder>

#include <mutex>

namespace gm {

namespace {

constexpr const char *kSectionNames[LanguageTable::kSectionCount] = {
    "interface", "interactive", "tooltips", "information"};

// Blanks as the file format knows them: spaces, tabs and other control characters.
bool isBlank(QChar c) { return c.unicode() <= u' '; }

QStringView trimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// The key of an entry line: a decimal number 1..999 written without sign or
// leading zeros (keys are looked up by their decimal text). 0 when it is not one.
int parseKey(QStringView key)
{
    if (key.isEmpty() || key.size() > 3 || key[0] == u'0')
        return 0;
    int n = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n <= LanguageTable::kKeyCount ? n : 0;
}

// Windows-1252: Latin-1 except for 0x80..0x9F. The five unassigned codes map
// to the C1 control of the same value.
QString decodeWindows1252(QByteArrayView bytes)
{
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *d++ = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QString decodeLanguageFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE)(QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8)(QByteArrayView(bytes).sliced(3));
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

// The one-line form of a value: a line break inside it would end the entry
// and turn the rest into a line of its own.
QString oneLine(const QString &text)
{
    QString s = text;
    s.replace(u'\r', u' ').replace(u'\n', u' ');
    return s;
}

} // namespace

QString LanguageTable::sectionName(LangSection section)
{
    return QString::fromLatin1(kSectionNames[static_cast<int>(section)]);
}

QString LanguageTable::text(LangSection section, int key) const
{
    if (key < 1 || key > kKeyCount)
        return {};
    return m_texts[static_cast<int>(section)][key - 1];
}

void LanguageTable::setText(LangSection section, int key, const QString &text)
{
    if (key < 1 || key > kKeyCount)
        return;
    m_texts[static_cast<int>(section)][key - 1] = text;
}

int LanguageTable::count(LangSection section) const
{
    int n = 0;
    for (const QString &s : m_texts[static_cast<int>(section)])
        n += s.isEmpty() ? 0 : 1;
    return n;
}

bool LanguageTable::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = langMessage(158).arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxFileSize) {
        if (error)
            *error = langMessage(159)
                         .arg(path)
                         .arg(file.size());
        return false;
    }
    const QByteArray bytes = file.read((file.size() > 0 ? file.size() : kMaxFileSize) + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxFileSize) {
        if (error)
            *error = langMessage(160).arg(path, file.errorString());
        return false;
    }

    // CR LF, LF and a lone CR all end a line, as in the other INI files: a
    // file with CR line ends is not one long line, and no value holds a CR.
    QString content = decodeLanguageFile(bytes);
    content.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    content.replace(u'\r', u'\n');
    LanguageTable table;
    std::array<std::array<bool, kKeyCount>, kSectionCount> seen{};
    int section = -1; // entries before the first known section are ignored
    for (QStringView rawLine : QStringView(content).tokenize(u'\n')) {
        const QStringView line = trimBlanks(rawLine);
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                const QStringView name = trimBlanks(line.sliced(1, close - 1));
                section = -1;
                for (int i = 0; i < kSectionCount; ++i) {
                    if (name.compare(QLatin1StringView(kSectionNames[i]), Qt::CaseInsensitive) == 0)
                        section = i;
                }
                continue;
            }
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || section < 0)
            continue;
        const int key = parseKey(trimBlanks(line.first(eq)));
        if (key == 0 || seen[section][key - 1])
            continue;
        seen[section][key - 1] = true;
        table.m_texts[section][key - 1] = trimBlanks(line.sliced(eq + 1)).toString();
    }
    *this = std::move(table);
    return true;
}

QByteArray LanguageTable::toFileContent() const
{
    // Empty lines after each section: one, two, one (none after the last).
    static constexpr int kGapAfter[kSectionCount] = {1, 2, 1, 0};
    QString out;
    for (int s = 0; s < kSectionCount; ++s) {
        out += u'[';
        out += QLatin1StringView(kSectionNames[s]);
        out += u"]\r\n";
        for (int key = 1; key <= kKeyCount; ++key) {
            const QString &text = m_texts[s][key - 1];
            if (text.isEmpty())
                continue;
            out += QString::number(key);
            out += u'=';
            out += oneLine(text);
            out += u"\r\n";
        }
        for (int i = 0; i < kGapAfter[s]; ++i)
            out += u"\r\n";
    }
    return out.toUtf8();
}

bool LanguageTable::write(const QString &path, QString *error) const
{
    return writeFileAtomically(path, toFileContent(), error);
}

namespace {
std::mutex g_currentMutex;
std::shared_ptr<const LanguageTable> g_current;
} // namespace

const LanguageTable &lang()
{
    std::lock_guard lock(g_currentMutex);
    return g_current ? *g_current : LanguageTable::builtinEnglish();
}

namespace {
// The base library's messages come from the current table from the start.
[[maybe_unused]] const bool g_baseTextsInstalled = [] {
    setBaseTextLookup(&langMessage);
    return true;
}();
} // namespace

QString langCaption(int key)
{
    return lang().interfaceText(key);
}

QString langMessage(int key)
{
    return lang().interactive(key);
}

std::shared_ptr<const LanguageTable> currentLanguage()
{
    std::lock_guard lock(g_currentMutex);
    if (g_current)
        return g_current;
    // The built-in table lives for the whole run: share it without ownership.
    return std::shared_ptr<const LanguageTable>(std::shared_ptr<const LanguageTable>(),
                                                &LanguageTable::builtinEnglish());
}

void setCurrentLanguage(LanguageTable table)
{
    auto next = std::make_shared<const LanguageTable>(std::move(table));
    std::shared_ptr<const LanguageTable> previous;
    {
        std::lock_guard lock(g_currentMutex);
        previous = std::exchange(g_current, std::move(next));
    }
    // `previous` is released here, outside the lock.
}

QString insertBlanks(const QString &text, int before, int after)
{
    return QString(qMax(before, 0), u' ') + text + QString(qMax(after, 0), u' ');
}

QString letterSpaced(const QString &text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            out += text[++i];
        out += u' ';
    }
    return out;
}

} // namespace gm
