#pragma once
// The language table: every caption, message, hint and help paragraph of the
// program, in four sections of numbered texts (keys 1..999). A table is read
// from and written to a ".lan" file (an INI text file per language); the
// program carries a complete English table inside itself.

#include <QString>

#include <array>
#include <memory>

namespace gm {

enum class LangSection {
    Interface,   // "[interface]": captions, labels, menu items, list items
    Interactive, // "[interactive]": messages, questions, progress and window captions
    Tooltips,    // "[tooltips]": hints of controls
    Information, // "[information]": help paragraphs (one line of HTML each)
};

class LanguageTable
{
public:
    static constexpr int kSectionCount = 4;
    static constexpr int kKeyCount = 999; // keys 1..999, there is no key 0
    // Language files larger than this are refused (a real one is a few tens of KiB).
    static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

    // The file header of a section, without brackets ("interface").
    static QString sectionName(LangSection section);

    // A missing key or a key out of 1..999 gives an empty string.
    QString text(LangSection section, int key) const;
    QString interfaceText(int key) const { return text(LangSection::Interface, key); }
    QString interactive(int key) const { return text(LangSection::Interactive, key); }
    QString tooltip(int key) const { return text(LangSection::Tooltips, key); }
    QString information(int key) const { return text(LangSection::Information, key); }

    // Sets one entry; keys out of 1..999 are ignored. An empty text removes the entry.
    void setText(LangSection section, int key, const QString &text);
    // Number of non-empty entries of a section.
    int count(LangSection section) const;

    // Replaces the whole table by the file's content. Sections and keys are
    // matched without regard to case, a value is the rest of the line after the
    // first "=" without leading and trailing blanks, lines without "=" and keys
    // above 999 are ignored, and the first occurrence of a key wins. 8-bit files
    // are read as UTF-8 when they are valid UTF-8, otherwise as Windows-1252;
    // files with a UTF-16 or UTF-8 byte-order mark are read in that encoding.
    // On failure the table is left unchanged and *error says why.
    bool load(const QString &path, QString *error);

    // Writes the table as a language file: "[interface]", its entries in key
    // order, an empty line, "[interactive]", its entries, two empty lines,
    // "[tooltips]", its entries, an empty line, "[information]", its entries;
    // one "key=text" line per non-empty entry, CR LF line ends, UTF-8. The file
    // is replaced atomically.
    bool write(const QString &path, QString *error) const;

    // The file content that write() produces.
    QByteArray toFileContent() const;

    // The complete English table carried by the program.
    static const LanguageTable &builtinEnglish();

    friend bool operator==(const LanguageTable &, const LanguageTable &) = default;

private:
    std::array<std::array<QString, kKeyCount>, kSectionCount> m_texts;
};

// The table of the current language, used by every part of the program (English
// until a language is set).
//
// Threads: setCurrentLanguage() is called only from the UI thread, and only
// while no render is busy (the language handler must wait for, or refuse
// during, a running render). Under that rule a render running off the UI
// thread may call lang() at any time; the reference it gets stays valid until
// the next setCurrentLanguage(). Code that must keep a table across a possible
// change takes a snapshot with currentLanguage() instead, which stays valid for
// as long as it is held.
const LanguageTable &lang();
std::shared_ptr<const LanguageTable> currentLanguage();
void setCurrentLanguage(LanguageTable table);

// Texts of the current language by number, for the messages and captions that
// code builds: interface text `key` and interactive message `key`.
QString langCaption(int key);
QString langMessage(int key);

// The text with `before` blanks in front and `after` blanks behind it
// (negative counts add nothing). Group captions are shown padded by one blank.
QString insertBlanks(const QString &text, int before, int after);

// Every character followed by one blank: "AB" becomes "A B ". A character
// written as a surrogate pair stays whole.
QString letterSpaced(const QString &text);

} // namespace gm
