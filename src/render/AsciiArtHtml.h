#pragma once
// Small helpers for building the text and HTML lines of the art results
// without a temporary string per character.

#include <QRgb>
#include <QString>

#include <cstdint>

namespace gm {

// Appends the colour as six upper-case hexadecimal digits RRGGBB.
inline void appendHex(QString &out, QRgb colour)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    const uint32_t rgb = colour & 0xFFFFFFu;
    for (int shift = 20; shift >= 0; shift -= 4)
        out += QChar(digits[(rgb >> shift) & 0xF]);
}

// A colour as 0x00BBGGRR, the form the placed-character list keeps.
inline int32_t toWinColor(QRgb colour)
{
    return static_cast<int32_t>(qRed(colour) | (qGreen(colour) << 8) | (qBlue(colour) << 16));
}

} // namespace gm
