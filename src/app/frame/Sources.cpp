/*
 * Brings pictures, texts and masks into the window and keeps the recent menus in step. Whatever
 * the origin (file, paste, editor or web page), a picture or text ends up in the AppContext.
 * pictureChanged() and showTextCount() then bring the display up to date from the host's current
 * source. Menu clicks and chosen files meet in openRecentFile(), and the recent list is changed
 * only after a successful load. The textEdited flag runs through all the text paths: while it is
 * set, readText() starts no web fetch.
 */
#include "app/frame/Sources.h"

#include "app/frame/MenuKeys.h"
#include "app/host/AppHost.h"
#include "app/ui/UiScale.h"
#include "app/ui/UiText.h"
#include "app/views/MaskView.h"
#include "app/windows/ControlPanels.h"
#include "render/TextMosaic.h"
#include "prep/DensityMask.h"
#include "core/WebText.h"
#include "output/Exporter.h"
#include "prep/ColourCorrection.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>

namespace gm::app {

Sources::Sources(AppHost &host, QWidget *previewBox, QLabel *preview, QLabel *count)
    : QObject(&host)
    , m_host(host)
    , m_ctx(host.context())
    , m_previewBox(previewBox)
    , m_preview(preview)
    , m_count(count)
{
}

void Sources::reportLoadError(const QString &error, QString *errorMessage)
{
    // A caller that asks for the message shows it itself; otherwise it is shown here.
    if (errorMessage)
        *errorMessage = error;
    else
        m_host.showError(error);
}

// False also comes back when the question about unsaved work is not settled; errorMessage is then
// left untouched, so an empty message means there is no load error to show.
bool Sources::openPicture(const QString &path, QString *errorMessage)
{
    // A new picture clears the crazy characters' and draw lines' drawings:
    // unsaved ones are asked about first.
    if (!m_host.settleUnsavedWork(AppHost::kPictureBoundArts))
        return false;
    QString error;
    if (!m_ctx.loadPicture(path, &error)) {
        reportLoadError(error, errorMessage);
        return false;
    }
    return true;
}

bool Sources::usePicture(const QImage &image, QString *errorMessage)
{
    if (!m_host.settleUnsavedWork(AppHost::kPictureBoundArts))
        return false;
    QString error;
    std::optional<SourcePicture> picture = sourcePictureFromImage(image, &error);
    if (!picture) {
        reportLoadError(error, errorMessage);
        return false;
    }
    m_ctx.setPicture(std::move(*picture));
    return true;
}

void Sources::pictureChanged()
{
    // updatePreview() compares only sizes, so without this a new picture with the same preview
    // size would keep showing the old one.
    m_previewCopy = QImage();
    updatePreview();
    m_host.maskView()->setSource(m_host.sourceImage());
}

// Works in two stages: a resampled copy that is kept, and a corrected image made from it on each
// call. An edit of the colour correction thus repeats only the second stage. previewUpdated() is
// emitted without a picture too, so that listeners can clear what they show.
void Sources::updatePreview()
{
    const QImage &source = m_host.sourceImage();
    if (source.isNull()) {
        m_preview->clear();
        m_previewCopy = QImage();
        Q_EMIT previewUpdated();
        return;
    }
    const PreviewGeometry g = previewGeometry(m_previewBox->size(), uiScaleFactor(), source.size());
    if (m_previewCopy.isNull() || m_previewCopy.size() != g.resampleSize || m_previewCopy.cacheKey() == 0)
        m_previewCopy = resamplePreview(source, g.resampleSize);
    // The correction is applied to this image and not to m_previewCopy, which must stay
    // uncorrected for previewCopy() and for the next redraw.
    QImage shown = m_previewCopy.convertToFormat(QImage::Format_ARGB32);
    const ColourCorrection cc = colourCorrectionFrom(m_ctx.params);
    if (!cc.isIdentity())
        correctColours(shown, cc);
    m_preview->setPixmap(QPixmap::fromImage(shown).scaled(g.box.size(), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
    Q_EMIT previewUpdated();
}

void Sources::showTextCount()
{
    // With QuickText on, the mosaic writes the quick text (the source text
    // when it is empty): its characters are the ones counted.
    long long count = m_host.sourceText().characterCount;
    if (m_ctx.params.flag(P::CBQuick) && m_host.panels() && m_host.panels()->quickEdit) {
        // The fallback passed here is empty, so an empty result means there is no quick text and
        // the source text's count stands. Lines are added up without their breaks: "ab" and "cde"
        // count 5.
        const QStringList quick = chooseMosaicText(true, splitTextLines(m_host.panels()->quickEdit->toPlainText()), {});
        if (!quick.isEmpty()) {
            count = 0;
            for (const QString &line : quick)
                count += line.size();
        }
    }
    m_count->setText(uiText(103) + QStringLiteral(": %1").arg(count));
}

// Returns true as soon as the file is loaded; a web page's words arrive later through
// webTextArrived(), and a failed fetch leaves the file's lines in place.
bool Sources::readText(const QString &path, QString *errorMessage)
{
    QString error;
    if (!m_ctx.loadText(path, &error)) {
        reportLoadError(error, errorMessage);
        return false;
    }
    m_ctx.text->path = path;
    // With "URL" ticked, the words of the web page take the place of the
    // file's lines once the page is in; the window stays usable meanwhile.
    const QString address = m_ctx.params.text(P::URL).trimmed();
    if (m_ctx.params.flag(P::CBURL) && !address.isEmpty() && !m_ctx.textEdited) {
        // Created on first use and then kept, so the finished signal is connected once and a page
        // is not delivered twice.
        if (!m_webFetcher) {
            m_webFetcher = new WebTextFetcher(this);
            connect(m_webFetcher, &WebTextFetcher::finished, this, &Sources::webTextArrived);
        }
        m_host.showStatus(address);
        m_webFetcher->start(address);
    }
    return true;
}

void Sources::webTextArrived(const WebTextResult &result)
{
    m_host.showStatus(msgText(27));
    if (!result.ok()) {
        // A message number of 0 means the result brings its own wording, which also steps in when
        // the numbered text is empty.
        QString message = result.messageNumber ? msgText(result.messageNumber) : result.message;
        if (message.isEmpty())
            message = result.message;
        // A page without text raises no message box; the text already loaded simply stays.
        if (result.error != WebTextError::NoText)
            m_host.showError(message + (result.detail.isEmpty() ? QString() : QLatin1Char('\n') + result.detail));
        return;
    }
    // The path is carried over because setText() replaces the whole text data, and an empty path
    // would take the tick off the file in the recent menu.
    const QString path = m_host.sourceText().path;
    SourceTextData text = sourceTextFromLines(result.lines);
    text.path = path;
    m_ctx.setText(std::move(text));
}

void Sources::useText(const QString &text)
{
    // Like a text edited in the window: it stays until a text file is opened.
    m_ctx.textEdited = true;
    // This text has no path, which is how rebuildRecentMenu() knows to leave every text entry
    // unticked.
    m_ctx.setText(sourceTextFromLines(splitTextLines(text)));
    rebuildRecentMenu(false);
}

// Unlike useText(), this keeps the path, so the edited text still belongs to its file and can be
// saved back to it.
void Sources::takeEditedText(const QStringList &lines)
{
    m_ctx.textEdited = true;
    SourceTextData text = sourceTextFromLines(lines);
    text.path = m_host.sourceText().path;
    m_ctx.setText(std::move(text));
}

void Sources::saveEditedText(const QStringList &lines)
{
    m_ctx.textEdited = false;
    // A text without a path of its own, such as a pasted one, is saved to the context's current
    // text path.
    const QString path = m_host.sourceText().path.isEmpty() ? m_ctx.currentTextPath() : m_host.sourceText().path;
    SourceTextData text = sourceTextFromLines(lines);
    text.path = path;
    m_ctx.setText(std::move(text));
    // The lines are already in use at this point, so answering No only leaves the file on disk as
    // it was.
    if (m_host.askYesNo(msgText(31) + QStringLiteral("\r\n") + msgText(32))) {
        QString error;
        if (!writeTextLines(m_host.sourceText().lines, path, &error))
            m_host.showError(error);
    }
}

void Sources::setRecentMenus(QMenu *pictures, QMenu *texts)
{
    m_pictureMenu = pictures;
    m_textMenu = texts;
}

RecentList &Sources::recentList(bool pictures) { return pictures ? m_ctx.recentPictures : m_ctx.recentTexts; }

void Sources::rebuildRecentMenu(bool pictures)
{
    QMenu *menu = pictures ? m_pictureMenu : m_textMenu;
    const RecentList &list = recentList(pictures);
    menu->clear();
    auto *group = new QActionGroup(menu);
    for (int i = 0; i < list.count(); ++i) {
        QAction *a = menu->addAction(plainMenuText(list.menuCaption(i)));
        a->setCheckable(true);
        // A text pasted or typed in is no file of the list: none is marked.
        const bool fromFile = pictures || !m_host.sourceText().path.isEmpty();
        // lastChosen() counts from 1: a value of 3 can tick only entry 2. The path must match as
        // well, so an entry is not ticked when the list's current path is another one.
        a->setChecked(fromFile && list.entries().at(i) == list.currentPath() && i == list.lastChosen() - 1);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, i, pictures] { reopenRecent(pictures, i); });
    }
}

bool Sources::openRecentFile(bool pictures, const QString &path)
{
    if (pictures) {
        // The earlier value is put back rather than true, since this may run while the reactions
        // are already held.
        const bool live = m_ctx.uiLive;
        m_ctx.uiLive = false;
        const bool ok = m_host.openPictureFile(path);
        m_ctx.uiLive = live;
        return ok;
    }
    // Cleared before reading because readText() skips the web page while it is set. A failed read
    // puts it back, as the edited text is then still the current one.
    const bool edited = m_ctx.textEdited;
    m_ctx.textEdited = false;
    if (!m_host.readTextFile(path)) {
        m_ctx.textEdited = edited;
        return false;
    }
    m_host.setWindowTitle(QStringLiteral("Glyphmesh 7 - ") + QFileInfo(path).fileName());
    return true;
}

bool Sources::reopenRecent(bool pictures, int index)
{
    RecentList &list = recentList(pictures);
    // A copy, not a reference: moveToFront() below reorders the entries. An index out of range
    // gives an empty path and ends here.
    const QString path = list.entries().value(index);
    if (path.isEmpty())
        return false;
    const bool ok = openRecentFile(pictures, path);
    // Files reopened before the window is activated keep their place in the list.
    if (ok && m_ctx.activated)
        list.moveToFront(index);
    // Needed after a failure too: the click has already moved the tick to the chosen entry, and
    // rebuilding returns it to the current file.
    rebuildRecentMenu(pictures);
    return ok;
}

void Sources::chooseRecentFile(bool pictures, const QString &folder, const QString &filter)
{
    const QString path = m_host.askOpenFile(folder, filter);
    if (!path.isEmpty())
        openChosenFile(pictures, path);
}

bool Sources::openChosenFile(bool pictures, const QString &path)
{
    RecentList &list = recentList(pictures);
    // The comparison is by exact path, so the same file reached through another spelling counts as
    // new.
    const int index = static_cast<int>(list.entries().indexOf(path));
    if (index >= 0)
        return reopenRecent(pictures, index);
    // A file joins the recent list only once it has loaded.
    if (!openRecentFile(pictures, path))
        return false;
    list.add(path);
    rebuildRecentMenu(pictures);
    return true;
}

void Sources::newPicture()
{
    chooseRecentFile(true, m_ctx.folders.picturesFolder, sourcePictureNameFilters().join(QStringLiteral(";;")));
}

void Sources::newText()
{
    chooseRecentFile(false, m_ctx.folders.sourcesFolder, uiText(278));
}

void Sources::openMask()
{
    if (m_host.sourceImage().isNull())
        return;
    // The dialog starts at the mask opened last in this session; m_lastMaskPath changes only after
    // a successful load, so a bad file does not become the starting point.
    const QString folder = m_lastMaskPath.isEmpty() ? m_ctx.folders.defaultMaskPath() : m_lastMaskPath;
    const QString path = QFileDialog::getOpenFileName(&m_host, uiText(183), folder,
                                                      sourcePictureNameFilters().join(QStringLiteral(";;")));
    if (path.isEmpty())
        return;
    QString error;
    if (!m_host.maskView()->editor().loadFile(path, &error)) {
        m_host.showError(error);
        return;
    }
    m_lastMaskPath = path;
    m_host.maskView()->update();
}

void Sources::saveMask()
{
    if (m_host.maskView()->editor().layer().isNull())
        return;
    QString name = defaultMaskName();
    if (!m_host.askName(msgText(83), msgText(84), &name))
        return;
    QString error;
    const QString path = maskSavePath(m_ctx.folders.masksFolder, name, &error);
    // An empty path means the name could not be turned into a file. Both failures fill the same
    // error text, and the test order keeps saveMaskFile() from being called without a path.
    if (path.isEmpty() || !saveMaskFile(m_host.maskView()->editor().layer(), path, &error))
        m_host.showError(error);
}

} // namespace gm::app
