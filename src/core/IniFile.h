#pragma once
// INI text files as the program's project and settings files use them:
// "[Section]" headers, then "key=value" lines. Sections and keys are matched
// without regard to case; a value is the rest of the line after the first
// "=", verbatim. Lines that are neither (comments, blanks, junk) are kept as
// they are, so rewriting an existing file changes only the values written:
// its order, its other keys and sections and its odd lines all stay.
//
// Reading accepts CR LF, LF and lone CR line ends, UTF-8 (with or without a
// byte-order mark), UTF-16 with a byte-order mark, and falls back to
// Windows-1252 for 8-bit text that is not valid UTF-8. Files are written as
// UTF-8 with CR LF line ends, atomically.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace gm {

class IniFile
{
public:
    // Files larger than this are refused when loading (ours are a few kB).
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    IniFile() = default;

    // Parses a whole file's text. Never fails: malformed lines are kept but
    // carry no value.
    static IniFile fromText(const QString &text);
    // Decodes the raw bytes of a file (see the encodings above).
    static QString decode(const QByteArray &bytes);

    // Loads a file. A missing file gives an empty IniFile and returns false
    // with *missing set; other failures (unreadable, too large) return false
    // with a message and *missing clear.
    bool load(const QString &path, QString *errorMessage, bool *missing = nullptr);

    // Writes the text atomically, creating the parent folder when needed.
    bool save(const QString &path, QString *errorMessage) const;

    // The file's text with CR LF line ends.
    QString toText() const;

    bool contains(const QString &section, const QString &key) const;
    // The value of the first matching key of the first matching section.
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &fallback) const;

    // Replaces the value in place when the key exists; otherwise appends the
    // key after the last entry of the section, or a new section at the end.
    void setValue(const QString &section, const QString &key, const QString &value);
    // Removes every line of that key in that section. Returns true when one was there.
    bool remove(const QString &section, const QString &key);

    // Section names in file order (first spelling of each), and the keys of one section.
    QStringList sections() const;
    QStringList keys(const QString &section) const;

private:
    struct Line {
        enum class Kind { Other, Section, Entry };
        Kind kind = Kind::Other;
        QString raw;     // the line as read (Other), rebuilt for sections and entries
        QString section; // Section: its name; Entry: the section it is in
        QString key;     // Entry only, as spelled in the file
        QString value;   // Entry only
    };
    static Line parseLine(const QString &raw, const QString &currentSection, bool inSection);
    int findEntry(const QString &section, const QString &key) const;
    int findSection(const QString &section) const;

    std::vector<Line> m_lines;
};

} // namespace gm
