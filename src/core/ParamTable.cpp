/*
 * Holds one constant row per project parameter and answers two questions about it: which row
 * belongs to a name, and how a number reads beside its label. Code that knows the parameter in
 * advance indexes the array that paramTable hands out, while findParam serves code that has a key
 * or control name as text. The row found supplies the ShownFormat that shownValue takes together
 * with the current number. No project values are kept here and the table does not change, so the
 * functions can run on several threads at once.
 */
#include "core/ParamTable.h"

#include "core/Numeric.h"

namespace gm {

namespace {
// clang-format off
const std::array<ParamDef, kParamCount> kTable = {{
    {1, "Val001", "AmountBar", ParamKind::Integer, "Crazy", "Automation settings", 28, ShownFormat::Percent, 5, 100, "", 0, "75"}, // "Density"
    {2, "Val002", "AngleVariationBar", ParamKind::Integer, "Crazy", "Font dynamics", 29, ShownFormat::Percent, 0, 100, "", 0, "0"}, // "Angle variation"
    {3, "Val003", "ASCIIText", ParamKind::Text, "Text", "Text Art settings", 85, ShownFormat::None, 0, 0, "", 0, "<your text here>"}, // the text to turn into text art
    {4, "Val004", "BackShape", ParamKind::Colour, "Tools", "Color settings", 84, ShownFormat::None, 0, 0, "", 0, "FFFFFF"}, // "Background color" (`BackgroundColour`)
    {5, "Val005", "EngineBlend", ParamKind::Boolean, "Mosaic", "Text Mosaic options", 0, ShownFormat::None, 0, 0, "", 0, "0"}, // `EngineBlend`
    {6, "Val006", "EngineEmboss", ParamKind::Boolean, "Mosaic", "Text Mosaic options", 0, ShownFormat::None, 0, 0, "", 0, "0"}, // `EngineEmboss`
    {7, "Val007", "EngineNormal", ParamKind::Boolean, "Mosaic", "Text Mosaic options", 0, ShownFormat::None, 0, 0, "", 0, "1"}, // `EngineNormal`
    {8, "Val008", "BrightnessBar", ParamKind::Integer, "Tools", "Color correction", 30, ShownFormat::BrightnessCurve, -64, 128, "", 0, "0"}, // "Brightness"
    {9, "Val009", "CBbackground", ParamKind::Boolean, "Tools", "Color settings", 158, ShownFormat::None, 0, 0, "", 0, "1"}, // " Apply backgound"
    {10, "Val010", "CBBlackWhite", ParamKind::Boolean, "Tools", "Textures", 10, ShownFormat::None, 0, 0, "", 0, "0"}, // " b/w"
    {11, "Val011", "CBBlok", ParamKind::Boolean, "ASCII", "Text options", 11, ShownFormat::None, 0, 0, "", 0, "0"}, // " Use block characters"
    {12, "Val012", "CBBold", ParamKind::Boolean, "Text", "Text Art settings", 12, ShownFormat::None, 0, 0, "", 0, "0"}, // "Bold"
    {13, "Val013", "CBBWHTML", ParamKind::Boolean, "ASCII", "Text options", 13, ShownFormat::None, 0, 0, "", 0, "0"}, // " Black and white HTML"
    {14, "Val014", "CBCirc", ParamKind::Boolean, "Mosaic", "Circle settings", 14, ShownFormat::None, 0, 0, "", 0, "0"}, // " Apply circular text"
    {15, "Val015", "CBCircRot", ParamKind::Boolean, "Mosaic", "Circle settings", 15, ShownFormat::None, 0, 0, "", 0, "0"}, // " Don't rotate the characters"
    {16, "Val016", "CBCompensate", ParamKind::Boolean, "ASCII", "Text options", 101, ShownFormat::None, 0, 0, "", 0, "0"}, // " Compensate for HTML height"
    {17, "Val017", "CBDrawLayer", ParamKind::Boolean, "Draw", "Layer & quality settings", 16, ShownFormat::None, 0, 0, "", 0, "1"}, // " Show drawn lines"
    {18, "Val018", "CBDynWord", ParamKind::Boolean, "Mosaic", "Text Mosaic options", 17, ShownFormat::None, 0, 0, "", 0, "0"}, // " Dynamic words"
    {19, "Val019", "CBExpAlwaysShow", ParamKind::Boolean, "Expander", "Interaction options", 240, ShownFormat::None, 0, 0, "", 0, "0"}, // "Always show the pattern when drawing"
    {20, "Val020", "CBExpAutoDraw", ParamKind::Boolean, "Expander", "Interaction options", 239, ShownFormat::None, 0, 0, "", 0, "1"}, // "Draw text after line completion"
    {21, "Val021", "CBHTML", ParamKind::Boolean, "ASCII", "ASCII Art settings", 19, ShownFormat::None, 0, 0, "", 0, "0"}, // " Open in internet browser"
    {22, "Val022", "CBInvert", ParamKind::Boolean, "Crazy", "Automation settings", 20, ShownFormat::None, 0, 0, "", 0, "0"}, // " Invert limits"
    {23, "Val023", "CBItalic", ParamKind::Boolean, "Text", "Text Art settings", 21, ShownFormat::None, 0, 0, "", 0, "0"}, // "Italic"
    {24, "Val024", "CBKern", ParamKind::Boolean, "Crazy", "Advanced settings", 176, ShownFormat::None, 0, 0, "", 0, "1"}, // " Constant kerning"
    {25, "Val025", "CBNoSpaces", ParamKind::Boolean, "Expander", "Angle correction", 242, ShownFormat::None, 0, 0, "", 0, "0"}, // "Remove spaces in text"
    {26, "Val026", "CBNote", ParamKind::Boolean, "ASCII", "ASCII Art settings", 3, ShownFormat::None, 0, 0, "", 0, "0"}, // " Open in notepad"
    {27, "Val027", "CBQuick", ParamKind::Boolean, "Mosaic", "Text Mosaic options", 23, ShownFormat::None, 0, 0, "", 0, "0"}, // " Use QuickText:" (source text from the box `QuickEdit`)
    {28, "Val028", "CBRandChar", ParamKind::Boolean, "Mosaic", "Text Mosaic options", 24, ShownFormat::None, 0, 0, "", 0, "0"}, // " Random chars"
    {29, "Val029", "CBRepeatTxt", ParamKind::Boolean, "Expander", "Angle correction", 230, ShownFormat::None, 0, 0, "", 0, "0"}, // "Repeat same text"
    {30, "Val030", "CBShade", ParamKind::Boolean, "Crazy", "Shade settings", 37, ShownFormat::None, 0, 0, "", 0, "0"}, // " Apply shade"
    {31, "Val031", "CBTypeWriter", ParamKind::Boolean, "ASCII", "Text options", 26, ShownFormat::None, 0, 0, "", 0, "0"}, // " Use typewriter font"
    {32, "Val032", "CBURL", ParamKind::Boolean, "Tools", "URL settings", 0, ShownFormat::None, 0, 0, "", 0, "0"}, // "URL" (source text from a web page)
    {33, "Val033", "CBWord", ParamKind::Boolean, "Mosaic", "Text Mosaic options", 175, ShownFormat::None, 0, 0, "", 0, "0"}, // " Keep words"
    {34, "Val034", "ChaoticBar", ParamKind::Integer, "Mosaic", "Text Mosaic settings", 31, ShownFormat::Plain, 0, 25, "", 0, "0"}, // "Chaoticness"
    {35, "Val035", "CircKernBar", ParamKind::Integer, "Mosaic", "Circle settings", 33, ShownFormat::Plain, -50, 100, "", 0, "0"}, // "Kerning"
    {36, "Val036", "CircRadBar", ParamKind::Integer, "Mosaic", "Circle settings", 34, ShownFormat::Plain, 4, 50, "", 0, "20"}, // "Circle density"
    {37, "Val037", "ContrastBar", ParamKind::Integer, "Tools", "Color correction", 36, ShownFormat::ContrastCurve, -80, 100, "", 0, "0"}, // "Contrast"
    {38, "Val038", "ContrastBar2", ParamKind::Integer, "Word", "Word art", 36, ShownFormat::Custom, -100, 100, "", 0, "0"}, // "Contrast"
    {39, "Val039", "CoverBar", ParamKind::Integer, "ASCII", "Text options", 38, ShownFormat::DoublePercent, 0, 50, "", 0, "25"}, // "Coverage"
    {40, "Val040", "CutOffBar", ParamKind::Integer, "ASCII", "Text options", 39, ShownFormat::Percent, 0, 100, "", 0, "10"}, // "Cut-off"
    {41, "Val041", "CutOffBar2", ParamKind::Integer, "Draw", "Layer & quality settings", 40, ShownFormat::Plain, 0, 25, "", 0, "10"}, // "Sharpness"
    {42, "Val042", "DensityBar", ParamKind::Integer, "Word", "Word art", 28, ShownFormat::Custom, 10, 100, "", 0, "50"}, // "Density"
    {43, "Val043", "DrawFontSizeBar", ParamKind::Integer, "Draw", "Size settings", 48, ShownFormat::Custom, 6, 64, "", 0, "24"}, // "Font size"
    {44, "Val044", "DrawTransBar", ParamKind::Integer, "Draw", "Layer & quality settings", 63, ShownFormat::None, 0, 100, "", 0, "64"}, // "Transparency" of the drawn-lines layer
    {45, "Val045", "DynamicBar", ParamKind::Integer, "Mosaic", "Text Mosaic settings", 43, ShownFormat::Plain, 0, 10, "", 0, "0"}, // "Dynamics"
    {46, "Val046", "ExpandBar", ParamKind::Integer, "Expander", "Size settings", 220, ShownFormat::Plain, 0, 100, "", 0, "40"}, // "Expanding speed"
    {47, "Val047", "ExpKernBar", ParamKind::Integer, "Expander", "Angle correction", 221, ShownFormat::Plain, -50, 50, "", 0, "0"}, // "Kerning distance"
    {48, "Val048", "ExpPresetBox", ParamKind::Index, "Expander", "Size settings", 231, ShownFormat::None, -1, 5, "", 0, "0"}, // "Presets": six entries, interface texts 232 to 237
    {49, "Val049", "ExpPulsationBar", ParamKind::Integer, "Expander", "Size settings", 222, ShownFormat::Plain, 0, 100, "", 0, "0"}, // "Pulsation frequency"
    {50, "Val050", "ExpSizeBox", ParamKind::Index, "Expander", "Interaction options", 243, ShownFormat::None, 0, 3, "", 0, "1"}, // "Print size": "A5", "A4", "A3", "A2"
    {51, "Val051", "ExtStartBar", ParamKind::Integer, "Expander", "Size settings", 228, ShownFormat::Plain, 12, 96, "", 0, "20"}, // "Start font size"
    {52, "Val052", "FilterBox", ParamKind::Index, "Crazy", "Automation settings", 80, ShownFormat::None, 0, 4, "", 0, "0"}, // "Effect base": "No filter", "Posterize", "Dither", "Photocopy", "Sharpen"
    {53, "Val053", "FontAngleBar", ParamKind::Integer, "Crazy", "Font dynamics", 44, ShownFormat::Degree, -180, 180, "", 0, "0"}, // "Font angle"
    {54, "Val054", "FontChangeBar", ParamKind::Integer, "Mosaic", "Text Mosaic options", 45, ShownFormat::Plain, 0, 10, "", 0, "0"}, // "Font change"
    {55, "Val055", "FontChangeBar2", ParamKind::Integer, "Word", "Word art", 45, ShownFormat::Plain, 0, 10, "", 0, "8"}, // "Font change"
    {56, "Val056", "FontChangeBar3", ParamKind::Integer, "Crazy", "Advanced settings", 45, ShownFormat::Plain, 0, 10, "", 0, "0"}, // "Font change"
    {57, "Val057", "FontSizeBar", ParamKind::Integer, "Mosaic", "Text Mosaic settings", 48, ShownFormat::Plain, 5, 32, "", 0, "16"}, // "Font size"
    {58, "Val058", "FontSizeBar2", ParamKind::Integer, "ASCII", "ASCII Art settings", 48, ShownFormat::Plain, 8, 256, "", 0, "16"}, // "Font size"
    {59, "Val059", "FontSizeBar3", ParamKind::Integer, "Word", "Word art", 48, ShownFormat::Plain, 8, 64, "", 0, "16"}, // "Font size"
    {60, "Val060", "FontSizeBar4", ParamKind::Integer, "Crazy", "Font dynamics", 48, ShownFormat::Plain, 12, 128, "", 0, "24"}, // "Font size"
    {61, "Val061", "FuzzyBar", ParamKind::Integer, "density-mask tool bar", "", 181, ShownFormat::Custom, 0, 10, "", 0, "4"}, // mask fuzziness ("Fuzziness")
    {62, "Val062", "HTMLShape", ParamKind::Colour, "Tools", "Color settings", 89, ShownFormat::None, 0, 0, "", 0, "000000"}, // "HTML text color" (`HtmlTextColour`)
    {63, "Val063", "IntensityBar", ParamKind::Integer, "Crazy", "Automation settings", 56, ShownFormat::Plain, 1, 8, "", 0, "3"}, // "Filter intensity"
    {64, "Val064", "KernBar", ParamKind::Integer, "Crazy", "Advanced settings", 33, ShownFormat::Plain, -10, 10, "", 0, "0"}, // "Kerning"
    {65, "Val065", "LineDistBar", ParamKind::Integer, "Mosaic", "Text Mosaic settings", 97, ShownFormat::Plain, 0, 128, "FontSizeBar", 2, "24"}, // "Line distance"
    {66, "Val066", "LineDistBar2", ParamKind::Integer, "Word", "Word art", 97, ShownFormat::Custom, 0, 128, "FontSizeBar3", 2, "20"}, // "Line distance"
    {67, "Val067", "LumLimitBar", ParamKind::Integer, "Crazy", "Automation settings", 99, ShownFormat::Percent, 0, 100, "", 0, "0"}, // "Luminance limit"
    {68, "Val068", "MacroBox", ParamKind::Index, "Text", "Text Art settings", 86, ShownFormat::None, -1, 100000, "", 0, "145"}, // "Macro font": position in the list of installed fonts
    {69, "Val069", "MacroSizeBar", ParamKind::Integer, "Text", "Text Art settings", 48, ShownFormat::Custom, 12, 64, "", 0, "16"}, // "Font size" of the macro font
    {70, "Val070", "MaskBar", ParamKind::Integer, "density-mask tool bar", "", 180, ShownFormat::Custom, 3, 25, "", 0, "4"}, // mask pen size ("Pen")
    {71, "Val071", "MaskRangeBar", ParamKind::Integer, "density-mask tool bar", "", 179, ShownFormat::Custom, 0, 10, "", 0, "3"}, // mask range ("Range")
    {72, "Val072", "MatchBox", ParamKind::Index, "Mosaic", "Text Mosaic settings", 87, ShownFormat::None, -1, 3, "", 0, "0"}, // "Match engine": "Luminance", "Dynamic", "Fixed", "Density mask"
    {73, "Val073", "MicroBox", ParamKind::Index, "Text", "Text Art settings", 88, ShownFormat::None, -1, 100000, "", 0, "185"}, // "Micro font": position in the list of installed fonts
    {74, "Val074", "MicroSizeBar", ParamKind::Integer, "Text", "Text Art settings", 48, ShownFormat::Custom, 8, 24, "", 0, "10"}, // "Font size" of the micro font
    {75, "Val075", "MosKernBar", ParamKind::Integer, "Mosaic", "Text Mosaic settings", 33, ShownFormat::Plain, -25, 25, "", 0, "0"}, // "Kerning"
    {76, "Val076", "OwnChrRadio", ParamKind::Boolean, "Text", "Text Art settings", 143, ShownFormat::None, 0, 0, "", 0, "0"}, // "Use own characters"
    {77, "Val077", "PenThickBar", ParamKind::Integer, "Draw", "Size settings", 104, ShownFormat::Plain, 0, 48, "DrawFontSizeBar", 4, "9"}, // "Pen thickness"
    {78, "Val078", "RB1", ParamKind::Boolean, "Crazy", "Color source", 144, ShownFormat::None, 0, 0, "", 0, "0"}, // " Color select"
    {79, "Val079", "RB2", ParamKind::Boolean, "Crazy", "Color source", 145, ShownFormat::None, 0, 0, "", 0, "0"}, // " Random"
    {80, "Val080", "RB3", ParamKind::Boolean, "Crazy", "Color source", 146, ShownFormat::None, 0, 0, "", 0, "1"}, // " Picture"
    {81, "Val081", "RBExp0", ParamKind::Boolean, "Expander", "Angle correction", 0, ShownFormat::None, 0, 0, "", 0, "1"}, // "0⁰"
    {82, "Val082", "RBExp180", ParamKind::Boolean, "Expander", "Angle correction", 0, ShownFormat::None, 0, 0, "", 0, "0"}, // "180⁰"
    {83, "Val083", "RBExp90", ParamKind::Boolean, "Expander", "Angle correction", 0, ShownFormat::None, 0, 0, "", 0, "0"}, // "90⁰"
    {84, "Val084", "SatLimitBar", ParamKind::Integer, "Crazy", "Automation settings", 107, ShownFormat::Percent, 0, 100, "", 0, "0"}, // "Saturation limit"
    {85, "Val085", "SaturationBar", ParamKind::Integer, "Tools", "Color correction", 108, ShownFormat::Percent, -100, 100, "", 0, "0"}, // "Saturation"
    {86, "Val086", "SensitivityBar", ParamKind::Integer, "Crazy", "Advanced settings", 109, ShownFormat::Percent, 0, 100, "", 0, "0"}, // "Lumen effect"
    {87, "Val087", "ShadeAngleBar", ParamKind::Integer, "Crazy", "Shade settings", 22, ShownFormat::Minus180Degree, 0, 360, "", 0, "180"}, // "Shade angle"
    {88, "Val088", "ShadeSizeBar", ParamKind::Integer, "Crazy", "Shade settings", 7, ShownFormat::Percent, 0, 25, "", 0, "5"}, // "Shade size"
    {89, "Val089", "ShadShape", ParamKind::Colour, "Crazy", "Shade settings", 41, ShownFormat::None, 0, 0, "", 0, "484848"}, // "Shade color" (`ShadeColour`)
    {90, "Val090", "SignEdit", ParamKind::Text, "Draw", "Size settings", 42, ShownFormat::None, 0, 0, "", 0, "\\|/-_',^"}, // the characters that drawn lines are made of
    {91, "Val091", "SizeBar", ParamKind::Integer, "Mosaic", "Text Mosaic settings", 110, ShownFormat::Tenths, 1, 20, "", 0, "10"}, // "Size multiplier"
    {92, "Val092", "SizeBar2", ParamKind::Integer, "ASCII", "ASCII Art settings", 110, ShownFormat::Tenths, 1, 160, "", 0, "10"}, // "Size multiplier"
    {93, "Val093", "SizeBar3", ParamKind::Integer, "Word", "Word art", 110, ShownFormat::Tenths, 1, 40, "", 0, "10"}, // "Size multiplier"
    {94, "Val094", "SizeVariationBar", ParamKind::Integer, "Crazy", "Font dynamics", 113, ShownFormat::Percent, 0, 100, "", 0, "0"}, // "Size variation"
    {95, "Val095", "TextureBox", ParamKind::Index, "Tools", "Textures", 93, ShownFormat::None, -1, 100000, "", 0, "0"}, // "Available textures": position in the texture list
    {96, "Val096", "TextureSizeBar", ParamKind::Integer, "Tools", "Textures", 114, ShownFormat::TenthsTimes, 5, 30, "", 0, "10"}, // "Size"
    {97, "Val097", "TextureTransBar", ParamKind::Integer, "Tools", "Textures", 63, ShownFormat::Per255, 0, 255, "", 0, "166"}, // "Transparency"
    {98, "Val098", "ThresholdBar", ParamKind::Integer, "Word", "Word art", 39, ShownFormat::Custom, 20, 235, "", 0, "128"}, // "Cut-off"
    {99, "Val099", "URL", ParamKind::Text, "Tools", "URL settings", 0, ShownFormat::None, 0, 0, "", 0, "https://glyphmesh.example.org/"}, // address of the web page that supplies the source text
    {100, "Val100", "UseXChrRadio", ParamKind::Boolean, "Text", "Text Art settings", 147, ShownFormat::None, 0, 0, "", 0, "1"}, // " Use:" (the alternative to "Use own characters")
    {101, "Val101", "VarianceBar", ParamKind::Integer, "ASCII", "Text options", 121, ShownFormat::DoublePercent, 0, 50, "", 0, "35"}, // "Variance"
    {102, "Val102", "WordEdit", ParamKind::Text, "Crazy", "Advanced settings", 0, ShownFormat::None, 0, 0, "", 0, "Use CTRL+SHIFT to write this text"}, // the text that Ctrl+Shift writes
    {103, "Val103", "WorkShape", ParamKind::Colour, "Tools", "Color settings", 72, ShownFormat::None, 0, 0, "", 0, "E6E6E6"}, // "Workspace color" (`WorkspaceColour`)}};
}};
// clang-format on
} // namespace

// Hands out the table itself by reference, so pointers and references to its rows stay valid while
// the program runs. The row order is part of the contract: paramDef uses the value of P as an
// index, and the project file code turns a row's number back into P by subtracting 1. Row
// position, number and P must therefore move together. FontSizeBar has number 57, sits at index 56
// and is P::FontSizeBar = 56; a row inserted before it without renumbering would make paramDef
// return a neighbour's range and default.
const std::array<ParamDef, kParamCount> &paramTable() { return kTable; }

// Scans from the top and returns a pointer into the table, which the caller must not delete. One
// scan can serve both spellings because keys are Val plus three digits and no control is named
// like that, so the two sets of names do not clash: "val057" and "fontsizebar" both lead to number
// 57. A new row needs a control name that differs from the others in more than case, since the
// first match hides a later one.
const ParamDef *findParam(QAnyStringView name)
{
    // Bound by reference because the address of d is returned; with a copy the caller would
    // receive a pointer to a dead local. A miss costs two comparisons for each of the 103 rows, so
    // code that already holds a P is better served by paramDef, which indexes directly.
    for (const ParamDef &d : kTable) {
        // The whole name has to match, not just its beginning: FontSizeBar2 does not stop at
        // FontSizeBar, and "Val57" without its zero finds nothing. Spaces are not trimmed either,
        // so " URL" misses Val099. Keys and control names are plain ASCII, which makes reading
        // them as Latin-1 exact, and the views avoid building a QString for each row.
        if (QAnyStringView::compare(name, QLatin1String(d.key), Qt::CaseInsensitive) == 0
            || QAnyStringView::compare(name, QLatin1String(d.control), Qt::CaseInsensitive) == 0)
            return &d;
    }
    // An empty name ends here too, because each row has a non-empty key and control. The caller
    // has to test for null before it reads a field.
    return nullptr;
}

// Formats n by the rule of the given format alone. The function sees no row, so the caller must
// pass the format that belongs to the same parameter as n, and n is not clamped to that
// parameter's range. QString::number writes a point as the decimal sign whatever the locale. The
// text is for display: some formats round, so n cannot in general be recovered from it.
QString shownValue(ShownFormat format, int n)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when ShownFormat grows.
    switch (format) {
    // Custom gives the same empty text as None but means something else: its label does carry a
    // value, which is put together elsewhere. Code that takes empty text for "no value" has to
    // look at the format to tell them apart. DensityBar is Custom, for instance, while
    // DrawTransBar, an integer as well, is None.
    case ShownFormat::None:
    case ShownFormat::Custom:
        return {};
    // A negative n keeps its sign, so CircKernBar at its minimum reads "-50".
    case ShownFormat::Plain:
        return QString::number(n);
    // n is taken as the percentage itself and is not scaled by the range: ShadeSizeBar, which runs
    // from 0 to 25, ends at "25%" and not at "100%".
    case ShownFormat::Percent:
        return QString::number(n) + QLatin1Char('%');
    // The degree sign is given by its code point, so the text does not depend on the encoding the
    // source is compiled with. Angles are not wrapped: FontAngleBar can show both -180 and 180,
    // although they are the same direction.
    case ShownFormat::Degree:
        return QString::number(n) + QChar(0x00B0);
    // Suits ranges that stop at 50 but stand for a full scale: the VarianceBar default 35 reads
    // "70%" and its maximum 50 reads "100%". Odd percentages cannot appear.
    case ShownFormat::DoublePercent:
        return QString::number(2 * n) + QLatin1Char('%');
    // The parameter is a whole number of tenths. Dividing by 10.0 and not by 10 keeps the
    // fraction, so 16 gives "1.6" where integer division would leave 1. The fixed format with one
    // decimal also keeps a final zero: the default 10 reads "1.0".
    case ShownFormat::Tenths:
        return QString::number(n / 10.0, 'f', 1);
    // TextureSizeBar runs from 5 to 30 and so reads from "0.5x" to "3.0x".
    case ShownFormat::TenthsTimes:
        return QString::number(n / 10.0, 'f', 1) + QLatin1Char('x');
    // Dividing by 2.55 maps 0..255 onto 0..100. The TextureTransBar default 166 gives 65.098 and
    // reads "65%"; rounding to an int first is what keeps decimals out of the text.
    case ShownFormat::Per255:
        return QString::number(roundHalfEven(n / 2.55)) + QLatin1Char('%');
    // The stored value runs from 0 to 360 with its neutral point in the middle, and the shift
    // makes that middle read zero: 0 shows -180, the default 180 shows 0 and 360 shows 180. Only
    // the text is shifted, so code that reads the parameter still gets 0..360.
    case ShownFormat::Minus180Degree:
        return QString::number(n - 180) + QChar(0x00B0);
    // The curve bends the uneven range -64..128 onto -100..100 and leaves 0 at 0. At -64 it gives
    // -16.79 - 83.34 = -100.13, shown as "-100%"; at 128 it gives -67.17 + 166.68 = 99.51, shown
    // as "100%". The coefficients and the range in the table belong together: changing one alone
    // moves the ends away from 100. The product starts with a double, so n * n is not formed as an
    // int.
    case ShownFormat::BrightnessCurve:
        return QString::number(roundHalfEven(-0.0041 * n * n + 1.3022 * n)) + QLatin1Char('%');
    // The same idea for the range -80..100. At -80 the sum is -8.96 - 91.11 = -100.07 and at 100
    // it is -14 + 113.89 = 99.89, which round to "-100%" and "100%". Between the ends the text is
    // not proportional to n: 50 gives 53.445 and reads "53%", -40 gives -47.796 and reads "-48%".
    case ShownFormat::ContrastCurve:
        return QString::number(roundHalfEven(-0.0014 * n * n + 1.1389 * n)) + QLatin1Char('%');
    }
    // Reached only by a value that is none of the enumerators, such as an integer cast to
    // ShownFormat; without it that path would end without returning a string.
    return {};
}

} // namespace gm
