/*
 * Keeps parameter values in two arrays, one of numbers and one of strings, both filled from the
 * parameter table. Text from a project file enters through setFromFileText(), which parses it by
 * kind and hands it to setText(), setColour(), setFlag() or setValue(); fileText() goes the other
 * way. setValue() clamps against minimum(), which may depend on another stored value, and then
 * lifts followers whose minimum has moved. Radio buttons and engine flags are plain numbers in the
 * same array, so their exclusivity comes from setFlag() and selectEngine(), not from the storage.
 */
#include "core/ProjectParameters.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <limits>

namespace gm {

namespace {
// The engine flags form no group here, so setFlag() on one of them leaves the other two as they
// are.
constexpr P kRbColour[] = {P::RB1, P::RB2, P::RB3};
constexpr P kRbExp[] = {P::RBExp0, P::RBExp90, P::RBExp180};
constexpr P kRbTextArt[] = {P::OwnChrRadio, P::UseXChrRadio};

bool parseInt(const QString &s, int *out)
{
    bool ok = false;
    const QString t = s.trimmed();
    const int v = t.toInt(&ok, 10);
    if (ok) {
        *out = v;
        return true;
    }
    // A whole number too large for an int is still a number: it saturates,
    // and setValue then clamps it to the parameter's range like any other
    // value out of range.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    // "12a" and an empty string fail here and leave *out alone; "-99999999999" passes and becomes
    // the smallest int.
    if (!digits.match(t).hasMatch())
        return false;
    *out = t.startsWith(QLatin1Char('-')) ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return true;
}
} // namespace

// *out is written only on success, so a caller can preset it with its fallback colour.
bool parseRrggbb(const QString &s, QRgb *out)
{
    // Exactly six hexadecimal digits, read as three two-digit numbers
    // (no sign, no "0x", no blanks).
    if (s.size() != 6)
        return false;
    uint v = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        uint digit = 0;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return false;
        // Each digit shifts the earlier ones up four bits: "1F" gives 1, then 0x1F. Six digits
        // fill 24 bits, so nothing overflows.
        v = (v << 4) | digit;
    }
    *out = 0xFF000000u | v;
    return true;
}

QString toRrggbb(QRgb c)
{
    // The mask drops the alpha byte and the padding keeps leading zeros: 0xFF00000A becomes
    // "00000A".
    return QStringLiteral("%1").arg(c & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

std::span<const P> ProjectParameters::radioGroup(P p)
{
    for (std::span<const P> g : {std::span<const P>(kRbColour), std::span<const P>(kRbExp),
                                 std::span<const P>(kRbTextArt)}) {
        if (std::find(g.begin(), g.end(), p) != g.end())
            return g;
    }
    return {};
}

ProjectParameters::ProjectParameters()
{
    font.name = QStringLiteral("Segoe UI");
    // Defaults are stored directly, without clamping, because a minimum may follow a parameter
    // that this loop has not reached yet.
    for (const ParamDef &d : paramTable()) {
        const QString def = QString::fromUtf8(d.defaultText);
        // The accessors index by the enum value, so each enum value must equal its table number
        // minus 1.
        const int i = d.number - 1;
        switch (d.kind) {
        case ParamKind::Text:
            m_texts[i] = def;
            break;
        case ParamKind::Colour: {
            QRgb c = 0xFFFFFFFFu;
            parseRrggbb(def, &c);
            m_numbers[i] = static_cast<int>(c & 0xFFFFFFu);
            break;
        }
        default:
            m_numbers[i] = def.toInt();
            break;
        }
    }
}

int ProjectParameters::minimum(P p) const
{
    const ParamDef &d = paramDef(p);
    if (*d.minimumFollows) {
        // The parameter each minimum follows, looked up once: setValue() asks
        // for it on every call.
        static const std::array<const ParamDef *, kParamCount> followed = [] {
            std::array<const ParamDef *, kParamCount> a{};
            for (const ParamDef &e : paramTable())
                a[size_t(e.number - 1)] = *e.minimumFollows ? findParam(e.minimumFollows) : nullptr;
            return a;
        }();
        // A followed name that the table does not know falls back to the fixed minimum. The
        // division is integral: a followed value of 17 with divisor 2 gives 8.
        const ParamDef *f = followed[size_t(d.number - 1)];
        return f ? m_numbers[f->number - 1] / d.minimumDivisor : d.minimum;
    }
    return d.minimum;
}

int ProjectParameters::setValue(P p, int v)
{
    const ParamDef &d = paramDef(p);
    if (d.kind == ParamKind::Boolean) {
        setFlag(p, v != 0);
        return value(p);
    }
    if (d.kind == ParamKind::Colour) {
        setColour(p, static_cast<QRgb>(v));
        return value(p);
    }
    // A followed minimum can exceed the table maximum, and std::clamp needs low <= high. The
    // minimum then wins: with minimum 60 and maximum 50 the value becomes 60.
    if (d.kind == ParamKind::Integer || d.kind == ParamKind::Index)
        v = std::clamp(v, minimum(p), std::max(minimum(p), d.maximum));
    m_numbers[idx(p)] = v;
    reclampFollowers();
    return m_numbers[idx(p)];
}

// Values are raised, not lowered: with divisor 2, a followed value going from 20 to 40 lifts a
// follower from 12 to 20, and going back to 20 leaves it there.
void ProjectParameters::reclampFollowers()
{
    for (P f : {P::LineDistBar, P::LineDistBar2, P::PenThickBar}) {
        const int lo = minimum(f);
        if (m_numbers[idx(f)] < lo)
            m_numbers[idx(f)] = lo;
    }
}

void ProjectParameters::setFlag(P p, bool on)
{
    if (on) {
        // The group includes p itself, so p must be set after this loop. Switching a button off
        // skips the loop and can leave its group with none set.
        for (P other : radioGroup(p))
            m_numbers[idx(other)] = 0;
    }
    m_numbers[idx(p)] = on ? 1 : 0;
}

void ProjectParameters::setText(P p, const QString &t) { m_texts[idx(p)] = t; }

void ProjectParameters::setColour(P p, QRgb c) { m_numbers[idx(p)] = static_cast<int>(c & 0xFFFFFFu); }

EngineType ProjectParameters::engine() const
{
    // The order decides when several flags are set: Blend and Normal together give Normal.
    if (flag(P::EngineNormal))
        return EngineType::Normal;
    if (flag(P::EngineEmboss))
        return EngineType::Emboss;
    if (flag(P::EngineBlend))
        return EngineType::Blend;
    return EngineType::None;
}

void ProjectParameters::selectEngine(EngineType e)
{
    m_numbers[idx(P::EngineBlend)] = e == EngineType::Blend;
    m_numbers[idx(P::EngineEmboss)] = e == EngineType::Emboss;
    m_numbers[idx(P::EngineNormal)] = e == EngineType::Normal;
}

QString ProjectParameters::fileText(P p) const
{
    switch (paramDef(p).kind) {
    case ParamKind::Text:
        return text(p);
    case ParamKind::Colour:
        return toRrggbb(rgb(p));
    case ParamKind::Boolean:
        return flag(p) ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString::number(value(p));
    }
}

bool ProjectParameters::setFromFileText(P p, const QString &s)
{
    const ParamDef &d = paramDef(p);
    switch (d.kind) {
    case ParamKind::Text:
        setText(p, s);
        return true;
    case ParamKind::Colour: {
        QRgb c = 0xFFFFFFFFu;
        // A wrong length is accepted as white without parsing: "FFF" gives white and true,
        // "GG0000" white and false.
        const bool ok = s.size() != 6 || parseRrggbb(s, &c);
        setColour(p, s.size() == 6 && ok ? c : 0xFFFFFFFFu);
        return ok;
    }
    case ParamKind::Boolean: {
        int v = 0;
        if (!parseInt(s, &v))
            v = QString::fromUtf8(d.defaultText).toInt();
        setFlag(p, v != 0);
        return true;
    }
    default: {
        int v = 0;
        if (!parseInt(s, &v))
            v = QString::fromUtf8(d.defaultText).toInt();
        // A list position outside the list selects nothing where the list can
        // show no selection; the other lists always hold a choice, and take
        // the nearest entry.
        if (d.kind == ParamKind::Index && d.minimum == -1 && (v < d.minimum || v > d.maximum))
            v = -1;
        // With minimum -1 and maximum 4, a 9 arrives here as -1; with a fixed minimum of 0 it
        // arrives as 9 and is clamped to 4. A following minimum is taken from the values stored at
        // this moment, so the order in which keys are applied can matter.
        setValue(p, v);
        return true;
    }
    }
}

} // namespace gm
