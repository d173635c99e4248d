// The desktop program's entry: everything else lives in the gm_app library.
#include "app/frame/AppEntry.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before any window or display is needed.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("glyphmesh %s\n", GM_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s", gm::app::usageText());
            return 0;
        }
    }
    gm::app::prepareApplication();
    QApplication app(argc, argv);
    return gm::app::runApplication(app);
}
