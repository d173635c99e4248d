#include "render/toolkit/Colour.h"

#include "core/Numeric.h"
#include "core/PictureMemory.h"

#include <algorithm>

namespace gm {

namespace {

// The system colours of a light desktop theme, as 0xRRGGBB, by index.
constexpr uint32_t kSystemColours[] = {
    0xC8C8C8, // 0 scroll bar
    0x000000, // 1 desktop background
    0x99B4D1, // 2 active caption
    0xBFCDDB, // 3 inactive caption
    0xF0F0F0, // 4 menu
    0xFFFFFF, // 5 window
    0x646464, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0x000000, // 9 caption text
    0xB4B4B4, // 10 active border
    0xF4F7FC, // 11 inactive border
    0xABABAB, // 12 application workspace
    0x0078D7, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xF0F0F0, // 15 button face
    0xA0A0A0, // 16 button shadow
    0x6D6D6D, // 17 grey text
    0x000000, // 18 button text
    0x000000, // 19 inactive caption text
    0xFFFFFF, // 20 button highlight
    0x696969, // 21 3D dark shadow
    0xE3E3E3, // 22 3D light
    0x000000, // 23 info text
    0xFFFFE1, // 24 info background
    0x000000, // 25 (unused)
    0x0066CC, // 26 hot light
    0xB9D1EA, // 27 gradient active caption
    0xD7E4F2, // 28 gradient inactive caption
    0x3399FF, // 29 menu highlight
    0xF0F0F0, // 30 menu bar
};

// Made by the compiler: i * j / 255 is never exactly half way (255 is odd),
// so rounding to the nearest is (2ij + 255) div 510.
constexpr std::array<std::array<uint8_t, 256>, 256> kMulDiv255 = [] {
    std::array<std::array<uint8_t, 256>, 256> t{};
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
            t[size_t(i)][size_t(j)] = static_cast<uint8_t>((2 * i * j + 255) / 510);
    return t;
}();
static_assert(kMulDiv255[255][255] == 255 && kMulDiv255[1][128] == 1 && kMulDiv255[1][127] == 0);

QString hex2(int v)
{
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

Color32 systemColour(int index)
{
    if (index < 0 || index >= int(std::size(kSystemColours)))
        return 0xFF000000u;
    return 0xFF000000u | kSystemColours[index];
}

Color32 WinColorToColor32(WinColor c)
{
    if (c < 0) {
        const Color32 s = systemColour(c & 0xFF);
        return s;
    }
    const uint32_t u = static_cast<uint32_t>(c);
    return qRgba(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), 255);
}

WinColor Color32ToWinColor(Color32 p)
{
    return static_cast<WinColor>(uint32_t(qRed(p)) + uint32_t(qGreen(p)) * 256u
                                 + uint32_t(qBlue(p)) * 65536u);
}

QString Color32ToHex(Color32 p)
{
    return hex2(qRed(p)) + hex2(qGreen(p)) + hex2(qBlue(p));
}

QString WinColorToHex(WinColor c)
{
    return Color32ToHex(WinColorToColor32(c));
}

WinColor HexToWinColor(const QString &s)
{
    if (s.size() != 6)
        return 0xFFFFFF;
    bool ok[3] = {false, false, false};
    const int r = s.mid(0, 2).toInt(&ok[0], 16);
    const int g = s.mid(2, 2).toInt(&ok[1], 16);
    const int b = s.mid(4, 2).toInt(&ok[2], 16);
    // A six-character text that is not hexadecimal reads as white too
    // (and so does one with a sign, which toInt would otherwise accept).
    for (QChar ch : s) {
        if (!ch.isDigit() && !(ch.toLower() >= QLatin1Char('a') && ch.toLower() <= QLatin1Char('f')))
            return 0xFFFFFF;
    }
    if (!ok[0] || !ok[1] || !ok[2])
        return 0xFFFFFF;
    return r + g * 256 + b * 65536;
}

int lightness(Color32 c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

int intensity(Color32 c)
{
    return roundHalfEven(0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c));
}

const std::array<std::array<uint8_t, 256>, 256> &MulDiv255()
{
    return kMulDiv255;
}

Color32 BlendEx(Color32 f, Color32 b, int m)
{
    m = std::clamp(m, 0, 255);
    const int a = kMulDiv255[size_t(m)][size_t(qAlpha(f))];
    if (a == 0)
        return b;
    if (a == 255)
        return f;
    const auto &row = kMulDiv255[size_t(a)];
    const auto &inv = kMulDiv255[size_t(255 - a)];
    return qRgba(row[size_t(qRed(f))] + inv[size_t(qRed(b))],
                 row[size_t(qGreen(f))] + inv[size_t(qGreen(b))],
                 row[size_t(qBlue(f))] + inv[size_t(qBlue(b))], 255);
}

void BlendWithPicture(QImage &result, const QImage &sample)
{
    if (result.isNull() || sample.isNull())
        return;
    if (result.format() != QImage::Format_ARGB32)
        result = convertImage(result, QImage::Format_ARGB32);
    const QImage s = sample.format() == QImage::Format_ARGB32
                         ? sample
                         : convertImage(sample, QImage::Format_ARGB32);
    const int w = std::min(result.width(), s.width());
    const int h = std::min(result.height(), s.height());
    for (int y = 0; y < h; ++y) {
        QRgb *r = reinterpret_cast<QRgb *>(result.scanLine(y));
        const QRgb *p = reinterpret_cast<const QRgb *>(s.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (r[x] != 0xFFFFFFFFu)
                r[x] = BlendEx(r[x], p[x], qAlpha(p[x]));
        }
    }
}

} // namespace gm
