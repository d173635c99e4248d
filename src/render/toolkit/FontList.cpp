/*
 * Turns a face name and style into an installed font file by asking fontconfig, and remembers each
 * answer. A lookup goes through a table guarded by one mutex; on a miss it builds a list of
 * families in order of preference and reads file, family and synthetic style flags from the best
 * match. The same substitutes can be registered with Qt, so that text drawn by QPainter and by the
 * glyph cache agrees on families.
 */
#include "render/toolkit/FontList.h"

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <fontconfig/fontconfig.h>

namespace gm {

namespace {

// The order is the numbering: entry n sits at index n - 1. The count and the two entry constants
// in the header must follow any change here.
const QStringList kBuiltInNames = {
    QStringLiteral("Arial"),           QStringLiteral("Black Chancery"),
    QStringLiteral("Book Antiqua"),    QStringLiteral("Bookman Old Style"),
    QStringLiteral("Century Gothic"),  QStringLiteral("Comic Sans MS"),
    QStringLiteral("Courier New"),     QStringLiteral("Garamond"),
    QStringLiteral("Georgia"),         QStringLiteral("Lucinda Console"),
    QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Palatino Linotype"),
    QStringLiteral("Sylfaen"),         QStringLiteral("Tahoma"),
    QStringLiteral("Thickhead"),       QStringLiteral("Times New Roman"),
    QStringLiteral("Trebuchet MS"),    QStringLiteral("Typewriter"),
    QStringLiteral("Verdana"),
};

// Installed faces that stand in for the built-in names fontconfig has no
// close alias for (it would otherwise pick its generic default). Each entry
// is tried in order; names fontconfig already maps well are left to it.
struct Substitute {
    const char *name;
    // Unused slots are null, and both loops that read them skip nulls.
    const char *families[3];
};
const Substitute kSubstitutes[] = {
    {"Black Chancery", {"Z003", nullptr, nullptr}},
    {"Book Antiqua", {"P052", "Palatino", nullptr}},
    {"Century Gothic", {"URW Gothic", nullptr, nullptr}},
    {"Comic Sans MS", {"DejaVu Sans", nullptr, nullptr}},
    {"Garamond", {"P052", "DejaVu Serif", nullptr}},
    {"Georgia", {"C059", "DejaVu Serif", nullptr}},
    {"Lucinda Console", {"DejaVu Sans Mono", "Liberation Mono", nullptr}},
    {"Microsoft Sans Serif", {"Liberation Sans", "DejaVu Sans", nullptr}},
    {"Sylfaen", {"DejaVu Serif", nullptr, nullptr}},
    {"Tahoma", {"DejaVu Sans", nullptr, nullptr}},
    {"Thickhead", {"DejaVu Sans", nullptr, nullptr}},
    {"Trebuchet MS", {"DejaVu Sans", nullptr, nullptr}},
    {"Typewriter", {"Nimbus Mono PS", "Liberation Mono", nullptr}},
    {"Verdana", {"DejaVu Sans", nullptr, nullptr}},
};

const Substitute *substituteFor(const QString &face)
{
    for (const Substitute &s : kSubstitutes) {
        if (face.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

QMutex g_mutex;
// Entries stay until the program ends, so a font installed later does not change an answer already
// given.
QHash<QString, FontFile> g_resolved; // guarded by g_mutex

// The string belongs to the pattern. Copying it into a QString lets the result outlive
// FcPatternDestroy.
QString fcString(FcPattern *p, const char *object)
{
    FcChar8 *v = nullptr;
    if (FcPatternGetString(p, object, 0, &v) == FcResultMatch && v)
        return QString::fromUtf8(reinterpret_cast<const char *>(v));
    return {};
}

bool resolveUncached(const QString &face, bool bold, bool italic, FontFile *out)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return false;
    // Substitutes go first so they win when installed; the name itself
    // follows so fontconfig's aliases still apply otherwise.
    if (const Substitute *s = substituteFor(face)) {
        // Garamond, for example, yields the list P052, DejaVu Serif, Garamond, Liberation Sans.
        for (const char *f : s->families) {
            if (f)
                FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(f));
        }
    }
    const QByteArray name = face.toUtf8();
    if (!name.isEmpty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    // The fallback face closes the list, so a name nothing knows ends there.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("Liberation Sans"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitution calls must come before FcFontMatch, which expects a pattern already
    // completed by them.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;

    FontFile f;
    f.path = fcString(match, FC_FILE);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
        f.index = index;
    f.family = fcString(match, FC_FAMILY);
    // The regular and roman defaults stand when the match does not state its weight or slant.
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    // Asking for bold and getting a regular weight sets the flag. A demi-bold match is heavy
    // enough to be used as it is, unless fontconfig itself asks for emboldening.
    f.embolden = bold && (embolden || weight < FC_WEIGHT_DEMIBOLD);
    f.oblique = italic && slant == FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    if (f.path.isEmpty())
        return false;
    *out = f;
    return true;
}

} // namespace

const QStringList &FontList()
{
    return kBuiltInNames;
}

QString fontListEntry(int n)
{
    // Both 0 and 20 end up as entry 1, so the index below is in range.
    if (n < 1 || n > kFontListCount)
        n = kFallbackFontEntry;
    return kBuiltInNames.at(n - 1);
}

bool resolveFontFile(const QString &face, bool bold, bool italic, FontFile *out)
{
    // Bold Arial gives "arial|b-". Lower case lets different spellings of one name share an entry.
    const QString key = face.toLower() + QLatin1Char('|') + QLatin1Char(bold ? 'b' : '-')
                        + QLatin1Char(italic ? 'i' : '-');
    // Held during the fontconfig query too, so threads wanting the same face resolve it once. The
    // glyph cache calls in here with its own locks held, so calling back into it from here could
    // deadlock.
    QMutexLocker lock(&g_mutex);
    auto it = g_resolved.constFind(key);
    if (it != g_resolved.constEnd()) {
        if (out)
            *out = *it;
        return true;
    }
    FontFile f;
    // A failure is not stored: the next call asks fontconfig again, and out is left untouched.
    if (!resolveUncached(face, bold, italic, &f))
        return false;
    g_resolved.insert(key, f);
    if (out)
        *out = f;
    return true;
}

QString installedFamily(const QString &face, bool bold, bool italic)
{
    FontFile f;
    if (resolveFontFile(face, bold, italic, &f) && !f.family.isEmpty())
        return f.family;
    // With nothing resolved, the requested name itself is returned, or Arial when that is empty.
    return face.isEmpty() ? fontListEntry(kFallbackFontEntry) : face;
}

void registerFontSubstitutes()
{
    for (const Substitute &s : kSubstitutes) {
        QStringList families;
        for (const char *f : s.families) {
            if (f)
                families << QString::fromLatin1(f);
        }
        const QString name = QString::fromLatin1(s.name);
        // insertSubstitutions appends to an existing list, so the old one is removed first. The
        // comparison makes a repeated call change nothing.
        if (QFont::substitutes(name) != families) {
            QFont::removeSubstitutions(name);
            QFont::insertSubstitutions(name, families);
        }
    }
}

} // namespace gm
