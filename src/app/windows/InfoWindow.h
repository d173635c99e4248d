#pragma once
// The information window: a help paragraph shown as a small HTML page next to
// the group of controls it explains.

#include <QDialog>

class QTextBrowser;

namespace gm::app {

class InfoWindow : public QDialog
{
    Q_OBJECT
public:
    explicit InfoWindow(QWidget *parent = nullptr);

    // The information text for a group box (by its object name), "" for a
    // control that has none. "MainHelpBtn" gives the main-interface text.
    static QString informationFor(const QString &controlName);
    // The number of the information text of a control, 0 when there is none.
    static int informationNumber(const QString &controlName);

    // Window width in design pixels for a text of this many characters.
    static int designWidthFor(int textLength);
    // The page put into the browser for a text, at a UI scale factor.
    static QString pageFor(const QString &info, double uiScale);

    // Shows the text, sizing the window to it (does not show the window).
    void addTextToWebBrowser(const QString &info);
    // The whole corner-click behaviour: caption, text, placement next to the
    // group (left of the main window's right edge), show.
    void showForGroup(QWidget *group, const QString &groupCaption, QWidget *mainWindow);
    // The "?" menu item.
    void showMainHelp(QWidget *mainWindow);

    QString html() const { return m_html; }
    QTextBrowser *browser() const { return m_web; }

private:
    QTextBrowser *m_web = nullptr;
    QString m_html;
};

} // namespace gm::app
