#pragma once
// The main window: menus, the left column (preview, counts, mode buttons,
// Start), the viewer tabs, the zoom and mask tool bars and the status bar.
// It owns the project model, the source picture and text, the render
// protocol and the auxiliary windows, and ties them to the core.

#include "app/frame/UnsavedWork.h"
#include "app/host/AppHost.h"
#include "app/views/ArtView.h"
#include "app/windows/ControlPanels.h"
#include "core/AppContext.h"
#include "core/AppSettings.h"
#include "core/Folders.h"
#include "core/ProjectFile.h"
#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "core/RecentList.h"
#include "core/SourcePicture.h"
#include "core/SourceText.h"
#include "render/toolkit/PlacedCharacterList.h"

#include <QHash>
#include <QLocale>
#include <QMainWindow>
#include <QUrl>
#include <QPointer>

#include <functional>

class QActionGroup;
class QGroupBox;
class QLabel;
class QMimeData;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QToolButton;

namespace gm::app {

class BackgroundSave;
class ExportCommands;
class FrameKeys;
class ModeColumn;
class ProjectMenu;
class ViewerPages;
class LanguageTexts;
class ParamReactions;
class Sources;
class StatusPanels;
class ControlsWindow;
class InfoWindow;
class CrazyView;
class DrawLinesView;
class LivePreview;
class MaskToolBar;
class MaskView;
class MosaicView;
class PopUpWindow;
class ScalableViewer;
class TextWindow;
class ZoomBar;

class MainWindow : public AppHost
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // --- state seen by tests and the other windows
    AppContext &context() override { return m_ctx; }
    const AppContext &context() const override { return m_ctx; }
    ControlPanels *panels() const override { return m_panels; }
    RenderSession &render() override { return m_render; }
    PanelIndex dockedPanel() const override { return m_docked; }
    const QImage &sourceImage() const override;
    const SourceTextData &sourceText() const override;
    const ProjectList &projects() const { return m_ctx.projects; }
    const RecentList &recentPictures() const { return m_ctx.recentPictures; }
    const RecentList &recentTexts() const { return m_ctx.recentTexts; }
    bool textEdited() const { return m_ctx.textEdited; }
    QString languageName() const { return m_ctx.settings.language; }
    QPointF circleCentre() const override;
    ScalableViewer *viewer(ViewerTab tab) const override;
    ArtView *artView(ViewerTab tab) const override;
    ArtView *activeArtView() const override;
    LivePreview *livePreview() const override { return m_live; }
    CrazyView *crazyView() const override;
    // Puts a view into its tab in place of the one there (which is deleted).
    void installArtView(ArtView *view);
    MaskView *maskView() const override;
    QTabWidget *viewerTabs() const override;
    int renderFontSize() const override;
    PopUpWindow *popUp() const override { return m_popUp; }
    InfoWindow *infoWindow() const { return m_info; }
    TextWindow *textWindow() const { return m_textWindow; }
    ControlsWindow *controlsWindow() const { return m_controls; }
    QPushButton *startButton() const;
    QString statusText(int panel) const;
    void showStatus(const QString &text) override;
    // A text in the status panel "Progress" (the movie encoder's); an empty
    // text gives the panel back to the render progress bar.
    void setProgressPanelText(const QString &text);
    // The view of the current art type (null when none has a view).
    ArtView *currentArtView() const override;
    // The result shown for an art type (null when there is none).
    QImage currentResult() const override;
    const QImage &previewCopy() const override;

    // --- commands (menu items and buttons call these; tests may too)
    // The first activation: language on the other windows, "Default.mpr"
    // into the controls, "Ready". Runs once; later calls do nothing.
    void firstActivation();
    void changeTab(PanelIndex index);     // a mode button or Preferences
    void changeViewerTab(ViewerTab tab) override;
    void start();                         // the Start button
    void stopRendering();                 // Esc / Cancel
    bool openPictureFile(const QString &path, QString *errorMessage = nullptr) override;
    bool readTextFile(const QString &path, QString *errorMessage = nullptr) override;
    void newPicture();
    void newText();
    bool openProject(int index);
    // Opens files as a drop would (see openDroppedFile): a picture and a text
    // may come together, in either order, with a project or a movie. Each
    // failure is shown.
    void openFiles(const QStringList &paths);
    // Files to open once the first activation is over (the command line's).
    void setStartFiles(const QStringList &paths) { m_startFiles = paths; }
    // Asks for a name (through `askName`, an input box by default) and saves.
    void saveProject();
    void changeLanguage(int index);
    void changeStyle(const QString &name);
    void setZoom() override;
    void viewerZoom(int button) override;
    void showTextWindow();
    void showAboutUs();
    // Help (legacy): the manual (openManual).
    void showHelp();
    void showMainHelp();
    // The help corner of a group box was clicked.
    void showGroupHelp(QGroupBox *box);
    // File > Exit: asks what becomes of unsaved work (unless told not to, as
    // at SIGTERM), writes the settings (when on), saves the log, ends.
    void exitApplication(bool askAboutUnsavedWork = true);

    // Work that quitting would lose: a result not saved, or a drawing of
    // crazy characters, draw lines or the expander changed since its save.
    void markUnsaved(int artMode) override;
    void markSaved(int artMode) override;
    bool settleUnsavedWork(unsigned arts) override;
    // The views whose work is unsaved (with a result to save).
    QList<ArtView *> unsavedViews() const;
    using UnsavedAnswer = UnsavedWork::Answer;
    // Asked at quit while work is unsaved (tests replace it).
    std::function<UnsavedAnswer(const QString &question)> askUnsavedWork;
    // The window's place, size and maximised state, kept for the next start
    // in the settings folder's "Settings/Window.ini".
    // At the first start the window takes its design size, centred; a kept
    // place is fitted to the screen the window opens on.
    void savePlacement() const;
    void restorePlacement();
    QString placementFile() const;

    // --- dropping, pasting and copying (DropAndPaste.cpp)
    // What a file is taken for when it is dropped or pasted: by its suffix, a
    // picture the readers know, a project (".mpr"), a movie, else a text.
    enum class FileKind { Picture, Text, Project, Movie };
    static FileKind fileKind(const QString &path);
    // Opens a dropped or pasted file as its menu command would: a picture or
    // a text also joins its recent list, a project goes into the controls, a
    // movie opens on the Video page (when the movie feature is on).
    bool openDroppedFile(const QString &path);
    // What a drop or a paste brings: files open as above, a picture becomes
    // the source picture, a text the source text. False when nothing was taken.
    bool takeMimeData(const QMimeData &data);
    // Edit > Paste (Ctrl+V): takeMimeData of the clipboard.
    void pasteClipboard();
    // Edit > Copy (Ctrl+C): the result shown for the current art type goes
    // to the clipboard as a picture.
    void copyResult();
    // A picture from memory (a pasted one) as the source picture.
    bool usePicture(const QImage &image, QString *errorMessage = nullptr);
    // A text from memory (a pasted or dropped one) as the source text.
    void useText(const QString &text);


    // Writes Save picture's file off the user-interface thread.
    BackgroundSave *pictureSaver() const override { return m_saver; }


    void setStartCommand(PanelIndex panel, std::function<void()> command) override;
    bool startRender(ViewerTab tab, const QString &caption, const QString &label, RenderJob job) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildMenus();
    void buildCentral();
    void startUp();
    // The texts the window writes itself, once a language's texts are on.
    void languageApplied();
    void applyLanguageToWindows();
    // Loads the language at an index of the language list (none when out of range).
    void switchLanguage(int index);
    void selectPage();
    // The caption of the "Controls and Settings" window for the docked panel.
    QString dockedCaption() const;
    void updateStartEnabled();
    // The panel whose start command Start runs.
    PanelIndex startPanel() const;
    void applyTexture();
    void savePicture();
    void saveMask();
    void openMask();
    void projectLoaded();
    void pictureChanged();
    void shutDown(bool exitCommand);
    // Save / Discard / Cancel for unsaved work; false when quitting stops.
    bool settleUnsavedWork();
    // The same for the work of `arts`, with `then` as the question's end.
    bool settleUnsavedWork(unsigned arts, const QString &then);

    AppContext m_ctx;
    RenderSession m_render;
    PanelIndex m_docked = artPanel(ArtMosaic);
    PanelIndex m_lastArtPanel = artPanel(ArtMosaic);
    bool m_exiting = false;
    UnsavedWork m_unsaved;
    std::array<std::function<void()>, kPanelCount> m_startCommands{};

    ControlPanels *m_panels = nullptr;
    QWidget *m_panelHome = nullptr;
    ControlsWindow *m_controls = nullptr;
    PopUpWindow *m_popUp = nullptr;
    BackgroundSave *m_saver = nullptr;
    InfoWindow *m_info = nullptr;
    TextWindow *m_textWindow = nullptr;

    LivePreview *m_live = nullptr;
    StatusPanels *m_statusPanels = nullptr;
    LanguageTexts *m_language = nullptr;
    Sources *m_sources = nullptr;
    ParamReactions *m_reactions = nullptr;
    FrameKeys *m_keys = nullptr;
    ViewerPages *m_pages = nullptr;
    ModeColumn *m_column = nullptr;
    ExportCommands *m_exports = nullptr;

    QMenu *m_openPictureMenu = nullptr;
    QMenu *m_readTextMenu = nullptr;
    ProjectMenu *m_projects = nullptr;
    QMenu *m_movieMenu = nullptr;
    bool m_fittedOnScreen = false; // fitted to its screen after the first showing
    QWidget *m_videoPage = nullptr; // the Video page, only with the movie feature
    QStringList m_startFiles;
    QAction *m_saveText = nullptr;
    QAction *m_saveHtml = nullptr;
};

} // namespace gm::app
