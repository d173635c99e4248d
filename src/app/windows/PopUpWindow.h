#pragma once
// The small shared pop-up window: the progress panel with Cancel while a
// render runs, the "About" panel, and the panel that asks for the page grid of
// a PDF export. One panel shows at a time.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace gm::app {

class PopUpWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Panel { Progress, About, PdfDivisions };

    explicit PopUpWindow(QWidget *parent = nullptr);

    // Caption, label, maximum and value; shows the progress panel alone,
    // without waiting.
    void showProgPanel(const QString &caption, const QString &label, qint64 maximum, qint64 value);
    void setProgress(qint64 done, qint64 total);
    void setProgressLabel(const QString &label);
    // Shows one of the other panels with the given caption.
    void showPanel(Panel panel, const QString &caption);
    Panel currentPanel() const { return m_current; }
    // The window width that leaves room for a caption in the title bar.
    static int titleWidthFor(const QString &caption);

    int horizontalDivisions() const;
    int verticalDivisions() const;

    // Texts that come from the language table.
    void retranslate();

    QProgressBar *gauge() const { return m_gauge; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *progressLabel() const { return m_progLbl; }

Q_SIGNALS:
    // Cancel, a click on the About picture, or Close of the divisions panel.
    void cancelled();
    void pdfDivisionsAccepted(int across, int down);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onCancel();
    void placeOverParent();

    Panel m_current = Panel::Progress;
    QWidget *m_progPanel = nullptr;
    QWidget *m_aboutPanel = nullptr;
    QWidget *m_pdfPanel = nullptr;
    QProgressBar *m_gauge = nullptr;
    QLabel *m_progLbl = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_image = nullptr;
    QLabel *m_product = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_credit = nullptr;
    QLabel *m_horLbl = nullptr;
    QLabel *m_verLbl = nullptr;
    QSpinBox *m_horSpin = nullptr;
    QSpinBox *m_verSpin = nullptr;
    QPushButton *m_pdfOk = nullptr;
    QPushButton *m_pdfClose = nullptr;
};

} // namespace gm::app
