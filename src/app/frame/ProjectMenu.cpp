/*
 * Builds the menu of projects and runs opening and saving. rebuild() gives each entry its list
 * index, which a click hands to open(), so the menu has to be built again when the list changes;
 * save() does that itself. open() loads the project into the shared context and then emits read(),
 * on which listeners refresh.
 */
#include "app/frame/ProjectMenu.h"

#include "app/frame/MenuKeys.h"
#include "app/host/AppHost.h"
#include "app/ui/UiText.h"
#include "core/DiagnosticLog.h"

#include <QActionGroup>
#include <QMenu>

namespace gm::app {

ProjectMenu::ProjectMenu(AppHost &host, QMenu *menu)
    : QObject(&host)
    , m_host(host)
    , m_menu(menu)
{
}

void ProjectMenu::rebuild()
{
    const ProjectList &projects = m_host.context().projects;
    m_menu->clear();
    auto *group = new QActionGroup(m_menu);
    for (int i = 0; i < projects.count(); ++i) {
        QAction *a = m_menu->addAction(plainMenuText(projects.menuCaption(i)));
        a->setCheckable(true);
        a->setChecked(i == projects.currentIndex());
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { open(i); });
    }
}

bool ProjectMenu::open(int index)
{
    AppContext &ctx = m_host.context();
    QString error;
    QStringList notes;
    gm::logLine(ctx.projectPath(ctx.projects.entries().value(index)));
    const bool ok = ctx.openProject(index, &error, &notes);
    for (const QString &n : std::as_const(notes))
        gm::logLine(n);
    if (!ok)
        m_host.showError(error);
    Q_EMIT read();
    return ok;
}

void ProjectMenu::save()
{
    AppContext &ctx = m_host.context();
    QString name;
    // A name that fails validation or a refused replacement asks again, and a cancelled prompt
    // leaves with nothing written. A failed write is shown but not retried.
    for (;;) {
        name.clear();
        if (!m_host.askName(msgText(8), msgText(2), &name))
            return;
        QString error;
        if (!validateProjectName(name, &error)) {
            m_host.showError(error);
            continue;
        }
        if (ctx.projectExists(name) && !m_host.askYesNo(msgText(29) + QStringLiteral("\r\n") + msgText(30)))
            continue;
        if (!ctx.saveProject(name, &error))
            m_host.showError(error);
        rebuild();
        return;
    }
}

} // namespace gm::app
