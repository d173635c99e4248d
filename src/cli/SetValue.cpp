/*
 * Turns one KEY=VALUE text into a change of a ProjectParameters object. The text is split at the
 * first equals sign, the key is looked up in the parameter table, and the kind found there picks
 * the parser and the setter. Every check comes before the setter, so a refused assignment leaves
 * the parameters as they were and puts the reason in *error.
 */
#include "cli/SetValue.h"

namespace gm::cli {

namespace {

// Base 10 is fixed, so "010" is 10 and "0x10" is refused, as is a number too large for int. *out
// is written only on success.
bool parseInteger(const QString &text, int *out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

bool parseBoolean(const QString &text, bool *out)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on")) {
        *out = true;
        return true;
    }
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off")) {
        *out = false;
        return true;
    }
    return false;
}

} // namespace

bool applySetting(ProjectParameters *params, const QString &assignment, QString *error)
{
    const int eq = assignment.indexOf(QLatin1Char('='));
    // Catches a missing equals sign (-1) and an empty key (0) together. An empty value passes, and
    // later equals signs belong to the value: "K=a=b" gives "a=b".
    if (eq <= 0) {
        *error = QStringLiteral("--set expects KEY=VALUE, got \"%1\"").arg(assignment);
        return false;
    }
    const QString key = assignment.left(eq).trimmed();
    const QString text = assignment.mid(eq + 1);
    const ParamDef *def = findParam(key);
    if (!def) {
        *error = QStringLiteral("unknown parameter \"%1\" (use a key such as Val057 or a control name such as FontSizeBar; 'glyphmesh-cli params' lists them)").arg(key);
        return false;
    }
    // Table numbers start at 1 and the enumeration at 0, so number 57 becomes the value 56.
    const P p = static_cast<P>(def->number - 1);
    const QString name = QStringLiteral("%1 (%2)").arg(QLatin1String(def->control), QLatin1String(def->key));

    switch (def->kind) {
    case ParamKind::Integer:
    case ParamKind::Index: {
        int v = 0;
        if (!parseInteger(text, &v)) {
            *error = QStringLiteral("%1 takes a whole number, got \"%2\"").arg(name, text);
            return false;
        }
        // The limits are asked of `params` and not of the table entry, because a minimum can
        // follow another parameter. Assignments made earlier can therefore decide whether this one
        // is accepted.
        const int lo = params->minimum(p);
        const int hi = params->maximum(p);
        if (v < lo || v > hi) {
            QString why = QStringLiteral("%1 must be between %2 and %3, got %4").arg(name).arg(lo).arg(hi).arg(v);
            // Tests the first character: an empty name means the minimum follows nothing. The
            // pointer itself must not be null.
            if (*def->minimumFollows)
                why += QStringLiteral(" (its minimum is %1 div %2)").arg(QLatin1String(def->minimumFollows)).arg(def->minimumDivisor);
            *error = why;
            return false;
        }
        params->setValue(p, v);
        return true;
    }
    case ParamKind::Boolean: {
        bool on = false;
        if (!parseBoolean(text, &on)) {
            *error = QStringLiteral("%1 is a switch: use 1 or 0, got \"%2\"").arg(name, text);
            return false;
        }
        // Switching an engine on goes through selectEngine(), which is given the one engine to
        // use; switching it off clears that flag alone and selects no other.
        if (p == P::EngineBlend || p == P::EngineEmboss || p == P::EngineNormal) {
            if (on)
                params->selectEngine(p == P::EngineBlend ? EngineType::Blend
                                     : p == P::EngineEmboss ? EngineType::Emboss
                                                            : EngineType::Normal);
            else
                params->setFlag(p, false);
        } else {
            params->setFlag(p, on);
        }
        return true;
    }
    case ParamKind::Colour: {
        QRgb c = 0;
        // One leading # is optional, so "#FF8000" and "FF8000" set the same colour.
        QString t = text.trimmed();
        if (t.startsWith(QLatin1Char('#')))
            t.remove(0, 1);
        if (!parseRrggbb(t, &c)) {
            *error = QStringLiteral("%1 is a colour: use six hexadecimal digits RRGGBB, got \"%2\"").arg(name, text);
            return false;
        }
        params->setColour(p, c);
        return true;
    }
    case ParamKind::Text:
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
            *error = QStringLiteral("%1 holds one line of text").arg(name);
            return false;
        }
        // Stored untrimmed, unlike the other kinds, since spaces at either end may be part of the
        // text.
        params->setText(p, text);
        return true;
    }
    return false;
}

} // namespace gm::cli
