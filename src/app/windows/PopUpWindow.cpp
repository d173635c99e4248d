/*
 * Keeps three sibling panels in one layout and switches between them by visibility. showProgPanel
 * and showPanel fill in the title, reveal one panel, record it in m_current, fit the window to it
 * and return at once, as the dialog is not modal. Cancel, Close and the About picture share
 * onCancel, which emits a signal before hiding; Escape hides without that signal. The OK button of
 * the divisions panel only reports its two values and leaves the window open.
 */
#include "app/windows/PopUpWindow.h"

#include "app/ui/UiText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace gm::app {

namespace {

// The About picture: a few rows of characters in the program's colours, drawn
// here so that no file is needed.
QPixmap aboutPicture(const QSize &size)
{
    QPixmap pm(size);
    pm.fill(QColor(0x1D, 0x3A, 0x4F));
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(11);
    p.setFont(f);
    const QString line = QStringLiteral("GLYPHMESH ");
    // Runs on across the rows instead of restarting. At 360 pixels a row has 45 cells, and the
    // text has 10 characters, so each row starts five characters further on than the one above.
    int i = 0;
    // drawText takes y as the baseline, so the first row starts at 12 to lie inside the picture.
    for (int y = 12; y < size.height(); y += 12) {
        for (int x = 0; x < size.width(); x += 8, ++i) {
            // t and u stay below 1, which keeps the HSV values within 0 to 1: hue runs from 0.52
            // towards 0.64 rightwards, while colours get stronger and darker downwards.
            const double t = double(x) / size.width();
            const double u = double(y) / size.height();
            p.setPen(QColor::fromHsvF(0.52 + 0.12 * t, 0.45 + 0.3 * u, 0.55 + 0.4 * (1 - u)));
            p.drawText(x, y, QString(line.at(i % line.size())));
        }
    }
    return pm;
}

} // namespace

int PopUpWindow::titleWidthFor(const QString &caption)
{
    // Title fonts are usually the bold application font, at most a little
    // larger; the title bar also holds the window icon and up to four buttons.
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    const QFontMetrics fm(f);
    // The allowance for icon and buttons follows the font height: a caption 200 wide in a font 20
    // high gives 200 + 120 + 32 = 352.
    return fm.horizontalAdvance(caption) + 6 * fm.height() + 32;
}

PopUpWindow::PopUpWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(uiText(261));
    setModal(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 14);

    // Progress
    m_progPanel = new QWidget(this);
    m_progPanel->setObjectName(QStringLiteral("ProgPanel"));
    auto *pl = new QVBoxLayout(m_progPanel);
    pl->setContentsMargins(0, 0, 0, 0);
    m_progLbl = new QLabel(m_progPanel);
    m_progLbl->setObjectName(QStringLiteral("ProgLbl"));
    m_gauge = new QProgressBar(m_progPanel);
    m_gauge->setObjectName(QStringLiteral("ProgGauge"));
    m_gauge->setMinimumWidth(380);
    m_gauge->setTextVisible(true);
    m_cancel = new QPushButton(m_progPanel);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press Cancel.
    m_cancel->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_cancel);
    pl->addWidget(m_progLbl);
    pl->addWidget(m_gauge);
    pl->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &PopUpWindow::onCancel);

    // About
    m_aboutPanel = new QWidget(this);
    m_aboutPanel->setObjectName(QStringLiteral("AboutPanel"));
    auto *al = new QVBoxLayout(m_aboutPanel);
    al->setContentsMargins(0, 0, 0, 0);
    m_image = new QLabel(m_aboutPanel);
    m_image->setObjectName(QStringLiteral("Image1"));
    // Drawn when About is first shown.
    m_image->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter() catches the mouse release instead.
    m_image->installEventFilter(this);
    m_product = new QLabel(QStringLiteral("Glyphmesh 7 (64 bit)"), m_aboutPanel);
    m_product->setObjectName(QStringLiteral("Label2"));
    QFont big = m_product->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    m_product->setFont(big);
    m_version = new QLabel(uiText(269).arg(QStringLiteral(GM_VERSION)), m_aboutPanel);
    m_version->setObjectName(QStringLiteral("VersionLbl"));
    m_credit = new QLabel(msgText(109), m_aboutPanel);
    m_credit->setObjectName(QStringLiteral("Label4"));
    m_credit->setWordWrap(true);
    al->addWidget(m_image);
    al->addWidget(m_product);
    al->addWidget(m_version);
    al->addWidget(m_credit);

    // PDF page grid
    m_pdfPanel = new QWidget(this);
    m_pdfPanel->setObjectName(QStringLiteral("PDFDivsPanel"));
    auto *gl = new QGridLayout(m_pdfPanel);
    gl->setContentsMargins(0, 0, 0, 0);
    m_horLbl = new QLabel(m_pdfPanel);
    m_horLbl->setObjectName(QStringLiteral("HorLbl"));
    m_verLbl = new QLabel(m_pdfPanel);
    m_verLbl->setObjectName(QStringLiteral("VertLbl"));
    m_horSpin = new QSpinBox(m_pdfPanel);
    m_horSpin->setObjectName(QStringLiteral("HorDivSpin"));
    m_verSpin = new QSpinBox(m_pdfPanel);
    m_verSpin->setObjectName(QStringLiteral("VerDivSpin"));
    for (QSpinBox *s : {m_horSpin, m_verSpin}) {
        s->setRange(1, 25);
        s->setValue(1);
    }
    m_pdfOk = new QPushButton(m_pdfPanel);
    m_pdfOk->setObjectName(QStringLiteral("PDFOKBtn"));
    m_pdfClose = new QPushButton(m_pdfPanel);
    m_pdfClose->setObjectName(QStringLiteral("PDFCancelBtn"));
    gl->addWidget(m_horLbl, 0, 0);
    gl->addWidget(m_horSpin, 0, 1);
    gl->addWidget(m_verLbl, 1, 0);
    gl->addWidget(m_verSpin, 1, 1);
    auto *br = new QHBoxLayout;
    br->addStretch();
    br->addWidget(m_pdfOk);
    br->addWidget(m_pdfClose);
    gl->addLayout(br, 2, 0, 1, 2);
    connect(m_pdfOk, &QPushButton::clicked, this,
            [this] { Q_EMIT pdfDivisionsAccepted(m_horSpin->value(), m_verSpin->value()); });
    connect(m_pdfClose, &QPushButton::clicked, this, &PopUpWindow::onCancel);

    // Hidden widgets take no room in a layout, so the window's size comes from the visible panel
    // alone.
    for (QWidget *w : {m_progPanel, m_aboutPanel, m_pdfPanel}) {
        outer->addWidget(w);
        w->hide();
    }
    // Ties the window to the layout's size hint: it follows the panel shown, and the user cannot
    // resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // Gives the buttons and grid labels their first texts. It uses the widgets without null
    // checks, so it must come after all of them are created.
    retranslate();
}

// Leaves the window title and the progress label as they are, since those come from the callers of
// the show methods.
void PopUpWindow::retranslate()
{
    m_cancel->setText(msgText(50));
    m_horLbl->setText(uiText(202));
    m_verLbl->setText(uiText(203));
    m_pdfOk->setText(uiText(151));
    m_pdfClose->setText(msgText(51));
    m_version->setText(uiText(269).arg(QStringLiteral(GM_VERSION)));
    m_credit->setText(msgText(109));
}

// titleWidthFor gives a width for the whole window, so the layout margins come off for the panel:
// with 14 on each side, a caption needing 500 makes the panel 472 wide, and short captions leave
// it at 380.
void PopUpWindow::showProgPanel(const QString &caption, const QString &label, qint64 maximum, qint64 value)
{
    setWindowTitle(caption);
    m_progLbl->setText(label);
    // The caption is the window title: make the window wide enough for the
    // window manager to show all of it next to its buttons.
    m_progPanel->setMinimumWidth(std::max(380, titleWidthFor(caption) - layout()->contentsMargins().left()
                                                   - layout()->contentsMargins().right()));
    // Mind the order: setProgress takes the value first, this method the maximum first.
    setProgress(value, maximum);
    m_aboutPanel->hide();
    m_pdfPanel->hide();
    m_progPanel->show();
    m_current = Panel::Progress;
    adjustSize();
    // Placed only when it comes up from hidden, so a window the user has moved stays put when this
    // is called again during a run.
    if (!isVisible())
        placeOverParent();
    show();
    raise();
}

void PopUpWindow::setProgress(qint64 done, qint64 total)
{
    // The bar works in int; scale large totals down.
    int scaleDown = 1;
    // Example: a total of 5,000,000,000 exceeds the limit of 1,073,741,823, so scaleDown becomes
    // 1024 and the maximum 4,882,812; a done value of half the total becomes 2,441,406.
    while (total / scaleDown > std::numeric_limits<int>::max() / 2)
        scaleDown *= 1024;
    // A total of zero or less gives a maximum of 0, which Qt shows as a busy bar.
    m_gauge->setMaximum(int(std::max<qint64>(0, total / scaleDown)));
    // Set after the maximum and clamped to it, because QProgressBar ignores a value outside its
    // range.
    m_gauge->setValue(int(std::clamp<qint64>(done / scaleDown, 0, m_gauge->maximum())));
}

void PopUpWindow::setProgressLabel(const QString &label) { m_progLbl->setText(label); }

void PopUpWindow::showPanel(Panel panel, const QString &caption)
{
    setWindowTitle(caption);
    m_progPanel->hide();
    m_aboutPanel->hide();
    m_pdfPanel->hide();
    // Panel::Progress falls through to the last choice and shows the label and bar as they were
    // last set.
    QWidget *w = panel == Panel::About ? m_aboutPanel : panel == Panel::PdfDivisions ? m_pdfPanel : m_progPanel;
    if (panel == Panel::About && m_image->pixmap().isNull())
        m_image->setPixmap(aboutPicture(QSize(360, 120)));
    // The whole caption shows in the title bar ("Set number of divisions" is
    // wider than the two spin boxes).
    if (panel == Panel::PdfDivisions)
        m_pdfPanel->setMinimumWidth(titleWidthFor(caption) - layout()->contentsMargins().left()
                                    - layout()->contentsMargins().right());
    w->show();
    m_current = panel;
    // Must precede placeOverParent(), which centres by the current width and height. Unlike
    // showProgPanel, this method centres the window on each call, even when it is already visible.
    adjustSize();
    placeOverParent();
    show();
    raise();
}

int PopUpWindow::horizontalDivisions() const { return m_horSpin->value(); }
int PopUpWindow::verticalDivisions() const { return m_verSpin->value(); }

void PopUpWindow::onCancel()
{
    // Listeners hear of the cancel first, then pending events, queued slots among them, run while
    // the window is still up, and only then does it hide. Other code can therefore run in the
    // middle of this method.
    Q_EMIT cancelled();
    QCoreApplication::processEvents();
    hide();
}

void PopUpWindow::placeOverParent()
{
    if (QWidget *p = parentWidget()) {
        const QRect pr = p->frameGeometry();
        // With the parent's centre at (960, 540), a window of 400 by 120 goes to (760, 480).
        // Without a parent the position is left alone.
        move(pr.center() - QPoint(width() / 2, height() / 2));
    }
}

void PopUpWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape hides the window; a running task goes on without it.
    if (event->key() == Qt::Key_Escape) {
        hide();
        // Returning here skips QDialog's own Escape handling, which would call reject().
        return;
    }
    QDialog::keyPressEvent(event);
}

bool PopUpWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A release of any mouse button counts as a click; returning true keeps the event from the
    // label.
    if (watched == m_image && event->type() == QEvent::MouseButtonRelease) {
        onCancel();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace gm::app
