#pragma once
// The window's view of the language table: the four sections by number.

#include <QString>

namespace gm::app {

QString uiText(int n);   // interface text n
QString msgText(int n);  // interactive message n
QString tipText(int n);  // tooltip n
QString infoText(int n); // information text n (an HTML fragment)

} // namespace gm::app
