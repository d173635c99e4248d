/*
 * Builds the row of zoom controls and keeps the target view's scale, the slider and the percent
 * label in step. Buttons and slider both end in zoom(), which sets the target's scale and then
 * writes the label. Going the other way, showTargetScale() takes over a scale the target already
 * has. fit() works on the view it is handed, which need not be the current target.
 */
#include "app/canvas/ZoomBar.h"

#include "core/Numeric.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace gm::app {

namespace {
// Fit stops where the bar stops: a small picture is not blown up past 200 %.
constexpr double kLargestFit = 2.0;
} // namespace

ZoomBar::ZoomBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZoomPanel"));
    auto *zl = new QHBoxLayout(this);
    zl->setContentsMargins(0, 4, 0, 0);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("Label10"));
    zl->addWidget(m_caption);
    // The index is also the button number zoom() expects, so both arrays must keep the order fit,
    // 100 %, 200 %.
    const char *zoomNames[] = {"ZoomBtn0", "ZoomBtn1", "ZoomBtn2"};
    const char *zoomTexts[] = {"Fit", "100%", "200%"};
    for (int z = 0; z < 3; ++z) {
        auto *b = new QPushButton(QString::fromLatin1(zoomTexts[z]), this);
        b->setObjectName(QString::fromLatin1(zoomNames[z]));
        connect(b, &QPushButton::clicked, this, [this, z] { zoom(z); });
        zl->addWidget(b);
    }
    m_bar = new QSlider(Qt::Horizontal, this);
    m_bar->setObjectName(QStringLiteral("ZoomBar"));
    m_bar->setRange(5, 200);
    m_bar->setValue(100);
    // A narrow window shortens the bars rather than grows.
    m_bar->setMinimumWidth(80);
    m_bar->setMaximumWidth(220);
    connect(m_bar, &QSlider::valueChanged, this, [this] { zoom(-1); });
    zl->addWidget(m_bar);
    m_label = new QLabel(QStringLiteral("100%"), this);
    m_label->setObjectName(QStringLiteral("ZoomLbl"));
    m_label->setMinimumWidth(44);
    zl->addWidget(m_label);
    zl->addSpacing(16);
    m_transLbl = new QLabel(this);
    m_transLbl->setObjectName(QStringLiteral("TransLbl"));
    m_transBar = new QSlider(Qt::Horizontal, this);
    m_transBar->setObjectName(QStringLiteral("TransBar"));
    m_transBar->setRange(0, 100);
    m_transBar->setValue(75);
    m_transBar->setMinimumWidth(60);
    m_transBar->setMaximumWidth(140);
    zl->addWidget(m_transLbl);
    zl->addWidget(m_transBar);
    setTransparencyShown(false);
    zl->addStretch();
}

// The pointer is kept but not owned; the slider and label keep their old values until
// showTargetScale(), fit() or zoom() runs.
void ZoomBar::setTarget(Zoomable *target) { m_target = target; }

void ZoomBar::setBar(int percent)
{
    // Without the block the move would come back as zoom(-1): showTargetScale() on a target at
    // 0.333 sets the bar to 33, which would then change the scale to 0.33.
    m_bar->blockSignals(true);
    m_bar->setValue(std::clamp(percent, 5, 200));
    m_bar->blockSignals(false);
}

void ZoomBar::fit(Zoomable *view)
{
    if (!view)
        return;
    const double scale = std::min(view->fitScale(0.95), kLargestFit);
    // Also turns away a NaN, which a plain scale <= 0 test would let through.
    if (!(scale > 0))
        return;
    view->setScale(scale);
    m_fitScale = scale;
    setBar(roundHalfEven(m_fitScale * 100));
    m_label->setText(QStringLiteral("%1%").arg(roundHalfEven(m_fitScale * 100)));
}

void ZoomBar::zoom(int button)
{
    if (!m_target)
        return;
    if (button >= 0) {
        int value = 100;
        if (button == 0) {
            // Without a picture the fit is 0 and the button acts as 100 %. A fit of 0.034 gives
            // value 3; the bar stops at 5 while the target gets 0.034.
            const double fit = m_target->fitScale(0.95);
            m_fitScale = fit > 0 ? std::min(fit, kLargestFit) : 1.0;
            value = roundHalfEven(m_fitScale * 100);
        } else if (button == 2) {
            value = 200;
        }
        setBar(value);
        // Fit may go below the bar's 5 %: use the exact fit then.
        m_target->setScale(button == 0 ? m_fitScale : value / 100.0);
    } else {
        m_target->setScale(m_bar->value() / 100.0);
    }
    m_label->setText(QStringLiteral("%1%").arg(roundHalfEven(m_target->scale() * 100)));
}

void ZoomBar::showTargetScale()
{
    if (!m_target)
        return;
    setBar(roundHalfEven(m_target->scale() * 100));
    m_label->setText(QStringLiteral("%1%").arg(m_bar->value()));
}

void ZoomBar::setTransparencyShown(bool shown)
{
    m_transLbl->setVisible(shown);
    m_transBar->setVisible(shown);
}

} // namespace gm::app
