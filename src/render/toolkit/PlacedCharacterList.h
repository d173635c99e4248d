#pragma once
// The log of every character (or word) the last render placed, so that the
// result can be drawn again at another scale (metafile, PDF, pages).
//
// Records are numbered from 1. The list grows as records come, as far as
// memory allows, up to its limit (kMaxPlacedCharacters unless set); once
// full, further records are refused (RecordPlacedChar returns false) and
// counted, so that a writer can tell the list misses characters.
// Storage is compact: texts and font names are indexes into small tables.

#include "core/Limits.h"
#include "render/toolkit/Colour.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <QHash>
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace gm {

// One placed character, as handed to the exporters.
struct TPlaced {
    int32_t X = 0;
    int32_t Y = 0;
    WinColor Color = 0;
    QString Text;
    int32_t Size = 0;  // points
    int32_t Angle = 0; // tenths of a degree, clockwise
    QString Font;
};
using Placed = TPlaced;

class PlacedCharacterList
{
public:
    PlacedCharacterList() = default;
    PlacedCharacterList(const PlacedCharacterList &) = default;
    PlacedCharacterList(PlacedCharacterList &&) noexcept = default;
    PlacedCharacterList &operator=(const PlacedCharacterList &) = default;
    PlacedCharacterList &operator=(PlacedCharacterList &&) noexcept = default;
    ~PlacedCharacterList();

    // Back to 0 records (each render starts with this).
    void clear();
    // Room for n records (at most the limit) before the list has to grow;
    // large lists reuse the storage of earlier ones.
    void reserve(int n);

    // The most records the list takes (kMaxPlacedCharacters unless set);
    // setLimit clamps to 1..kMaxPlacedCharacters and keeps the records.
    int limit() const { return m_limit; }
    void setLimit(int n);

    int count() const { return static_cast<int>(m_records.size()); }
    // At the limit, or memory ran out for more records.
    bool full() const { return count() >= m_limit || m_outOfMemory; }
    // Records refused since the last clear() because the list was full.
    long long refused() const { return m_refused; }
    // Every character offered since the last clear(), kept or refused: the
    // true number of characters a render placed.
    long long offered() const { return static_cast<long long>(count()) + m_refused; }

    // Record n, 1 <= n <= count(). Out of range gives an empty record.
    TPlaced at(int n) const;

    // Cheap field access for redrawing loops (1-based, no range check).
    int32_t x(int n) const { return rec(n).x; }
    int32_t y(int n) const { return rec(n).y; }
    WinColor color(int n) const { return rec(n).color; }
    int32_t size(int n) const { return rec(n).size; }
    int32_t angle(int n) const { return rec(n).angle; }
    QString text(int n) const;
    // text(n) without making a string; `one` holds a text of one code unit.
    QStringView textView(int n, char16_t &one) const
    {
        const uint32_t t = rec(n).text;
        if (t & kInlineChar) {
            one = char16_t(t & 0xFFFFu);
            return QStringView(&one, 1);
        }
        return m_texts[qsizetype(t)];
    }
    // The length of text(n) in UTF-16 code units, without making the string.
    int textLength(int n) const
    {
        const uint32_t t = rec(n).text;
        return (t & kInlineChar) ? 1 : int(m_texts[qsizetype(t)].size());
    }
    const QString &font(int n) const { return m_fonts[rec(n).font]; }

    // Appends one record. false when the list is full (the record is dropped).
    bool append(int x, int y, int angle, WinColor colour, int size, const QString &font,
                QStringView text);
    // Appends n records of angle 0 in one font, each with a text of one
    // UTF-16 code unit: record(i) gives record i's {x, y, colour, size,
    // unit}. The same as append() record by record, in less time.
    struct Single {
        int32_t x, y;
        WinColor colour;
        int32_t size;
        char16_t unit;
    };
    template <typename F>
    void appendSingles(size_t n, const QString &font, F &&record);

private:
    struct Rec {
        int32_t x, y;
        WinColor color;
        int32_t size;
        int32_t angle;
        uint32_t text;  // a UTF-16 code unit | kInlineChar, or an index into m_texts
        uint16_t font;  // index into m_fonts
    };
    static constexpr uint32_t kInlineChar = 0x80000000u;
    const Rec &rec(int n) const { return m_records[size_t(n - 1)]; }
    uint16_t fontIndex(const QString &font);
    uint32_t textIndex(QStringView text);

    std::vector<Rec> m_records;
    QStringList m_fonts;
    QStringList m_texts;
    QHash<QString, uint32_t> m_textIndex;
    int m_lastFont = -1;
    int m_limit = kMaxPlacedCharacters;
    bool m_outOfMemory = false;
    long long m_refused = 0;
};

template <typename F>
void PlacedCharacterList::appendSingles(size_t n, const QString &font, F &&record)
{
    const size_t room = full() ? 0 : size_t(m_limit - count());
    const size_t take = std::min(n, room);
    bool roomMade = take == 0;
    if (!roomMade) {
        try {
            const size_t want = m_records.size() + take;
            if (m_records.capacity() == 0)
                reserve(int(std::min<size_t>(std::max<size_t>(want, 65536), size_t(m_limit))));
            if (want > m_records.capacity())
                m_records.reserve(std::max({want, 2 * m_records.capacity(), size_t(65536)}));
            roomMade = true;
        } catch (const std::bad_alloc &) {
        }
    }
    if (!roomMade) {
        // Not that much room at once: record by record, as far as memory goes.
        for (size_t i = 0; i < n; ++i) {
            const Single r = record(i);
            append(r.x, r.y, 0, r.colour, r.size, font, QStringView(&r.unit, 1));
        }
        return;
    }
    if (take > 0) {
        const uint16_t f = fontIndex(font);
        for (size_t i = 0; i < take; ++i) {
            const Single r = record(i);
            m_records.push_back({r.x, r.y, r.colour, r.size, 0, kInlineChar | r.unit, f});
        }
    }
    m_refused += static_cast<long long>(n - take);
}

// Appends one record to the list; false when it is full.
inline bool RecordPlacedChar(PlacedCharacterList &list, int x, int y, int angle, WinColor colour,
                             int size, const QString &font, QStringView text)
{
    return list.append(x, y, angle, colour, size, font, text);
}

} // namespace gm
