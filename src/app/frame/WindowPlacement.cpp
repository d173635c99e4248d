#include "app/frame/WindowPlacement.h"

#include "app/ui/ScreenFit.h"
#include "core/DiagnosticLog.h"
#include "core/IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace gm::app {

void saveWindowPlacement(const QWidget &window, const QString &file)
{
    const QRect r = window.normalGeometry();
    if (!r.isValid())
        return;
    IniFile ini;
    const QString section = QStringLiteral("Window");
    ini.setValue(section, QStringLiteral("Left"), QString::number(r.x()));
    ini.setValue(section, QStringLiteral("Top"), QString::number(r.y()));
    ini.setValue(section, QStringLiteral("Width"), QString::number(r.width()));
    ini.setValue(section, QStringLiteral("Height"), QString::number(r.height()));
    ini.setValue(section, QStringLiteral("Maximized"), window.isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
    QString error;
    if (!ini.save(file, &error))
        gm::logLine(error);
}

void restoreWindowPlacement(QWidget &window, const QString &file, QSize design)
{
    // The first start: the design size, centred on the screen, as much of it
    // as the screen has room for.
    QRect place(QPoint(0, 0), design);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        place.moveCenter(screen->availableGeometry().center());
    bool maximized = false;
    IniFile ini;
    if (ini.load(file, nullptr)) {
        const QString section = QStringLiteral("Window");
        const auto number = [&](const char *key) {
            return ini.value(section, QString::fromLatin1(key), QString()).toInt();
        };
        const QRect r(number("Left"), number("Top"), number("Width"), number("Height"));
        // A place kept on another screen (or a larger one, or one that has
        // gone since) is fitted to the screen the window opens on now.
        if (r.width() >= 200 && r.height() >= 150)
            place = r;
        maximized = number("Maximized") == 1;
    }
    placeOnScreen(&window, place);
    if (maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

} // namespace gm::app
