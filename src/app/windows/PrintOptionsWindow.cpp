/*
 * Collects the page settings for one picture, mirrors them in a small preview and turns them into
 * a print job. The controls themselves hold the settings: layout() reads them into a PrintLayout,
 * which feeds both the preview's scale and the job. initiate() must supply a picture before
 * printTheMosaic() can print. The job works on copies, so it can run through runInBackground or,
 * when that is not set, directly in the call. The dialogs and the printer check are callable
 * members, given defaults in the constructor.
 */
#include "app/windows/PrintOptionsWindow.h"

#include "app/ui/UiText.h"
#include "base/SafeFile.h"
#include "core/Numeric.h"
#include "output/Exporter.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace gm::app {

namespace {

constexpr int kPreviewSide = 420; // the square the page outline lies in
constexpr int kFrameInset = 5;
const double kSqrt2 = std::sqrt(2.0);

} // namespace

// The page as it will be printed: the sheet's outline (portrait or
// landscape), the picture at the chosen scale at the left or centred, and
// short marks where the sheets divide the page.
class PrintPreview : public QWidget
{
public:
    explicit PrintPreview(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("PageOutline"));
        setFixedSize(kPreviewSide, kPreviewSide);
    }

    // PrintOptionsWindow writes these fields directly. Setting one does not repaint, so update()
    // has to follow.
    QImage picture;
    bool landscape = true;
    bool centre = false;
    double scale = 1.0; // pixels of preview per pixel of picture
    int across = 1, down = 1;

    // The outline of the page inside the square.
    QRect outline() const
    {
        const int side = kPreviewSide - 2 * kFrameInset;
        // The sides stand in the ratio 1 to the root of 2, as on A-series paper: 410 / 1.4142
        // rounds to 290. Landscape is then 410 by 290 at (5, 65), portrait 290 by 410 at (65, 5).
        const int shortSide = roundHalfEven(side / kSqrt2);
        if (landscape)
            return QRect(kFrameInset, kFrameInset + (side - shortSide) / 2, side, shortSide);
        return QRect(kFrameInset + (side - shortSide) / 2, kFrameInset, shortSide, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QRect page = outline();
        p.fillRect(page, Qt::white);
        if (!picture.isNull()) {
            // The page holds the picture fitted; the scale shrinks it about
            // where the full-size picture would stand.
            const double fit = std::min(double(page.width()) / picture.width(),
                                        double(page.height()) / picture.height());
            // A 420 by 210 picture on the 410 by 290 page has fit 0.976 and becomes 410 by 205;
            // centring then moves it down by 42.5.
            const QSizeF full(picture.width() * fit, picture.height() * fit);
            QPointF origin = page.topLeft();
            if (centre)
                origin += QPointF((page.width() - full.width()) / 2, (page.height() - full.height()) / 2);
            // Applied as a share of the fitted size: 1 keeps the whole fit, 0.5 halves both sides.
            const double u = std::clamp(scale, 0.0, 1.0);
            const QSizeF shown(full.width() * u, full.height() * u);
            origin += QPointF((full.width() - shown.width()) / 2, (full.height() - shown.height()) / 2);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRectF(origin, shown), picture);
        }
        p.setPen(palette().color(QPalette::ButtonText));
        // A one-pixel outline drawn by drawRect reaches one pixel past the given width and height;
        // the adjustment keeps it on the white page.
        p.drawRect(page.adjusted(0, 0, -1, -1));
        // Division marks on the edges.
        const int mark = 8;
        // Starts at 1 and stops before across, so the page's own edges get no mark and a single
        // sheet gets none at all. Three sheets over 410 pixels put marks 137 and 273 from the left
        // edge.
        for (int k = 1; k < across; ++k) {
            const int x = page.left() + roundHalfEven(double(k) * page.width() / across);
            p.drawLine(x, page.top(), x, page.top() + mark);
            p.drawLine(x, page.bottom(), x, page.bottom() - mark);
        }
        for (int k = 1; k < down; ++k) {
            const int y = page.top() + roundHalfEven(double(k) * page.height() / down);
            p.drawLine(page.left(), y, page.left() + mark, y);
            p.drawLine(page.right(), y, page.right() - mark, y);
        }
    }
};

PrintOptionsWindow::PrintOptionsWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setModal(false);

    m_preview = new PrintPreview(this);

    m_orientGroup = new QGroupBox(this);
    m_orientGroup->setObjectName(QStringLiteral("OrientationGroup"));
    m_orient1 = new QRadioButton(m_orientGroup);
    m_orient1->setObjectName(QStringLiteral("Orient1"));
    m_orient2 = new QRadioButton(m_orientGroup);
    m_orient2->setObjectName(QStringLiteral("Orient2"));
    m_orient1->setChecked(true);
    auto *ol = new QVBoxLayout(m_orientGroup);
    ol->addWidget(m_orient1);
    ol->addWidget(m_orient2);

    m_positionGroup = new QGroupBox(this);
    m_positionGroup->setObjectName(QStringLiteral("PositionGroup"));
    m_centre = new QRadioButton(m_positionGroup);
    m_centre->setObjectName(QStringLiteral("CenterBox"));
    m_fill = new QRadioButton(m_positionGroup);
    m_fill->setObjectName(QStringLiteral("FillBox"));
    m_fill->setChecked(true);
    m_scaleCaption = new QLabel(m_positionGroup);
    m_scaleCaption->setObjectName(QStringLiteral("Label2"));
    m_scaleBar = new QSlider(Qt::Horizontal, m_positionGroup);
    m_scaleBar->setObjectName(QStringLiteral("ScaleBar"));
    m_scaleLbl = new QLabel(m_positionGroup);
    m_scaleLbl->setObjectName(QStringLiteral("Label3"));
    m_scaleLbl->setMinimumWidth(40);
    auto *pg = new QGridLayout(m_positionGroup);
    pg->addWidget(m_centre, 0, 0, 1, 3);
    pg->addWidget(m_fill, 1, 0, 1, 3);
    pg->addWidget(m_scaleCaption, 2, 0);
    pg->addWidget(m_scaleBar, 2, 1);
    pg->addWidget(m_scaleLbl, 2, 2);

    // The two pairs are radio groups of their own.
    auto *orientButtons = new QButtonGroup(this);
    orientButtons->addButton(m_orient1);
    orientButtons->addButton(m_orient2);
    auto *positionButtons = new QButtonGroup(this);
    positionButtons->addButton(m_centre);
    positionButtons->addButton(m_fill);

    m_horLbl = new QLabel(this);
    m_horLbl->setObjectName(QStringLiteral("Label4"));
    m_horSpin = new QSpinBox(this);
    m_horSpin->setObjectName(QStringLiteral("HorSpin"));
    m_horSpin->setRange(1, kMaxPrintPages);
    m_verLbl = new QLabel(this);
    m_verLbl->setObjectName(QStringLiteral("Label5"));
    m_verSpin = new QSpinBox(this);
    m_verSpin->setObjectName(QStringLiteral("VerSpin"));
    m_verSpin->setRange(1, kMaxPrintPages);
    auto *pages = new QGridLayout;
    pages->addWidget(m_horLbl, 0, 0);
    pages->addWidget(m_horSpin, 0, 1);
    pages->addWidget(m_verLbl, 1, 0);
    pages->addWidget(m_verSpin, 1, 1);

    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *right = new QVBoxLayout;
    right->addWidget(m_orientGroup);
    right->addWidget(m_positionGroup);
    right->addLayout(pages);
    right->addStretch();
    right->addLayout(buttons);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(m_preview, 0, Qt::AlignTop);
    outer->addLayout(right);

    // Connected only now, so the defaults and ranges set above run no slot on a half-built window.
    // One button of each radio pair is enough, because a switch within the pair toggles both.
    connect(m_orient1, &QRadioButton::toggled, this, [this] { changeOrientation(); });
    connect(m_centre, &QRadioButton::toggled, this, [this] { centreImage(); setPageFill(); });
    connect(m_scaleBar, &QSlider::valueChanged, this, [this] { scaleChange(); });
    connect(m_horSpin, &QSpinBox::valueChanged, this, [this] { setNrOfPages(); });
    connect(m_verSpin, &QSpinBox::valueChanged, this, [this] { setNrOfPages(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { printTheMosaic(); });
    connect(m_cancel, &QPushButton::clicked, this, &PrintOptionsWindow::cancelPrinting);

    // Default for a replaceable step: returns true when the user accepts, after the dialog has set
    // up the printer passed in. printTheMosaic() takes false as backing out.
    printDialog = [this](QPrinter &printer) {
        QPrintDialog dialog(&printer, this);
        // Only the printer is chosen here; the window sets everything else.
        dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions());
        return dialog.exec() == QDialog::Accepted;
    };
    havePrinter = [] { return !QPrinterInfo::availablePrinters().isEmpty(); };
    // An empty result means that the user cancelled.
    askPdfFile = [this] {
        return QFileDialog::getSaveFileName(this, uiText(262), QDir::homePath(),
                                            uiText(263));
    };
    // The captions were all created empty. The call has to follow the creation of every widget, as
    // retranslate() uses them unchecked.
    retranslate();
}

void PrintOptionsWindow::retranslate()
{
    setWindowTitle(uiText(264));
    m_orientGroup->setTitle(QLatin1Char(' ') + uiText(167) + QLatin1Char(' '));
    m_orient1->setText(uiText(160));
    m_orient2->setText(uiText(161));
    m_positionGroup->setTitle(QLatin1Char(' ') + uiText(166) + QLatin1Char(' '));
    m_centre->setText(uiText(162));
    m_fill->setText(uiText(163));
    m_scaleCaption->setText(uiText(165));
    m_horLbl->setText(uiText(172));
    m_verLbl->setText(uiText(185));
    m_ok->setText(uiText(130));
    m_cancel->setText(uiText(164));
    // Tips and widgets are paired by position; a new entry needs both arrays and the loop's count
    // extended.
    const int tips[] = {128, 129, 130, 131, 132, 133, 134};
    QWidget *tipped[] = {m_orient1, m_orient2, m_centre, m_fill, m_scaleBar, m_horSpin, m_verSpin};
    for (int k = 0; k < 7; ++k)
        tipped[k]->setToolTip(tipText(tips[k]));
}

// Follows the orientation now shown in the preview: 410 by 290 for landscape, 290 by 410 for
// portrait.
QSize PrintOptionsWindow::previewArea() const
{
    const QRect page = m_preview->outline();
    return page.size();
}

void PrintOptionsWindow::initiate(const QImage &picture)
{
    // The full-size picture is kept for printing; the preview gets a reduced copy.
    m_picture = picture;
    m_preview->picture = picture.isNull() ? QImage()
                                          : picture.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation);
    const int side = kPreviewSide - 2 * kFrameInset;
    // Preview pixels per picture pixel when the width fills the long side: 0.5 for a picture 820
    // wide. The null check also avoids dividing by a width of 0.
    m_fitScale = picture.isNull() ? 1.0 : double(side) / picture.width();
    // Holds until the method ends, so changes to the bar do not call scaleChange() by signal;
    // changeOrientation() below reaches it directly, once the range is complete.
    QSignalBlocker block(m_scaleBar);
    // The bar counts percent of the picture's own size, from a tenth of the fit to the whole fit:
    // 5 to 50 for a fit of 0.5. The lower limit of 1 keeps the bar off zero for very wide
    // pictures.
    m_scaleBar->setRange(std::max(1, roundHalfEven(m_fitScale * 10)), std::max(1, roundHalfEven(m_fitScale * 100)));
    m_scaleBar->setValue(m_scaleBar->maximum());
    changeOrientation();
    setNrOfPages();
}

// Hides QWidget::layout(): within this class, layout() means the print settings, not the Qt
// layout.
PrintLayout PrintOptionsWindow::layout() const
{
    PrintLayout l;
    l.landscape = m_orient1->isChecked();
    l.centre = m_centre->isChecked();
    // Turns the bar's percentage into a share of the fit: 25 with a fit of 0.5 gives 0.25 / 0.5 =
    // 0.5.
    l.userScale = std::min(1.0, (m_scaleBar->value() / 100.0) / m_fitScale);
    // For a picture 850 wide the fit is 0.4824 and the bar ends at 48, which alone would give
    // 0.995 instead of 1.
    if (m_scaleBar->value() >= m_scaleBar->maximum())
        l.userScale = 1.0; // the whole fit, whatever the rounding of the bar's range
    l.across = m_horSpin->value();
    l.down = m_verSpin->value();
    return l;
}

void PrintOptionsWindow::changeOrientation()
{
    m_preview->landscape = m_orient1->isChecked();
    setPageFill();
    centreImage();
}

void PrintOptionsWindow::centreImage()
{
    m_preview->centre = m_centre->isChecked();
    // Besides the position, this method settles whether the scale controls can be used: they are
    // off while m_fill is checked, as that choice holds the bar at its maximum.
    const bool scalable = !m_fill->isChecked();
    m_scaleBar->setEnabled(scalable);
    m_scaleCaption->setEnabled(scalable);
    m_scaleLbl->setEnabled(scalable);
    m_preview->update();
}

void PrintOptionsWindow::setPageFill()
{
    if (m_fill->isChecked())
        m_scaleBar->setValue(m_scaleBar->maximum());
    // Called outright because setValue() signals only when the value changes, and not at all while
    // initiate() blocks the bar.
    scaleChange();
    centreImage();
}

void PrintOptionsWindow::scaleChange()
{
    const PrintLayout l = layout();
    m_preview->scale = l.userScale;
    // The label shows the share of the fit, not the bar's value: a bar at 25 in the range 5 to 50
    // reads 50%.
    const double shown = std::min(100.0, l.userScale * 100.0);
    m_scaleLbl->setText(QString::asprintf("%2.0f", shown) + QLatin1Char('%'));
    m_preview->update();
}

void PrintOptionsWindow::setNrOfPages()
{
    m_preview->across = m_horSpin->value();
    m_preview->down = m_verSpin->value();
    m_preview->update();
}

void PrintOptionsWindow::cancelPrinting() { hide(); }

// Returns false when there is no picture, when the user backs out or when a direct run fails. With
// runInBackground set, its result is passed on and a failure of the job arrives through the
// callback.
bool PrintOptionsWindow::printTheMosaic()
{
    // Holds this and is copied into the background callback, so the window must outlive the job.
    auto report = [this](const QString &message) {
        if (showError)
            showError(message);
    };
    if (m_picture.isNull()) {
        report(msgText(110));
        return false;
    }
    // Settings are read once, here; later changes to the controls do not reach this job.
    const PrintLayout l = layout();
    hide();
    // The printer lives as long as the printing, which may run on a worker.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QString::fromLatin1(kPrintJobTitle));
    printer->setPageOrientation(l.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QString pdfPath;
    // An unset havePrinter counts as having a printer and leads to the print dialog.
    if (havePrinter && !havePrinter()) {
        // No printer on this machine: the sheets go into a PDF file.
        pdfPath = askPdfFile ? askPdfFile() : QString();
        if (pdfPath.isEmpty()) {
            // Backing out brings the window back with its settings, here and after the print
            // dialog.
            show();
            return false;
        }
        // "out" becomes "out.pdf", while "OUT.PDF" stays as typed.
        if (!pdfPath.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            pdfPath += QStringLiteral(".pdf");
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else if (!printDialog || !printDialog(*printer)) {
        show();
        return false;
    }
    // Comes before the size is read, because the paintable rectangle depends on the margins.
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // The printable size is read before the orientation may change again for an uneven grid.
    const QSize printable = printer->pageLayout().paintRectPixels(printer->resolution()).size();
    printer->setPageOrientation(printLandscape(l, previewArea()) ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Everything is captured by value and this is left out, so the job touches no widget and can
    // run on a worker. Keep it so when adding to it.
    PrintWork work = [printer, picture = m_picture, printable, l, pdfPath](const ProgressFn &progress, QString *error) {
        const QImage page = printPage(picture, printable, l, error);
        if (page.isNull())
            return false;
        // Shared by both outputs: cuts the page into the across by down tiles and prints them,
        // with a way to abort the printer.
        const auto sheets = [&](QString *why) {
            return printTileSheets(*printer, printTiles(page, l.across, l.down), why, progress,
                                   [printer] { printer->abort(); });
        };
        if (pdfPath.isEmpty())
            return sheets(error);
        return writeThroughTemporaryFile(
            pdfPath,
            [&](const QString &temporary, QString *why) {
                // The name must be set before the sheets are drawn, as the printer opens its
                // output when painting begins. The printer is given just the temporary name; the
                // chosen path goes to the helper.
                printer->setOutputFileName(temporary);
                return sheets(why);
            },
            error);
    };
    if (runInBackground) {
        return runInBackground(msgText(306), std::move(work), [report](bool ok, const QString &error) {
            // Cancel drops the job; that is no error.
            if (!ok && error != exportCancelledMessage())
                report(error);
        });
    }
    QString error;
    // Without a background runner the job blocks this call and gets an empty progress callback.
    if (!work({}, &error)) {
        report(error);
        return false;
    }
    return true;
}

} // namespace gm::app
