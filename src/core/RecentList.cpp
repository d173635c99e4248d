/*
 * Keeps a list of recently used paths in memory, with one entry marked current, and mirrors it in
 * the settings file. fill() comes first: it records the settings path, without which store()
 * returns false, and reads the keys. Later choices go through add() or moveToFront(), which
 * reorder the list and store it, while setCurrent() only shifts the mark. When no listed file is
 * left, useFallback() writes built-in content through the emergency functions at the end.
 */
#include "core/RecentList.h"

#include "base/SafeFile.h"

#include "core/DiagnosticLog.h"
#include "core/IniFile.h"
#include "lang/LanguageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace gm {

namespace {

const QString kFiles = QStringLiteral("Files");

bool writeBytes(const QString &path, const QByteArray &bytes, QString *errorMessage)
{
    // A start that finds the file as it would write it leaves it alone: no
    // write and no sync on the way to the first window.
    {
        // The inner block ends this handle's life, so the file is closed again before the write
        // below replaces it. The sizes are compared first, so a file of another length is not read
        // at all.
        QFile existing(path);
        if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
            return true;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (errorMessage)
            *errorMessage = langMessage(115).arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return writeFileAtomically(path, bytes, errorMessage);
}

} // namespace

QString RecentList::key(int number) const
{
    return (m_kind == RecentKind::Pictures ? QStringLiteral("SourceFile_%1") : QStringLiteral("TextFile_%1"))
        .arg(number);
}

QString RecentList::fallbackName() const
{
    return m_kind == RecentKind::Pictures ? QStringLiteral("Glyphmesh_E.jpg") : QStringLiteral("Verbaloom_E.txt");
}

QString RecentList::menuCaption(int index) const
{
    // An index outside the list gives a number with no name, since value() then returns an empty
    // string.
    return QStringLiteral("%1.  %2").arg(index + 1).arg(QFileInfo(m_entries.value(index)).fileName());
}

bool RecentList::fill(const QString &settingsPath, const QString &workFolder, QString *errorMessage,
                      const std::function<void(const QString &)> &log)
{
    m_settingsPath = settingsPath;
    m_entries.clear();
    m_usesFallback = false;

    IniFile ini;
    // The result guards the save further down: settings that could not be loaded are not written
    // back.
    const bool loaded = ini.load(settingsPath, nullptr);
    bool changed = false;
    // Gaps close up here: with keys 1 and 3 good and 2 gone, the entries get indexes 0 and 1,
    // while the file keeps its key 3 until a store() rewrites the lower keys.
    for (int i = 1; i <= kMaxRecentFiles; ++i) {
        const auto path = ini.value(kFiles, key(i));
        if (!path)
            continue;
        const QFileInfo info(*path);
        // A folder counts as gone too. A repeated path is skipped, but its key stays.
        if (!path->isEmpty() && info.exists() && info.isFile()) {
            if (!m_entries.contains(*path))
                m_entries << *path;
        } else {
            ini.remove(kFiles, key(i));
            changed = true;
        }
    }
    // Settings write errors are not the user's concern here; the stale key
    // is simply met again at the next start.
    if (loaded && changed)
        ini.save(settingsPath, nullptr);

    if (m_entries.isEmpty())
        return useFallback(workFolder, errorMessage, log);
    m_current = m_entries.first();
    m_lastChosen = 1;
    return true;
}

bool RecentList::setCurrent(int index)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    m_current = m_entries.at(index);
    // Index 2 gives 3, the number its key and menu caption carry.
    m_lastChosen = index + 1;
    return true;
}

bool RecentList::useFallback(const QString &workFolder, QString *errorMessage,
                             const std::function<void(const QString &)> &log)
{
    const QString path = workFolder + QLatin1Char('/') + fallbackName();
    auto note = [&log](const QString &line) {
        // Calling an empty std::function would throw, hence the test.
        if (log)
            log(line);
        else
            logLine(line);
    };
    if (m_kind == RecentKind::Pictures) {
        note(QStringLiteral("ERROR: emergency image created"));
        if (!writeEmergencyImage(path, errorMessage))
            return false;
    } else {
        note(QStringLiteral("ERROR: emergency text created"));
        if (!writeEmergencyText(path, errorMessage))
            return false;
    }
    // Removed first, so that a second fallback does not list the file twice. A full list of eight
    // is then cut to seven, the path is appended as index 7, and setCurrent() makes the number 8.
    m_entries.removeAll(path);
    while (m_entries.size() >= kMaxRecentFiles)
        m_entries.removeLast();
    m_entries << path;
    m_usesFallback = true;
    return setCurrent(static_cast<int>(m_entries.size()) - 1);
}

int RecentList::add(const QString &path, bool *alreadyListed, QString *errorMessage)
{
    const int existing = static_cast<int>(m_entries.indexOf(path));
    if (alreadyListed)
        *alreadyListed = existing >= 0;
    if (existing >= 0)
        return existing;
    m_entries.prepend(path);
    while (m_entries.size() > kMaxRecentFiles)
        m_entries.removeLast();
    // The list and the current path have changed before the store, and stay changed if it fails;
    // the failure shows only in errorMessage.
    m_current = path;
    m_lastChosen = 1;
    m_usesFallback = false;
    store(errorMessage);
    return 0;
}

bool RecentList::moveToFront(int index, QString *errorMessage)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    if (index != 0)
        m_entries.move(index, 0);
    m_current = m_entries.first();
    m_lastChosen = 1;
    return store(errorMessage);
}

bool RecentList::store(QString *errorMessage) const
{
    if (m_settingsPath.isEmpty())
        return false;
    IniFile ini;
    bool missing = false;
    QString loadError;
    // A missing file is accepted and gets created by the save. Any other load failure stops here,
    // so that settings which could not be read are not overwritten with this list alone.
    if (!ini.load(m_settingsPath, &loadError, &missing) && !missing) {
        if (errorMessage)
            *errorMessage = loadError;
        return false;
    }
    for (int i = 0; i < m_entries.size(); ++i)
        ini.setValue(kFiles, key(i + 1), m_entries[i]);
    return ini.save(m_settingsPath, errorMessage);
}

// The picture is a shipped file, so every start writes the same bytes and
// none has to draw and encode it first.
const char kEmergencyImageResource[] = ":/emergency/Glyphmesh_E.png";

QImage emergencyImage()
{
    return QImage(QString::fromLatin1(kEmergencyImageResource), "PNG").convertToFormat(QImage::Format_ARGB32);
}

QStringList emergencyTextLines()
{
    QFile f(QStringLiteral(":/emergency/greetings.txt"));
    QStringList lines;
    if (f.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(f.readAll());
        for (const QString &l : text.split(QLatin1Char('\n'))) {
            QString line = l;
            // Splitting at LF and dropping one CR accepts both kinds of line ending. Trimming
            // serves the blank test only; kept lines retain their indents.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (!line.trimmed().isEmpty())
                lines << line;
        }
    }
    // The result is therefore never empty, even when the resource cannot be opened.
    if (lines.isEmpty())
        lines << QStringLiteral("Merry Christmas!") << QStringLiteral("Happy New Year!");
    return lines;
}

bool writeEmergencyImage(const QString &path, QString *errorMessage)
{
    QFile shipped(QString::fromLatin1(kEmergencyImageResource));
    if (!shipped.open(QIODevice::ReadOnly)) {
        if (errorMessage)
            *errorMessage = langMessage(131);
        return false;
    }
    return writeBytes(path, shipped.readAll(), errorMessage);
}

bool writeEmergencyText(const QString &path, QString *errorMessage)
{
    // The join puts CR LF between lines only, so the last needs its own: "A" and "B" become six
    // bytes.
    return writeBytes(path, (emergencyTextLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(),
                      errorMessage);
}

} // namespace gm
