#pragma once
// The program's named visual styles. "Diamond" is our own look and the
// default; "windows" keeps the platform's own look; the others are variants.

#include <QString>
#include <QStringList>

namespace gm {
class AppContext;
}

namespace gm::app {

inline constexpr const char *kDefaultStyle = "Diamond";
inline constexpr const char *kPlatformStyle = "windows";

// The style names offered in the preferences, sorted.
QStringList styleNames();

// Switches the application to the named style (any case for "windows").
// Returns false, changing nothing, when there is no such style.
bool applyStyle(const QString &name);

// The name of the style in force.
QString currentStyle();

// Preferences > style: applies it, remembers it in the settings file and the
// settings (a failure goes to the diagnostic log).
void switchStyle(const QString &name, AppContext &ctx);

} // namespace gm::app
