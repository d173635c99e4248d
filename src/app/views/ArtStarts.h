#pragma once
// What the art views share: the start of a render off the user-interface
// thread, the work copy, the text and HTML lines of the last result that has
// them with the File menu's "Save text" and "Save HTML", and the binding of
// every view's start command.

#include "app/views/ArtView.h"
#include "core/Random.h"
#include "render/toolkit/RenderTypes.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace gm {
struct ArtResult;
}

namespace gm::app {

class AppHost;

// The text and HTML lines of the last ASCII-art or text-art result (what
// "Save text" and "Save HTML" write). A child of the main window.
class ResultLines : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The window's instance, made on first use.
    static ResultLines *of(AppHost &window);

    QStringList text;
    QStringList html;
};

// Binds the start commands of the art views (each view's installStart), and
// connects "Save text" and "Save HTML".
void installArtStarts(AppHost &window);

// The first character of a text (a whole surrogate pair), "" for "": all
// that the text-art character box keeps.
QString firstCharacter(const QString &text);

// Writes the lines to the file that the "Open in notepad" or "Open in
// internet browser" option asks for and opens it with the desktop's default
// application. Failures are logged, not shown.
void openResultFiles(AppHost &window, const QStringList &text, const QStringList &html,
                     bool openText, bool openHtml);

// Seeds of the renders: one generator for the run of the program, seeded
// from the clock.
uint64_t nextRenderSeed();

// "Mosaic size" shows the grid of the last result.
void showGridSize(AppHost &window, QSize grid);

// Writes the work copy `name` of a result; failures are logged.
void keepWorkCopy(AppHost &window, const QImage &image, const char *name);

// Makes an art result with the generator it is given; none when it fails,
// with the reason in `error` when there is one.
using ArtRender = std::function<std::optional<ArtResult>(Random &, const ProgressFn &, QString *error)>;

// Renders one art type off the user-interface thread with a generator seeded
// for this run. Back on the user-interface thread a failed render reports its
// error; a result goes into the viewer of its tab with its placed characters
// and its grid size, and `show` finishes.
void startArtRender(AppHost &window, ViewerTab tab, const QString &caption, const QString &label,
                    ArtRender render, std::function<void(ArtResult &)> show);

} // namespace gm::app
