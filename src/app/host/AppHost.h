#pragma once
// What the views, the auxiliary windows and the Video page need of the frame
// that holds them: the program's state, the sources, the current result and
// the placed-character list, the render session, the pages and the dialogs.
// The main window implements it; nothing below the frame knows the window.

#include "app/host/RenderSession.h"
#include "app/host/Tabs.h"
#include "core/AppContext.h"
#include "render/toolkit/PlacedCharacterList.h"

#include <QImage>
#include <QMainWindow>
#include <QPointF>
#include <QString>

#include <functional>

class QTabWidget;
class QUrl;

namespace gm::app {

class ArtView;
class BackgroundSave;
class ControlPanels;
class CrazyView;
class LivePreview;
class MaskView;
class PopUpWindow;
class ScalableViewer;

class AppHost : public QMainWindow
{
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;

    // --- the program's state
    virtual AppContext &context() = 0;
    virtual const AppContext &context() const = 0;
    ProjectParameters &params() { return context().params; }
    const Folders &folders() const { return context().folders; }
    const AppSettings &settings() const { return context().settings; }
    int artMode() const { return context().artMode; }
    bool uiLive() const { return context().uiLive; }
    bool pictureLoaded() const { return context().pictureLoaded; }
    bool textLoaded() const { return context().textLoaded; }
    // SourceBitmap (null before a picture is loaded) and SourceText.
    virtual const QImage &sourceImage() const = 0;
    virtual const SourceTextData &sourceText() const = 0;
    // The preview-sized copy of the source picture, without colour
    // correction (null before a picture is loaded).
    virtual const QImage &previewCopy() const = 0;
    // The point size of the render font (the font dialog's choice).
    virtual int renderFontSize() const = 0;
    virtual QPointF circleCentre() const = 0;
    virtual bool openPictureFile(const QString &path, QString *errorMessage = nullptr) = 0;
    virtual bool readTextFile(const QString &path, QString *errorMessage = nullptr) = 0;

    // --- the pages
    virtual ControlPanels *panels() const = 0;
    virtual PanelIndex dockedPanel() const = 0;
    virtual QTabWidget *viewerTabs() const = 0;
    virtual void changeViewerTab(ViewerTab tab) = 0;
    // The zoomable viewer of an art type's tab (null for a tab whose view is
    // not one).
    virtual ScalableViewer *viewer(ViewerTab tab) const = 0;
    // The view of an art type's tab (null for the other tabs).
    virtual ArtView *artView(ViewerTab tab) const = 0;
    // The view whose tab is active (its zoom follows the zoom bar).
    virtual ArtView *activeArtView() const = 0;
    // The view of the current art type (null when none has a view) and the
    // result it shows (null when there is none).
    virtual ArtView *currentArtView() const = 0;
    virtual QImage currentResult() const = 0;
    virtual CrazyView *crazyView() const = 0;
    virtual MaskView *maskView() const = 0;
    // The live preview of the docked art type.
    virtual LivePreview *livePreview() const = 0;
    virtual PopUpWindow *popUp() const = 0;
    virtual void setZoom() = 0;             // fit to window
    virtual void viewerZoom(int button) = 0; // 0 fit, 1 100 %, 2 200 %; -1 from the bar
    // A message in the status panel "Status".
    virtual void showStatus(const QString &text) = 0;

    // --- rendering and its result
    virtual RenderSession &render() = 0;
    // Adds a start command for an art type: the Start button runs it while
    // the type's panel is docked. Art types without one keep Start disabled.
    // A start command usually prepares a RenderJob from copies of the
    // sources and params and hands it to startRender().
    virtual void setStartCommand(PanelIndex panel, std::function<void()> command) = 0;
    // The render protocol's frame around a job: does nothing while a render
    // runs (returns false); otherwise empties the placed-character list,
    // shows the viewer tab (which sets ArtMode), shows the progress window
    // with the caption and label (none when the caption is empty) and runs
    // the job off the user-interface thread. After the job's finish step the
    // progress window is hidden and the working state released.
    virtual bool startRender(ViewerTab tab, const QString &caption, const QString &label, RenderJob job) = 0;
    // The placed characters of the last render (the drawing exports read them).
    PlacedCharacterList &placedCharacters() { return m_placed; }
    // The art mode of the render that filled the placed-character list
    // (startRender sets it; a render outside it hands its list over here).
    int placedArt() const { return m_placedArt; }
    void keepPlacedCharacters(PlacedCharacterList &&list, int artMode)
    {
        m_placed = std::move(list);
        m_placedArt = artMode;
    }
    // Work that quitting would lose: a result not saved, or a drawing of
    // crazy characters, draw lines or the expander changed since its save.
    virtual void markUnsaved(int artMode) = 0;
    virtual void markSaved(int artMode) = 0;
    // Asked before something discards the work of the art modes in `arts`
    // (one bit per art mode): unsaved work there is named and the user saves
    // it (each in turn), lets it go or cancels. True when the discarding may
    // go on; the work it discards counts as saved from then on.
    virtual bool settleUnsavedWork(unsigned arts) = 0;
    // The art modes whose drawing a new source picture clears.
    static constexpr unsigned kPictureBoundArts = 1u << 5 | 1u << 6; // crazy characters, draw lines
    // Names what Save picture's file dialog saves (empty: nothing named).
    QString saveSubject;
    // Writes Save picture's and the exports' files off the user-interface thread.
    virtual BackgroundSave *pictureSaver() const = 0;

    // --- dialogs (tests replace them): a name for Save project, a yes/no
    // question, an error message, an information.
    std::function<bool(const QString &caption, const QString &prompt, QString *name)> askName;
    std::function<bool(const QString &question)> askYesNo;
    std::function<void(const QString &message)> showError;
    std::function<void(const QString &message)> showInfo;
    // The file to open for New picture / New text; empty when cancelled.
    std::function<QString(const QString &folder, const QString &filter)> askOpenFile;
    // The file Save picture writes and the filter chosen; empty when cancelled
    // (the standard dialog names saveSubject in its title).
    std::function<QString(const QString &folder, const QString &filters, QString *selectedFilter)> askSaveFile;
    // Opens a file or folder with the desktop's program for it; false when
    // there is none.
    std::function<bool(const QUrl &url)> openUrl;
    // openUrl for a local path; when nothing opens it, a message names the path.
    bool openLocalFile(const QString &path);
    // Tools > Manual: the manual shipped beside the program.
    void openManual();
    // The dialogs above as message boxes and file dialogs over the window.
    void useStandardDialogs();

Q_SIGNALS:
    // The preview was redrawn: a new picture, a loaded project, a changed
    // colour correction or a new preview size.
    void previewUpdated();
    // The texts of a newly loaded language are in the window's controls.
    void textsApplied();

protected:
    PlacedCharacterList m_placed;
    int m_placedArt = 0;
};

} // namespace gm::app
