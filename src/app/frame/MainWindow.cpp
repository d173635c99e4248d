/*
 * Builds the main window from its parts and passes commands, sources, renders and language changes
 * between them. Edits in the settings panels go to the AppContext, whose signals reach the parts
 * that react. Two things choose the art: the docked panel decides what Start runs, and the viewer
 * tab decides which result is shown and saved; both write the context's art mode. Renders go
 * through startRender(), which wraps the job's end to restore the window and mark the work
 * unsaved. Closing and exiting first settle unsaved work, then call shutDown(), which acts once.
 */
#include "app/frame/MainWindow.h"

#include "app/canvas/ScalableViewer.h"
#include "app/canvas/ZoomBar.h"
#include "app/frame/BackgroundSave.h"
#include "app/frame/ExportCommands.h"
#include "app/frame/FrameKeys.h"
#include "app/frame/LanguageTexts.h"
#include "app/frame/MenuKeys.h"
#include "app/frame/ModeColumn.h"
#include "app/frame/ParamReactions.h"
#include "app/frame/ProjectMenu.h"
#include "app/frame/Sources.h"
#include "app/frame/StatusPanels.h"
#include "app/frame/VideoPageInstall.h"
#include "app/frame/ViewerPages.h"
#include "app/frame/WindowPlacement.h"
#include "app/ui/Styles.h"
#include "app/ui/ScreenFit.h"
#include "app/ui/UiScale.h"
#include "app/ui/UiText.h"
#include "app/views/CrazyView.h"
#include "app/views/DrawLinesView.h"
#include "app/views/LivePreview.h"
#include "app/views/MosaicView.h"
#include "app/views/TextureTool.h"
#include "app/windows/ControlsWindow.h"
#include "app/windows/InfoWindow.h"
#include "app/windows/PopUpWindow.h"
#include "app/windows/SelfTestWindow.h"
#include "app/windows/TextWindow.h"
#include "core/DiagnosticLog.h"
#include "prep/Texture.h"
#include "render/toolkit/FontList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace gm::app {

// The order of creation is a chain of needs. The panels come before the language and the viewer
// pages that use them, and the central area before Sources, which takes widgets of its mode
// column. The pop-up window precedes the saver, and all of these precede startUp().
MainWindow::MainWindow(QWidget *parent)
    : AppHost(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Glyphmesh 7"));
    // Pictures, texts, projects and movies dropped onto the window open.
    setAcceptDrops(true);
    useStandardDialogs();
    askUnsavedWork = [this](const QString &question) { return UnsavedWork::ask(this, question); };

    // The panels wait in a hidden home until they are docked.
    m_panelHome = new QWidget(this);
    m_panelHome->hide();
    m_panels = new ControlPanels(&m_ctx.params, this, m_panelHome);

    // A user's edit goes to the context, which announces it to every part.
    connect(m_panels, &ControlPanels::paramEdited, &m_ctx, &AppContext::paramEdited);
    // A new source: the preview and the mask first, then the labels and Start.
    connect(&m_ctx, &AppContext::pictureChanged, this, &MainWindow::pictureChanged);
    connect(&m_ctx, &AppContext::textChanged, this, [this] {
        m_sources->showTextCount();
        updateStartEnabled();
    });
    // The count follows the quick text while it is the one written.
    connect(&m_ctx, &AppContext::paramEdited, this, [this](P p) {
        // This connection and the next are made before m_sources is created, hence the test.
        if (p == P::CBQuick && m_sources)
            m_sources->showTextCount();
    });
    connect(m_panels->quickEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_sources)
            m_sources->showTextCount();
    });
    m_language = new LanguageTexts(*this, m_ctx, *m_panels);
    connect(m_language, &LanguageTexts::applied, this, &MainWindow::languageApplied);
    connect(m_language, &LanguageTexts::switched, this, &MainWindow::applyLanguageToWindows);

    buildMenus();
    // Works on the finished menus, so it has to follow buildMenus().
    assignMenuShortcuts(this);
    buildCentral();
    m_statusPanels = new StatusPanels(statusBar(), m_ctx);
    m_sources = new Sources(*this, m_column->previewBox(), m_column->preview(), m_column->characterCount());
    m_sources->setRecentMenus(m_openPictureMenu, m_readTextMenu);
    connect(m_sources, &Sources::previewUpdated, this, &AppHost::previewUpdated);

    m_popUp = new PopUpWindow(this);
    m_saver = new BackgroundSave(m_popUp, this);
    m_controls = new ControlsWindow(this);
    m_info = new InfoWindow(this);
    m_textWindow = new TextWindow(this);

    m_reactions = new ParamReactions(*this, *m_sources, *m_statusPanels, m_column->mosaicSize());
    connect(&m_ctx, &AppContext::paramEdited, m_reactions, &ParamReactions::edited);
    // Another engine may change many values at once, so every panel control is written again.
    connect(m_panels, &ControlPanels::engineSelected, this, [this] { m_panels->pushAll(); });
    // The live preview follows every change of the settings, the text and the picture.
    m_live = new LivePreview(*this);
    connect(m_popUp, &PopUpWindow::cancelled, this, &MainWindow::stopRendering);
    connect(&m_render, &RenderSession::progress, this, [this](qint64 done, qint64 total) {
        m_popUp->setProgress(done, total);
        m_statusPanels->setProgress(done, total);
    });
    connect(m_textWindow, &TextWindow::updateRequested, m_sources, &Sources::takeEditedText);
    connect(m_textWindow, &TextWindow::saveRequested, this, [this](const QStringList &lines) {
        m_sources->saveEditedText(lines);
        m_textWindow->hide();
    });
    m_reactions->bindPanelButtons();
    connect(m_panels->textureBtn, &QPushButton::clicked, this, &MainWindow::applyTexture);
    // Keys reach the window before its controls: Esc stops a render anywhere.
    m_keys = new FrameKeys(*this, m_controls, m_pages->drawView(), [this](QGroupBox *box) { showGroupHelp(box); });

    // Applies the language, which calls languageApplied(); that uses the pop-up window, the text
    // window and the reactions, so they must exist by now.
    startUp();
    m_statusPanels->startClock();
    installSelfTestCommand(*this);
    // Comes last because the export commands look up the File menu's entries by name and connect
    // to the pop-up window.
    m_exports = installExportCommands(*this);
}

MainWindow::~MainWindow()
{
    // The log outlives the window: its listener must not post to a window
    // that is gone.
    diagnosticLog().setListener(nullptr);
    // The key filter sees the events of the whole application and refers to this window, so it is
    // removed before anything else is taken down.
    delete m_keys;
    // A running job still refers to the window. It is asked to stop and given a limited time to do
    // so before the members are destroyed.
    m_render.requestStop();
    m_render.waitForIdle(30000);
    // The panels belong to the panel model; take them out of the windows.
    for (int i = 0; i < kPanelCount; ++i)
        if (QWidget *p = m_panels->panel(static_cast<PanelIndex>(i)))
            p->setParent(m_panelHome);
}

// ---------------------------------------------------------------------------
// Building the window

void MainWindow::buildMenus()
{
    // Object names matter here: the language texts, the shortcuts' owners and ExportCommands find
    // menu entries by them. Changing a name cuts an entry off from its translation or its command.
    QMenuBar *bar = menuBar();
    auto action = [this](QMenu *menu, const char *name, const QString &text, auto slot) {
        QAction *a = addNamedAction(menu, name, text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Entries that start disabled wait for another part to take them over; ExportCommands, for
    // example, enables Print1 once it has connected it.
    auto disabled = [](QMenu *menu, const char *name, const QString &text) {
        QAction *a = addNamedAction(menu, name, text);
        a->setEnabled(false);
        return a;
    };
    auto topMenu = [bar](const char *name, const QString &title) { return addNamedMenu(bar, name, title); };
    const auto listMenu = addListMenu;

    QMenu *file = topMenu("File1", uiText(122));
    m_openPictureMenu = listMenu(file, "Open1", uiText(127));
    action(file, "Newpicture1", uiText(125), [this] { newPicture(); });
    file->addSeparator();
    action(file, "Openmask1", uiText(183), &MainWindow::openMask);
    action(file, "Savemask1", uiText(184), &MainWindow::saveMask);
    file->addSeparator();
    action(file, "Save1", uiText(133), &MainWindow::savePicture);
    m_saveText = disabled(file, "Savetext1", uiText(136));
    m_saveHtml = disabled(file, "SaveHTML1", uiText(134));
    ExportCommands::addDrawingMenuItems(file);
    disabled(file, "Print1", uiText(130));
    file->addSeparator();
    // The lambda drops the checked flag that triggered() carries. Connected directly,
    // exitApplication() would take that flag as its answer on whether to ask about unsaved work.
    QAction *exit = action(file, "Exit1", msgText(36).trimmed(), [this] { exitApplication(); });
    exit->setShortcut(QKeySequence::Quit);

    // Edit: Copy puts the shown result on the clipboard, Paste takes a
    // picture, a text or files from it.
    QMenu *edit = topMenu("Edit1", msgText(97));
    action(edit, "Copy1", msgText(98), &MainWindow::copyResult)->setShortcut(QKeySequence::Copy);
    action(edit, "Paste1", msgText(99), &MainWindow::pasteClipboard)->setShortcut(QKeySequence::Paste);

    QMenu *text = topMenu("Textmosaic1", uiText(138));
    m_readTextMenu = listMenu(text, "Readtext1", uiText(132));
    action(text, "Newtext1", uiText(126), [this] { newText(); });
    text->addSeparator();
    action(text, "Showtext1", uiText(142), &MainWindow::showTextWindow);

    QMenu *projects = topMenu("Projects1", uiText(131));
    m_projects = new ProjectMenu(*this, listMenu(projects, "Openproject1", uiText(128)));
    connect(m_projects, &ProjectMenu::read, this, &MainWindow::projectLoaded);
    action(projects, "Saveproject1", uiText(135), &MainWindow::saveProject);

    m_movieMenu = topMenu("Kinovant1", uiText(140));
    disabled(m_movieMenu, "OpenVideoFileBtn", uiText(129));
    // Hidden until startUp() knows whether the movie feature is on.
    m_movieMenu->menuAction()->setVisible(false);

    QMenu *folders = topMenu("Folders1", msgText(35));
    // An empty folder name is ignored. The callers read the path at the moment of the click, so
    // they follow later changes of folder or recent file.
    auto openFolder = [this](const QString &folder) {
        if (!folder.isEmpty())
            openLocalFile(folder);
    };
    action(folders, "Showresultsfolder1", uiText(168),
           [this, openFolder] { openFolder(m_ctx.folders.picturesFolder); });
    action(folders, "Showpicturefolder1", uiText(169),
           [this, openFolder] { openFolder(QFileInfo(m_ctx.recentPictures.currentPath()).absolutePath()); });
    action(folders, "Showtextfolder1", uiText(177),
           [this, openFolder] { openFolder(QFileInfo(m_ctx.recentTexts.currentPath()).absolutePath()); });
    action(folders, "Showprojectsfolder1", uiText(178),
           [this, openFolder] { openFolder(m_ctx.folders.projectsFolder); });

    QMenu *tools = topMenu("Tools1", uiText(139));
    action(tools, "Aboutus1", uiText(119), &MainWindow::showAboutUs);
    action(tools, "Manual1", uiText(120), &MainWindow::openManual);
    action(tools, "Help1", uiText(123), &MainWindow::showHelp);
    action(tools, "PrefsBtn", uiText(46), [this] { changeTab(PanelIndex::Prefs); });
    tools->addSeparator();
    disabled(tools, "UpdateBtn", uiText(141));

    // Sits directly on the menu bar as an action without a menu, so a click opens the help at
    // once.
    QAction *help = bar->addAction(QStringLiteral("?"));
    help->setObjectName(QStringLiteral("MainHelpBtn"));
    connect(help, &QAction::triggered, this, &MainWindow::showMainHelp);
}

void MainWindow::buildCentral()
{
    // On a screen smaller than the parts' least size (1280 x 720 at twice
    // the size), the parts scroll inside the window instead of holding it
    // larger than the screen. The scroll area takes the parts' widget while
    // it is empty: handing it over once built would restyle every part.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("CentralScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *central = new QWidget;
    scroll->setWidget(central);
    setCentralWidget(scroll);
    auto *h = new QHBoxLayout(central);
    h->setContentsMargins(8, 8, 8, 4);
    h->setSpacing(8);

    // Left column
    m_column = new ModeColumn(central);
    connect(m_column, &ModeColumn::modeChosen, this, &MainWindow::changeTab);
    connect(m_column, &ModeColumn::startClicked, this, &MainWindow::start);
    h->addWidget(m_column->widget());

    // Viewer area
    m_pages = new ViewerPages(*this, *m_panels, central);
    connect(m_pages, &ViewerPages::reloadLanguage, this, [this](bool captions) {
        // The language selected in the list with "captions" ticked,
        // otherwise the seventh of the list.
        switchLanguage(captions ? m_panels->languageCombo->currentIndex() : 6);
    });
    connect(m_pages->tabs(), &QTabWidget::currentChanged, this, [this](int index) {
        // Qt reports -1 when a tab widget has no page left, which is no viewer tab.
        if (index >= 0)
            changeViewerTab(static_cast<ViewerTab>(index));
    });
    h->addWidget(m_pages->widget(), 1);
}

// ---------------------------------------------------------------------------
// Start-up, first activation, closing

void MainWindow::startUp()
{
    // A failure is kept and shown further down, since the window must be filled before it can show
    // a message.
    const bool ok = m_ctx.start();
    // Filling the lists below changes their current entries; with the flag off, changeLanguage()
    // does not take that for a choice.
    m_ctx.uiLive = false;
    diagnosticLog().setListener([this](const QString &line) {
        // The call is queued to the window's own thread, so a line logged by a worker never
        // touches the text box from there.
        QMetaObject::invokeMethod(this, [this, line] { m_pages->dump()->appendPlainText(line); }, Qt::QueuedConnection);
    });
    // The session gets the address of the context's flag, so both work with the same value.
    m_render.setKeepFlag(&m_ctx.keepRendering);
    connect(&m_render, &RenderSession::started, this, [this] { m_ctx.renderBusy = true; });
    // resultReady is what the Print command tests before it opens its options window. It is set
    // whenever a run finishes.
    connect(&m_render, &RenderSession::finished, this, [this] {
        m_ctx.renderBusy = false;
        m_ctx.resultReady = true;
    });

    m_reactions->bindPreferences();
    connect(m_panels->languageCombo, &QComboBox::currentIndexChanged, this, &MainWindow::changeLanguage);
    connect(m_panels->styleCombo, &QComboBox::currentTextChanged, this, &MainWindow::changeStyle);

    m_language->fillList();
    m_projects->rebuild();

    m_reactions->useInitialFont();

    m_sources->rebuildRecentMenu(true);
    m_sources->rebuildRecentMenu(false);
    m_statusPanels->showDate();
    m_pages->tabs()->setTabVisible(int(ViewerTab::Video), m_ctx.movieFeature);
    m_movieMenu->menuAction()->setVisible(m_ctx.movieFeature);
    // The page is installed before the language is applied, so its controls get their texts in the
    // same pass.
    if (m_ctx.movieFeature)
        m_videoPage = installVideoPage(*this, m_pages->page(ViewerTab::Video));

    m_language->apply();

    m_reactions->fillFontAndTextureLists();
    // Adding the first entry to an empty list selects it, which would reach changeStyle().
    m_panels->styleCombo->blockSignals(true);
    m_panels->styleCombo->addItems(styleNames());
    m_panels->styleCombo->blockSignals(false);

    // The sources the context loaded at start (it announces nothing while it starts).
    if (m_ctx.pictureLoaded)
        Q_EMIT m_ctx.pictureChanged();
    // The character count is all that is needed here; Start is brought up to date at the end of
    // this method.
    if (m_ctx.textLoaded)
        m_sources->showTextCount();
    for (const QString &w : m_ctx.startWarnings())
        gm::logLine(w);
    // The program goes on after this message. firstActivation() is where a failure leads to the
    // exit.
    if (!ok)
        showError(AppContext::fatalStartMessage() + QStringLiteral("\n\n") + m_ctx.startError());
    // Turned on only after the lists are filled and the texts applied; the page is then selected
    // with everything in place.
    m_ctx.uiLive = true;
    selectPage();
    updateStartEnabled();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Fitting happens at the first show only, so a window hidden and shown again keeps the place
    // the user gave it.
    if (!m_fittedOnScreen) {
        // Once the window manager has framed the window, its title bar and
        // frame are known: the window is fitted to its screen again.
        m_fittedOnScreen = true;
        // The state is tested when the timer fires, since the window can be maximised during the
        // wait; a maximised or full-screen window is left alone.
        QTimer::singleShot(200, this, [this] {
            if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                placeOnScreen(this, geometry());
        });
    }
    // A zero timer lets this show event finish first. Several shows may queue several calls, so
    // firstActivation() tests the flag again.
    if (!m_ctx.activated)
        QTimer::singleShot(0, this, &MainWindow::firstActivation);
}

void MainWindow::firstActivation()
{
    if (m_ctx.activated)
        return;
    applyLanguageToWindows();
    m_pages->tabs()->setTabVisible(int(ViewerTab::Others), m_ctx.diagnosticMode);
    if (m_ctx.diagnosticMode)
        m_pages->dump()->setPlainText(diagnosticLog().lines().join(QLatin1Char('\n')));
    // The result is only acted on at the end, after the project, the style box and the status line
    // are in order.
    const bool ok = m_ctx.activate();
    projectLoaded();
    {
        // Showing the running style is no choice of the user's: the box
        // reacts only once the first activation is over.
        const QSignalBlocker quiet(m_panels->styleCombo);
        // The search ignores case. A style that is not in the list gives -1, which leaves the box
        // without a selection.
        m_panels->styleCombo->setCurrentIndex(m_panels->styleCombo->findText(currentStyle(), Qt::MatchFixedString));
    }
    showStatus(msgText(27));
    // A recent file that did not load at start: say what was opened instead.
    if (!m_ctx.startWarnings().isEmpty())
        showStatus(m_ctx.startWarnings().join(QLatin1Char(' ')));
    // From here on changeStyle() reacts and later shows no longer start an activation.
    m_ctx.activated = true;
    if (!ok) {
        showError(AppContext::fatalStartMessage() + QStringLiteral("\n\n") + m_ctx.startError());
        exitApplication();
        return;
    }
    // The list is emptied as it is taken, so the files named at start are opened once.
    openFiles(std::exchange(m_startFiles, {}));
}

void MainWindow::openFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        openDroppedFile(path);
}

// Ends the session once, whichever way the user leaves. exitApplication() calls it and then
// close(), whose closeEvent() calls it again; the second call returns at once, so the ending
// recorded is that of the exit command.
void MainWindow::shutDown(bool exitCommand)
{
    if (m_exiting)
        return;
    m_exiting = true;
    // The render is stopped before the context is shut down, so that a job does not go on using
    // it.
    m_render.requestStop();
    m_render.waitForIdle(30000);
    savePlacement();
    // The log goes to the desktop (its "temp" folder is created when missing);
    // the settings are written when "Save settings at exit" is on.
    QString error;
    // A failure here is only reported as a warning; it does not keep the program open.
    if (!m_ctx.shutDown(exitCommand ? AppContext::Ending::ExitCommand : AppContext::Ending::WindowClose, &error))
        qWarning("%s", qPrintable(error));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The question is skipped when the exit command has already been through it. Ignoring the
    // event keeps the window open.
    if (!m_exiting && !settleUnsavedWork()) {
        event->ignore();
        return;
    }
    shutDown(false);
    // These windows stand beside the main one and would otherwise stay on the screen after it
    // closes.
    for (QWidget *w : {static_cast<QWidget *>(m_controls), static_cast<QWidget *>(m_popUp),
                       static_cast<QWidget *>(m_info), static_cast<QWidget *>(m_textWindow)})
        w->hide();
    event->accept();
}

void MainWindow::exitApplication(bool askAboutUnsavedWork)
{
    // Cancelling the question returns before anything has been stopped or written, so work simply
    // goes on.
    if (askAboutUnsavedWork && !m_exiting && !settleUnsavedWork())
        return;
    shutDown(true);
    close();
    QCoreApplication::quit();
}

void MainWindow::markUnsaved(int artMode) { m_unsaved.mark(artMode); }

void MainWindow::markSaved(int artMode) { m_unsaved.clear(artMode); }

QList<ArtView *> MainWindow::unsavedViews() const { return m_unsaved.views(m_pages->views()); }

// All bits set selects every art type.
bool MainWindow::settleUnsavedWork() { return settleUnsavedWork(~0u, msgText(96)); }

// Bit n of arts stands for art mode n, so a caller can limit the question to the work it is about
// to replace.
bool MainWindow::settleUnsavedWork(unsigned arts) { return settleUnsavedWork(arts, msgText(331)); }

// Returns true when the caller may go on: nothing was unsaved, the user discarded it, or every
// save succeeded. False means the work must be kept. The text in then completes the question.
bool MainWindow::settleUnsavedWork(unsigned arts, const QString &then)
{
    QList<ArtView *> views;
    // The shift binds tighter than the mask test, so arts = 5 (binary 101) picks art modes 0 and
    // 2. Modes from 32 up are left out first, because shifting a 32-bit value that far is
    // undefined.
    for (ArtView *view : unsavedViews())
        if (view->artMode() < 32 && (arts >> view->artMode() & 1u))
            views << view;
    if (views.isEmpty())
        return true;
    const auto name = [this](const ArtView *view) {
        // Tab texts carry & as the mark of their shortcut key, which must not appear in the
        // question.
        return m_pages->tabs()->tabText(int(view->tab())).remove(QLatin1Char('&'));
    };
    QStringList names;
    for (ArtView *view : views)
        names << name(view);
    switch (askUnsavedWork(UnsavedWork::question(names, then))) {
    case UnsavedAnswer::Cancel: return false;
    case UnsavedAnswer::Discard:
        // Discarding clears the marks as saving would, so the same work is not asked about again.
        for (ArtView *view : views)
            markSaved(view->artMode());
        return true;
    case UnsavedAnswer::Save: break;
    }
    // Save picture for each in turn, its dialog naming the art; a cancelled
    // or failed save keeps the work.
    for (ArtView *view : views) {
        // savePicture() writes the result of the current art mode, so the view to be saved has to
        // be brought to the front first.
        changeViewerTab(view->tab());
        saveSubject = name(view);
        savePicture();
        // The save runs in the background and clears the mark from its callback. Waiting here is
        // what makes the test below meaningful.
        m_saver->waitForIdle(-1);
        saveSubject.clear();
        // Still marked means the dialog was cancelled or the write failed. The remaining views are
        // then not offered either, and the caller stays where it is.
        if (m_unsaved.holds(view->artMode()))
            return false;
    }
    return true;
}

QString MainWindow::placementFile() const
{
    return m_ctx.folders.settingsFolder + QStringLiteral("/Settings/Window.ini");
}

void MainWindow::savePlacement() const { saveWindowPlacement(*this, placementFile()); }

// The size handed over is 1280 x 820, scaled with the interface.
void MainWindow::restorePlacement() { restoreWindowPlacement(*this, placementFile(), QSize(s(1280), s(820))); }

// ---------------------------------------------------------------------------
// Language

void MainWindow::languageApplied()
{
    // What the window writes itself, once the language's texts are on.
    m_sources->showTextCount();
    m_pages->zoomBar()->transparencyLabel()->setText(uiText(63));
    // Looked up by name on each call; a control that is not there is skipped.
    if (auto *z = findChild<QLabel *>(QStringLiteral("Label10")))
        z->setText(uiText(58));
    if (auto *b = findChild<QPushButton *>(QStringLiteral("ZoomBtn0")))
        b->setText(uiText(152));
    if (auto *b = findChild<QPushButton *>(QStringLiteral("ReloadLangBtn")))
        b->setText(uiText(279));
    showStatus(msgText(27));
    m_popUp->retranslate();
    m_textWindow->retranslate();
    m_reactions->refreshSizeLabels(P::SizeBar);
    // Start's caption comes from the docked art type, so selecting the page again puts it into the
    // new language.
    selectPage();
    m_reactions->updateFontLabel();
    // (Language texts are applied once before the other windows exist.)
    if (m_controls)
        m_controls->setWindowTitle(dockedCaption());
    // The new titles have replaced the old ones together with their shortcut letters, so the
    // letters are assigned again.
    assignMnemonics(menuBar());
    m_statusPanels->showDate();
    // Parts outside this class, such as the print options window, translate themselves on this
    // signal, after the window's own texts are done.
    Q_EMIT textsApplied();
}

void MainWindow::applyLanguageToWindows()
{
    m_popUp->retranslate();
    m_textWindow->retranslate();
}

void MainWindow::changeLanguage(int index)
{
    // uiLive is off while the list is being filled or a language is loading, so those index
    // changes do not start another load. A running render also holds the change back.
    if (!m_ctx.uiLive || m_render.renderBusy())
        return;
    switchLanguage(index);
}

void MainWindow::switchLanguage(int index) { m_language->switchTo(index); }

void MainWindow::changeStyle(const QString &name)
{
    // Filling the style box at start must not switch anything, so nothing happens before the first
    // activation is over.
    if (!m_ctx.activated || name.isEmpty())
        return;
    m_popUp->hide();
    m_info->hide();
    m_textWindow->hide();
    switchStyle(name, m_ctx);
}

// ---------------------------------------------------------------------------
// Mode buttons, panels, viewer tabs

void MainWindow::changeTab(PanelIndex index)
{
    m_docked = index;
    // Remembered for startPanel(): while Tools or the preferences are docked, Start still belongs
    // to the last art type.
    if (index != PanelIndex::Tools && index != PanelIndex::Prefs)
        m_lastArtPanel = index;
    m_column->showDocked(index);
    QWidget *panel = m_panels->panel(index);
    m_controls->dock(panel, m_panelHome);
    m_controls->setWindowTitle(dockedCaption());
    // Placed beside the mode column only when it was hidden; a window already open stays where the
    // user moved it.
    if (!m_controls->isVisible()) {
        const QRect g = frameGeometry();
        m_controls->move(g.left() + 236 + s(20), g.top() + s(128));
        m_controls->show();
    }
    m_controls->raise();
    // Must follow the change of m_docked, from which it reads everything.
    selectPage();
}

QString MainWindow::dockedCaption() const
{
    // The expander and the preferences take their caption from the panel texts; the other panels
    // show the text of their mode button.
    if (m_docked == artPanel(ArtExpand) || m_docked == PanelIndex::Prefs)
        return uiText(ControlPanels::panelCaptionText(m_docked));
    return m_column->buttonText(m_docked);
}

void MainWindow::selectPage()
{
    if (m_panels->backPanel)
        m_reactions->refreshSharedColours();
    m_saveText->setVisible(false);
    m_saveHtml->setVisible(false);
    // The zoom bar is reset to its plain form for every panel but Tools, and shown unless the mask
    // or video tab is in front.
    if (m_docked != PanelIndex::Tools) {
        m_pages->zoomBar()->setTransparencyShown(false);
        if (m_pages->tabs()->currentIndex() != int(ViewerTab::Mask) && m_pages->tabs()->currentIndex() != int(ViewerTab::Video))
            m_pages->zoomBar()->show();
    }
    // An art type's panel sets the art mode and Start's caption; Tools and
    // the preferences leave them.
    const ArtRow *art = artOfPanel(int(m_docked));
    // Docking a panel sets the art mode but does not turn the viewer tab. The caption number
    // refers to the messages or to the interface texts, depending on the row.
    if (art) {
        m_ctx.artMode = art->dockedMode;
        m_column->startButton()->setText(art->startIsMessage ? msgText(art->startCaption) : uiText(art->startCaption));
    }
    m_saveText->setVisible(art && art->showsSaveText);
    m_saveHtml->setVisible(art && art->showsSaveText);
    // Comes after the general step above, which has just hidden the transparency control that
    // crazy characters need.
    if (m_docked == artPanel(ArtCrazy)) {
        m_pages->zoomBar()->setTransparencyShown(true);
        m_pages->crazyView()->canvas()->setPointerShape(PointerShape::Pencil);
    }
    if (m_docked == artPanel(ArtDraw))
        m_pages->drawView()->setEraserPointer(false);
    // The text art type has no use for Start, so the button is hidden there and returns with the
    // next panel.
    m_column->startButton()->setVisible(m_docked != artPanel(ArtText));
    updateStartEnabled();
    m_reactions->updateSizeEstimate();
    if (m_live)
        m_live->schedule();
}

void MainWindow::setStartCommand(PanelIndex panel, std::function<void()> command)
{
    m_startCommands[static_cast<int>(panel)] = std::move(command);
    // The panel may be docked already, in which case its Start button becomes usable now.
    updateStartEnabled();
}

PanelIndex MainWindow::startPanel() const
{
    // Tools and preferences keep the start command of the last art panel, the
    // one the Start caption names.
    if (m_docked != PanelIndex::Tools && m_docked != PanelIndex::Prefs)
        return m_docked;
    // With crazy characters docked and then Tools opened, Start goes on running crazy characters.
    return m_lastArtPanel;
}

void MainWindow::updateStartEnabled()
{
    // Start needs a picture and a text once, and a start command for the art
    // type of the docked panel.
    const PanelIndex bound = startPanel();
    // The mosaic needs no registered command, since start() calls its view directly.
    const bool hasCommand = bound == artPanel(ArtMosaic) || m_startCommands[static_cast<int>(bound)];
    m_column->startButton()->setEnabled(m_ctx.pictureLoaded && m_ctx.textLoaded && hasCommand);
    // The hint explains only a missing command; a missing picture or text disables the button
    // without one.
    m_column->startButton()->setToolTip(hasCommand ? QString()
                                      : msgText(318));
}

void MainWindow::changeViewerTab(ViewerTab tab)
{
    const int t = int(tab);
    // Works in two passes. Turning the tab emits currentChanged, whose handler calls this method
    // again; the index then matches and the rest runs exactly once.
    if (m_pages->tabs()->currentIndex() != t) {
        m_pages->tabs()->setCurrentIndex(t); // comes back here through currentChanged
        return;
    }
    // The tab sets the art mode without touching the docked panel, so the result shown can belong
    // to another art type than the one Start would render.
    m_ctx.artMode = artModeOfTab(tab);
    m_pages->showBarsOf(tab);
    updateStartEnabled();
    m_reactions->updateSizeEstimate();
}

ArtView *MainWindow::artView(ViewerTab tab) const { return m_pages->artView(tab); }

ScalableViewer *MainWindow::viewer(ViewerTab tab) const
{
    ArtView *view = artView(tab);
    return view ? view->scalableViewer() : nullptr;
}

QPushButton *MainWindow::startButton() const { return m_column->startButton(); }

ArtView *MainWindow::activeArtView() const { return m_pages->activeView(); }

CrazyView *MainWindow::crazyView() const { return m_pages->crazyView(); }

MaskView *MainWindow::maskView() const { return m_pages->maskView(); }

QTabWidget *MainWindow::viewerTabs() const { return m_pages->tabs(); }

void MainWindow::installArtView(ArtView *view)
{
    // Installing the view already in place changes nothing. A new one is given the current
    // workspace colour, since it was not there when that was last set.
    if (m_pages->artView(view->tab()) == view)
        return;
    m_pages->install(view);
    view->setWorkspaceColour(m_ctx.params.colour(P::WorkShape));
}

QPointF MainWindow::circleCentre() const { return m_pages->mosaicView()->circleCentre(); }

ArtView *MainWindow::currentArtView() const
{
    // Picks the view by art mode, not by the tab in front; null when no view has that mode.
    for (ArtView *view : m_pages->views())
        if (view->artMode() == m_ctx.artMode)
            return view;
    return nullptr;
}

QImage MainWindow::currentResult() const
{
    ArtView *view = currentArtView();
    // Without a view the image is null, which savePicture() in ExportCommands answers with a
    // message.
    return view ? view->result() : QImage();
}

const QImage &MainWindow::sourceImage() const
{
    // A lasting empty object, so that the returned reference stays valid when nothing is loaded.
    // sourceText() does the same.
    static const QImage none;
    return m_ctx.picture ? m_ctx.picture->source : none;
}

const SourceTextData &MainWindow::sourceText() const
{
    static const SourceTextData none;
    return m_ctx.text ? *m_ctx.text : none;
}

QString MainWindow::statusText(int panel) const { return m_statusPanels->text(panel); }

void MainWindow::showStatus(const QString &text) { m_statusPanels->showStatus(text); }

void MainWindow::setProgressPanelText(const QString &text) { m_statusPanels->setProgressPanelText(text); }

int MainWindow::renderFontSize() const { return m_reactions->fontSize(); }

const QImage &MainWindow::previewCopy() const { return m_sources->previewCopy(); }

// ---------------------------------------------------------------------------
// Sources

bool MainWindow::openPictureFile(const QString &path, QString *errorMessage)
{
    return m_sources->openPicture(path, errorMessage);
}

void MainWindow::pictureChanged()
{
    // The preview is renewed first, then the size labels and Start, which depend on the new
    // picture.
    m_sources->pictureChanged();
    m_reactions->refreshSizeLabels(P::SizeBar);
    updateStartEnabled();
}

bool MainWindow::readTextFile(const QString &path, QString *errorMessage)
{
    return m_sources->readText(path, errorMessage);
}

void MainWindow::newPicture() { m_sources->newPicture(); }

void MainWindow::newText() { m_sources->newText(); }

void MainWindow::showTextWindow()
{
    // The window wants a number of lines, so the last index is raised by one: index 9 means 10
    // lines.
    m_textWindow->showText(sourceText().lines, sourceText().lastLineIndex + 1, sourceText().characterCount);
}

// ---------------------------------------------------------------------------
// Projects

void MainWindow::projectLoaded()
{
    // The default texts are translated first, so the reactions that follow see the project's final
    // values.
    m_language->applyToProjectTexts();
    m_reactions->projectRead();
    m_projects->rebuild();
}

bool MainWindow::openProject(int index) { return m_projects->open(index); }

void MainWindow::saveProject() { m_projects->save(); }

// ---------------------------------------------------------------------------
// Rendering

void MainWindow::start()
{
    // Start can be called without a click, so the button's state is tested as well. A save in
    // progress also blocks a new render.
    if (m_render.renderBusy() || m_saver->busy() || !m_column->startButton()->isEnabled())
        return;
    const PanelIndex bound = startPanel();
    if (bound == artPanel(ArtMosaic)) {
        m_pages->mosaicView()->start();
        return;
    }
    // A panel without a command holds an empty function, and nothing happens.
    if (const auto &command = m_startCommands[static_cast<int>(bound)])
        command();
}

void MainWindow::stopRendering() { m_render.requestStop(); }

// Prepares the window for a render and hands the job to the session. While another render runs it
// returns false and changes nothing. The job's own finish function is kept and called from a
// wrapper that tidies up around it.
bool MainWindow::startRender(ViewerTab tab, const QString &caption, const QString &label, RenderJob job)
{
    if (m_render.renderBusy())
        return false;
    // A preview still on its way would come after the result.
    if (m_live)
        m_live->stop();
    // The characters placed by the previous render go before the new one starts.
    m_placed.clear();
    changeViewerTab(tab);
    // Read after the tab change, which is what sets the art mode to that of the new render.
    m_placedArt = m_ctx.artMode;
    // A job without a caption runs without the progress window and shows in the status panels
    // only.
    if (!caption.isEmpty())
        m_popUp->showProgPanel(caption, label, 0, 0);
    m_statusPanels->startProgress();
    // The status line says a render runs until it ends.
    showStatus(label.isEmpty() ? msgText(15) + QStringLiteral("...") : label);
    // Whatever the job's end, the progress window goes and the working state is released.
    auto finish = std::move(job.finish);
    // A local copy for the wrapper, since the member follows whichever render starts next.
    const int art = m_placedArt;
    // Runs for completed and stopped renders alike, so a partial result is also marked unsaved.
    // The pop-up window is hidden before the job's own finish, which may want to show something
    // itself.
    job.finish = [this, finish, art](bool stopped) {
        m_popUp->hide();
        showStatus(msgText(27));
        markUnsaved(art);
        if (finish)
            finish(stopped);
        // The working pictures of a run live in the job and go with it; the
        // viewer keeps its own copy of the result.
        m_statusPanels->resetProgress();
    };
    return m_render.start(std::move(job));
}

// ---------------------------------------------------------------------------
// Commands handed to the parts

void MainWindow::setZoom() { m_pages->fitActive(); }

void MainWindow::viewerZoom(int button) { m_pages->zoom(button); }

void MainWindow::openMask() { m_sources->openMask(); }

void MainWindow::saveMask() { m_sources->saveMask(); }

void MainWindow::savePicture() { m_exports->savePicture(); }

void MainWindow::applyTexture()
{
    // The note goes to the status line without stopping the command; the texture is still tried,
    // and a failure is shown as an error.
    QString error;
    // Where the texture cannot go on what is shown, the status line says why.
    if (ArtView *view = currentArtView(); view && !view->textureNote().isEmpty())
        showStatus(view->textureNote());
    if (!applyChosenTexture(currentArtView(), m_ctx, &error))
        showError(error);
}

// ---------------------------------------------------------------------------
// Help and information

void MainWindow::showAboutUs() { m_popUp->showPanel(PopUpWindow::Panel::About, msgText(1)); }

// The help pages are the manual shipped with the program; there is no help
// on the web.
void MainWindow::showHelp() { openManual(); }

void MainWindow::showMainHelp() { m_info->showMainHelp(this); }

void MainWindow::showGroupHelp(QGroupBox *box) { m_info->showForGroup(box, box->title(), this); }

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Deferred until the layout has settled, so the preview is drawn for the box's new size. With
    // m_sources as the receiver, the call is dropped if that object is gone by then.
    if (m_ctx.pictureLoaded)
        QTimer::singleShot(0, m_sources, &Sources::updatePreview);
}

} // namespace gm::app
