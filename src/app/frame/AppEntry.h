#pragma once
// The program's start and end around the main window: settings that must be
// known before the application object exists (High DPI), the visual style,
// and a graceful end on SIGTERM, SIGINT and SIGHUP.

#include <functional>

class QApplication;

namespace gm::app {

// Reads the settings file (if any) and sets what must be set before the
// application object is created; begins making the folders (beginFolderPreparation).
void prepareApplication();

// Applies the visual style from the settings ("Diamond" when there is no
// settings file, when visual styles are off, or when the named style cannot
// be applied, which is then written back).
void applyStartStyle();

// Runs `onSignal` on the user-interface thread when SIGTERM, SIGINT or SIGHUP
// (the terminal closed; not when SIGHUP was ignored at start) arrives.
// Returns false when the handlers could not be installed.
bool installTerminationHandler(std::function<void()> onSignal);

// The whole program: creates the windows and runs the event loop. With
// "--screenshot DIR" it writes pictures of the windows into DIR and ends.
// Files named on the command line (a picture, a text, a project .mpr, a
// movie) are opened once the window is up, as "Open with" asks.
int runApplication(QApplication &app);

// The identity the desktop knows the program by: its desktop file's name
// (also the Wayland application id) and its icon.
inline constexpr char kDesktopFileName[] = "org.glyphmesh.Glyphmesh";
inline constexpr char kAppIconResource[] = ":/icons/org.glyphmesh.Glyphmesh.svg";

// The command-line help of the window program.
const char *usageText();

} // namespace gm::app
