#pragma once
// The program's start and end around the main window: settings that must be
// known before the application object exists (High DPI), the visual style,
// and a graceful end on SIGTERM and SIGINT.

#include <functional>

class QApplication;

namespace gm::app {

// Reads the settings file (if any) and sets what must be set before the
// application object is created.
void prepareApplication();

// Applies the visual style from the settings ("Diamond" when there is no
// settings file, when visual styles are off, or when the named style cannot
// be applied, which is then written back).
void applyStartStyle();

// Runs `onSignal` on the user-interface thread when SIGTERM or SIGINT arrives.
// Returns false when the handlers could not be installed.
bool installTerminationHandler(std::function<void()> onSignal);

// The whole program: creates the windows and runs the event loop. With
// "--screenshot DIR" it writes pictures of the windows into DIR and ends.
int runApplication(QApplication &app);

} // namespace gm::app
