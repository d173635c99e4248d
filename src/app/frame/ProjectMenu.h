#pragma once
// Projects > Open project (the project list, the current one ticked) and
// Save project (asks for a name, and before replacing a project of that name).

#include <QObject>

class QMenu;

namespace gm::app {

class AppHost;

class ProjectMenu : public QObject
{
    Q_OBJECT
public:
    ProjectMenu(AppHost &host, QMenu *menu);

    void rebuild();
    // Reads project `index` of the list into the parameters (an error is
    // shown); read() follows either way.
    bool open(int index);
    void save();

Q_SIGNALS:
    void read();

private:
    AppHost &m_host;
    QMenu *m_menu;
};

} // namespace gm::app
