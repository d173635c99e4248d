#pragma once
// The nine settings panels of the "Controls and Settings" window, built from
// the parameter table: one group box per group, one control per parameter
// (slider, list, check box, radio button, edit box or colour swatch) with its
// label, its range and the minimum that follows another control. Every
// widget carries its control name as object name, so the language texts and
// the help corners find it.
//
// The panels edit one ProjectParameters model. A user edit goes into the
// model (which clamps it) and is announced with paramEdited(); loading a
// project or a language pushes the model into the widgets without that
// signal.

#include "app/host/Tabs.h"
#include "core/ProjectParameters.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class QVariant;
class QWidget;

namespace gm::app {


// The label that names and shows a parameter ("SizeBar" -> "SizeLbl"), or ""
// when the control has none of its own.
QString labelNameFor(P p);

// The label text of a parameter for a value: language text, ": ", value
// ("Font size: 16"); the caption alone for parameters that show no value.
QString labelTextFor(P p, int value);

class ControlPanels : public QObject
{
    Q_OBJECT
public:
    // The panels are built as hidden children of `home` (parentless without).
    explicit ControlPanels(ProjectParameters *model, QObject *parent = nullptr, QWidget *home = nullptr);
    ~ControlPanels() override;

    QWidget *panel(PanelIndex i) const { return m_panels[static_cast<int>(i)]; }
    // The caption of a panel's own title (Expander, Preferences).
    static int panelCaptionText(PanelIndex i);
    // The mask tool bar's three bars and labels live in the main window; they
    // are built here as well, into the given parent.
    QWidget *buildMaskBars(QWidget *parent);

    // The widget of a parameter (slider, box, check box, edit, swatch).
    QWidget *widget(P p) const { return m_widgets[static_cast<int>(p)]; }
    QLabel *label(P p) const { return m_labels[static_cast<int>(p)]; }
    QSlider *slider(P p) const;
    QComboBox *combo(P p) const;
    // Any widget by control name.
    QWidget *find(const QString &name) const;

    // Model -> widgets, without paramEdited. Labels follow.
    void pushAll();
    void push(P p);
    // Refreshes every value label from the model.
    void refreshLabels();
    // A value label whose text the caller builds (custom formats).
    void setLabelText(P p, const QString &text);

    // Language texts: captions, list items (MatchBox, ExpPresetBox), hints.
    void retranslate();
    // Items of the lists filled from outside (fonts, textures).
    void setComboItems(P p, const QStringList &items);

    // Runs fn with the change signals silenced (loading).
    void withoutSignals(const std::function<void()> &fn);

    // Extra controls that are not project parameters.
    QLabel *ledRed = nullptr, *ledYellow = nullptr, *ledGreen = nullptr;
    QToolButton *normalBtn = nullptr, *embossBtn = nullptr, *blendBtn = nullptr;
    QPlainTextEdit *quickEdit = nullptr;
    QLabel *charsLineLbl = nullptr;
    QPushButton *fontBtn = nullptr;
    QToolButton *boldBtn = nullptr, *italicBtn = nullptr;
    QLabel *fontLbl = nullptr;
    QLabel *backPanel = nullptr;
    QPushButton *preResetBtn = nullptr;
    QLabel *previewCorrected = nullptr; // the texture preview TextureImg
    QPushButton *textureBtn = nullptr;
    // Text art: the "Use:" character (one character), the row-height switch
    // and the two buttons that open the result in the desktop's editor or
    // browser. Window state only, never stored in a project.
    QLineEdit *charEdit = nullptr;
    QCheckBox *asciiViewBox = nullptr;
    QPushButton *notePadBtn = nullptr, *browserBtn = nullptr;
    // Word art: the preview of the parts of the picture that count as dark.
    QLabel *wordArtView = nullptr;
    // Preferences
    QComboBox *languageCombo = nullptr;
    QComboBox *styleCombo = nullptr;
    QSpinBox *dpiSpin = nullptr;
    QSpinBox *threadsSpin = nullptr; // the thread budget; 0 = every processor
    QCheckBox *swAutoUpdate = nullptr, *swExitSave = nullptr, *swStartImg = nullptr, *swHighDPI = nullptr,
              *swHighQ = nullptr, *swLivePreview = nullptr;
    QRadioButton *rbMetric = nullptr, *rbAnsi = nullptr;

Q_SIGNALS:
    // The user changed a parameter (the model holds the new value).
    void paramEdited(gm::P p);
    // A colour swatch was clicked.
    void swatchClicked(gm::P p);
    // An engine button was pressed.
    void engineSelected(gm::EngineType e);

private:
    void buildPanels(QWidget *home);
    QWidget *buildPanel(PanelIndex index, QWidget *home);
    QGroupBox *buildGroup(const char *panel, const char *group, const char *objectName, int captionText,
                          QWidget *parent);
    void addParamControl(P p, QGroupBox *box);
    void addExtras(const QString &groupName, QGroupBox *box);
    // A control's change: into the model, then the followers, the label and paramEdited().
    void userEdit(P p, const QVariant &value);
    void refreshLabel(P p);

    ProjectParameters *m_model;
    // Guarded: panels built into a home go with it, which may be before this object.
    std::array<QPointer<QWidget>, kPanelCount> m_panels{};
    std::array<QWidget *, kParamCount> m_widgets{};
    std::array<QLabel *, kParamCount> m_labels{};
    std::array<bool, kParamCount> m_customLabel{};
    QList<QGroupBox *> m_groups;
    QList<QWidget *> m_ownedRoots;
    int m_silence = 0;
};

} // namespace gm::app
