#pragma once
// The window's left column: the preview of the source picture with the
// character count and the mosaic's size under it, the mode buttons that dock
// a settings panel, and Start.

#include "app/host/Tabs.h"

#include <QList>
#include <QObject>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace gm::app {

class ModeColumn : public QObject
{
    Q_OBJECT
public:
    explicit ModeColumn(QWidget *parent);

    // The column in its scroll area, for the window's layout.
    QWidget *widget() const;
    // The box the preview is fitted into, the preview, the two labels.
    QWidget *previewBox() const { return m_previewBox; }
    QLabel *preview() const { return m_preview; }
    QLabel *characterCount() const { return m_count; }
    QLabel *mosaicSize() const { return m_mosaicSize; }
    QPushButton *startButton() const { return m_start; }

    // The button of the docked panel is shown pressed (bold).
    void showDocked(PanelIndex panel);
    // The caption of a panel's mode button (empty for a panel without one).
    QString buttonText(PanelIndex panel) const;

Q_SIGNALS:
    void modeChosen(gm::app::PanelIndex panel);
    void startClicked();

private:
    QWidget *m_column;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_previewBox;
    QLabel *m_preview;
    QLabel *m_count;
    QLabel *m_mosaicSize;
    QList<QPushButton *> m_buttons;
    QList<PanelIndex> m_buttonPanels;
    QPushButton *m_start;
};

} // namespace gm::app
