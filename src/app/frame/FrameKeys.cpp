#include "app/frame/FrameKeys.h"

#include "app/host/AppHost.h"
#include "app/ui/UiScale.h"
#include "app/views/CrazyView.h"
#include "app/views/DrawLinesView.h"
#include "app/windows/InfoWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>

namespace gm::app {

FrameKeys::FrameKeys(AppHost &host, QWidget *controls, DrawLinesView *drawView, std::function<void(QGroupBox *)> groupHelp)
    : QObject(&host)
    , m_host(host)
    , m_controls(controls)
    , m_drawView(drawView)
    , m_groupHelp(std::move(groupHelp))
{
    qApp->installEventFilter(this);
}

FrameKeys::~FrameKeys() { qApp->removeEventFilter(this); }

bool FrameKeys::paintingKeysApply() const { return m_host.artMode() == ArtCrazy || m_host.artMode() == ArtDraw; }

bool FrameKeys::isFirstKeyDelivery(QWidget *w) const
{
    if (!w || (w->window() != &m_host && w->window() != m_controls))
        return false;
    QWidget *focus = QApplication::focusWidget();
    return w == focus || (w->isWindow() && !(focus && w->isAncestorOf(focus)));
}

bool FrameKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Esc in the main window or the settings window stops a render; in the
        // pop-up window it only hides that window.
        auto *w = qobject_cast<QWidget *>(watched);
        if (ke->key() == Qt::Key_Escape && m_host.render().renderBusy() && w
            && (w->window() == &m_host || w->window() == m_controls))
            m_host.render().requestStop();
        // The painting keys of crazy characters and draw lines, once per key
        // (not again as the key travels up to the parents of the focus widget).
        if (paintingKeysApply() && isFirstKeyDelivery(w)) {
            m_host.crazyView()->keyPressed(ke);
            m_drawView->setEraserPointer(ke->modifiers() & Qt::ShiftModifier);
            if (m_host.artMode() == ArtCrazy && ke->matches(QKeySequence::Undo))
                m_host.crazyView()->undo();
        }
        // Ctrl+Z in the window takes back the last drawing step, Create or
        // texture of draw lines and the expander.
        if ((m_host.artMode() == ArtDraw || m_host.artMode() == ArtExpand) && ke->matches(QKeySequence::Undo)
            && w && w->window() == &m_host && isFirstKeyDelivery(w)) {
            if (auto *view = qobject_cast<LayeredArtView *>(m_host.currentArtView()))
                view->undo();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyRelease && paintingKeysApply()
        && isFirstKeyDelivery(qobject_cast<QWidget *>(watched))) {
        m_host.crazyView()->keyReleased(static_cast<QKeyEvent *>(event));
        m_drawView->setEraserPointer(false);
    }
    // Help corners: every group box that has an information text, in the
    // settings panels, on the Video page and in the print options window (the
    // application's filter sees the pointer's moves without mouse tracking).
    auto *box = qobject_cast<QGroupBox *>(watched);
    if (box && InfoWindow::informationNumber(box->objectName()) > 0) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QPoint p = me->position().toPoint();
            if (p.x() < 30 && p.y() < 20) {
                m_groupHelp(box);
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            const QPoint p = me->position().toPoint();
            const bool corner = p.x() >= s(10) && p.x() <= s(30) && p.y() >= 0 && p.y() <= s(20);
            box->setCursor(corner ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace gm::app
