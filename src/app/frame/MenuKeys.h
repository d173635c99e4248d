#pragma once
// Keyboard access to the main menu: a mnemonic letter on every menu and
// command (Alt+F, then the underlined letter) and the shortcuts a desktop
// user expects.

#include <QKeySequence>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace gm::app {

// The standard shortcuts, by the object name of the command's action.
struct MenuShortcut {
    const char *action;
    QKeySequence::StandardKey standard; // QKeySequence::UnknownKey: use `keys`
    const char *keys;
};
const MenuShortcut *menuShortcuts(int *count);

// Gives the actions under `window` their shortcuts; they work from every
// window of the program (not while a modal dialog is open).
void assignMenuShortcuts(QWidget *window);

// A command, a top menu and a submenu that lists files, each carrying its
// control name as object name (the list's entry that opens it too).
QAction *addNamedAction(QMenu *menu, const char *name, const QString &text);
QMenu *addNamedMenu(QMenuBar *bar, const char *name, const QString &title);
QMenu *addListMenu(QMenu *menu, const char *name, const QString &title);

// A caption shown as it is, every "&" in it as text and none a mnemonic (the
// names in the lists of files and projects).
QString plainMenuText(QString caption);

// Puts a mnemonic into each caption of a list: the first letter of a word
// that no earlier caption took, else any letter not taken. A "&" that is part
// of a caption is kept as text.
QStringList withMnemonics(const QStringList &captions);

// The captions of the menu bar and of its menus (not the lists of files and
// projects) get their mnemonics. Run again after the captions change.
void assignMnemonics(QMenuBar *bar);

} // namespace gm::app
