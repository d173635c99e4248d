/*
 * Gives menu entries their object names, their fixed shortcuts and one underlined letter each.
 * Names come first, because both the shortcut table and the list menus are matched by object name.
 * assignMnemonics handles the bar and then each menu below it as a separate list of captions. Each
 * treated action carries its plain and its shown caption as properties, so a later run starts from
 * the plain text again.
 */
#include "app/frame/MenuKeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QWidget>

namespace gm::app {

namespace {

constexpr MenuShortcut kShortcuts[] = {
    {"Newpicture1", QKeySequence::Open, nullptr},            // Ctrl+O
    {"Save1", QKeySequence::Save, nullptr},                  // Ctrl+S
    {"Saveproject1", QKeySequence::UnknownKey, "Ctrl+Shift+S"},
    {"MainHelpBtn", QKeySequence::HelpContents, nullptr},   // F1
    {"Exit1", QKeySequence::UnknownKey, "Ctrl+Q"},
};

// Menus whose entries are file or project names, rebuilt as the lists change.
const char *const kListMenus[] = {"Open1", "Readtext1", "Openproject1"};

const char *const kPlainProperty = "gmPlainCaption";
const char *const kShownProperty = "gmShownCaption";

bool isListMenu(const QMenu *menu)
{
    for (const char *name : kListMenus)
        if (menu->objectName() == QLatin1String(name))
            return true;
    return false;
}

// The caption as the language gave it: what we set last, unless it was
// replaced since.
QString plainCaption(const QAction *a)
{
    // After a run "Cut & Paste" reads "&Cut && Paste"; taking that as the caption would double its
    // ampersands again. An action not yet treated has no property, and its non-empty text never
    // equals the empty string that yields.
    if (a->text() == a->property(kShownProperty).toString())
        return a->property(kPlainProperty).toString();
    return a->text();
}

void applyTo(const QList<QAction *> &actions)
{
    QList<QAction *> named;
    QStringList captions;
    for (QAction *a : actions) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        named << a;
        captions << plainCaption(a);
    }
    // captions and named skip the same entries, so index i means the same action in both.
    const QStringList shown = withMnemonics(captions);
    for (int i = 0; i < named.size(); ++i) {
        named[i]->setProperty(kPlainProperty, captions.at(i));
        named[i]->setProperty(kShownProperty, shown.at(i));
        named[i]->setText(shown.at(i));
    }
}

void applyToMenu(QMenu *menu)
{
    // The entry that opens the list has its letter already, from the parent menu's own pass.
    if (isListMenu(menu))
        return;
    applyTo(menu->actions());
    for (QAction *a : menu->actions())
        if (QMenu *sub = a->menu())
            applyToMenu(sub);
}

} // namespace

QString plainMenuText(QString caption) { return caption.replace(QLatin1Char('&'), QLatin1String("&&")); }

const MenuShortcut *menuShortcuts(int *count)
{
    *count = int(std::size(kShortcuts));
    return kShortcuts;
}

void assignMenuShortcuts(QWidget *window)
{
    for (const MenuShortcut &s : kShortcuts) {
        QAction *a = window->findChild<QAction *>(QString::fromLatin1(s.action));
        if (!a)
            continue;
        // keys is read only for UnknownKey, so a row with a standard key may leave it null.
        a->setShortcut(s.standard != QKeySequence::UnknownKey ? QKeySequence(s.standard)
                                                              : QKeySequence(QString::fromLatin1(s.keys)));
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
}

QStringList withMnemonics(const QStringList &captions)
{
    // Earlier captions choose first: "File", "Filter", "Fit" become "&File", "F&ilter", "Fi&t".
    // Letters are stored in lower case because Alt+F and Alt+f are the same key.
    QSet<QChar> taken;
    QStringList out;
    for (const QString &caption : captions) {
        int at = -1;
        // First letters of words first, then any letter or digit.
        for (int pass = 0; pass < 2 && at < 0; ++pass) {
            for (int i = 0; i < caption.size(); ++i) {
                const QChar c = caption.at(i);
                if (!c.isLetterOrNumber() || taken.contains(c.toLower()))
                    continue;
                const bool wordStart = i == 0 || !caption.at(i - 1).isLetterOrNumber();
                if (pass == 0 && !wordStart)
                    continue;
                at = i;
                break;
            }
        }
        // Without a free letter the caption still goes out, keeping the result as long as the
        // input.
        if (at < 0) {
            out << plainMenuText(caption);
            continue;
        }
        taken.insert(caption.at(at).toLower());
        // Split before escaping, since doubling ampersands would shift the position: "R&D" at 0
        // gives "&R&&D".
        out << plainMenuText(caption.left(at)) + QLatin1Char('&') + plainMenuText(caption.mid(at));
    }
    return out;
}

void assignMnemonics(QMenuBar *bar)
{
    applyTo(bar->actions());
    for (QAction *a : bar->actions())
        if (QMenu *menu = a->menu())
            applyToMenu(menu);
}

QAction *addNamedAction(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QMenu *addNamedMenu(QMenuBar *bar, const char *name, const QString &title)
{
    QMenu *m = bar->addMenu(title);
    m->setObjectName(QString::fromLatin1(name));
    return m;
}

QMenu *addListMenu(QMenu *menu, const char *name, const QString &title)
{
    QMenu *m = menu->addMenu(title);
    m->setObjectName(QString::fromLatin1(name));
    // isListMenu reads the menu's name; a search for a QAction needs the name here.
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

} // namespace gm::app
