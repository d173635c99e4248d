#pragma once
// The values of one piece of work: the 103 project parameters and the project
// font. The window's controls bind to this model, the renderers read it, and
// a project file is a snapshot of it.

#include "core/ParamTable.h"

#include <QColor>
#include <QString>
#include <array>
#include <span>

namespace gm {

struct ProjectFont {
    QString name = QStringLiteral("Arial");
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const ProjectFont &) const = default;
};

enum class EngineType { None, Normal, Emboss, Blend };

class ProjectParameters
{
public:
    // All values at their table defaults; the font is the factory font.
    ProjectParameters();

    // Integers, indexes, booleans (0/1) and colours (0xRRGGBB) as one number.
    int value(P p) const { return m_numbers[idx(p)]; }
    bool flag(P p) const { return m_numbers[idx(p)] != 0; }
    QString text(P p) const { return m_texts[idx(p)]; }
    QRgb rgb(P p) const { return 0xFF000000u | static_cast<QRgb>(m_numbers[idx(p)]); }
    QColor colour(P p) const { return QColor::fromRgb(rgb(p)); }

    // Sets an integer or index, clamped into the parameter's range (including
    // a minimum that follows another control). Returns the value kept.
    int setValue(P p, int v);
    // Sets a boolean. Setting a radio button clears the others of its group.
    void setFlag(P p, bool on);
    // Sets an integer without the range of its control: a render at a reduced
    // scale (a preview) draws lengths the controls do not offer. Nothing
    // that follows it is clamped again.
    void setUnchecked(P p, int v) { m_numbers[idx(p)] = v; }
    void setText(P p, const QString &t);
    void setColour(P p, QRgb c);
    void setColour(P p, const QColor &c) { setColour(p, c.rgb()); }

    // The minimum currently in force (LineDistBar follows FontSizeBar div 2 ...).
    int minimum(P p) const;
    int maximum(P p) const { return paramDef(p).maximum; }

    // The colour engine of the text mosaic. Selecting one sets its flag and
    // clears the other two, as a press of its button does.
    EngineType engine() const;
    void selectEngine(EngineType e);

    // The value as written in a project file ("16", "1", "E6E6E6", text verbatim).
    QString fileText(P p) const;
    // Reads a project-file value with the reading rules of its kind: malformed
    // numbers give the default, whole numbers beyond the range of int saturate
    // (and then clamp like any value out of range), colours of other than six
    // characters give white.
    // Returns false for a six-character colour that is not hexadecimal (the
    // value is then white as well). Radio groups are applied as setFlag does.
    bool setFromFileText(P p, const QString &text);

    ProjectFont font;

    bool operator==(const ProjectParameters &o) const
    {
        return m_numbers == o.m_numbers && m_texts == o.m_texts && font == o.font;
    }

    // The radio group a boolean belongs to (empty for plain booleans).
    static std::span<const P> radioGroup(P p);

private:
    static int idx(P p) { return static_cast<int>(p); }
    void reclampFollowers();

    std::array<int, kParamCount> m_numbers{};
    std::array<QString, kParamCount> m_texts{};
};

// Parses "RRGGBB" (six hexadecimal digits). Returns false when it is not that.
bool parseRrggbb(const QString &s, QRgb *out);
QString toRrggbb(QRgb c);

} // namespace gm
