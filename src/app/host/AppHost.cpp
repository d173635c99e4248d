#include "app/host/AppHost.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace gm::app {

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
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save file"), folder, filters, selected);
    };
}

} // namespace gm::app
