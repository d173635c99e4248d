#pragma once
// What the window does when the user edits a setting: the size labels and
// the quality lights, the estimates, the density mask's tab, the circle of
// the mosaic, the preview's colour correction, the texture preview, the font
// label and the font and colour dialogs.

#include "core/ParamTable.h"

#include <QObject>

class QLabel;

namespace gm::app {

class AppHost;
class Sources;
class StatusPanels;

class ParamReactions : public QObject
{
    Q_OBJECT
public:
    ParamReactions(AppHost &host, Sources &sources, StatusPanels &status, QLabel *mosaicSize);

    // A user's edit of one value.
    void edited(P p);
    // The preferences' switches show the settings and change them.
    void bindPreferences();
    // The font, colour and colour-correction reset buttons of the panels.
    void bindPanelButtons();
    // The lists of installed fonts and of the textures folder.
    void fillFontAndTextureLists();
    // The font before a project names one: the first of the built-in list,
    // 24 points, bold.
    void useInitialFont();
    // A project was read: the model changed as a whole.
    void projectRead();
    // The labels that follow a size (the line distance follows the font size).
    void refreshSizeLabels(P sender);
    void updateSizeEstimate();
    void updateMosaicEstimate();
    void matchBoxChanged();
    void updateTexturePreview();
    // The background sample and the workspace colour of every view.
    void refreshSharedColours();

    // The render font's point size (the font dialog's choice) and its label.
    int fontSize() const { return m_fontSize; }
    void setFontSize(int pointSize) { m_fontSize = pointSize; }
    void updateFontLabel();
    void chooseFont();
    void toggleFontStyle(bool bold);
    void chooseColour(P p);

private:
    void updateQualityLights();
    void updateCharsPerLine();

    AppHost &m_host;
    Sources &m_sources;
    StatusPanels &m_status;
    QLabel *m_mosaicSize;
    int m_fontSize = 24;
};

} // namespace gm::app
