#pragma once
// The status bar's five panels: memory figures, "Status", the size estimate,
// the render progress (or the movie encoder's text) and the date with the
// time, refreshed every second.

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QSize>
#include <QString>

#include <array>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace gm {
class AppContext;
}

namespace gm::app {

class StatusPanels : public QObject
{
    Q_OBJECT
public:
    StatusPanels(QStatusBar *bar, const AppContext &ctx);

    // The text of panel 0-4 (empty out of range).
    QString text(int panel) const;
    // "Status" and the size estimate.
    void showStatus(const QString &text);
    void showSizeEstimate(const QString &text);
    // A text in the panel "Progress" (the movie encoder's); an empty text
    // gives the panel back to the render progress bar.
    void setProgressPanelText(const QString &text);
    void setProgress(qint64 done, qint64 total);
    void startProgress();
    void resetProgress();
    // The date, the time and the memory figures; the clock calls it every second.
    void showDate();
    void startClock();

    static QString sizeEstimateText(int sizeBarPosition, QSize sourceSize);
    static QString dateTimeText(const QDateTime &t, bool metric,
                                const QLocale &locale = QLocale(QLocale::English, QLocale::UnitedStates));

private:
    const AppContext &m_ctx;
    std::array<QLabel *, 5> m_status{};
    QProgressBar *m_progress = nullptr;
    QTimer *m_clock = nullptr;
};

} // namespace gm::app
