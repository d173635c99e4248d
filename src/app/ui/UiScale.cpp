/*
 * Turns design lengths into screen lengths by one factor, taken from an override if that is
 * positive and else from the primary screen.
 */
#include "app/ui/UiScale.h"

#include "core/Numeric.h"

#include <QGuiApplication>
#include <QScreen>

namespace gm::app {

namespace {
double g_factor = 0.0;
}

double uiScaleFactor()
{
    if (g_factor > 0.0)
        return g_factor;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // 120 dots per inch give 1.25, so s(20) is 25.
        const double f = screen->logicalDotsPerInch() / 96.0;
        if (f > 0.0)
            return f;
    }
    return 1.0;
}

void setUiScaleFactor(double factor) { g_factor = factor; }

int s(int x) { return roundHalfEven(x * uiScaleFactor()); }

} // namespace gm::app
