/*
 * Carries project parameters to and from INI files and keeps the list of projects with one entry
 * marked as current. Reading passes each table entry's text through the parameters' own parser,
 * then settles the engine and the font; writing lays the same keys over whatever the file already
 * holds. ProjectList works on file names: build fills the folder, entries and current index that
 * its other methods rely on, so it comes first.
 */
#include "core/ProjectFile.h"

#include "core/DiagnosticLog.h"
#include "core/IniFile.h"
#include "lang/LanguageTable.h"

#include <QDir>
#include <QFileInfo>

namespace gm {

namespace {

const QString kParam = QStringLiteral("Param");
const QString kFont = QStringLiteral("Font");
// Compared with case in the list code, so "default.mpr" does not count as this entry.
const QString kDefaultEntry = QStringLiteral("Default.mpr");
const QString kExtension = QStringLiteral(".mpr");

// Booleans of the font section: an integer other than 0 is true, anything
// that is not an integer gives the default (false).
bool readBool(const IniFile &ini, const QString &key)
{
    bool ok = false;
    const int v = ini.value(kFont, key, QString()).trimmed().toInt(&ok, 10);
    return ok && v != 0;
}

IniFile projectIni(const IniFile &base, const ProjectParameters &p)
{
    IniFile ini = base;
    // Table numbers start at 1 and the P values at 0, hence the minus one here and in the reader.
    for (const ParamDef &d : paramTable())
        ini.setValue(kParam, QString::fromLatin1(d.key), p.fileText(static_cast<P>(d.number - 1)));
    const auto b = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    ini.setValue(kFont, QStringLiteral("Name"), p.font.name);
    ini.setValue(kFont, QStringLiteral("Bold"), b(p.font.bold));
    ini.setValue(kFont, QStringLiteral("Italic"), b(p.font.italic));
    ini.setValue(kFont, QStringLiteral("Underline"), b(p.font.underline));
    return ini;
}

// "Default.mpr" and "Default.MPR" both give "Default"; an entry without the extension comes back
// unchanged.
QString baseName(const QString &entry)
{
    return entry.endsWith(kExtension, Qt::CaseInsensitive) ? entry.left(entry.size() - kExtension.size()) : entry;
}

} // namespace

bool readProjectFile(const QString &path, ProjectParameters *p, QString *errorMessage, QStringList *notes)
{
    logLine(path);
    IniFile ini;
    QString loadError;
    bool missing = false;
    if (!ini.load(path, &loadError, &missing)) {
        // Only a file that exists but fails to load ends the read. A missing one goes on with a
        // note, and the lookups below fall back on the table defaults.
        if (!missing) {
            if (errorMessage)
                *errorMessage = loadError;
            return false;
        }
        if (notes)
            *notes << langMessage(123)
                          .arg(QDir::toNativeSeparators(path));
    }

    // The values are read in table order; a six-character colour that is not
    // hexadecimal stops the read, and the values read before it stay applied.
    ProjectParameters r;
    for (const ParamDef &d : paramTable()) {
        const P id = static_cast<P>(d.number - 1);
        const QString key = QString::fromLatin1(d.key);
        const QString text = ini.value(kParam, key).value_or(QString::fromUtf8(d.defaultText));
        if (!r.setFromFileText(id, text)) {
            // Hands over what was read before the bad colour. If entry 40 fails, entries 1 to 39
            // are set in *p, while the texts from 40 on and the font are not applied.
            for (const ParamDef &before : paramTable()) {
                if (before.number >= d.number)
                    break;
                const P b = static_cast<P>(before.number - 1);
                p->setFromFileText(b, r.fileText(b));
            }
            if (errorMessage)
                *errorMessage = langMessage(124)
                                    .arg(QDir::toNativeSeparators(path), key, text, QLatin1String(d.control));
            return false;
        }
    }

    // The engine buttons are pressed in this order, each clearing the others.
    const bool blend = r.flag(P::EngineBlend);
    const bool emboss = r.flag(P::EngineEmboss);
    const bool normal = r.flag(P::EngineNormal);
    if (blend)
        r.selectEngine(EngineType::Blend);
    if (emboss)
        r.selectEngine(EngineType::Emboss);
    if (normal)
        r.selectEngine(EngineType::Normal);

    const QString name = ini.value(kFont, QStringLiteral("Name"), QString());
    // A name of blanks only counts as missing; any other name is kept as written, outer blanks
    // included.
    r.font.name = name.trimmed().isEmpty() ? QStringLiteral("Arial") : name;
    r.font.bold = readBool(ini, QStringLiteral("Bold"));
    r.font.italic = readBool(ini, QStringLiteral("Italic"));
    r.font.underline = readBool(ini, QStringLiteral("Underline"));

    *p = r;
    return true;
}

bool hasProjectSections(const QString &path, QString *why)
{
    IniFile ini;
    QString loadError;
    // The missing flag is not asked for, so a file that does not exist gives false here, although
    // readProjectFile would accept it as all defaults.
    if (!ini.load(path, &loadError)) {
        if (why)
            *why = loadError;
        return false;
    }
    // One section of either name is enough, in any case: "[param]" counts too.
    for (const QString &section : ini.sections())
        if (section.compare(kParam, Qt::CaseInsensitive) == 0 || section.compare(kFont, Qt::CaseInsensitive) == 0)
            return true;
    if (why)
        *why = langMessage(322);
    return false;
}

// The section check runs first, so a refused file leaves *p untouched. It also refuses a missing
// file, which readProjectFile alone would turn into defaults.
bool readCheckedProjectFile(const QString &path, const QString &name, ProjectParameters *p, QString *errorMessage)
{
    QString why;
    if (!hasProjectSections(path, &why)) {
        // The reader's own message says why it cannot be read (too large,
        // a folder, unreadable); a file it read holds no project.
        IniFile probe;
        const bool readable = probe.load(path, nullptr);
        if (errorMessage)
            *errorMessage = readable ? langMessage(323).arg(name, why) : why;
        return false;
    }
    return readProjectFile(path, p, errorMessage);
}

bool writeProjectFile(const QString &path, const ProjectParameters &p, QString *errorMessage)
{
    IniFile existing;
    QString loadError;
    bool missing = false;
    // An existing file that cannot be loaded stops the write, since saving without its contents
    // would lose its other keys and sections. A missing file starts from an empty IniFile.
    if (!existing.load(path, &loadError, &missing) && !missing) {
        if (errorMessage)
            *errorMessage = loadError;
        return false;
    }
    return projectIni(existing, p).save(path, errorMessage);
}

QString factoryProjectText()
{
    return projectIni(IniFile(), ProjectParameters()).toText();
}

// The first rule broken gives the message: "../x" is refused for its slash, not for the two dots.
// Length is counted in UTF-8 bytes with the extension, so 196 plain letters still pass, but 66
// characters of three bytes each (198 + 4 = 202) do not. The name is not trimmed or changed, only
// judged.
bool validateProjectName(const QString &name, QString *errorMessage)
{
    auto refuse = [&](const QString &why) {
        if (errorMessage)
            *errorMessage = why;
        return false;
    };
    if (name.trimmed().isEmpty())
        return refuse(langMessage(125));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return refuse(langMessage(126));
    if (name.contains(QLatin1String("..")))
        return refuse(langMessage(127));
    if (name.startsWith(QLatin1Char('.')))
        return refuse(langMessage(128));
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return refuse(langMessage(129));
    }
    // File names are limited to 255 bytes; keep room for ".mpr" and the
    // temporary name of the atomic write.
    if ((name + kExtension).toUtf8().size() > 200)
        return refuse(langMessage(130));
    return true;
}

QString ProjectList::currentFile() const
{
    return m_current >= 0 && m_current < m_entries.size() ? m_entries[m_current] : QString();
}

// An index out of range is ignored and the current entry stays, so -1 cannot be used to clear it.
void ProjectList::setCurrent(int index)
{
    if (index >= 0 && index < m_entries.size())
        m_current = index;
}

QString ProjectList::menuCaption(int number, const QString &entry)
{
    // The name is filled in last, so a "%1" within it stays plain text. Number 1 with
    // "Default.mpr" gives "1.  Default".
    return QStringLiteral("%1.  %2").arg(number).arg(baseName(entry));
}

QString ProjectList::menuCaption(int index) const
{
    return menuCaption(index + 1, m_entries.value(index));
}

bool ProjectList::build(const QString &projectsFolder, QString *errorMessage,
                        const std::function<void(const QString &)> &log)
{
    m_folder = projectsFolder;
    m_entries.clear();
    // Stays -1 if the default project cannot be saved below, while the entries found by then
    // remain listed.
    m_current = -1;

    QStringList files = QDir(projectsFolder)
                            .entryList({QStringLiteral("*.mpr")}, QDir::Files,
                                       QDir::Name | QDir::IgnoreCase);
    // Case-insensitive name filters also let "*.MPR" through; the menu lists
    // the extension the program writes.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QString &f) { return !f.endsWith(kExtension); }),
                files.end());
    const bool hasDefault = files.contains(kDefaultEntry);
    if (files.size() > kCapacity) {
        // The position is looked up before the cut. With 30 files and the default at index 26, the
        // first 24 are kept and the one at index 23 gives its place to the default, which then
        // stands last, out of name order.
        const bool defaultCut = hasDefault && files.indexOf(kDefaultEntry) >= kCapacity;
        files = files.mid(0, kCapacity);
        if (defaultCut)
            files.last() = kDefaultEntry;
    }
    m_entries = files;

    if (!hasDefault) {
        const QString line = QStringLiteral("ERROR: backup \"default.mpr\" saved");
        if (log)
            log(line);
        else
            logLine(line);
        const IniFile factory = IniFile::fromText(factoryProjectText());
        QString saveError;
        if (!factory.save(projectsFolder + QLatin1Char('/') + kDefaultEntry, &saveError)) {
            if (errorMessage)
                *errorMessage = saveError;
            return false;
        }
        // A list already at 24 drops its last entry so that the default fits within the capacity;
        // the dropped file stays on disk.
        if (m_entries.size() >= kCapacity)
            m_entries.removeLast();
        m_entries << kDefaultEntry;
    }
    // Found in every case: the default was among the kept files, replaced the last of them or was
    // just appended.
    m_current = static_cast<int>(m_entries.indexOf(kDefaultEntry));
    return true;
}

// Changes only the list: neither the name nor the file on disk is checked here.
int ProjectList::add(const QString &name)
{
    const QString entry = name + kExtension;
    const int existing = static_cast<int>(m_entries.indexOf(entry));
    if (existing >= 0) {
        m_current = existing;
        return existing;
    }
    if (m_entries.size() >= kCapacity) {
        // Searches from the end. With the default at index 5 and the current entry at 23, the one
        // at 22 is removed.
        for (int i = static_cast<int>(m_entries.size()) - 1; i >= 0; --i) {
            if (m_entries[i] != kDefaultEntry && i != m_current) {
                m_entries.removeAt(i);
                if (m_current > i)
                    --m_current;
                break;
            }
        }
    }
    // The new entry goes last whatever its name, so the order can differ from the sorted one that
    // build gives.
    m_entries << entry;
    m_current = static_cast<int>(m_entries.size()) - 1;
    return m_current;
}

} // namespace gm
