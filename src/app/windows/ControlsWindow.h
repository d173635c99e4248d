#pragma once
// "Controls and Settings": a floating tool window above the main window that
// holds the settings panel of the pressed mode button. Esc pressed and
// released in it hides it (an Esc that closes a drop-down list only closes
// the list); the next mode button press shows it again.

#include <QDialog>

class QScrollArea;
class QVBoxLayout;

namespace gm::app {

class ControlsWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ControlsWindow(QWidget *parent = nullptr);

    // Takes the panel (the previous one is handed back to `home`, hidden) and
    // sizes the window to it.
    void dock(QWidget *panel, QWidget *home);
    QWidget *docked() const { return m_docked; }

    // The window's size for a panel of size `panel` on a screen with `room`
    // inside the frame: the panel's size, cut to the room, with a scroll
    // bar's `scrollBarExtent` added across a cut side where there is room.
    static QSize sizeFor(QSize panel, QSize room, int scrollBarExtent);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Moves the window back onto its screen when a wider panel (or a move)
    // would leave part of it off the screen.
    void keepOnScreen();
    // Sizes the window to the docked panel, no larger than its screen.
    void fitToPanel();
    QVBoxLayout *m_layout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_docked = nullptr;
    bool m_escapePressed = false;
};

} // namespace gm::app
