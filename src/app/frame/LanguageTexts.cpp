/*
 * Puts the chosen language on the window and keeps the project's default texts in step with it.
 * load() makes a language table current and calls apply(), which goes through the list of control
 * texts, finds each control by name and writes its caption and hint. applied() is emitted at the
 * end of that, and switchTo() adds switched() once loading is over. Edit boxes bound to a text
 * parameter change only while they hold a known default; m_defaults remembers that default from
 * one language to the next.
 */
#include "app/frame/LanguageTexts.h"

#include "app/ui/LanguageLocale.h"
#include "app/windows/ControlPanels.h"
#include "core/AppContext.h"
#include "core/DiagnosticLog.h"
#include "lang/ControlTexts.h"
#include "lang/LanguageFiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>

namespace gm::app {

LanguageTexts::LanguageTexts(QMainWindow &window, AppContext &ctx, ControlPanels &panels)
    : QObject(&window)
    , m_window(window)
    , m_ctx(ctx)
    , m_panels(panels)
{
}

void LanguageTexts::load()
{
    QString error;
    // An empty result means failure, with the reason in error.
    auto loaded = gm::loadLanguage(m_ctx.folders.languagesFolder, m_ctx.settings.language, &error,
                                   [](const QString &l) { gm::logLine(l); });
    if (loaded) {
        setCurrentLanguage(std::move(loaded->table));
        // The settings take the name the loader reports, so they agree with the table in use.
        m_ctx.settings.language = loaded->name;
        // Qt's own buttons and dialogs speak the language too.
        if (!installQtTranslations(localeOfLanguage(loaded->name)))
            gm::logLine(QStringLiteral("No Qt translations for ") + loaded->name);
        // After a fallback to the backup the folder is listed again, so that the list and its
        // selected entry match what was loaded.
        if (loaded->usedBackup) {
            m_ctx.languages = listLanguages(m_ctx.folders.languagesFolder);
            m_ctx.languageIndex = selectLanguage(m_ctx.languages, m_ctx.settings.language);
            fillList();
        }
    } else {
        // The folder could not take English.lan: keep the built-in table.
        setCurrentLanguage(LanguageTable::builtinEnglish());
        gm::logLine(error);
    }
    apply();
}

// Replaces a project text only if it is still some language's default: the one last applied, the
// parameter's own default or the built-in English. A value still equal to the English text becomes
// the new language's text, while a sentence the user typed matches none of them and stays.
void LanguageTexts::takeLanguageDefault(const ControlText &ct, const ParamDef &d, const QString &text)
{
    // Parameter numbers start at 1 and P at 0, so number 5 is P value 4.
    const P p = static_cast<P>(d.number - 1);
    const QString current = m_ctx.params.text(p);
    if (current == text)
        return;
    if (current == m_defaults.value(QString::fromLatin1(ct.control)) || current == QString::fromUtf8(d.defaultText)
        || current == LanguageTable::builtinEnglish().text(ct.section, ct.key)) {
        m_ctx.params.setText(p, text);
        m_panels.push(p);
    }
}

// Needed after a project is read, because its values come from the file and may hold another
// language's defaults. Control captions are left alone, as the language itself has not changed.
void LanguageTexts::applyToProjectTexts()
{
    for (const ControlText &ct : controlTexts()) {
        if (ct.window != LangWindow::Main || ct.role != ControlTextRole::EditText)
            continue;
        if (const ParamDef *d = findParam(QString::fromLatin1(ct.control)); d && d->kind == ParamKind::Text)
            takeLanguageDefault(ct, *d, controlText(lang(), ct));
    }
}

void LanguageTexts::apply()
{
    const LanguageTable &table = lang();
    // Every named object of the window once, the first of each name as
    // findChild() would find it, instead of a walk of the whole window for
    // each of the hundreds of texts.
    QHash<QString, QObject *> named;
    const std::function<void(const QObject *)> collect = [&](const QObject *parent) {
        // All direct children are recorded before going deeper, so a direct child wins over a
        // nested object of the same name.
        for (QObject *child : parent->children())
            if (const QString name = child->objectName(); !name.isEmpty() && !named.contains(name))
                named.insert(name, child);
        for (QObject *child : parent->children())
            collect(child);
    };
    collect(&m_window);
    // The settings panels are asked only for names the window itself does not have.
    auto findWidget = [this, &named](const QString &name) -> QObject * {
        if (QObject *o = named.value(name))
            return o;
        return m_panels.find(name);
    };
    auto *tabs = m_window.findChild<QTabWidget *>(QStringLiteral("PageCtrl3"));
    for (const ControlText &ct : controlTexts()) {
        if (ct.window != LangWindow::Main)
            continue;
        const QString name = QString::fromLatin1(ct.control);
        const QString text = controlText(table, ct);
        // A tab's title belongs to the tab widget, not to the page, so the page is found by its
        // object name and the title set by index.
        if (ct.role == ControlTextRole::TabTitle) {
            for (int t = 0; tabs && t < tabs->count(); ++t)
                if (tabs->widget(t)->objectName() == name)
                    tabs->setTabText(t, text.trimmed());
            continue;
        }
        QObject *o = findWidget(name);
        if (!o)
            continue;
        if (auto *a = qobject_cast<QAction *>(o)) {
            a->setText(text.trimmed());
        } else if (auto *m = qobject_cast<QMenu *>(o)) {
            m->setTitle(text.trimmed());
        } else if (auto *g = qobject_cast<QGroupBox *>(o)) {
            g->setTitle(text);
        } else if (auto *b = qobject_cast<QAbstractButton *>(o)) {
            // Check boxes and radio buttons get one leading space to set the text off from the
            // mark. A button with an icon and no text is left as it is, so icon buttons do not
            // gain a caption.
            if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b))
                b->setText(QLatin1Char(' ') + text.trimmed());
            else if (b->icon().isNull() || !b->text().isEmpty())
                b->setText(text.trimmed());
        } else if (auto *l = qobject_cast<QLabel *>(o)) {
            l->setText(text);
        } else if (auto *e = qobject_cast<QLineEdit *>(o)) {
            // An edit box that holds a project value takes the new language's
            // text only while it still holds a language's default: what the
            // user typed stays.
            if (const ParamDef *d = findParam(name); d && d->kind == ParamKind::Text) {
                // The comparison has to come before the insert: it needs the previous language's
                // text, which the insert overwrites.
                takeLanguageDefault(ct, *d, text);
                m_defaults.insert(name, text);
            } else {
                e->setText(text);
                // setText() leaves the cursor at the end; moving it back shows the beginning of a
                // long text.
                e->setCursorPosition(0);
            }
        }
    }
    // Hints
    for (QWidget *w : m_window.findChildren<QWidget *>())
        w->setToolTip(QString());
    // The window's widget hints were emptied just above, so none of the former language stays on a
    // widget that has no entry here.
    for (const ControlTooltip &tt : controlTooltips()) {
        if (tt.window != LangWindow::Main)
            continue;
        QObject *o = findWidget(QString::fromLatin1(tt.control));
        if (auto *w = qobject_cast<QWidget *>(o))
            w->setToolTip(table.tooltip(tt.key));
        else if (auto *a = qobject_cast<QAction *>(o))
            a->setToolTip(table.tooltip(tt.key));
    }
    // Values and lists written by their handlers. The lists of match engines
    // and presets get the language's texts and keep the entry chosen: a
    // project's values do not change with the language.
    const int match = m_ctx.params.value(P::MatchBox);
    m_panels.retranslate();
    // Restored without signals, so that putting the value back does not count as a user's edit.
    m_panels.withoutSignals([&] { m_ctx.params.setValue(P::MatchBox, match); });
    m_panels.push(P::MatchBox);
    m_panels.push(P::ExpPresetBox);
    for (int i = 0; i < kParamCount; ++i)
        if (paramDef(static_cast<P>(i)).kind == ParamKind::Colour)
            m_panels.push(static_cast<P>(i));
    // Sent last, so that what listeners write is not overwritten by the steps above.
    Q_EMIT applied();
}

void LanguageTexts::fillList()
{
    QComboBox *combo = m_panels.languageCombo;
    // Clearing and refilling moves the current index, which would otherwise look like the user
    // choosing a language.
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(m_ctx.languages);
    combo->setCurrentIndex(m_ctx.languageIndex);
    combo->blockSignals(false);
}

void LanguageTexts::switchTo(int index)
{
    if (index < 0 || index >= m_ctx.languages.size())
        return;
    m_ctx.settings.language = m_ctx.languages.at(index);
    // While this is off, MainWindow::changeLanguage() ignores index changes. It stays off until
    // the listeners of switched() are done.
    m_ctx.uiLive = false;
    load();
    Q_EMIT switched();
    m_ctx.uiLive = true;
}

} // namespace gm::app
