#pragma once
// Brightness, contrast and saturation of a picture. The renderers of text
// mosaic, ASCII art and crazy characters pass their working picture through
// applyColourCorrection() before they sample colours; the source preview uses
// the same operation.

#include <QImage>

#include <array>
#include <cstdint>

namespace gm {

class ProjectParameters;

// The three values of the operation itself. `saturation` is the effective
// value (the saturation bar, times 5 when above 0: see effectiveSaturation).
struct ColourCorrection {
    int brightness = 0; // -64 .. 128
    int contrast = 0;   // -80 .. 100 (100 acts as 99)
    int saturation = 0; // -100 .. 500

    bool isIdentity() const { return brightness == 0 && contrast == 0 && saturation == 0; }
};

// The saturation bar as applied: itself when 0 or below, five times it above 0.
constexpr int effectiveSaturation(int saturationBar)
{
    return saturationBar > 0 ? saturationBar * 5 : saturationBar;
}

// The correction the three bars ask for (BrightnessBar, ContrastBar,
// SaturationBar with the factor 5 above 0).
ColourCorrection colourCorrectionFromBars(int brightnessBar, int contrastBar, int saturationBar);
ColourCorrection colourCorrectionFrom(const ProjectParameters &params);

// The brightness-then-contrast tone table (steps 2 and 3 of the operation).
std::array<uint8_t, 256> toneTable(int brightness, int contrast);

// One pixel through the whole operation (saturation, then the tone table).
// For tests and single samples; pictures go through correctColours().
QRgb correctPixel(QRgb pixel, const ColourCorrection &cc);

// The operation on a whole picture, in place: saturation first, then one
// 256-entry tone table. The alpha channel is dropped: every pixel comes out
// opaque. RGB32, ARGB32 and ARGB32_Premultiplied pictures keep their format
// (premultiplied pixels are unpremultiplied first); any other format is
// converted to ARGB32. Deterministic; large pictures are split over threads
// by rows.
void correctColours(QImage &image, const ColourCorrection &cc);

// What a renderer calls: when all three values are 0 the picture is left
// exactly as it is (alpha included); otherwise correctColours().
void applyColourCorrection(QImage &image, const ColourCorrection &cc);
void applyColourCorrection(QImage &image, int brightnessBar, int contrastBar, int saturationBar);
void applyColourCorrection(QImage &image, const ProjectParameters &params);

} // namespace gm
