#pragma once
// One art type's view in the main window: the viewer widget in its tab, the
// art type's start command, and what the type gives to Save, export and the
// texture tool. The main window is the frame that holds seven of them (one
// per viewer tab) and asks the one of the current art type.
//
// A new art type derives from ArtView (ScalableArtView when its result is one
// picture in a zoomable viewer, LayeredArtView when it paints on layers),
// builds its widget in the constructor and is put into its tab with
// the frame's installArtView() (or made when the frame builds its tabs).

#include "app/canvas/ZoomBar.h"
#include "app/host/Tabs.h"
#include "core/ArtTable.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace gm::app {

class AppHost;
class ScalableViewer;

// The art type of a viewer tab (ArtNone for the mask, video and other tabs).
int artModeOfTab(ViewerTab tab);

// The zoom bar zooms it (scale, setScale, fitScale).
class ArtView : public QObject, public Zoomable
{
    Q_OBJECT
public:
    ArtView(AppHost &window, ViewerTab tab);

    AppHost &window() const { return m_window; }
    ViewerTab tab() const { return m_tab; }
    int artMode() const { return artModeOfTab(m_tab); }

    // The widget shown in the tab (owned by the tab once installed).
    virtual QWidget *widget() const = 0;
    // The zoomable picture viewer, for views that are one.
    virtual ScalableViewer *scalableViewer() const { return nullptr; }

    // Binds the start command (AppHost::setStartCommand) and connects the
    // settings the view follows. Called once by installArtStarts().
    virtual void installStart() {}

    // The result that Save picture, printing and the exports take; null when
    // there is none.
    virtual QImage result() const = 0;
    // The untextured copy of the result in the work folder that the texture
    // tool starts from; empty when the type takes no texture.
    virtual QString workCopyName() const;
    // How Save picture writes the result: empty for the exporter of the
    // chosen format (a picture without transparency); a view whose result
    // keeps its transparency gives its own writer, which runs off the
    // user-interface thread.
    using PictureWriter = std::function<bool(const QImage &picture, const QString &path, QString *error)>;
    virtual PictureWriter pictureWriter() const { return {}; }
    // Shows the textured result (the work copy blended over the texture).
    virtual void showTextured(const QImage &picture) = 0;
    // What the user should know before a texture goes on this view's work
    // copy (shown on the status line); empty when nothing.
    virtual QString textureNote() const { return {}; }

    virtual void setWorkspaceColour(const QColor &colour) = 0;

private:
    AppHost &m_window;
    ViewerTab m_tab;
};

// An art type whose result is one picture in a ScalableViewer.
class ScalableArtView : public ArtView
{
    Q_OBJECT
public:
    ScalableArtView(AppHost &window, ViewerTab tab);

    QWidget *widget() const override;
    ScalableViewer *scalableViewer() const override { return m_viewer; }
    QImage result() const override;
    void showTextured(const QImage &picture) override;
    void setWorkspaceColour(const QColor &colour) override;
    double scale() const override;
    void setScale(double scale) override;
    double fitScale(double factor) const override;

protected:
    ScalableViewer *viewer() const { return m_viewer; }

private:
    ScalableViewer *m_viewer;
};

} // namespace gm::app
