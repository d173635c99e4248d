#include "app/windows/ControlsWindow.h"

#include "app/ui/ScreenFit.h"
#include "app/ui/UiText.h"

#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace gm::app {

ControlsWindow::ControlsWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    // A tool window of the main window: the window manager keeps it above
    // the main window, and the dialogs and message boxes the program opens
    // come above it (a window that stays above everything would hide them
    // while they hold the main window modal).
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(uiText(260));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // A panel taller or wider than the screen scrolls inside the window.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ControlsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_layout->addWidget(m_scroll);
}

void ControlsWindow::dock(QWidget *panel, QWidget *home)
{
    if (m_docked == panel)
        return;
    if (m_docked) {
        m_scroll->takeWidget();
        m_docked->hide();
        m_docked->setParent(home);
    }
    m_docked = panel;
    if (panel) {
        m_scroll->setWidget(panel);
        panel->show();
    }
    fitToPanel();
}

QSize ControlsWindow::sizeFor(QSize panel, QSize room, int scrollBarExtent)
{
    QSize size = panel.boundedTo(room);
    // A cut side brings a scroll bar across the other side: make room for it
    // where the screen has it.
    if (size.height() < panel.height())
        size.setWidth(std::min(room.width(), size.width() + scrollBarExtent));
    if (size.width() < panel.width())
        size.setHeight(std::min(room.height(), size.height() + scrollBarExtent));
    return size;
}

void ControlsWindow::fitToPanel()
{
    if (!m_docked)
        return;
    const QSize wanted = m_docked->sizeHint().expandedTo(m_docked->minimumSizeHint());
    const QMargins margins = frameMargins(this);
    const QRect area = availableAreaFor(this, frameGeometry());
    const QSize room = area.isEmpty() ? wanted : area.size().shrunkBy(margins);
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    setFixedSize(sizeFor(wanted, room, bar));
}

void ControlsWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc is handled on release (hide); keep QDialog from rejecting on press.
    // An Esc that closes an open drop-down list never reaches here, so its
    // release does not hide the window.
    if (event->key() == Qt::Key_Escape) {
        if (!event->isAutoRepeat())
            m_escapePressed = true;
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ControlsWindow::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        const bool pressedHere = m_escapePressed;
        m_escapePressed = false;
        if (pressedHere)
            hide();
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void ControlsWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitToPanel();
    keepOnScreen();
}

void ControlsWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    keepOnScreen();
}

void ControlsWindow::keepOnScreen()
{
    if (!isVisible())
        return;
    const QScreen *shown = screen();
    if (!shown)
        return;
    const QRect avail = shown->availableGeometry();
    // The frame's margins count: the title bar must stay reachable.
    const QRect frame = frameGeometry();
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    const QSize outer = size().grownBy(margins);
    const int x = std::max(avail.left(), std::min(frame.left(), avail.right() + 1 - outer.width()));
    const int y = std::max(avail.top(), std::min(frame.top(), avail.bottom() + 1 - outer.height()));
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

void ControlsWindow::hideEvent(QHideEvent *event)
{
    m_escapePressed = false;
    QDialog::hideEvent(event);
}

} // namespace gm::app
