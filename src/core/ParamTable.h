#pragma once
// The one table of project parameters. Every value of a project (Val001..Val103)
// is described here once: its key, the control that shows it, its kind, its
// default, its range and the label text that names it. The project model, the
// project file, the settings panels and their labels are all driven from it.

#include <QString>
#include <QAnyStringView>
#include <array>

namespace gm {

enum class ParamKind { Integer, Index, Boolean, Text, Colour };

// How a value N is shown behind its label text ("Font size: 16").
enum class ShownFormat {
    None,            // no value shown
    Plain,           // N
    Percent,         // N%
    Degree,          // N°
    DoublePercent,   // 2·N%
    Tenths,          // N/10 with one decimal
    TenthsTimes,     // N/10 with one decimal, then x
    Per255,          // N/2.55 without decimals, then %
    Minus180Degree,  // N−180, then °
    BrightnessCurve, // round(−0.0041·N² + 1.3022·N), then %
    ContrastCurve,   // round(−0.0014·N² + 1.1389·N), then %
    Custom,          // the art type's own code builds the label
};

// Index of each parameter in the table (Val001 is 0). Names are the control names.
enum class P : int {
    AmountBar = 0,
    AngleVariationBar = 1,
    ASCIIText = 2,
    BackShape = 3,
    EngineBlend = 4,
    EngineEmboss = 5,
    EngineNormal = 6,
    BrightnessBar = 7,
    CBbackground = 8,
    CBBlackWhite = 9,
    CBBlok = 10,
    CBBold = 11,
    CBBWHTML = 12,
    CBCirc = 13,
    CBCircRot = 14,
    CBCompensate = 15,
    CBDrawLayer = 16,
    CBDynWord = 17,
    CBExpAlwaysShow = 18,
    CBExpAutoDraw = 19,
    CBHTML = 20,
    CBInvert = 21,
    CBItalic = 22,
    CBKern = 23,
    CBNoSpaces = 24,
    CBNote = 25,
    CBQuick = 26,
    CBRandChar = 27,
    CBRepeatTxt = 28,
    CBShade = 29,
    CBTypeWriter = 30,
    CBURL = 31,
    CBWord = 32,
    ChaoticBar = 33,
    CircKernBar = 34,
    CircRadBar = 35,
    ContrastBar = 36,
    ContrastBar2 = 37,
    CoverBar = 38,
    CutOffBar = 39,
    CutOffBar2 = 40,
    DensityBar = 41,
    DrawFontSizeBar = 42,
    DrawTransBar = 43,
    DynamicBar = 44,
    ExpandBar = 45,
    ExpKernBar = 46,
    ExpPresetBox = 47,
    ExpPulsationBar = 48,
    ExpSizeBox = 49,
    ExtStartBar = 50,
    FilterBox = 51,
    FontAngleBar = 52,
    FontChangeBar = 53,
    FontChangeBar2 = 54,
    FontChangeBar3 = 55,
    FontSizeBar = 56,
    FontSizeBar2 = 57,
    FontSizeBar3 = 58,
    FontSizeBar4 = 59,
    FuzzyBar = 60,
    HTMLShape = 61,
    IntensityBar = 62,
    KernBar = 63,
    LineDistBar = 64,
    LineDistBar2 = 65,
    LumLimitBar = 66,
    MacroBox = 67,
    MacroSizeBar = 68,
    MaskBar = 69,
    MaskRangeBar = 70,
    MatchBox = 71,
    MicroBox = 72,
    MicroSizeBar = 73,
    MosKernBar = 74,
    OwnChrRadio = 75,
    PenThickBar = 76,
    RB1 = 77,
    RB2 = 78,
    RB3 = 79,
    RBExp0 = 80,
    RBExp180 = 81,
    RBExp90 = 82,
    SatLimitBar = 83,
    SaturationBar = 84,
    SensitivityBar = 85,
    ShadeAngleBar = 86,
    ShadeSizeBar = 87,
    ShadShape = 88,
    SignEdit = 89,
    SizeBar = 90,
    SizeBar2 = 91,
    SizeBar3 = 92,
    SizeVariationBar = 93,
    TextureBox = 94,
    TextureSizeBar = 95,
    TextureTransBar = 96,
    ThresholdBar = 97,
    URL = 98,
    UseXChrRadio = 99,
    VarianceBar = 100,
    WordEdit = 101,
    WorkShape = 102,};

inline constexpr int kParamCount = 103;

struct ParamDef {
    int number;             // 1..103
    const char *key;        // "Val001"
    const char *control;    // "AmountBar"
    ParamKind kind;
    const char *panel;      // settings panel (art type) that shows it
    const char *group;      // group box within that panel
    int labelText;          // interface text number of its label or caption, 0 = none
    ShownFormat shown;
    int minimum;            // range of integers and indexes (inclusive); an index list
                            // with minimum -1 can show no selection
    int maximum;
    const char *minimumFollows; // control whose value div minimumDivisor is the minimum, or ""
    int minimumDivisor;
    const char *defaultText;    // the default as written in a project file
};

const std::array<ParamDef, kParamCount> &paramTable();
inline const ParamDef &paramDef(P p) { return paramTable()[static_cast<int>(p)]; }

// Looks a parameter up by its key ("Val057", any case) or its control name
// ("FontSizeBar", any case). Returns nullptr when there is no such parameter.
const ParamDef *findParam(QAnyStringView keyOrControl);

// The text a value label shows for value n ("16", "75%", "1.0", "-7%"), or an
// empty string for ShownFormat::None and ShownFormat::Custom.
QString shownValue(ShownFormat format, int n);

} // namespace gm
