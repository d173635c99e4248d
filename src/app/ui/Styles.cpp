/*
 * Turns a style name into the look of the application: widget style, palette and style sheet. The
 * table of colours feeds paletteOf, and applyStyle puts the pieces in force and notes the name in
 * g_current for currentStyle. Both kinds of style, platform and own, run inside LazyIconsStyle.
 * switchStyle adds the logging and the stored setting. applyStyle needs a living QApplication and
 * returns false without one.
 */
#include "app/ui/Styles.h"

#include "core/AppContext.h"
#include "core/DiagnosticLog.h"
#include "app/ui/DrawnIcons.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

namespace gm::app {

namespace {

// The colours are 0xRRGGBB values. QColor::fromRgb ignores the alpha byte, so they come out opaque
// although that byte is zero here.
struct StyleColours {
    const char *name;
    QRgb window, base, alternate, text, button, mid, midlight, highlight, highlightedText;
};

// Our own named styles. Light ones first; "Graphite" is the dark variant.
constexpr StyleColours kStyles[] = {
    {"Diamond", 0xF4F6F9, 0xFFFFFF, 0xEEF1F5, 0x1F2933, 0xFAFBFC, 0xC5CCD6, 0xE3E8EF, 0x2B7A9E, 0xFFFFFF},
    {"Graphite", 0x2B2E33, 0x1F2226, 0x33373D, 0xE6E9ED, 0x373B41, 0x545A63, 0x41464D, 0x4FA3C7, 0x0E1114},
    {"Sapphire", 0xEEF2FA, 0xFFFFFF, 0xE4EAF6, 0x18223A, 0xF7F9FD, 0xB9C4DB, 0xDCE3F2, 0x2F5BB7, 0xFFFFFF},
    {"Amber", 0xF8F4EE, 0xFFFFFF, 0xF1EBE2, 0x2E261D, 0xFCFAF7, 0xD4C8B6, 0xEAE1D3, 0xB8651B, 0xFFFFFF},
};

// Empty until applyStyle succeeds for the first time; a failed call leaves it as it was.
QString g_current;

// Roles without a table colour of their own borrow one: tooltips and Light take base, links take
// highlight, placeholders take mid.
QPalette paletteOf(const StyleColours &c)
{
    QPalette p;
    const QColor text = QColor::fromRgb(c.text);
    p.setColor(QPalette::Window, QColor::fromRgb(c.window));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor::fromRgb(c.base));
    p.setColor(QPalette::AlternateBase, QColor::fromRgb(c.alternate));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ToolTipBase, QColor::fromRgb(c.base));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor::fromRgb(c.mid));
    p.setColor(QPalette::Button, QColor::fromRgb(c.button));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Mid, QColor::fromRgb(c.mid));
    p.setColor(QPalette::Midlight, QColor::fromRgb(c.midlight));
    p.setColor(QPalette::Light, QColor::fromRgb(c.base));
    p.setColor(QPalette::Dark, QColor::fromRgb(c.mid).darker(130));
    p.setColor(QPalette::Highlight, QColor::fromRgb(c.highlight));
    p.setColor(QPalette::HighlightedText, QColor::fromRgb(c.highlightedText));
    p.setColor(QPalette::Link, QColor::fromRgb(c.highlight));
    // setColor without a group sets the role for every group, so the disabled colours must come
    // after the general ones or they would be overwritten.
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, QColor::fromRgb(c.mid));
    return p;
}

// The style of the window's widgets. Every menu bar asks for the pictures
// of its extension button (shown only when the menus do not fit), and
// loading them makes Qt try every picture plugin there is: they are loaded
// when the button is first drawn instead.
class LazyIconsStyle : public QProxyStyle
{
public:
    explicit LazyIconsStyle(QStyle *base)
        : QProxyStyle(base)
    {
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        // The icon may be made long after this call, when the base style has already been replaced
        // and deleted. The QPointer then reads null and the application's current style supplies
        // the picture.
        return lazyIcon(QSize(), [base = QPointer<QStyle>(baseStyle()), icon] {
            QStyle *style = base ? base.data() : QApplication::style();
            return style->standardIcon(icon);
        });
    }
};

// The name of the style under ours.
QString styleName(const QStyle *style)
{
    // LazyIconsStyle has no Q_OBJECT of its own, so the cast asks for QProxyStyle, which it
    // derives from.
    const auto *ours = qobject_cast<const QProxyStyle *>(style);
    return (ours && ours->baseStyle() ? ours->baseStyle() : style)->name();
}

QStyle *styleNamed(const QString &name)
{
    // The factory gives null for a name it does not know, and that null is passed on to the
    // caller. Otherwise the proxy takes ownership of the style.
    QStyle *style = QStyleFactory::create(name);
    return style ? new LazyIconsStyle(style) : nullptr;
}

QString baseSheet()
{
    QFile f(QStringLiteral(":/styles/base.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace

QStringList styleNames()
{
    QStringList names;
    for (const StyleColours &c : kStyles)
        names << QString::fromLatin1(c.name);
    names << QString::fromLatin1(kPlatformStyle);
    // With the present table the order is Amber, Diamond, Graphite, Sapphire, windows.
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool applyStyle(const QString &name)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    if (name.compare(QLatin1String(kPlatformStyle), Qt::CaseInsensitive) == 0) {
        app->setStyleSheet(QString());
        QStyle *platform = styleNamed(styleName(QApplication::style()));
        if (platform)
            QApplication::setStyle(platform);
        QApplication::setPalette(QApplication::style()->standardPalette());
        g_current = QString::fromLatin1(kPlatformStyle);
        return true;
    }
    // Case is ignored here too, and g_current takes the table's spelling: "diamond" is noted as
    // "Diamond".
    for (const StyleColours &c : kStyles) {
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) != 0)
            continue;
        QApplication::setStyle(styleNamed(QStringLiteral("Fusion")));
        QApplication::setPalette(paletteOf(c));
        app->setStyleSheet(baseSheet());
        g_current = QString::fromLatin1(c.name);
        return true;
    }
    return false;
}

QString currentStyle() { return g_current; }

void switchStyle(const QString &name, AppContext &ctx)
{
    // The steps do not depend on one another: a failure is logged and the next step still runs.
    gm::logLine(QStringLiteral("New Style: ") + name);
    if (!applyStyle(name))
        gm::logLine(QStringLiteral("Error in style changing"));
    QString error;
    if (!AppSettings::writeVisualStyle(ctx.folders.settingsFile(), name, &error))
        gm::logLine(QStringLiteral("Error in changing the visual style"));
    ctx.settings.visualStyle = name;
}

} // namespace gm::app
