/*
 * Builds the settings panels from the parameter table and keeps their controls and the
 * ProjectParameters model in step. kGroups places each group box, the table fills it with
 * controls, and addExtras adds widgets that have no row there. A user's change runs from the
 * control through userEdit into the model and out as paramEdited; push carries values the other
 * way, under a silence counter that keeps them from coming back as edits. The constructor must
 * build first, then set the texts, then push the values, because lists get their items along with
 * the texts.
 */
#include "app/windows/ControlPanels.h"

#include "core/ArtTable.h"

#include "app/ui/DrawnIcons.h"
#include "app/ui/UiText.h"
#include "base/ThreadBudget.h"
#include "core/Numeric.h"
#include "lang/LanguageTable.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace gm::app {

namespace {

struct LabelName {
    P param;
    const char *label;
};

// The label that names each parameter's control.
constexpr LabelName kLabelNames[] = {
    {P::SizeBar, "SizeLbl"}, {P::LineDistBar, "LineDistLbl"}, {P::FontSizeBar, "FontSizeLbl"},
    {P::ChaoticBar, "ChaoticLbl"}, {P::DynamicBar, "DynamicLbl"}, {P::MosKernBar, "KernLbl2"},
    {P::FontSizeBar2, "FontSizeLbl2"}, {P::SizeBar2, "SizeLbl2"}, {P::VarianceBar, "VarianceLbl"},
    {P::CoverBar, "CoverLbl"}, {P::FontChangeBar, "FontChangeLbl"}, {P::CutOffBar, "CutOffLbl"},
    {P::FontSizeBar3, "FontSizeLbl3"}, {P::SizeBar3, "SizeLbl3"}, {P::FontChangeBar2, "FontChangeLbl2"},
    {P::FontSizeBar4, "FontSizeLbl4"}, {P::FontAngleBar, "FontAngleLbl"},
    {P::SizeVariationBar, "SizeVariationLbl"}, {P::AngleVariationBar, "AngleVariationLbl"},
    {P::SensitivityBar, "SensitivityLbl"}, {P::FontChangeBar3, "FontChangeLbl3"}, {P::AmountBar, "AmountLbl"},
    {P::IntensityBar, "IntensityLbl"}, {P::KernBar, "KernLbl"}, {P::PenThickBar, "PenThickLbl"},
    {P::CutOffBar2, "CutOffLbl2"}, {P::ExpandBar, "ExpLbl"}, {P::ExpKernBar, "KernSpeedLbl"},
    {P::ExpPulsationBar, "ExpFontLbl"}, {P::ExtStartBar, "ExpStartLbl"}, {P::TextureTransBar, "TextureTransLbl"},
    {P::TextureSizeBar, "TextureSizeLbl"}, {P::ShadeAngleBar, "ShadeAngleLbl"}, {P::ShadeSizeBar, "ShadeSizeLbl"},
    {P::CircKernBar, "CircKernLbl"}, {P::CircRadBar, "CircRadLbl"}, {P::BrightnessBar, "BrightnessLbl"},
    {P::ContrastBar, "ContrastLbl"}, {P::ContrastBar2, "ContrastLbl2"}, {P::DensityBar, "DensityLbl"},
    {P::ThresholdBar, "ThresholdLbl"}, {P::LineDistBar2, "LineDistLbl2"}, {P::LumLimitBar, "LumLimitLbl"},
    {P::SatLimitBar, "SatLimitLbl"}, {P::SaturationBar, "SaturationLbl"}, {P::DrawFontSizeBar, "FontSizeLbl5"},
    {P::MacroSizeBar, "MacroSizeLbl"}, {P::MicroSizeBar, "MicroSizeLbl"}, {P::DrawTransBar, "Label15"},
    {P::FuzzyBar, "FuzzyLbl"}, {P::MaskBar, "Label75"}, {P::MaskRangeBar, "Label3"},
    {P::MatchBox, "Label6"}, {P::FilterBox, "Label34"}, {P::MacroBox, "Label57"}, {P::MicroBox, "Label60"},
    {P::TextureBox, "Label74"}, {P::ExpPresetBox, "PresetLbl"}, {P::ExpSizeBox, "ExPrntLbl"},
    {P::BackShape, "Label5"}, {P::HTMLShape, "Label64"}, {P::WorkShape, "Label21"}, {P::ShadShape, "Label65"},
    {P::ASCIIText, "Label56"}, {P::SignEdit, "DrawLinesLbl"},
};

// Captions of check boxes and radio buttons that the parameter table leaves
// without a text number.
struct Caption {
    P param;
    // The interface text number, used only while literal is null; the rows with a literal hold 0
    // here.
    int text;
    // UTF-8 text shown the same in every language; it wins over the number.
    const char *literal;
};
constexpr Caption kCaptions[] = {
    {P::CBNote, 3, nullptr},  {P::CBQuick, 23, nullptr},    {P::CBWord, 175, nullptr},
    {P::CBbackground, 158, nullptr}, {P::RB1, 144, nullptr}, {P::UseXChrRadio, 147, nullptr},
    {P::CBURL, 0, "URL"},     {P::RBExp0, 0, "0\u00B0"},     {P::RBExp90, 0, "90\u00B0"},
    {P::RBExp180, 0, "180\u00B0"}, {P::SignEdit, 42, nullptr},
};

// Mask tool bar labels read "Range: 3" etc.
constexpr struct {
    P param;
    // The interface text put before the colon. labelTextFor looks here first, so the shown format
    // in the parameter table has no effect on these three.
    int text;
} kMaskLabelTexts[] = {{P::MaskRangeBar, 179}, {P::MaskBar, 180}, {P::FuzzyBar, 181}};

// One group box: where it stands and which rows of the parameter table fill it. The panel and
// group names are compared byte for byte with those of the table, so a misspelt name gives a box
// without parameter controls and no error.
struct GroupLayout {
    PanelIndex panel;
    const char *paramPanel; // panel name in the parameter table
    const char *paramGroup; // group name in the parameter table ("" = no parameters)
    // Also the key by which addExtras picks the extra widgets, so a new name must be changed there
    // too.
    const char *objectName;
    int caption;            // interface text
    // 0 to 2, since buildPanel counts rows for three columns.
    int column;
};

// Groups of the same panel and column are stacked in the order of these rows. For the mosaic
// panel, TextMosaicGroup takes row 0 of column 0, MosOptGroup row 0 of column 1 and CircleGroup
// row 1 of column 1.
constexpr GroupLayout kGroups[] = {
    {artPanel(ArtMosaic), "Mosaic", "Text Mosaic settings", "TextMosaicGroup", 74, 0},
    {artPanel(ArtMosaic), "Mosaic", "Text Mosaic options", "MosOptGroup", 78, 1},
    {artPanel(ArtMosaic), "Mosaic", "Circle settings", "CircleGroup", 94, 1},
    {artPanel(ArtASCII), "ASCII", "ASCII Art settings", "ASCIIGroup", 73, 0},
    {artPanel(ArtASCII), "ASCII", "Text options", "TextOptGroup", 90, 1},
    {artPanel(ArtWord), "Word", "Word art", "WordGroup", 95, 0},
    {artPanel(ArtCrazy), "Crazy", "Font dynamics", "CrazyGroup", 82, 0},
    {artPanel(ArtCrazy), "Crazy", "Color source", "CrazyColorGroup", 59, 0},
    {artPanel(ArtCrazy), "Crazy", "Automation settings", "CrazyAutoGroup", 81, 1},
    {artPanel(ArtCrazy), "Crazy", "Advanced settings", "CrazyAdvGroup", 49, 2},
    {artPanel(ArtCrazy), "Crazy", "Shade settings", "ShadeGroup", 47, 2},
    {artPanel(ArtDraw), "Draw", "Size settings", "DrawGroup", 67, 0},
    {artPanel(ArtDraw), "Draw", "Layer & quality settings", "LayerGroup", 66, 1},
    {artPanel(ArtText), "Text", "Text Art settings", "TextGroup", 83, 0},
    {artPanel(ArtExpand), "Expander", "Size settings", "ExpandGroup", 225, 0},
    {artPanel(ArtExpand), "Expander", "Angle correction", "CorrectionGroup", 229, 1},
    {artPanel(ArtExpand), "Expander", "Interaction options", "ExpInteractGroup", 238, 1},
    {PanelIndex::Tools, "Tools", "", "FontGroup", 76, 0},
    {PanelIndex::Tools, "Tools", "Color settings", "ToolColGroup", 79, 0},
    {PanelIndex::Tools, "Tools", "URL settings", "URLGroup", 100, 0},
    {PanelIndex::Tools, "Tools", "Color correction", "ToolCorrGroup", 91, 1},
    {PanelIndex::Tools, "Tools", "Textures", "TextureGroup", 92, 1},
    {PanelIndex::Prefs, "Prefs", "", "GeneralGroup", 206, 0},
};

// The position in this list is the sort rank buildGroup uses. Only the order among controls of one
// group matters, so the entries of different groups can stand side by side here.
constexpr P kLeadingControls[] = {
    P::SizeBar,      P::FontSizeBar,  P::LineDistBar,   P::MatchBox,     P::SizeBar2,    P::FontSizeBar2,
    P::SizeBar3,     P::FontSizeBar3, P::LineDistBar2,  P::ASCIIText,    P::MacroBox,    P::MacroSizeBar,
    P::MicroBox,     P::MicroSizeBar, P::FontSizeBar4,  P::SizeVariationBar, P::FontAngleBar,
    P::AngleVariationBar, P::DrawFontSizeBar, P::PenThickBar, P::SignEdit, P::BrightnessBar,
    P::ContrastBar,  P::SaturationBar, P::TextureBox,   P::TextureSizeBar, P::TextureTransBar,
    P::BackShape,    P::HTMLShape,    P::WorkShape,     P::EngineNormal, P::EngineEmboss, P::EngineBlend,
    P::ExpPresetBox, P::ExpandBar,    P::ExtStartBar,   P::ExpPulsationBar, P::RB3, P::RB2, P::RB1,
};

// The panel's control name: an art type's from the art table, then Tools and
// the preferences.
QString panelName(PanelIndex index)
{
    if (const ArtRow *art = artOfPanel(int(index)))
        return QString::fromLatin1(art->panelName);
    // An index that is neither an art type nor Tools is taken as the preferences.
    return index == PanelIndex::Tools ? QStringLiteral("ToolsPanel") : QStringLiteral("PrefPanel");
}

// A parameter is a radio button when the model knows a group for it; other Boolean ones become
// check boxes.
bool isRadio(P p) { return !ProjectParameters::radioGroup(p).empty(); }

// The three engine flags are one choice. They share a row of tool buttons, change through
// selectEngine instead of setFlag, and so need their own branch wherever controls are built,
// pushed or given texts.
bool isEngineFlag(P p) { return p == P::EngineBlend || p == P::EngineEmboss || p == P::EngineNormal; }

QString swatchSheet(QColor c)
{
    // The button's background is the colour itself. QColor::name gives the form #rrggbb, so any
    // transparency is not shown.
    return QStringLiteral("QPushButton { background: %1; border: 1px solid palette(mid); border-radius: 4px; "
                          "min-width: 44px; min-height: 20px; }")
        .arg(c.name());
}

QLabel *makeLed(const QString &name, QColor c, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    // A side of 12 with the corner radius of 6 below, half of it, makes the square label a round
    // light. The rim is the same colour with its brightness divided by 1.4.
    l->setFixedSize(12, 12);
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; border: 1px solid %2;")
                         .arg(c.name(), c.darker(140).name()));
    return l;
}

// A list of a panel, as wide as its minimum contents length. Qt builds a
// list's drop-down as soon as that policy is set, so it is set when the list
// is first shown, not for every list of every panel at the window's start.
// (A list is shown before the window it is in: the Controls window fits
// itself to its panel when it shows, with the lists' sizes as they are then.)
class SettingList : public QComboBox
{
public:
    using QComboBox::QComboBox;

    QSize sizeHint() const override
    {
        // Both hints set the policy before they answer, so whichever one a layout asks for first
        // is already measured by the contents length.
        takeWidthPolicy();
        return QComboBox::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        takeWidthPolicy();
        return QComboBox::minimumSizeHint();
    }

private:
    void takeWidthPolicy() const
    {
        // Size hints are const functions, hence the cast. Once the policy is in place the setter
        // is left alone.
        if (sizeAdjustPolicy() != AdjustToMinimumContentsLengthWithIcon)
            const_cast<SettingList *>(this)->setSizeAdjustPolicy(AdjustToMinimumContentsLengthWithIcon);
    }
};

// Small pictures for the three colour-engine buttons.
QIcon engineIcon(EngineType e)
{
    return letterIcon(28, 20, [e](QPainter &p) {
        const QRect r(0, 0, 28, 28);
        // The white letter is shifted one pixel up and left, the dark one a pixel down and right,
        // and the mid-grey one is drawn last between them. It covers both but for their edges, so
        // the order of the three must stay.
        if (e == EngineType::Emboss) {
            p.setPen(QColor(255, 255, 255));
            p.drawText(r.translated(-1, -1), Qt::AlignCenter, QStringLiteral("A"));
            p.setPen(QColor(70, 70, 70));
            p.drawText(r.translated(1, 1), Qt::AlignCenter, QStringLiteral("A"));
            p.setPen(QColor(150, 150, 150));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("A"));
        } else if (e == EngineType::Blend) {
            QLinearGradient g(0, 0, 28, 28);
            g.setColorAt(0, QColor(0xE0, 0x6C, 0x3C));
            g.setColorAt(1, QColor(0x2B, 0x7A, 0x9E));
            // A pen made from a gradient brush lets the colour run across the letter itself, from
            // the top left to the bottom right corner of the 28-pixel square.
            p.setPen(QPen(QBrush(g), 1));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("A"));
        } else {
            p.setPen(QColor(0x2B, 0x7A, 0x9E));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("A"));
        }
    });
}

} // namespace

// The empty result for a parameter without a row matters to addParamControl: a text parameter then
// gets no label at all, while an integer or list label is named after its control with "Lbl"
// added.
QString labelNameFor(P p)
{
    for (const LabelName &l : kLabelNames)
        if (l.param == p)
            return QString::fromLatin1(l.label);
    return {};
}

// Tries the cases in order: the mask bars with their own texts, then the bare caption for anything
// that is not an integer or has no shown format, then the percentages, and last the table's
// format. It reads no control, so the value may be one that is not yet in the model.
QString labelTextFor(P p, int value)
{
    const ParamDef &d = paramDef(p);
    for (const auto &m : kMaskLabelTexts)
        if (m.param == p)
            return QStringLiteral("%1: %2").arg(uiText(m.text), QString::number(value));
    // Text number 0 in the table means that there is no caption.
    const QString caption = d.labelText ? uiText(d.labelText) : QString();
    if (d.kind != ParamKind::Integer || d.shown == ShownFormat::None)
        return caption;
    // The word-art bars show percentages of their travel.
    switch (p) {
    case P::ContrastBar2: return caption + QStringLiteral(": %1%").arg(value);
    // 20 gives 0% and 235 gives 100%, as 215 / 2.15 = 100. A value of 128 gives 108 / 2.15 = 50.2,
    // shown as 50%; a single digit is padded with a blank to two places.
    case P::ThresholdBar: return caption + QString::asprintf(": %2.0f%%", (value - 20) / 2.15);
    // 10 gives 0% and 100 gives 100%; 55 gives 45 / 0.9 = 50%.
    case P::DensityBar: return caption + QString::asprintf(": %2.0f%%", (value - 10) / 0.9);
    default: break;
    }
    // A custom format shows the plain number here; setLabelText can replace it with a text made
    // elsewhere.
    const QString shown = d.shown == ShownFormat::Custom ? QString::number(value) : shownValue(d.shown, value);
    return caption + QStringLiteral(": ") + shown;
}

ControlPanels::ControlPanels(ProjectParameters *model, QObject *parent, QWidget *home)
    : QObject(parent)
    , m_model(model)
{
    buildPanels(home);
    retranslate();
    // Lists that retranslate does not fill have no items yet, so they show no choice until
    // setComboItems fills them and pushes the stored index again.
    pushAll();
}

ControlPanels::~ControlPanels()
{
    // Panels may be docked into a window that is destroyed first; only delete
    // those still alive and not owned elsewhere.
    for (QWidget *w : m_panels)
        if (w && !w->parent())
            delete w;
}

int ControlPanels::panelCaptionText(PanelIndex i)
{
    // The result is a text number, not the text itself, so the caller has to look it up.
    if (const ArtRow *art = artOfPanel(int(i)))
        return art->panelCaption;
    return i == PanelIndex::Tools ? 139 : 46;
}

// Null when the parameter has no control, or one of another kind: qobject_cast passes null through
// and checks the type. The same holds for combo.
QSlider *ControlPanels::slider(P p) const { return qobject_cast<QSlider *>(widget(p)); }
QComboBox *ControlPanels::combo(P p) const { return qobject_cast<QComboBox *>(widget(p)); }

QWidget *ControlPanels::find(const QString &name) const
{
    for (QWidget *panel : m_panels) {
        if (!panel)
            continue;
        // findChild searches only below a widget, so the panel's own name is compared first.
        if (panel->objectName() == name)
            return panel;
        if (QWidget *w = panel->findChild<QWidget *>(name))
            return w;
    }
    // Reached only by names found in no panel. This is how controls that live outside the panels,
    // such as the bars of buildMaskBars, are still found.
    for (QWidget *w : m_widgets)
        if (w && w->objectName() == name)
            return w;
    for (QLabel *l : m_labels)
        if (l && l->objectName() == name)
            return l;
    return nullptr;
}

void ControlPanels::buildPanels(QWidget *home)
{
    for (int i = 0; i < kPanelCount; ++i)
        m_panels[i] = buildPanel(static_cast<PanelIndex>(i), home);
}

QWidget *ControlPanels::buildPanel(PanelIndex index, QWidget *home)
{
    auto *panel = new QWidget(home);
    // Hidden explicitly, because Qt shows a parent's children along with it unless they were
    // hidden by a call; otherwise all panels would appear with their home widget.
    panel->hide();
    panel->setObjectName(panelName(index));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 8, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // The next free row of each column; the columns fill independently of one another.
    std::array<int, 3> rows{};
    int columns = 1;
    for (const GroupLayout &g : kGroups) {
        if (g.panel != index)
            continue;
        QGroupBox *box = buildGroup(g.paramPanel, g.paramGroup, g.objectName, g.caption, panel);
        // The number is stored with the box so that retranslate can set the title again without
        // knowing kGroups.
        box->setProperty("captionText", g.caption);
        grid->addWidget(box, rows[g.column]++, g.column);
        columns = std::max(columns, g.column + 1);
    }
    // The row below the longest column holds no group, and the stretch there keeps the boxes at
    // the top. The mosaic panel ends with rows {1, 2, 0}, so row 2 takes the spare height.
    const int lastRow = *std::max_element(rows.begin(), rows.end());
    grid->setRowStretch(lastRow, 1);
    for (int c = 0; c < columns; ++c) {
        // Columns in use share the width equally, and none gets narrower than 250 pixels. An
        // unused column gets neither setting, so it takes no room.
        grid->setColumnMinimumWidth(c, 250);
        grid->setColumnStretch(c, 1);
    }
    return panel;
}

QGroupBox *ControlPanels::buildGroup(const char *panel, const char *group, const char *objectName,
                                     int captionText, QWidget *parent)
{
    auto *box = new QGroupBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    auto *l = new QVBoxLayout(box);
    l->setSpacing(3);
    // Remembered for retranslate, which sets the titles; the box has none until then.
    m_groups << box;
    // An empty group name marks a box that addExtras fills alone, such as FontGroup and
    // GeneralGroup.
    if (*group) {
        // The controls a user reaches for first lead their group; the others
        // follow in table order.
        QList<P> params;
        for (const ParamDef &d : paramTable()) {
            // The table numbers its parameters from 1, while the enum and the arrays indexed by it
            // start at 0.
            if (qstrcmp(d.panel, panel) == 0 && qstrcmp(d.group, group) == 0)
                params << static_cast<P>(d.number - 1);
        }
        auto rank = [](P p) {
            const auto it = std::find(std::begin(kLeadingControls), std::end(kLeadingControls), p);
            // 1000 lies beyond every position in the list, so a control that is not listed comes
            // after all that are.
            return it == std::end(kLeadingControls) ? 1000 : int(it - std::begin(kLeadingControls));
        };
        // The sort has to be stable: the unlisted controls all share rank 1000 and keep their
        // table order only because equal ranks are not swapped.
        std::stable_sort(params.begin(), params.end(), [&](P a, P b) { return rank(a) < rank(b); });
        for (P p : params)
            addParamControl(p, box);
    }
    // Must follow the parameter controls, since some extras are placed next to one of them: the
    // lights go under FontSizeBar and the quick text under CBQuick.
    addExtras(box->objectName(), box);
    return box;
}

// Makes the label and the control of one parameter and files both under its number in m_labels and
// m_widgets, where push, refreshLabel and find look for them. Only the range comes from the table
// here; texts follow in retranslate and values in push.
void ControlPanels::addParamControl(P p, QGroupBox *box)
{
    const ParamDef &d = paramDef(p);
    const int i = static_cast<int>(p);
    auto *layout = static_cast<QVBoxLayout *>(box->layout());
    const QString name = QString::fromLatin1(d.control);
    auto makeLabel = [&]() {
        auto *lbl = new QLabel(box);
        QString ln = labelNameFor(p);
        lbl->setObjectName(ln.isEmpty() ? name + QStringLiteral("Lbl") : ln);
        m_labels[i] = lbl;
        layout->addWidget(lbl);
        return lbl;
    };
    // The control takes the control name, joins the group and reports its
    // changes as user edits.
    auto place = [&](auto *control, auto changed) {
        control->setObjectName(name);
        layout->addWidget(control);
        m_widgets[i] = control;
        // The signals used here carry an int, a bool or a string. Each converts to QVariant, so
        // one handler serves them all and userEdit unpacks the value by the parameter's kind.
        connect(control, changed, this, [this, p](const QVariant &v) { userEdit(p, v); });
    };

    if (isEngineFlag(p)) {
        // The three flags share one row of buttons, built with the first of them.
        if (normalBtn)
            return;
        // This label is not filed in m_labels because it belongs to three parameters; retranslate
        // finds it by its object name.
        auto *cap = new QLabel(box);
        cap->setObjectName(QStringLiteral("Label1"));
        layout->addWidget(cap);
        auto *row = new QHBoxLayout;
        auto make = [&](const char *n, EngineType e, P flag) {
            auto *b = new QToolButton(box);
            b->setObjectName(QString::fromLatin1(n));
            b->setCheckable(true);
            b->setAutoExclusive(true);
            b->setIcon(engineIcon(e));
            b->setIconSize(QSize(24, 24));
            row->addWidget(b);
            // Each flag has its own button on file, so push can set the three one by one although
            // they were built together.
            m_widgets[static_cast<int>(flag)] = b;
            // clicked comes from the user and not from setChecked, so only the pressed button
            // reports. The choice goes out as engineSelected, not as paramEdited; a listener that
            // needs both must connect to both.
            connect(b, &QToolButton::clicked, this, [this, e] {
                if (m_silence)
                    return;
                m_model->selectEngine(e);
                Q_EMIT engineSelected(e);
            });
            return b;
        };
        normalBtn = make("NormalBtn", EngineType::Normal, P::EngineNormal);
        embossBtn = make("EmbossBtn", EngineType::Emboss, P::EngineEmboss);
        blendBtn = make("BlendBtn", EngineType::Blend, P::EngineBlend);
        row->addStretch();
        layout->addLayout(row);
        return;
    }

    switch (d.kind) {
    case ParamKind::Integer: {
        makeLabel();
        auto *s = new QSlider(Qt::Horizontal, box);
        // Set before place connects the signal: a minimum above 0 moves the slider from its
        // starting value, and that move would otherwise arrive as a user edit.
        s->setRange(d.minimum, d.maximum);
        s->setMinimumWidth(200);
        place(s, &QSlider::valueChanged);
        break;
    }
    case ParamKind::Index: {
        if (d.labelText)
            makeLabel();
        auto *c = new SettingList(box);
        // SettingList sizes itself by these 14 characters, so long items do not widen the panel.
        c->setMinimumContentsLength(14);
        place(c, &QComboBox::currentIndexChanged);
        break;
    }
    case ParamKind::Boolean: {
        QAbstractButton *b = nullptr;
        // Radio buttons in one box release each other, and toggled then fires for both of them;
        // userEdit drops the report of the one that went off.
        if (isRadio(p))
            b = new QRadioButton(box);
        else
            b = new QCheckBox(box);
        place(b, &QAbstractButton::toggled);
        break;
    }
    case ParamKind::Text: {
        if (labelNameFor(p).size())
            makeLabel();
        // textEdited fires for the user's typing but not for setText, so filling the field from
        // the model is no edit.
        place(new QLineEdit(box), &QLineEdit::textEdited);
        break;
    }
    case ParamKind::Colour: {
        auto *row = new QHBoxLayout;
        auto *lbl = new QLabel(box);
        lbl->setObjectName(labelNameFor(p));
        m_labels[i] = lbl;
        auto *sw = new QPushButton(box);
        sw->setObjectName(name);
        sw->setCursor(Qt::PointingHandCursor);
        sw->setFixedWidth(56);
        row->addWidget(lbl, 1);
        row->addWidget(sw);
        layout->addLayout(row);
        m_widgets[i] = sw;
        // A swatch changes nothing in the model: it only announces the click with the parameter.
        // Its colour comes from push, which reads it back from the model.
        connect(sw, &QPushButton::clicked, this, [this, p] { Q_EMIT swatchClicked(p); });
        break;
    }
    }
}

// Adds the widgets that are not built from the parameter table, chosen by the group's object name;
// a group without a branch here gets none. They are kept in members instead of m_widgets, so push
// and userEdit do not reach them.
void ControlPanels::addExtras(const QString &groupName, QGroupBox *box)
{
    auto *layout = static_cast<QVBoxLayout *>(box->layout());
    // A button at the right end of a row of its own.
    auto rightButton = [&](const QString &name) {
        auto *b = new QPushButton(box);
        b->setObjectName(name);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(b);
        layout->addLayout(row);
        return b;
    };
    // Widgets side by side at the left of a row of their own.
    auto leftRow = [&](std::initializer_list<QWidget *> widgets) {
        auto *row = new QHBoxLayout;
        for (QWidget *w : widgets)
            row->addWidget(w);
        row->addStretch();
        layout->addLayout(row);
    };
    if (groupName == QLatin1String("TextMosaicGroup")) {
        auto *row = new QHBoxLayout;
        ledRed = makeLed(QStringLiteral("LEDRed"), QColor(0xD9, 0x3F, 0x3F), box);
        ledYellow = makeLed(QStringLiteral("LEDYellow"), QColor(0xE8, 0xB3, 0x2E), box);
        ledGreen = makeLed(QStringLiteral("LEDGreen"), QColor(0x3C, 0xA5, 0x5C), box);
        row->addStretch();
        row->addWidget(ledRed);
        row->addWidget(ledYellow);
        row->addWidget(ledGreen);
        // The lights sit right under the font size bar.
        const int at = layout->indexOf(widget(P::FontSizeBar));
        // When the bar is not in this layout indexOf gives -1, and the lights go to the end
        // instead.
        layout->insertLayout(at >= 0 ? at + 1 : layout->count(), row);
    } else if (groupName == QLatin1String("MosOptGroup")) {
        quickEdit = new QPlainTextEdit(box);
        quickEdit->setObjectName(QStringLiteral("QuickEdit"));
        quickEdit->setFixedHeight(54);
        const int at = layout->indexOf(widget(P::CBQuick));
        layout->insertWidget(at >= 0 ? at + 1 : layout->count(), quickEdit);
    } else if (groupName == QLatin1String("ASCIIGroup")) {
        charsLineLbl = new QLabel(box);
        charsLineLbl->setObjectName(QStringLiteral("CharsLineLbl"));
        charsLineLbl->setWordWrap(true);
        layout->addWidget(charsLineLbl);
    } else if (groupName == QLatin1String("WordGroup")) {
        wordArtView = new QLabel(box);
        wordArtView->setObjectName(QStringLiteral("WordArtVw"));
        wordArtView->setAlignment(Qt::AlignCenter);
        wordArtView->setMinimumSize(120, 90);
        // A label's size hint follows its pixmap, and WordView scales the pixmap to the label at
        // each resize. Ignoring the hint breaks that circle; the minimum size above keeps the
        // label visible, and the stretch below gives it the spare height.
        wordArtView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        wordArtView->setStyleSheet(QStringLiteral("border: 1px solid palette(mid); border-radius: 4px;"));
        layout->addWidget(wordArtView, 1);
    } else if (groupName == QLatin1String("TextGroup")) {
        charEdit = new QLineEdit(QStringLiteral("x"), box);
        charEdit->setObjectName(QStringLiteral("CharEdit"));
        charEdit->setFixedWidth(48);
        charEdit->setAlignment(Qt::AlignCenter);
        // The character sits right of the " Use:" radio button.
        if (QWidget *use = widget(P::UseXChrRadio)) {
            // The place must be read before the button is taken out of the layout, because the new
            // row goes in exactly there. The button keeps its parent box throughout, so it stays
            // exclusive with the other radio buttons in it.
            const int at = layout->indexOf(use);
            auto *row = new QHBoxLayout;
            layout->removeWidget(use);
            row->addWidget(use);
            row->addWidget(charEdit);
            row->addStretch();
            layout->insertLayout(at >= 0 ? at : layout->count(), row);
        } else {
            layout->addWidget(charEdit);
        }
        asciiViewBox = new QCheckBox(box);
        asciiViewBox->setObjectName(QStringLiteral("CBASCIIVw"));
        layout->addWidget(asciiViewBox);
        notePadBtn = new QPushButton(box);
        notePadBtn->setObjectName(QStringLiteral("NotePadBtn"));
        browserBtn = new QPushButton(box);
        browserBtn->setObjectName(QStringLiteral("BrowserBtn"));
        leftRow({notePadBtn, browserBtn});
    } else if (groupName == QLatin1String("FontGroup")) {
        fontBtn = new QPushButton(box);
        fontBtn->setObjectName(QStringLiteral("FontBtn"));
        boldBtn = new QToolButton(box);
        boldBtn->setObjectName(QStringLiteral("BoldBtn"));
        boldBtn->setText(QStringLiteral("B"));
        italicBtn = new QToolButton(box);
        italicBtn->setObjectName(QStringLiteral("ItalicBtn"));
        italicBtn->setText(QStringLiteral("I"));
        for (QToolButton *b : {boldBtn, italicBtn}) {
            b->setCheckable(true);
            b->setFixedSize(30, 28);
        }
        QFont bf = boldBtn->font();
        bf.setBold(true);
        boldBtn->setFont(bf);
        QFont itf = italicBtn->font();
        itf.setItalic(true);
        italicBtn->setFont(itf);
        auto *row = new QHBoxLayout;
        row->addWidget(fontBtn, 1);
        row->addWidget(boldBtn);
        row->addWidget(italicBtn);
        layout->addLayout(row);
        fontLbl = new QLabel(box);
        fontLbl->setObjectName(QStringLiteral("FontLbl"));
        fontLbl->setMinimumHeight(28);
        layout->addWidget(fontLbl);
    } else if (groupName == QLatin1String("ToolColGroup")) {
        backPanel = new QLabel(box);
        backPanel->setObjectName(QStringLiteral("BackPanel"));
        backPanel->setAlignment(Qt::AlignCenter);
        backPanel->setFixedHeight(30);
        layout->addWidget(backPanel);
    } else if (groupName == QLatin1String("ToolCorrGroup")) {
        preResetBtn = rightButton(QStringLiteral("PreResetBtn"));
    } else if (groupName == QLatin1String("TextureGroup")) {
        previewCorrected = new QLabel(box);
        previewCorrected->setObjectName(QStringLiteral("TextureImg"));
        previewCorrected->setFixedHeight(90);
        previewCorrected->setAlignment(Qt::AlignCenter);
        previewCorrected->setStyleSheet(QStringLiteral("border: 1px solid palette(mid); border-radius: 4px;"));
        layout->addWidget(previewCorrected);
        textureBtn = rightButton(QStringLiteral("TextureBtn"));
    } else if (groupName == QLatin1String("GeneralGroup")) {
        auto *form = new QGridLayout;
        form->setHorizontalSpacing(12);
        auto addRow = [&](const char *lblName, QWidget *w) {
            auto *lbl = new QLabel(box);
            lbl->setObjectName(QString::fromLatin1(lblName));
            // The count grows as soon as widgets are added, so each call gets a fresh row.
            const int r = form->rowCount();
            form->addWidget(lbl, r, 0);
            form->addWidget(w, r, 1);
        };
        languageCombo = new QComboBox(box);
        languageCombo->setObjectName(QStringLiteral("LanguageCombo"));
        styleCombo = new QComboBox(box);
        styleCombo->setObjectName(QStringLiteral("StyleCombo"));
        dpiSpin = new QSpinBox(box);
        dpiSpin->setObjectName(QStringLiteral("DPISpin"));
        dpiSpin->setRange(75, 300);
        dpiSpin->setSingleStep(25);
        addRow("LangLbl", languageCombo);
        addRow("StyleLbl", styleCombo);
        addRow("PrintDPILbl", dpiSpin);
        threadsSpin = new QSpinBox(box);
        threadsSpin->setObjectName(QStringLiteral("ThreadsSpin"));
        // 0 is the minimum, and a spin box shows its special text instead of the number there;
        // retranslate supplies that text.
        threadsSpin->setRange(0, kMaxThreadBudget);
        addRow("ThreadsLbl", threadsSpin);
        layout->addLayout(form);
        auto makeSwitch = [&](const char *n) {
            // Unlike the parameter check boxes these are not connected here, so switching one
            // neither touches the model nor emits paramEdited.
            auto *c = new QCheckBox(box);
            c->setObjectName(QString::fromLatin1(n));
            layout->addWidget(c);
            return c;
        };
        swExitSave = makeSwitch("SWExitSave");
        swStartImg = makeSwitch("SWStartImg");
        swHighQ = makeSwitch("SWHighQ");
        swLivePreview = makeSwitch("SWLivePreview");
        swHighDPI = makeSwitch("SWHighDPI");
        swAutoUpdate = makeSwitch("SWAutoUpdate");
        rbMetric = new QRadioButton(box);
        rbMetric->setObjectName(QStringLiteral("RBMetric"));
        rbAnsi = new QRadioButton(box);
        rbAnsi->setObjectName(QStringLiteral("RBAnsi"));
        leftRow({rbMetric, rbAnsi});
    }
}

// Makes the three mask bars as a strip of their own, owned by the given parent. They are filed in
// the same arrays as the panel controls, so push, userEdit and find treat them alike. There is one
// slot for each parameter: after a second call, push serves the newer bars only.
QWidget *ControlPanels::buildMaskBars(QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    for (P p : {P::MaskBar, P::FuzzyBar, P::MaskRangeBar}) {
        const ParamDef &d = paramDef(p);
        const int i = static_cast<int>(p);
        auto *lbl = new QLabel(w);
        lbl->setObjectName(labelNameFor(p));
        auto *s = new QSlider(Qt::Horizontal, w);
        s->setObjectName(QString::fromLatin1(d.control));
        s->setRange(d.minimum, d.maximum);
        // Narrow windows shorten the bars rather than grow.
        s->setMinimumWidth(60);
        s->setMaximumWidth(110);
        row->addWidget(lbl);
        row->addWidget(s);
        row->addSpacing(8);
        m_labels[i] = lbl;
        m_widgets[i] = s;
        connect(s, &QSlider::valueChanged, this, [this, p](const QVariant &v) { userEdit(p, v); });
    }
    // While these parameters had no control, pushAll passed them over, so the bars fetch their
    // range, value and label text from the model now.
    withoutSignals([this] {
        for (P p : {P::MaskBar, P::FuzzyBar, P::MaskRangeBar})
            push(p);
    });
    return w;
}

// The way from a control into the model for everything but the engine buttons and colour swatches.
// The model is set first, then the dependent controls and the label, and the signal comes last, so
// whoever handles paramEdited finds model and panel already in step.
void ControlPanels::userEdit(P p, const QVariant &value)
{
    // The panels' own pushes into the controls are no edits, nor is the
    // unchecking of a radio button: the newly checked one of its group reports.
    const ParamKind kind = paramDef(p).kind;
    if (m_silence || (kind == ParamKind::Boolean && isRadio(p) && !value.toBool()))
        return;
    switch (kind) {
    case ParamKind::Boolean: m_model->setFlag(p, value.toBool()); break;
    case ParamKind::Text: m_model->setText(p, value.toString()); break;
    // Integers and list indexes both arrive here as an int; for a list, -1 means that nothing is
    // chosen.
    default: m_model->setValue(p, value.toInt()); break;
    }
    // Followers (minimums) may have changed with the edit.
    withoutSignals([this] {
        // A name in minimumFollows marks a parameter whose minimum depends on another one. push
        // reads the new range and value from the model, and the silence keeps a slider moved by
        // its new range from counting as a second edit.
        for (const ParamDef &d : paramTable())
            if (*d.minimumFollows)
                push(static_cast<P>(d.number - 1));
    });
    refreshLabel(p);
    Q_EMIT paramEdited(p);
}

void ControlPanels::withoutSignals(const std::function<void()> &fn)
{
    // A counter instead of a flag, because calls nest: pushAll raises it and each push raises it
    // again. The controls still emit their signals, but userEdit and the engine buttons ignore
    // them until the outermost call has brought the count back to 0.
    ++m_silence;
    fn();
    --m_silence;
}

void ControlPanels::pushAll()
{
    withoutSignals([this] {
        for (int i = 0; i < kParamCount; ++i)
            push(static_cast<P>(i));
    });
}

// Copies one parameter from the model to its control and label; without a control it does nothing.
// Call it after changing the model from code, as the controls do not follow by themselves.
void ControlPanels::push(P p)
{
    QWidget *w = widget(p);
    if (!w)
        return;
    ++m_silence;
    const ParamDef &d = paramDef(p);
    if (isEngineFlag(p)) {
        auto *b = static_cast<QToolButton *>(w);
        // Qt ignores setChecked(false) on the checked button of an exclusive set. The old engine's
        // button goes off only when the new one is pushed with true, so push all three flags after
        // a change. The radio buttons below behave the same way.
        b->setChecked(m_model->flag(p));
    } else {
        switch (d.kind) {
        case ParamKind::Integer: {
            auto *s = static_cast<QSlider *>(w);
            // The range goes first, since setValue clamps to the range in force: with an old
            // minimum of 10, a new value of 5 would end up as 10.
            s->setRange(m_model->minimum(p), m_model->maximum(p));
            s->setValue(m_model->value(p));
            break;
        }
        case ParamKind::Index: {
            auto *c = static_cast<QComboBox *>(w);
            const int v = m_model->value(p);
            // An index past the end shows no choice but stays in the model: a value of 3 in a list
            // of two items gives -1 here and comes back once setComboItems brings enough items.
            c->setCurrentIndex(v < c->count() ? v : -1);
            break;
        }
        case ParamKind::Boolean:
            static_cast<QAbstractButton *>(w)->setChecked(m_model->flag(p));
            break;
        case ParamKind::Text: {
            auto *e = static_cast<QLineEdit *>(w);
            // Setting the same text again would move the cursor away from where the user is
            // typing. A text that really differs is shown from its beginning.
            if (e->text() != m_model->text(p)) {
                e->setText(m_model->text(p));
                e->setCursorPosition(0);
            }
            break;
        }
        case ParamKind::Colour:
            w->setStyleSheet(swatchSheet(m_model->colour(p)));
            // The hint gives the colour as its code in capitals, for instance #D93F3F.
            w->setToolTip(m_model->colour(p).name().toUpper());
            break;
        }
    }
    --m_silence;
    refreshLabel(p);
}

void ControlPanels::refreshLabels()
{
    for (int i = 0; i < kParamCount; ++i)
        refreshLabel(static_cast<P>(i));
}

void ControlPanels::refreshLabel(P p)
{
    QLabel *l = label(p);
    // A text given through setLabelText stands until retranslate clears its mark, even when the
    // value changes.
    if (!l || m_customLabel[static_cast<int>(p)])
        return;
    l->setText(labelTextFor(p, m_model->value(p)));
}

void ControlPanels::setLabelText(P p, const QString &text)
{
    // From here on refreshLabel leaves this label alone, so the caller has to set a new text at
    // each change of the value, and again after retranslate. The mark is set even when the
    // parameter has no label yet.
    m_customLabel[static_cast<int>(p)] = true;
    if (QLabel *l = label(p))
        l->setText(text);
}

void ControlPanels::setComboItems(P p, const QStringList &items)
{
    QComboBox *c = combo(p);
    if (!c)
        return;
    // Clearing a list moves its index to -1 and adding items moves it to 0. Without the silence
    // both would reach the model as edits and overwrite the stored index, which push needs at the
    // end to restore the choice.
    withoutSignals([&] {
        c->clear();
        c->addItems(items);
        push(p);
    });
}

// Sets the texts of the controls from the language tables and refills the lists made of such
// texts. It can run again at any time, as setComboItems brings back the stored choices; labels set
// through setLabelText lose their text.
void ControlPanels::retranslate()
{
    for (QGroupBox *g : std::as_const(m_groups)) {
        const int t = g->property("captionText").toInt();
        g->setTitle(insertBlanks(uiText(t), 1, 1));
    }
    // Check boxes and radio buttons.
    for (const ParamDef &d : paramTable()) {
        const P p = static_cast<P>(d.number - 1);
        auto *b = qobject_cast<QAbstractButton *>(widget(p));
        // The cast gives null for sliders, lists and missing controls. A colour swatch is a button
        // as well and passes it, so the kind has to be tested too.
        if (!b || d.kind != ParamKind::Boolean || isEngineFlag(p))
            continue;
        QString text = d.labelText ? uiText(d.labelText) : QString();
        // A row in kCaptions overrides the table's text, and its literal, if there is one, goes
        // before its number.
        for (const Caption &c : kCaptions)
            if (c.param == p)
                text = c.literal ? QString::fromUtf8(c.literal) : uiText(c.text);
        // Trimmed first, so that exactly one blank sets the text off from the box.
        b->setText(QLatin1Char(' ') + text.trimmed());
    }
    for (const Caption &c : kCaptions)
        if (c.param == P::SignEdit && label(P::SignEdit))
            label(P::SignEdit)->setText(uiText(c.text));
    if (QLabel *l = label(P::ASCIIText))
        l->setText(uiText(85));
    if (auto *cap = find(QStringLiteral("Label1")))
        static_cast<QLabel *>(cap)->setText(uiText(57));
    // Lists whose items are language texts.
    auto fill = [this](P p, int first, int last) {
        QStringList items;
        // Both ends are included: 115 to 118 gives four items with the indexes 0 to 3. The model
        // stores only the index, so the order of the texts carries meaning.
        for (int t = first; t <= last; ++t)
            items << uiText(t);
        setComboItems(p, items);
    };
    fill(P::MatchBox, 115, 118);
    fill(P::ExpPresetBox, 232, 237);
    // Paper names are the same in each language; they pass through setComboItems all the same so
    // that the stored choice is shown.
    setComboItems(P::ExpSizeBox, {QStringLiteral("A5"), QStringLiteral("A4"), QStringLiteral("A3"),
                                  QStringLiteral("A2")});
    fill(P::FilterBox, 245, 249);
    // The engine buttons are pictures; their hints say what they do.
    if (normalBtn) {
        const std::pair<QToolButton *, int> hints[] = {{normalBtn, 43}, {embossBtn, 44}, {blendBtn, 45}};
        for (const auto &[b, n] : hints)
            if (b->toolTip().isEmpty())
                b->setToolTip(msgText(n));
    }
    // This one test stands for all four widgets: they belong to groups of the Tools panel and are
    // built together with it.
    if (fontBtn) {
        fontBtn->setText(uiText(1));
        backPanel->setText(uiText(51));
        preResetBtn->setText(uiText(150));
        textureBtn->setText(uiText(151));
    }
    // Likewise for the widgets of GeneralGroup, which are all made in one go.
    if (languageCombo) {
        auto setLbl = [this](const char *n, int t) {
            if (auto *l = qobject_cast<QLabel *>(find(QString::fromLatin1(n))))
                l->setText(uiText(t));
        };
        setLbl("LangLbl", 173);
        setLbl("StyleLbl", 124);
        setLbl("PrintDPILbl", 137);
        if (auto *l = qobject_cast<QLabel *>(find(QStringLiteral("ThreadsLbl"))))
            l->setText(uiText(280));
        // Shown in place of the value 0, with the number of processors available filled in.
        threadsSpin->setSpecialValueText(msgText(321).arg(availableProcessors()));
        threadsSpin->setToolTip(tipText(150));
        swAutoUpdate->setText(uiText(207));
        swExitSave->setText(uiText(208));
        swHighQ->setText(uiText(209));
        swLivePreview->setText(uiText(250));
        swStartImg->setText(uiText(210));
        swHighDPI->setText(uiText(102));
        rbMetric->setText(QLatin1Char(' ') + uiText(170));
        rbAnsi->setText(QLatin1Char(' ') + uiText(171));
    }
    // The marks have to be cleared before the refresh, or labels with a custom text would be
    // skipped and keep the words of the former language.
    std::fill(m_customLabel.begin(), m_customLabel.end(), false);
    refreshLabels();
}

} // namespace gm::app
