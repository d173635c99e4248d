#pragma once
// The recent source pictures and source texts: up to eight full paths each,
// most recent first, kept in section "Files" of the settings file under the
// keys "SourceFile_1".."SourceFile_8" and "TextFile_1".."TextFile_8".
//
// When a list comes up empty at start, a built-in picture or text is written
// into the work folder and used, so there is always a current picture and a
// current text.

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

namespace gm {

enum class RecentKind { Pictures, Texts };

class RecentList
{
public:
    static constexpr int kMaxRecentFiles = 8;

    explicit RecentList(RecentKind kind = RecentKind::Pictures) : m_kind(kind) {}

    RecentKind kind() const { return m_kind; }
    // "SourceFile_<n>" or "TextFile_<n>" (n from 1).
    QString key(int number) const;
    // The fallback's file name: "Glyphmesh_E.jpg" or "Verbaloom_E.txt".
    QString fallbackName() const;

    // Fills the list at start from the settings file: every key 1..8 whose
    // file exists is listed in key order; the key of a file that has gone is
    // deleted from the settings file at once. A path listed twice is shown
    // once. When nothing is left the built-in fallback is written into the
    // work folder (logging "ERROR: emergency image created" or "ERROR:
    // emergency text created") and becomes the only entry. Entry 1 becomes
    // current. Returns false only when the fallback cannot be written. The
    // log line goes to `log` when given, else to the diagnostic log.
    bool fill(const QString &settingsPath, const QString &workFolder, QString *errorMessage,
              const std::function<void(const QString &)> &log = {});

    const QStringList &entries() const { return m_entries; }
    int count() const { return static_cast<int>(m_entries.size()); }
    // CurrentPicturePath / CurrentTextPath.
    QString currentPath() const { return m_current; }
    // The 1-based number of the entry last chosen.
    int lastChosen() const { return m_lastChosen; }
    // "%d.  %s": the 1-based number, two blanks, the file name without folder.
    QString menuCaption(int index) const;
    bool usesFallback() const { return m_usesFallback; }

    // A file just chosen with New picture / New text. When it is listed
    // already (exact comparison) nothing changes and its index is returned:
    // the caller reopens that entry and then calls moveToFront(). Otherwise it
    // goes in front (the ninth drops out), the list is stored, it becomes
    // current and 0 is returned: the caller then loads entry 0.
    // *alreadyListed tells the two cases apart.
    int add(const QString &path, bool *alreadyListed = nullptr, QString *errorMessage = nullptr);

    // After entry `index` was reopened: it moves to the front, the entries
    // before it move down one place, and the list is stored. (The window
    // does this only after its first activation.)
    bool moveToFront(int index, QString *errorMessage = nullptr);

    // Entry `index` becomes current without moving (a start that could not
    // load the entries before it). False for an index outside the list.
    bool setCurrent(int index);
    // When no entry loads: the built-in file is written into the work folder,
    // listed last (taking the place of the eighth entry in a full list) and
    // made current. The list is not stored. The log line as for fill().
    bool useFallback(const QString &workFolder, QString *errorMessage,
                     const std::function<void(const QString &)> &log = {});

    // Writes entries 1..count under their keys; keys above the count stay.
    bool store(QString *errorMessage = nullptr) const;

    QString settingsPath() const { return m_settingsPath; }

private:
    RecentKind m_kind;
    QString m_settingsPath;
    QStringList m_entries;
    QString m_current;
    int m_lastChosen = 1;
    bool m_usesFallback = false;
};

// The built-in picture: 280 x 305 pixels with a transparent surround.
QImage emergencyImage();
// The built-in text: 98 short lines of season's greetings in many languages.
QStringList emergencyTextLines();

// Write the built-in picture (PNG content, whatever the name) or text (UTF-8,
// CR LF) to a path, atomically.
bool writeEmergencyImage(const QString &path, QString *errorMessage);
bool writeEmergencyText(const QString &path, QString *errorMessage);

} // namespace gm
