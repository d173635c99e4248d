/*
 * Keeps one bit per art mode for unsaved work and words and asks the question about it. mark() and
 * clear() set the bits, views() narrows them to views that have a result, and question() and ask()
 * turn those into the user's answer.
 */
#include "app/frame/UnsavedWork.h"

#include "app/ui/UiText.h"
#include "app/views/ArtView.h"

#include <QMessageBox>

namespace gm::app {

void UnsavedWork::mark(int artMode)
{
    // Modes outside the 32 bits are ignored, since shifting by 32 or more is undefined.
    if (artMode > ArtNone && artMode < 32)
        m_arts |= 1u << artMode;
}

void UnsavedWork::clear(int artMode)
{
    if (artMode > ArtNone && artMode < 32)
        m_arts &= ~(1u << artMode);
}

bool UnsavedWork::holds(int artMode) const { return artMode > ArtNone && artMode < 32 && (m_arts >> artMode & 1u); }

QList<ArtView *> UnsavedWork::views(std::span<ArtView *const> views) const
{
    QList<ArtView *> out;
    // Marked work without a result is left out, as there is no picture to save.
    for (ArtView *view : views)
        if (holds(view->artMode()) && !view->result().isNull())
            out << view;
    return out;
}

QString UnsavedWork::question(const QStringList &names) { return question(names, msgText(96)); }

QString UnsavedWork::question(const QStringList &names, const QString &then)
{
    return msgText(95).arg(names.join(QStringLiteral(", "))) + QStringLiteral("\n\n") + then;
}

UnsavedWork::Answer UnsavedWork::ask(QWidget *parent, const QString &question)
{
    switch (QMessageBox::question(parent, parent->windowTitle(), question,
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save: return Answer::Save;
    case QMessageBox::Discard: return Answer::Discard;
    // Closing the box or pressing Escape also counts as Cancel.
    default: return Answer::Cancel;
    }
}

} // namespace gm::app
