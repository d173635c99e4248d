#pragma once
// The window's language: loading a language file (with Qt's own texts in
// it), putting the texts and hints on the window's controls and the settings
// panels, and the language list of the preferences.

#include <QHash>
#include <QObject>
#include <QString>

class QMainWindow;

namespace gm {
class AppContext;
struct ControlText;
struct ParamDef;
}

namespace gm::app {

class ControlPanels;

class LanguageTexts : public QObject
{
    Q_OBJECT
public:
    LanguageTexts(QMainWindow &window, AppContext &ctx, ControlPanels &panels);

    // Loads the language the settings name (the built-in English when the
    // folder cannot give one), then applies it.
    void load();
    // Puts the current language's texts and hints on the window's controls
    // and the panels, then announces applied() for what the window writes
    // itself.
    void apply();
    // A project just read: its text values that hold a language's default
    // (the factory project's English, say) take the current language's text.
    void applyToProjectTexts();
    // The language list of the preferences, with the current one selected.
    void fillList();
    // Loads the language at an index of the language list (none when out of
    // range), with the window's live reactions held.
    void switchTo(int index);

Q_SIGNALS:
    void applied();
    // A language was switched to (after applied()): the other windows follow.
    void switched();

private:
    void takeLanguageDefault(const ControlText &ct, const ParamDef &d, const QString &text);
    QMainWindow &m_window;
    AppContext &m_ctx;
    ControlPanels &m_panels;
    // The text each project-value edit box last took from the language.
    QHash<QString, QString> m_defaults;
};

} // namespace gm::app
