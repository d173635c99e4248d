#pragma once
// The keys that act anywhere in the window and the settings window (Esc
// stops a render; the painting keys of crazy characters and draw lines;
// Ctrl+Z of draw lines and the expander) and the help corners of the group
// boxes. It sees the events of the whole application before their widgets.

#include <QObject>

#include <functional>

class QGroupBox;
class QWidget;

namespace gm::app {

class AppHost;
class DrawLinesView;

class FrameKeys : public QObject
{
    Q_OBJECT
public:
    // `controls` is the settings window; `groupHelp` shows a group box's help.
    FrameKeys(AppHost &host, QWidget *controls, DrawLinesView *drawView, std::function<void(QGroupBox *)> groupHelp);
    ~FrameKeys() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A key event reaches the widget that gets it first (the focus widget,
    // or a window without one inside), not a parent it travels up to.
    bool isFirstKeyDelivery(QWidget *w) const;
    // The painting keys (Shift, Ctrl+Shift, Ctrl+Z, Page Up and Down) act
    // while crazy characters or draw lines is the art mode.
    bool paintingKeysApply() const;

    AppHost &m_host;
    QWidget *m_controls;
    DrawLinesView *m_drawView;
    std::function<void(QGroupBox *)> m_groupHelp;
};

} // namespace gm::app
