#include "app/host/AppHost.h"

#include "app/ui/UiText.h"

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
        bool ok = false;
        *name = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, *name, &ok);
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
        return QFileDialog::getSaveFileName(this, uiText(251), folder, filters, selected);
    };
}

} // namespace gm::app
