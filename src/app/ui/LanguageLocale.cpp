/*
 * Finds the locale for a language's English name and keeps at most one Qt translator installed for
 * it. The translator is held in a file-wide pointer, because the application only refers to it.
 */
#include "app/ui/LanguageLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace gm::app {

namespace {
std::unique_ptr<QTranslator> g_qtTranslator;
} // namespace

QLocale localeOfLanguage(const QString &languageName)
{
    const QString name = languageName.trimmed();
    if (!name.isEmpty()) {
        // Starts after C, so that the name "C" is not matched as a language and falls through to
        // English.
        for (int l = QLocale::C + 1; l <= QLocale::LastLanguage; ++l) {
            const auto language = static_cast<QLocale::Language>(l);
            if (QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) == 0)
                return QLocale(language);
        }
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

bool installQtTranslations(const QLocale &locale)
{
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator.get());
        g_qtTranslator.reset();
    }
    if (locale.language() == QLocale::English)
        return true;
    auto translator = std::make_unique<QTranslator>();
    // The former translator is already gone by now, so a failed load leaves Qt's own texts in
    // English.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    g_qtTranslator = std::move(translator);
    return true;
}

} // namespace gm::app
