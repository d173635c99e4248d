// The desktop program's entry: everything else lives in the gm_app library.
#include "app/frame/AppEntry.h"

#include <QApplication>

int main(int argc, char **argv)
{
    gm::app::prepareApplication();
    QApplication app(argc, argv);
    return gm::app::runApplication(app);
}
