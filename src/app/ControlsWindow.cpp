/*
 * Hosts one settings panel at a time in a small tool window that stays on top. dock() borrows a
 * panel, hands the previous one back to a home widget, and the layout keeps the window at the
 * panel's size. Escape hides the window, so the panel stays docked.
 */
#include "app/ControlsWindow.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace gm::app {

ControlsWindow::ControlsWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Controls and Settings"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ControlsWindow::dock(QWidget *panel, QWidget *home)
{
    if (m_docked == panel)
        return;
    if (m_docked) {
        m_layout->removeWidget(m_docked);
        m_docked->hide();
        // The outgoing panel goes to the `home` of this call; a null `panel` just empties the
        // window.
        m_docked->setParent(home);
    }
    m_docked = panel;
    if (panel) {
        panel->setParent(this);
        m_layout->addWidget(panel);
        panel->show();
    }
    adjustSize();
}

void ControlsWindow::keyPressEvent(QKeyEvent *event)
{
    // Esc is handled on release (hide); keep QDialog from rejecting on press.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ControlsWindow::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat releases are skipped, so a held key hides nothing until it is let go.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        hide();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

} // namespace gm::app
