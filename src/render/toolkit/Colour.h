#pragma once
// The colour forms the renderers pass around, and the blends that combine
// them.
//
//   Color32   32-bit ARGB, alpha in the top byte (QRgb). Pixel format of all
//             working pictures; opaque white is 0xFFFFFFFF.
//   WinColor  0x00BBGGRR, red in the low byte. Font colours, settings and the
//             placed-character list. A negative value names a system colour
//             (its low byte), resolved through a fixed palette.
//   Hex text  six upper-case hexadecimal digits RRGGBB, no prefix.

#include <QImage>
#include <QRgb>
#include <QString>

#include <array>
#include <cstdint>

namespace gm {

using Color32 = QRgb;
using WinColor = int32_t;

// Colour form conversions.
Color32 WinColorToColor32(WinColor c);   // alpha 255
WinColor Color32ToWinColor(Color32 p);   // alpha dropped
QString Color32ToHex(Color32 p);         // "RRGGBB"
QString WinColorToHex(WinColor c);       // "RRGGBB"
// Anything that is not exactly six hexadecimal digits gives white (0xFFFFFF).
WinColor HexToWinColor(const QString &s);

// The fixed palette behind negative WinColor values (system colour indexes
// 0..30, as a light desktop theme shows them). Unknown indexes give black.
Color32 systemColour(int index);

// Lightness of a colour: (max(R, G, B) + min(R, G, B)) div 2, 0..255.
int lightness(Color32 c);
// Perceived brightness 0..255: round(0.299 R + 0.587 G + 0.114 B).
int intensity(Color32 c);

// MulDiv255[i][j] = round(i * j / 255), a 256 x 256 byte table.
const std::array<std::array<uint8_t, 256>, 256> &MulDiv255();

// Mixes F over B with weight M (0..255) times F's alpha; the result is opaque.
Color32 BlendEx(Color32 f, Color32 b, int m);

// Every pixel of result that is not opaque white becomes
// BlendEx(result, sample, alpha of sample). Both pictures must have the same
// size (otherwise only the common rectangle is blended). result is converted
// to Format_ARGB32 when it is in another format.
void BlendWithPicture(QImage &result, const QImage &sample);

} // namespace gm
