#pragma once
// The "Print options" window: orientation, centring, scale and how many
// sheets the result is spread over, with a preview of the page, its outline
// and the marks where the sheets divide it. "Print" asks for the printer and
// prints the result cut into tiles, one tile per sheet.

#include "output/PrintTiles.h"

#include "render/toolkit/RenderTypes.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QGroupBox;

namespace gm::app {

class PrintPreview;

class PrintOptionsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PrintOptionsWindow(QWidget *parent = nullptr);

    // Prepares the window for a picture (FormInitiate): preview, fit scale,
    // scale bar at its maximum, outlines and division marks.
    void initiate(const QImage &picture);

    // The choices as the printing reads them.
    PrintLayout layout() const;
    // The area the preview may fill, in pixels.
    QSize previewArea() const;
    double fitScale() const { return m_fitScale; }

    // "Print": asks for the printer (through `printDialog`) and prints; on a
    // machine without a printer it asks for a PDF file (through `askPdfFile`)
    // and prints the sheets into it. Returns false when nothing was printed
    // (dialog cancelled or an error).
    bool printTheMosaic();
    // "Cancel": hides the window.
    void cancelPrinting();

    // Hooks (tests replace them): the printer dialog, run with the printer
    // set up (true to print), and the error report.
    std::function<bool(QPrinter &printer)> printDialog;
    // Whether a printer is installed, and the PDF file to print into when none is.
    std::function<bool()> havePrinter;
    std::function<QString()> askPdfFile;
    std::function<void(const QString &message)> showError;
    // Runs the printing off the user-interface thread with the progress
    // window (the main window sets it; without it the sheets print at once).
    using PrintWork = std::function<bool(const ProgressFn &progress, QString *error)>;
    std::function<bool(const QString &label, PrintWork work, std::function<void(bool ok, const QString &error)> done)>
        runInBackground;

    void retranslate();

    QRadioButton *landscapeButton() const { return m_orient1; }
    QRadioButton *portraitButton() const { return m_orient2; }
    QRadioButton *centreButton() const { return m_centre; }
    QRadioButton *fillButton() const { return m_fill; }
    QSlider *scaleBar() const { return m_scaleBar; }
    QLabel *scaleLabel() const { return m_scaleLbl; }
    QSpinBox *acrossSpin() const { return m_horSpin; }
    QSpinBox *downSpin() const { return m_verSpin; }

private:
    void changeOrientation();
    void centreImage();
    void setPageFill();
    void scaleChange();
    void setNrOfPages();

    QImage m_picture;
    double m_fitScale = 1.0;
    PrintPreview *m_preview = nullptr;
    QGroupBox *m_orientGroup = nullptr;
    QGroupBox *m_positionGroup = nullptr;
    QRadioButton *m_orient1 = nullptr;
    QRadioButton *m_orient2 = nullptr;
    QRadioButton *m_centre = nullptr;
    QRadioButton *m_fill = nullptr;
    QLabel *m_scaleCaption = nullptr;
    QSlider *m_scaleBar = nullptr;
    QLabel *m_scaleLbl = nullptr;
    QLabel *m_horLbl = nullptr;
    QLabel *m_verLbl = nullptr;
    QSpinBox *m_horSpin = nullptr;
    QSpinBox *m_verSpin = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace gm::app
