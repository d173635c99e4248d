#include "app/host/AppHost.h"

#include "app/ui/UiText.h"
#include "app/windows/PopUpWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace gm::app {

void AppHost::openManual()
{
    // A copy of the program that came without its manual (no manual folder)
    // says nothing; one whose manual was deleted from its folder is told
    // where it belongs.
    const QString manual = context().folders.manualFile();
    if (!QFileInfo::exists(manual)) {
        if (QFileInfo(manual).dir().exists())
            showError((msgText(319) + QLatin1Char('\n'))
                      + QDir::toNativeSeparators(manual));
        return;
    }
    openLocalFile(manual);
}

bool AppHost::openLocalFile(const QString &path)
{
    // A desktop without a viewer for it does nothing: say so, with the path
    // to open by hand.
    if (openUrl(QUrl::fromLocalFile(path)))
        return true;
    showError((msgText(320) + QLatin1Char('\n'))
              + QDir::toNativeSeparators(path));
    return false;
}

void AppHost::useStandardDialogs()
{
    askName = [this](const QString &caption, const QString &prompt, QString *name) {
        QInputDialog dialog(this);
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(*name);
        // The caption is the title: wide enough for the window manager to
        // show all of it beside its buttons.
        dialog.setMinimumWidth(PopUpWindow::titleWidthFor(caption));
        const bool ok = dialog.exec() == QDialog::Accepted;
        *name = dialog.textValue();
        return ok;
    };
    askYesNo = [this](const QString &question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    showError = [this](const QString &message) { QMessageBox::warning(this, windowTitle(), message); };
    showInfo = [this](const QString &message) { QMessageBox::information(this, windowTitle(), message); };
    askOpenFile = [this](const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(this, QString(), folder, filter);
    };
    askSaveFile = [this](const QString &folder, const QString &filters, QString *selected) {
        const QString title = saveSubject.isEmpty() ? uiText(251) : uiText(251) + QStringLiteral(" \u2013 ") + saveSubject;
        return QFileDialog::getSaveFileName(this, title, folder, filters, selected);
    };
}

} // namespace gm::app
