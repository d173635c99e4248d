#pragma once
// The locale that goes with a language file, for dates and for the texts of
// Qt's own dialogs and buttons.

#include <QLocale>
#include <QString>

namespace gm::app {

// The locale of a language named in English ("German", "Dutch", ...);
// English for a name that is not a language.
QLocale localeOfLanguage(const QString &languageName);

// Loads Qt's own translations for the locale (replacing those of the last
// call); English needs none. Returns false when none are installed for it.
bool installQtTranslations(const QLocale &locale);

} // namespace gm::app
