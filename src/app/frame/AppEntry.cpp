#include "app/frame/AppEntry.h"

#include "app/views/ArtStarts.h"
#include "app/frame/BackgroundSave.h"
#include "app/frame/MainWindow.h"
#include "app/frame/Screenshots.h"
#include "app/ui/Styles.h"
#include "base/StartThread.h"
#include "base/StopSignals.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/Folders.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace gm::app {

namespace {
// The handler writes to end 0 and the notifier watches end 1. They are global because a signal
// handler gets no argument but the signal number.
int g_signalFds[2] = {-1, -1};

void onPosixSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] const ssize_t n = ::write(g_signalFds[0], &c, 1);
}
} // namespace

void prepareApplication()
{
    // Fontconfig reads its configuration and the font caches when a font is
    // first asked for, which the window's first controls do: it reads them
    // now, on a helper thread, while Qt starts.
    static struct FontConfiguration {
        std::vector<std::thread> reader;
        ~FontConfiguration()
        {
            for (std::thread &t : reader)
                t.join();
        }
    } fonts;
    startThread(fonts.reader, [] { FcInit(); });
    const Folders folders = Folders::fromEnvironment();
    // The folders and the shipped files (written and synced on a first
    // start) are made while Qt starts and the window is built.
    AppContext::beginStartAhead(folders);
    const QString file = folders.settingsFile();
    if (!QFileInfo::exists(file))
        return;
    const AppSettings settings = AppSettings::read(file);
    if (!settings.useHighDpi) {
        // Lay the windows out at 96 dots per inch.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qputenv("QT_SCALE_FACTOR", "1");
    }
}

// Ends with the default style in three cases: no settings file, visual styles switched off, or a
// named style that cannot be applied. Only the last one changes the file, so that the next start
// does not try the same name again.
void applyStartStyle()
{
    const Folders folders = Folders::fromEnvironment();
    const QString file = folders.settingsFile();
    if (!QFileInfo::exists(file)) {
        applyStyle(QString::fromLatin1(kDefaultStyle));
        return;
    }
    const AppSettings settings = AppSettings::read(file);
    if (!settings.useVisualStyles) {
        applyStyle(QString::fromLatin1(kDefaultStyle));
        return;
    }
    if (!applyStyle(settings.visualStyle)) {
        applyStyle(QString::fromLatin1(kDefaultStyle));
        AppSettings::writeVisualStyle(file, QString::fromLatin1(kDefaultStyle));
    }
}

bool installTerminationHandler(std::function<void()> onSignal)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier, onSignal] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalFds[1], &c, 1);
        notifier->setEnabled(false);
        onSignal();
    });
    struct sigaction sa = {};
    sa.sa_handler = onPosixSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // A write past the file size limit fails with a message instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    // Closing the terminal the window was started from ends it as SIGTERM
    // does, unless it was started to outlive it (nohup: SIGHUP ignored).
    struct sigaction hup = {};
    const bool hupIgnored = ::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler == SIG_IGN;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0
           && (hupIgnored || ::sigaction(SIGHUP, &sa, nullptr) == 0);
}

const char *usageText()
{
    return "Usage: glyphmesh [PICTURE] [TEXT]\n"
           "       glyphmesh PROJECT.mpr | MOVIE\n"
           "\n"
           "Starts the Glyphmesh window and opens the files given: a picture, a text,\n"
           "a project (.mpr) or a movie (shown on the Video page).\n"
           "\n"
           "Options:\n"
           "  --screenshot DIR   writes pictures of the windows into DIR and ends\n"
           "  --version          shows the version\n"
           "  -h, --help         shows this help\n";
}

int runApplication(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Glyphmesh 7"));
    QApplication::setApplicationVersion(QStringLiteral(GM_VERSION));
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopFileName));
    applyStartStyle();

    QString screenshotDir;
    QStringList files;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--screenshot") && i + 1 < args.size()) {
            screenshotDir = args.at(++i);
        } else if (a == QLatin1String("--")) {
            files += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            std::fprintf(stderr, "glyphmesh: unknown option %s\n%s", qPrintable(a), usageText());
            return 2;
        } else {
            files << a;
        }
    }

    MainWindow window;
    window.setStartFiles(files);
    installArtStarts(window);
    installTerminationHandler([&window] { window.exitApplication(false); });
    window.restorePlacement();
    window.show();
    // The icon is drawn from its vector picture for every size the window
    // manager may show: the window maps first, and takes it at once after.
    QTimer::singleShot(0, &app, [] { QApplication::setWindowIcon(QIcon(QLatin1String(kAppIconResource))); });
    if (!screenshotDir.isEmpty())
        return takeScreenshots(window, screenshotDir) ? 0 : 1;
    const int code = app.exec();
    // A save still running when the program ends stops and leaves no
    // temporary file behind; the earlier file stays as it was.
    if (BackgroundSave *saver = window.pictureSaver())
        saver->stop();
    removeStagedFiles();
    return code;
}

} // namespace gm::app
