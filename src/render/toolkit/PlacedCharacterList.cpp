#include "render/toolkit/PlacedCharacterList.h"

#include "render/toolkit/Recycle.h"

#include <new>

namespace gm {

PlacedCharacterList::~PlacedCharacterList()
{
    RecycledVectors<Rec>::give(std::move(m_records));
}

void PlacedCharacterList::reserve(int n)
{
    const size_t want = size_t(std::clamp(n, 0, m_limit));
    try {
        if (m_records.empty() && m_records.capacity() < want)
            m_records = RecycledVectors<Rec>::take(want);
        else
            m_records.reserve(want);
    } catch (const std::bad_alloc &) {
        // Not that much room at once: the list grows record by record instead.
    }
}

void PlacedCharacterList::setLimit(int n)
{
    m_limit = std::clamp(n, 1, kMaxPlacedCharacters);
}

void PlacedCharacterList::clear()
{
    // Keep the reserved room: the next render fills it again.
    m_records.clear();
    m_fonts.clear();
    m_texts.clear();
    m_textIndex.clear();
    m_lastFont = -1;
    m_outOfMemory = false;
    m_refused = 0;
}

TPlaced PlacedCharacterList::at(int n) const
{
    if (n < 1 || n > count())
        return {};
    const Rec &r = rec(n);
    TPlaced p;
    p.X = r.x;
    p.Y = r.y;
    p.Color = r.color;
    p.Text = text(n);
    p.Size = r.size;
    p.Angle = r.angle;
    p.Font = m_fonts[r.font];
    return p;
}

QString PlacedCharacterList::text(int n) const
{
    const uint32_t t = rec(n).text;
    if (t & kInlineChar)
        return QString(QChar(char16_t(t & 0xFFFFu)));
    return m_texts[qsizetype(t)];
}

uint16_t PlacedCharacterList::fontIndex(const QString &font)
{
    // Renderers hand in the same string record after record: the same
    // characters first, then equal ones.
    if (m_lastFont >= 0
        && (m_fonts[m_lastFont].constData() == font.constData() || m_fonts[m_lastFont] == font))
        return uint16_t(m_lastFont);
    qsizetype i = m_fonts.indexOf(font);
    if (i < 0) {
        if (m_fonts.size() >= 0xFFFF)
            i = 0; // cannot happen with the built-in list; keep the first face
        else {
            m_fonts.append(font);
            i = m_fonts.size() - 1;
        }
    }
    m_lastFont = int(i);
    return uint16_t(i);
}

uint32_t PlacedCharacterList::textIndex(QStringView text)
{
    // A single code unit is stored in the record itself: 'A' (0x41) becomes 0x80000041, and text()
    // masks the low 16 bits back out. Empty and longer texts go through the table.
    if (text.size() == 1)
        return kInlineChar | text[0].unicode();
    const QString s = text.toString();
    auto it = m_textIndex.constFind(s);
    if (it != m_textIndex.constEnd())
        return *it;
    const uint32_t i = uint32_t(m_texts.size());
    m_texts.append(s);
    m_textIndex.insert(s, i);
    return i;
}

bool PlacedCharacterList::append(int x, int y, int angle, WinColor colour, int size,
                                 const QString &font, QStringView text)
{
    if (full()) {
        ++m_refused;
        return false;
    }
    if (m_records.capacity() == 0)
        reserve(65536);
    try {
        m_records.push_back({x, y, colour, size, angle, textIndex(text), fontIndex(font)});
    } catch (const std::bad_alloc &) {
        m_outOfMemory = true; // the list is full where memory ends
        ++m_refused;
        return false;
    }
    return true;
}

} // namespace gm
