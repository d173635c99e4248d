/*
 * Forwards each text number to the matching section of the current language table, which is looked
 * up again on each call.
 */
#include "app/ui/UiText.h"

#include "lang/LanguageTable.h"

namespace gm::app {

QString uiText(int n) { return lang().interfaceText(n); }
QString msgText(int n) { return lang().interactive(n); }
QString tipText(int n) { return lang().tooltip(n); }
QString infoText(int n) { return lang().information(n); }

} // namespace gm::app
