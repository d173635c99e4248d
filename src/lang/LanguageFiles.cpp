#include "lang/LanguageFiles.h"

#include "base/SafeFile.h"
#include "lang/LanguageTable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace gm {

namespace {

const QString kExtension = QStringLiteral(".lan");

// The first key of each section that the program added after the listed
// texts. A language file from an older version lacks the newer ones; those
// take the shipped file's text of the same language, else the built-in
// English, so a caption added later never shows empty. A listed key that a
// file lacks stays empty, as the file says.
constexpr int kFirstAddedKey[LanguageTable::kSectionCount] = {251, 95, 149, 35};

void fillAddedTexts(LanguageTable &table, const QString &shippedPath)
{
    LanguageTable shipped;
    const bool haveShipped = QFileInfo::exists(shippedPath) && shipped.load(shippedPath, nullptr);
    const LanguageTable &english = LanguageTable::builtinEnglish();
    for (int s = 0; s < LanguageTable::kSectionCount; ++s) {
        const auto section = static_cast<LangSection>(s);
        for (int key = kFirstAddedKey[s]; key <= LanguageTable::kKeyCount; ++key) {
            if (!table.text(section, key).isEmpty())
                continue;
            QString text = haveShipped ? shipped.text(section, key) : QString();
            if (text.isEmpty())
                text = english.text(section, key);
            if (!text.isEmpty())
                table.setText(section, key, text);
        }
    }
}

// All language names in the folder, sorted, without the list's limit.
QStringList allLanguages(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Name filters match without regard to case, as file names do where the
    // language files come from.
    const QStringList files = dir.entryList({QStringLiteral("*.lan")}, QDir::Files, QDir::NoSort);
    QStringList names;
    names.reserve(files.size());
    for (const QString &f : files)
        names.append(f.chopped(kExtension.size()));
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
    });
    return names;
}

// The file of language `name`: the exact name when it exists, else the first
// file whose name matches without regard to case. Empty when there is none.
QString findLanguageFile(const QString &folder, const QString &name)
{
    if (!isValidLanguageName(name))
        return {};
    const QDir dir(folder);
    const QString exact = dir.filePath(name + kExtension);
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList files = dir.entryList({QStringLiteral("*.lan")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        if (QStringView(f).chopped(kExtension.size()).compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(f);
    }
    return {};
}

} // namespace

QStringList listLanguages(const QString &folder)
{
    QStringList names = allLanguages(folder);
    if (names.size() > kMaxLanguages)
        names.resize(kMaxLanguages);
    return names;
}

int selectLanguage(const QStringList &names, const QString &current)
{
    if (names.isEmpty())
        return -1;
    const qsizetype i = names.indexOf(current); // exact, case-sensitive
    return i >= 0 ? static_cast<int>(i) : 0;
}

bool isValidLanguageName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
}

std::optional<LoadedLanguage> loadLanguage(const QString &folder, const QString &name, QString *error,
                                           const std::function<void(const QString &)> &logLine,
                                           const QString &shippedFolder)
{
    if (!QFileInfo(folder).isDir()) {
        if (error)
            *error = langMessage(156).arg(folder);
        return std::nullopt;
    }

    LoadedLanguage result;
    const QString path = findLanguageFile(folder, name);
    if (!path.isEmpty() && result.table.load(path, nullptr)) {
        result.name = name;
        fillAddedTexts(result.table, QDir(shippedFolder).filePath(QFileInfo(path).fileName()));
        return result;
    }

    // The chosen language is not available: fall back to the built-in English
    // table, written out so that the folder holds a complete language file.
    if (logLine)
        logLine(QStringLiteral("backup language used"));
    const QString englishPath = QDir(folder).filePath(QStringLiteral("English") + kExtension);
    if (!LanguageTable::builtinEnglish().write(englishPath, error))
        return std::nullopt;
    if (!result.table.load(englishPath, error))
        return std::nullopt;
    result.name = QStringLiteral("English");
    result.usedBackup = true;
    return result;
}

int installShippedLanguages(const QString &folder, QString *error, const QString &shippedFolder)
{
    if (!QFileInfo(folder).isDir()) {
        if (error)
            *error = langMessage(156).arg(folder);
        return -1;
    }
    const QDir from(shippedFolder);
    const QDir to(folder);
    int copied = 0;
    for (const QString &name : from.entryList({QStringLiteral("*.lan")}, QDir::Files, QDir::Name)) {
        const QString target = to.filePath(name);
        if (QFileInfo::exists(target))
            continue;
        QFile source(from.filePath(name));
        if (!source.open(QIODevice::ReadOnly) || source.size() > LanguageTable::kMaxFileSize) {
            if (error)
                *error = langMessage(157).arg(source.fileName());
            return -1;
        }
        const QByteArray bytes = source.readAll();
        if (!writeFileAtomically(target, bytes, error))
            return -1;
        ++copied;
    }
    return copied;
}

} // namespace gm
