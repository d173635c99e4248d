/*
 * Lays out the five status bar panels and formats what they show. Callers push the status text,
 * estimate and progress in, while the timer calls showDate() to refresh the memory figures and the
 * date. Panel 3 is a label and a progress bar sharing one place, and setProgressPanelText()
 * decides which is visible. The estimate and date texts are built by static functions that need no
 * panels.
 */
#include "app/frame/StatusPanels.h"

#include "app/ui/LanguageLocale.h"
#include "app/ui/UiScale.h"
#include "app/ui/UiText.h"
#include "core/AppContext.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <unistd.h>

#include <climits>
#include <cmath>

namespace gm::app {

namespace {

// Resident size of this process and the memory still available, in MiB.
std::pair<long long, long long> memoryFigures()
{
    // A figure stays 0 when its file cannot be read or lacks the expected field.
    long long resident = 0, available = 0;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = statm.readAll().split(' ');
        // The second field of statm is the resident size in pages: 25600 pages of 4096 bytes are
        // 100 MiB.
        if (parts.size() > 1)
            resident = parts[1].toLongLong() * sysconf(_SC_PAGESIZE);
    }
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : meminfo.readAll().split('\n')) {
            if (line.startsWith("MemAvailable:")) {
                // Drops the 13 characters of the label and the padding, then takes the number
                // before "kB": 8388608 kB become 8192 MiB.
                available = line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
                break;
            }
        }
    }
    const double mib = 1024.0 * 1024.0;
    return {std::llround(resident / mib), std::llround(available / mib)};
}

} // namespace

StatusPanels::StatusPanels(QStatusBar *sb, const AppContext &ctx)
    : QObject(sb)
    , m_ctx(ctx)
{
    sb->setObjectName(QStringLiteral("StatusBar"));
    sb->setSizeGripEnabled(true);
    // Design widths; a narrow window narrows the middle panels first.
    const int widths[] = {100, 170, 120, 550, 160};
    for (int i = 0; i < 5; ++i) {
        m_status[i] = new QLabel(sb);
        m_status[i]->setMinimumWidth(s(widths[i]));
        // The other panels may shrink to half their design width; their preferred size still
        // follows the text.
        if (i != 3) {
            m_status[i]->setMinimumWidth(s(widths[i]) / 2);
            m_status[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        }
        if (i == 3) {
            // The long messages panel takes the room there is and does not
            // widen the window: a long text is cut at its end.
            m_status[i]->setMinimumWidth(0);
            m_status[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_progress = new QProgressBar(sb);
            m_progress->setObjectName(QStringLiteral("StatusProgress"));
            m_progress->setTextVisible(false);
            m_progress->setMaximumHeight(12);
            // A range of 0 to 1 with value 0 draws an empty bar. With 0 to 0 Qt would show the
            // moving busy bar.
            m_progress->setRange(0, 1);
            m_progress->setValue(0);
            sb->addWidget(m_progress, 1);
            m_status[i]->hide();
            sb->addWidget(m_status[i], 1);
            continue;
        }
        // A permanent widget sits at the right end and is not covered by the status bar's
        // temporary messages.
        if (i == 4)
            sb->addPermanentWidget(m_status[i]);
        else
            sb->addWidget(m_status[i]);
    }
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &StatusPanels::showDate);
}

QString StatusPanels::text(int panel) const
{
    return panel >= 0 && panel < 5 ? m_status[panel]->text() : QString();
}

void StatusPanels::showStatus(const QString &text) { m_status[1]->setText(text); }

void StatusPanels::showSizeEstimate(const QString &text) { m_status[2]->setText(text); }

void StatusPanels::setProgressPanelText(const QString &text)
{
    m_status[3]->setText(text);
    m_status[3]->setVisible(!text.isEmpty());
    // Exactly one of the two is visible. Progress set while a text is shown is still recorded and
    // appears when the bar returns.
    m_progress->setVisible(text.isEmpty());
}

void StatusPanels::setProgress(qint64 done, qint64 total)
{
    // The bar takes int values, so larger counts are capped instead of wrapping to negative ones.
    // The maximum goes first because QProgressBar ignores a value outside its range.
    m_progress->setMaximum(int(std::min<qint64>(total, INT_MAX)));
    m_progress->setValue(int(std::min<qint64>(done, INT_MAX)));
}

// Keeps the range of the previous run until setProgress() brings a new total; resetProgress() puts
// back the idle range as well.
void StatusPanels::startProgress() { m_progress->setValue(0); }

void StatusPanels::resetProgress()
{
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
}

QString StatusPanels::sizeEstimateText(int sizeBarPosition, QSize sourceSize)
{
    const float d = float(sizeBarPosition) / 10.f;
    // The size of an uncompressed picture at 3 bytes per pixel, with both sides scaled by a tenth
    // of the bar position. For a source of 1024 x 1024, position 10 gives 3 and shows "3.0 Mb";
    // position 200 gives 20 * 20 * 3 = 1200 and shows "1.20 Gb". Decimals drop as the figure
    // grows.
    const float e = d * float(sourceSize.width()) / 1024.f * d * float(sourceSize.height()) / 1024.f * 3.f;
    const QString size = uiText(114);
    // One pass over the pattern: a language's text holding "%1" stays as it is.
    const auto shown = [&size](double value, int decimals, const char *unit) {
        return QStringLiteral(" %1: %2 %3")
            .arg(size, QStringLiteral("%1").arg(value, 3, 'f', decimals), QLatin1String(unit));
    };
    if (e > 10000.f)
        return shown(double(e) / 1000.0, 1, "Gb");
    if (e > 1000.f)
        return shown(double(e) / 1000.0, 2, "Gb");
    if (e > 10.f)
        return shown(double(e), 0, "Mb");
    return shown(double(e), 1, "Mb");
}

// The same time reads "14:05" in the metric form and "2:05 PM" in the other.
QString StatusPanels::dateTimeText(const QDateTime &t, bool metric, const QLocale &locale)
{
    // Month names in the language of the window.
    if (metric)
        return locale.toString(t, QStringLiteral(" d MMMM yyyy   hh:mm"));
    return locale.toString(t, QStringLiteral(" MMMM d, yyyy  h:mm AP"));
}

void StatusPanels::showDate()
{
    // The settings are read on each call, so a change of language or units shows at the next tick.
    m_status[4]->setText(
        dateTimeText(QDateTime::currentDateTime(), m_ctx.settings.metric, localeOfLanguage(m_ctx.settings.language)));
    const auto [resident, available] = memoryFigures();
    m_status[0]->setText(QStringLiteral(" %1 / %2 MB").arg(resident).arg(available));
}

// The first tick comes a second later; call showDate() as well to fill the panels at once.
void StatusPanels::startClock() { m_clock->start(); }

} // namespace gm::app
