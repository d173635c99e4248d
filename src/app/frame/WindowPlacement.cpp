#include "app/frame/WindowPlacement.h"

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

void restoreWindowPlacement(QWidget &window, const QString &file)
{
    IniFile ini;
    if (!ini.load(file, nullptr))
        return;
    const QString section = QStringLiteral("Window");
    const auto number = [&](const char *key) { return ini.value(section, QString::fromLatin1(key), QString()).toInt(); };
    const QRect r(number("Left"), number("Top"), number("Width"), number("Height"));
    // Only a place that lies on a screen now: a screen may have gone since.
    if (r.width() >= 200 && r.height() >= 150 && QGuiApplication::screenAt(r.center()))
        window.setGeometry(r);
    if (number("Maximized") == 1)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

} // namespace gm::app
