/*
 * Holds the English base messages and prefers a translation when a lookup is installed. The enum
 * value is the index into the table, so both must keep the same order; the static_assert compares
 * only their lengths.
 */
#include "base/BaseTexts.h"

#include <atomic>

namespace gm {

namespace {

// clang-format off
constexpr BaseTextEntry kEntries[] = {
    {341, "does not exist"},
    {342, "is a folder, not a file"},
    {343, "is a device, not a file"},
    {344, "cannot be reached: %1"},
    {345, "cannot be read: %1"},
    {346, "it is larger than %1 MB"},
    {347, "Could not write \"%1\": %2"},
    {348, "no file name given"},
    {349, "standard output cannot take this kind of file"},
    {350, "it is a folder"},
    {351, "it is a special file, not a regular file"},
    {352, "the folder \"%1\" cannot be used: %2"},
    {353, "\"%1\" is not a folder"},
    {354, "the file can only be opened once, for writing"},
    {355, "the file was not opened"},
    {356, "the writer failed"},
};
// clang-format on
static_assert(std::size(kEntries) == static_cast<size_t>(BaseText::Count));

// Atomic, so that one thread may install the lookup while others fetch texts; null means English
// only.
std::atomic<BaseTextLookup> g_lookup{nullptr};

} // namespace

// There is no range check: BaseText::Count would read past the table.
const BaseTextEntry &baseTextEntry(BaseText text) { return kEntries[static_cast<int>(text)]; }

QString baseText(BaseText text)
{
    const BaseTextEntry &entry = baseTextEntry(text);
    if (const BaseTextLookup lookup = g_lookup.load(std::memory_order_acquire)) {
        const QString found = lookup(entry.key);
        // An empty answer means that the key has no translation.
        if (!found.isEmpty())
            return found;
    }
    return QString::fromUtf8(entry.english);
}

void setBaseTextLookup(BaseTextLookup lookup) { g_lookup.store(lookup, std::memory_order_release); }

} // namespace gm
