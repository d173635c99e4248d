#pragma once
// The density mask's tool bar under its view: pen, eraser and fill (one of
// them chosen), "Restart" (a white mask, the pen again) and "Undo", then the
// pen width and transparency bars of the settings panels.

#include <QWidget>

#include <array>
#include <functional>

class QToolButton;

namespace gm::app {

class MaskView;

class MaskToolBar : public QWidget
{
    Q_OBJECT
public:
    // `bars` is put after the buttons; the bar is a child of `parent`.
    MaskToolBar(MaskView &view, QWidget *bars, QWidget *parent = nullptr);

    // The tools do nothing until this says the window is live.
    std::function<bool()> live;

    // 0 pen, 1 eraser, 2 fill, 3 restart, 4 undo.
    void selectTool(int tool);

private:
    MaskView &m_view;
    std::array<QToolButton *, 5> m_buttons{};
};

} // namespace gm::app
