#pragma once
// The start commands of ASCII art and word art, the live text art, and the
// File menu's "Save text" and "Save HTML" for the results that have text.

#include <QObject>
#include <QStringList>

namespace gm::app {

class MainWindow;

// The text and HTML lines of the last ASCII-art or text-art result (what
// "Save text" and "Save HTML" write). A child of the main window.
class ResultLines : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The window's instance, made on first use.
    static ResultLines *of(MainWindow &window);

    QStringList text;
    QStringList html;
};

// Binds the ASCII-art and word-art start commands, re-renders text art when
// its settings or text change, and connects "Save text" and "Save HTML".
void installArtStarts(MainWindow &window);

// The first character of a text (a whole surrogate pair), "" for "": all
// that the text-art character box keeps.
QString firstCharacter(const QString &text);

// Writes the lines to the file that the "Open in notepad" or "Open in
// internet browser" option asks for and opens it with the desktop's default
// application. Failures are logged, not shown.
void openResultFiles(MainWindow &window, const QStringList &text, const QStringList &html,
                     bool openText, bool openHtml);

} // namespace gm::app
