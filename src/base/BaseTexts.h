#pragma once
// The base library's own messages (file checks and writes). They are texts
// of the language table's interactive section; the base library sits below
// the language library, which installs the lookup. Until it does (or for a
// key the table lacks) the English text is used.

#include <QString>

namespace gm {

enum class BaseText {
    DoesNotExist,       // "does not exist"
    IsAFolder,          // "is a folder, not a file"
    IsADevice,          // "is a device, not a file"
    CannotBeReached,    // "cannot be reached: %1"
    CannotBeRead,       // "cannot be read: %1"
    LargerThanMB,       // "it is larger than %1 MB"
    CouldNotWrite,      // "Could not write "%1": %2"
    NoFileName,         // "no file name given"
    StdoutCannotTake,   // "standard output cannot take this kind of file"
    ItIsAFolder,        // "it is a folder"
    SpecialFile,        // "it is a special file, not a regular file"
    FolderCannotBeUsed, // "the folder "%1" cannot be used: %2"
    NotAFolder,         // ""%1" is not a folder"
    OpenedOnce,         // "the file can only be opened once, for writing"
    NotOpened,          // "the file was not opened"
    WriterFailed,       // "the writer failed"
    Count
};

struct BaseTextEntry {
    int key;             // interactive message number
    const char *english; // the text when no table gives one
};

// The entry of each base text, in BaseText order.
const BaseTextEntry &baseTextEntry(BaseText text);

// The text in the current language.
QString baseText(BaseText text);

// Installed by the language library: the interactive message of a key
// (empty when the table lacks it).
using BaseTextLookup = QString (*)(int key);
void setBaseTextLookup(BaseTextLookup lookup);

} // namespace gm
