/*
 * Builds the left column from a preview box on top and a two-column grid of buttons below, all
 * inside a scroll area. The buttons only emit signals; marking the docked panel's button is left
 * to a call of showDocked from outside. m_buttons and m_buttonPanels are filled in the same loop
 * and must stay parallel, because showDocked and buttonText match them by index.
 */
#include "app/frame/ModeColumn.h"

#include "core/ArtTable.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

namespace gm::app {

namespace {

// The mode buttons in their order in the left column: the art types', then Tools.
std::vector<std::pair<const char *, PanelIndex>> modeButtons()
{
    // Sized up front because each row writes straight into its own slot. The modeButton values
    // must therefore be distinct and run from 0 to the table's size less one.
    std::vector<std::pair<const char *, PanelIndex>> buttons(artTable().size());
    for (const ArtRow &art : artTable())
        buttons[art.modeButton] = {art.buttonName, static_cast<PanelIndex>(art.panel)};
    buttons.emplace_back("ToolsBtn", PanelIndex::Tools);
    return buttons;
}

} // namespace

ModeColumn::ModeColumn(QWidget *parent)
    : QObject(parent)
    , m_column(new QWidget(parent))
{
    m_column->setObjectName(QStringLiteral("LeftPanel"));
    m_column->setFixedWidth(236);
    auto *lv = new QVBoxLayout(m_column);
    lv->setContentsMargins(0, 0, 0, 0);
    m_previewBox = new QWidget(m_column);
    m_previewBox->setObjectName(QStringLiteral("LeftTopPanel"));
    m_previewBox->setMinimumHeight(200);
    auto *tv = new QVBoxLayout(m_previewBox);
    tv->setContentsMargins(0, 0, 0, 0);
    m_preview = new QLabel(m_previewBox);
    m_preview->setObjectName(QStringLiteral("Preview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumHeight(140);
    tv->addWidget(m_preview, 1);
    m_count = new QLabel(m_previewBox);
    m_count->setObjectName(QStringLiteral("NrCharLbl"));
    m_mosaicSize = new QLabel(m_previewBox);
    m_mosaicSize->setObjectName(QStringLiteral("Label2"));
    tv->addWidget(m_count);
    tv->addWidget(m_mosaicSize);
    // With stretch 1 here and none for the buttons, spare height goes to the preview.
    lv->addWidget(m_previewBox, 1);

    auto *bottom = new QWidget(m_column);
    bottom->setObjectName(QStringLiteral("LeftBottomPanel"));
    auto *grid = new QGridLayout(bottom);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setSpacing(6);
    int i = 0;
    for (const auto &[name, panel] : modeButtons()) {
        auto *b = new QPushButton(bottom);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("modeButton", true);
        b->setMinimumHeight(34);
        // The panel is copied into the lambda, since the list it comes from is gone after the
        // loop.
        connect(b, &QPushButton::clicked, this, [this, panel = panel] { Q_EMIT modeChosen(panel); });
        // Fills row by row: button 5 lands in row 2, column 1.
        grid->addWidget(b, i / 2, i % 2);
        m_buttons << b;
        m_buttonPanels << panel;
        ++i;
    }
    m_start = new QPushButton(bottom);
    m_start->setObjectName(QStringLiteral("StartBtn"));
    m_start->setMinimumHeight(44);
    // Nothing in this class enables Start; that is done through startButton().
    m_start->setEnabled(false);
    // Hidden with the text panel, it keeps its room: the mode buttons stay put.
    QSizePolicy startPolicy = m_start->sizePolicy();
    startPolicy.setRetainSizeWhenHidden(true);
    m_start->setSizePolicy(startPolicy);
    connect(m_start, &QPushButton::clicked, this, &ModeColumn::startClicked);
    // Row 4 leaves rows 0 to 3, eight cells, for the mode buttons. A ninth would share this row
    // with Start.
    grid->addWidget(m_start, 4, 0, 1, 2);
    lv->addWidget(bottom);
    // On a low screen the column scrolls instead of holding the window tall.
    m_scroll = new QScrollArea(parent);
    m_scroll->setObjectName(QStringLiteral("LeftScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_column);
    // Room for the vertical bar is reserved even while it is hidden, so its appearance doesn't cut
    // into the column.
    m_scroll->setFixedWidth(m_column->width() + m_scroll->verticalScrollBar()->sizeHint().width());
}

QWidget *ModeColumn::widget() const { return m_scroll; }

void ModeColumn::showDocked(PanelIndex panel)
{
    // A panel without a button here leaves all of them unmarked.
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *b = m_buttons[i];
        const bool active = m_buttonPanels[i] == panel;
        b->setProperty("active", active);
        QFont f = b->font();
        f.setBold(active);
        b->setFont(f);
        // Qt doesn't reapply style sheet rules when a property changes; without this a rule on
        // "active" would keep the old look.
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

QString ModeColumn::buttonText(PanelIndex panel) const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttonPanels[i] == panel)
            return m_buttons[i]->text();
    return {};
}

} // namespace gm::app
