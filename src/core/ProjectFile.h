#pragma once
// Project files ("*.mpr"): the 103 parameters in section "Param" (keys
// "Val001".."Val103") and the project font in section "Font" (keys "Name",
// "Bold", "Italic", "Underline"), and the list of projects in the projects
// folder that the Projects menu shows.

#include "core/ProjectParameters.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace gm {

// Reads a project file into *p with the reading rules of each kind: a missing
// key takes its default, a malformed number its default, a colour of other
// than six characters white. Radio buttons are applied in key order, so the
// last one set in a group wins; the engine flags are then applied Blend,
// Emboss, Normal, so Normal wins over Emboss and Emboss over Blend. A file
// without "Font" section gives the font "Arial" without styles.
//
// A missing file reads as all defaults (returns true, with a note). A file
// that exists but cannot be read returns false and leaves *p unchanged. A
// six-character colour that is not hexadecimal stops the read: false with a
// message naming the key, and the values read before it stay applied.
bool readProjectFile(const QString &path, ProjectParameters *p, QString *errorMessage,
                     QStringList *notes = nullptr);

// True when the file can be read and holds a [Param] or [Font] section, as
// every project file does (any other file would read as all defaults). When
// false, *why tells which: the reader's message (too large, unreadable) or
// "it has no [Param] section".
bool hasProjectSections(const QString &path, QString *why = nullptr);

// A project file given by the user, checked before it is read: a file that
// holds no project (an empty file, any other file) is refused with "<name> is
// not a project file: it has no [Param] section" instead of reading as all
// defaults, and one that cannot be read (too large, a folder) with the
// reader's message. `name` is the file as the user gave it.
bool readCheckedProjectFile(const QString &path, const QString &name, ProjectParameters *p,
                            QString *errorMessage);

// Writes *p as a project file. A new file lists the keys in table order; an
// existing file keeps its order and its other keys and sections, and its
// values are replaced in place. The write is atomic.
bool writeProjectFile(const QString &path, const ProjectParameters &p, QString *errorMessage);

// The built-in factory project: "[Param]", "Val001=75" .. "Val103=E6E6E6"
// with the table defaults, then "[Font]", "Name=Segoe UI", "Bold=0",
// "Italic=0", "Underline=0", lines ended with CR LF.
QString factoryProjectText();

// Checks a project name typed by the user before it becomes a file name
// (name + ".mpr" in the projects folder): refuses an empty name, path
// separators, "..", a leading dot, control characters and over-long names.
bool validateProjectName(const QString &name, QString *errorMessage);

// The projects of the projects folder as the Projects menu lists them.
// Entries are file names with extension ("Default.mpr"), numbered from 1 in
// menu captions.
class ProjectList
{
public:
    static constexpr int kCapacity = 24;

    // Lists the "*.mpr" files of the folder, sorted by name without regard
    // to case; of more than 24 the first 24 are listed, and "Default.mpr" is
    // always among them. When "Default.mpr" is missing it is written from the
    // factory project (logging "ERROR: backup "default.mpr" saved") and
    // appended. Default becomes the current entry. Returns false when
    // "Default.mpr" cannot be written. The log line goes to `log` when
    // given, else to the diagnostic log.
    bool build(const QString &projectsFolder, QString *errorMessage,
               const std::function<void(const QString &)> &log = {});

    const QStringList &entries() const { return m_entries; }
    int count() const { return static_cast<int>(m_entries.size()); }
    // 0-based index of the current (checked) entry, -1 when none.
    int currentIndex() const { return m_current; }
    // CurrentProjectFile: the current entry, e.g. "Default.mpr".
    QString currentFile() const;
    void setCurrent(int index);

    // "%d.  %s": the 1-based number, two blanks, the name without extension.
    QString menuCaption(int index) const;
    static QString menuCaption(int number, const QString &entry);

    // After a project was saved under `name`: when name + ".mpr" is listed
    // (exact comparison) it becomes current; otherwise it is appended and
    // becomes current. In a full list the last entry that is neither
    // "Default.mpr" nor the current one makes room (its file stays on disk).
    // Returns the index of the entry.
    int add(const QString &name);

    QString folder() const { return m_folder; }
    QString path(int index) const { return m_folder + QLatin1Char('/') + m_entries.value(index); }

private:
    QString m_folder;
    QStringList m_entries;
    int m_current = -1;
};

} // namespace gm
