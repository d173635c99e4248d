/*
 * Builds the row of mask buttons and turns each click into a call on the mask view or its editor;
 * a button's place in the row is the tool number that selectTool takes.
 */
#include "app/views/MaskToolBar.h"

#include "app/ui/DrawnIcons.h"
#include "app/views/MaskView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace gm::app {

namespace {

// A tool-button icon: a symbol drawn in the icons' letter font.
QIcon glyphIcon(const QString &text, QColor colour)
{
    return letterIcon(22, 14, [text, colour](QPainter &p) {
        p.setPen(colour);
        p.drawText(QRect(0, 0, 22, 22), Qt::AlignCenter, text);
    });
}

} // namespace

MaskToolBar::MaskToolBar(MaskView &view, QWidget *bars, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("MaskPanel"));
    auto *ml = new QHBoxLayout(this);
    ml->setContentsMargins(0, 4, 0, 0);
    const char *maskNames[] = {"MaskPenBtn", "MaskEraseBtn", "MaskFillBtn", "MaskRestartBtn", "UndoBtn"};
    const char *maskGlyphs[] = {"\u270E", "\u232B", "\u25A7", "\u21BA", "\u21B6"};
    for (int b = 0; b < 5; ++b) {
        auto *tb = new QToolButton(this);
        tb->setObjectName(QString::fromLatin1(maskNames[b]));
        tb->setIcon(glyphIcon(QString::fromUtf8(maskGlyphs[b]), QColor(0x2B, 0x4C, 0x6F)));
        tb->setIconSize(QSize(20, 20));
        // Only the first three stay pressed. Being auto-exclusive under one parent, they release
        // each other; restart and undo stay plain push buttons outside that set.
        tb->setCheckable(b < 3);
        tb->setAutoExclusive(b < 3);
        m_buttons[b] = tb;
        connect(tb, &QToolButton::clicked, this, [this, b] { selectTool(b); });
        ml->addWidget(tb);
    }
    m_buttons[0]->setChecked(true);
    ml->addSpacing(12);
    ml->addWidget(bars);
    ml->addStretch();
}

void MaskToolBar::selectTool(int tool)
{
    // An unset callback counts as live.
    if (live && !live())
        return;
    if (tool <= 2) {
        // The number is cast straight to MaskTool, so the button order must match the enum's
        // values.
        m_view.setTool(static_cast<MaskTool>(tool));
    } else if (tool == 3) {
        m_view.editor().restart();
        m_view.setTool(MaskTool::Pen);
        // setChecked emits no clicked, so selectTool is not entered again.
        m_buttons[0]->setChecked(true);
    } else {
        m_view.editor().undo();
    }
    m_view.update();
}

} // namespace gm::app
