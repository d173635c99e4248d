#pragma once
// The expander's view: the canvas as large as the view, layer 0 the pattern
// the user draws (strokes that widen or pulse), layer 1 the text laid along
// the lines. The mouse feeds the line model; the layout is redone at every
// release (when asked) and on Create.

#include "app/views/LayeredArtView.h"
#include "render/Expander.h"

class QPushButton;
class QRadioButton;
class QWidget;

namespace gm::app {

class ExpanderView : public LayeredArtView
{
    Q_OBJECT
public:
    enum Layer { Pattern = 0, TextLayer = 1 };

    explicit ExpanderView(AppHost &window);

    QWidget *widget() const override { return m_box; }
    void installStart() override;
    // Save picture takes the printable page of the "Print size", drawn from
    // the placed characters (null before any layout).
    QImage result() const override;
    // The page keeps its transparency in PNG and TIFF and lies on white in
    // BMP and JPEG.
    PictureWriter pictureWriter() const override;

    // The text along every line; the status line says when there is no text.
    void layoutText();
    void eraseAll();
    void removeLastLine();
    void showTextLayer(bool show);

    const ExpanderDrawing &drawing() const { return m_drawing; }
    QSize canvasSize() const;
    QPushButton *eraseButton() const { return m_erase; }
    QPushButton *removeButton() const { return m_remove; }
    QRadioButton *patternRadio() const { return m_showPattern; }
    QRadioButton *textRadio() const { return m_showText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureCanvas();
    void pressed(const QPoint &p, Qt::MouseButton button);
    void moved(const QPoint &p);
    void released();

    QWidget *m_box;
    QPushButton *m_erase;
    QPushButton *m_remove;
    QRadioButton *m_showPattern;
    QRadioButton *m_showText;
    // The canvas's viewport, watched for its size. Compared, never called:
    // the filter also sees events while the widgets are being destroyed.
    QObject *m_viewport = nullptr;
    ExpanderDrawing m_drawing;
    bool m_laidOut = false;
};

} // namespace gm::app
