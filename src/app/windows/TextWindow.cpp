/*
 * Shows the source text in an editable box with its counts and hands the edited lines out by
 * signal; it neither applies nor saves them itself. showText fills the window and may be called
 * again while it is open.
 */
#include "app/windows/TextWindow.h"

#include "app/ui/UiText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace gm::app {

TextWindow::TextWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(uiText(266));
    auto *l = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("RichText"));
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setMinimumSize(520, 380);
    l->addWidget(m_edit);
    auto *row = new QHBoxLayout;
    auto *stats = new QVBoxLayout;
    m_stat1 = new QLabel(this);
    m_stat1->setObjectName(QStringLiteral("StatLbl1"));
    m_stat2 = new QLabel(this);
    m_stat2->setObjectName(QStringLiteral("StatLbl2"));
    stats->addWidget(m_stat1);
    stats->addWidget(m_stat2);
    row->addLayout(stats);
    row->addStretch();
    m_update = new QPushButton(uiText(267), this);
    m_update->setObjectName(QStringLiteral("UpdateBtn"));
    m_save = new QPushButton(uiText(268), this);
    m_save->setObjectName(QStringLiteral("TextCancelBtn"));
    // Buttons in a QDialog are auto-default, so Enter could press one of them; this turns that
    // off.
    m_update->setAutoDefault(false);
    m_save->setAutoDefault(false);
    row->addWidget(m_update);
    row->addWidget(m_save);
    l->addLayout(row);
    // A fixed border: the window keeps the size of its contents.
    l->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_update, &QPushButton::clicked, this, [this] { Q_EMIT updateRequested(editedLines()); });
    connect(m_save, &QPushButton::clicked, this, [this] { Q_EMIT saveRequested(editedLines()); });
}

// The counts come from the caller and stay as given while the user types. They are stored before
// retranslate, which writes them into the labels.
void TextWindow::showText(const QStringList &lines, int lineCount, long long charCount)
{
    m_lines = lineCount;
    m_chars = charCount;
    m_edit->setPlainText(lines.join(QLatin1Char('\n')));
    retranslate();
    // Only a hidden window is centred on its parent; a visible one stays where the user moved it.
    if (!isVisible() && parentWidget()) {
        // Before its first showing the window has no laid-out size yet.
        adjustSize();
        move(parentWidget()->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

// A final line break gives an empty last line: "a\nb\n" becomes "a", "b" and "". An empty box
// gives one empty line, not an empty list.
QStringList TextWindow::editedLines() const
{
    QString t = m_edit->toPlainText();
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t.split(QLatin1Char('\n'));
}

void TextWindow::retranslate()
{
    setWindowTitle(uiText(266));
    m_update->setText(uiText(267));
    m_save->setText(uiText(268));
    m_stat1->setText(QStringLiteral("%1: %2").arg(msgText(19), QString::number(m_lines)));
    m_stat2->setText(QStringLiteral("%1: %2").arg(msgText(18), QString::number(m_chars)));
}

} // namespace gm::app
