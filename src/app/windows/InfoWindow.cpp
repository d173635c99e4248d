/*
 * Looks up a numbered help text by a control's object name, estimates the height it needs and
 * loads it as HTML into a fixed-size dialog. Both show methods set the title and call
 * addTextToWebBrowser before they move and show the window, because placement beside a group uses
 * the width fixed in that step. The lookup, width and page helpers are static and touch no window
 * state.
 */
#include "app/windows/InfoWindow.h"

#include "app/ui/UiScale.h"
#include "app/ui/UiText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace gm::app {

namespace {

struct GroupInfo {
    const char *control;
    int number;
};

// Numbers are stored, not taken from the position: 11 and 17 are absent, so "SourceGroup" stands
// eleventh here but has number 12.
constexpr GroupInfo kGroups[] = {
    {"ASCIIGroup", 1},       {"CircleGroup", 2},     {"CrazyAdvGroup", 3},   {"CrazyAutoGroup", 4},
    {"CrazyGroup", 5},       {"GeneralGroup", 6},    {"DrawGroup", 7},       {"TextGroup", 8},
    {"CodecGroup", 9},       {"FontGroup", 10},      {"SourceGroup", 12},    {"ToolCorrGroup", 13},
    {"TargetGroup", 14},     {"SourcePlayGroup", 15}, {"MovieTypeGroup", 16}, {"ToolColGroup", 18},
    {"CrazyColorGroup", 19}, {"EncoderGroup", 20},   {"LayerGroup", 21},     {"MosOptGroup", 22},
    {"ShadeGroup", 23},      {"TextMosaicGroup", 24}, {"TextOptGroup", 25},  {"TextureGroup", 26},
    {"URLGroup", 27},        {"WordGroup", 28},      {"OrientationGroup", 29}, {"PositionGroup", 30},
    {"CorrectionGroup", 31}, {"ExpandGroup", 32},    {"ExpInteractGroup", 33}, {"MainHelpBtn", 34},
};

// The hidden memo's font: 11 pixels high.
QFont measuringFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    return f;
}

int wrappedLines(const QString &text, int width)
{
    // The text is measured as plain text, so any tags in it count as characters and the result is
    // an estimate.
    QTextDocument doc;
    doc.setDefaultFont(measuringFont());
    doc.setDocumentMargin(0);
    doc.setPlainText(text);
    doc.setTextWidth(width);
    doc.documentLayout(); // lays the document out
    int lines = 0;
    // Counting at least one line per block makes an empty text, which still has one block, give 1.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout()->lineCount());
    return lines;
}

} // namespace

InfoWindow::InfoWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("Form5"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_web = new QTextBrowser(this);
    m_web->setObjectName(QStringLiteral("TipWeb"));
    m_web->setOpenExternalLinks(true);
    m_web->setFrameShape(QFrame::NoFrame);
    l->addWidget(m_web);
}

int InfoWindow::informationNumber(const QString &controlName)
{
    for (const GroupInfo &g : kGroups)
        if (controlName == QLatin1String(g.control))
            return g.number;
    return 0;
}

QString InfoWindow::informationFor(const QString &controlName)
{
    const int n = informationNumber(controlName);
    return n ? infoText(n) : QString();
}

int InfoWindow::designWidthFor(int textLength)
{
    // The bounds are exclusive: 500 characters still give a width of 500, and 501 give 550.
    if (textLength > 500)
        return 550;
    if (textLength > 350)
        return 500;
    return 350;
}

QString InfoWindow::pageFor(const QString &info, double uiScale)
{
    // The font grows with the square root of the scale: 0.8em at scale 1, 1.2em at 2.25.
    const double em = std::sqrt(uiScale) * 0.8;
    QStringList page;
    // The text goes in unescaped so that its own markup works. Only the div line passes through
    // arg(), so percent signs in the text stay as they are.
    page << QStringLiteral("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title></title>")
         << QStringLiteral("</head><body bgColor=#FAFAFA>")
         << QStringLiteral("<div style=\"font-family: Segoe UI, Helvetica, sans-serif; font-size: %1em\">")
                .arg(em, 0, 'f', 3)
         << info << QStringLiteral("</div></body></html>");
    return page.join(QLatin1Char('\n'));
}

void InfoWindow::addTextToWebBrowser(const QString &info)
{
    const int w = designWidthFor(int(info.size()));
    const int extra = info.contains(QLatin1String("<ul>")) ? 4 : 2;
    const double lineHeight = 11 * 2.1;
    const int n = wrappedLines(info, s(w));
    // Design pixels, like w. Six wrapped lines without a list give (6 + 2) * 23.1 = 184.8, so 185;
    // a single line gives 69 and is raised to 100.
    const int h = std::max(100, int(std::lround((n + extra) * lineHeight)));
    setFixedSize(s(w), s(h));
    m_html = pageFor(info, uiScaleFactor());
    m_web->setHtml(m_html);
}

// A group without a text still opens the window, with an empty page at the smallest size, 350 by
// 100 design pixels.
void InfoWindow::showForGroup(QWidget *group, const QString &groupCaption, QWidget *mainWindow)
{
    setWindowTitle(msgText(86).trimmed() + QLatin1Char(' ') + groupCaption.trimmed());
    addTextToWebBrowser(informationFor(group->objectName()));
    QPoint pos = group->mapToGlobal(QPoint(0, 0)) + QPoint(24, 24);
    if (mainWindow) {
        // With the main window's right edge at 1000, a window 350 wide at x 800 would reach 1150,
        // so it moves left by its own width to 450.
        const int right = mainWindow->frameGeometry().right();
        if (pos.x() + width() > right)
            pos.rx() -= width();
    }
    move(pos);
    show();
    raise();
}

void InfoWindow::showMainHelp(QWidget *mainWindow)
{
    setWindowTitle(msgText(86).trimmed() + QLatin1Char(' ') + msgText(85).trimmed());
    addTextToWebBrowser(infoText(34));
    if (mainWindow)
        move(mainWindow->frameGeometry().topLeft() + QPoint(200, 40));
    show();
    raise();
}

} // namespace gm::app
