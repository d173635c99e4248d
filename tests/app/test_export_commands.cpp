// The window's drawing exports and printing: nothing to export before a
// result, the metafile and PDF written off the user-interface thread, the PDF
// opened only once written, and tiles printed through QPrinter into a PDF.
#include "ArtWindowTest.h"

#include "app/frame/BackgroundSave.h"
#include "app/frame/ExportCommands.h"
#include "app/windows/ControlPanels.h"
#include "app/windows/PopUpWindow.h"
#include "app/windows/PrintOptionsWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <chrono>
#include <future>

using namespace gm;
using namespace gm::app;

namespace {

class ExportCommandsTest : public ArtWindowTest
{
protected:
    void SetUp() override
    {
        ArtWindowTest::SetUp();
        exports = window->findChild<ExportCommands *>();
        ASSERT_NE(exports, nullptr);
        exports->askSaveFile = [this](const QString &, const QString &) {
            ++dialogs;
            return savePath;
        };
        exports->openFile = [this](const QString &path) { opened << path; };
    }

    void renderAscii()
    {
        window->params().setValue(P::FontSizeBar2, 16);
        window->changeTab(artPanel(ArtASCII));
        window->start();
        ASSERT_TRUE(window->render().waitForIdle(120000));
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }

    // Runs an export command and waits for its writing to end.
    bool waitForExport(const std::function<void()> &command)
    {
        QSignalSpy spy(exports, &ExportCommands::exportFinished);
        command();
        return spy.count() > 0 || spy.wait(60000);
    }

    ExportCommands *exports = nullptr;
    QString savePath;
    int dialogs = 0;
    QStringList opened;
};

QString pdfInfo(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(ExportCommandsTest, MenuItemsAreLiveAndNothingIsExportedBeforeAResult)
{
    for (const char *name : {"Saveasmetafile1", "SaveasPDF1", "SaveasSVG1", "Print1"}) {
        auto *a = window->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    savePath = home.file(QStringLiteral("none.emf"));
    exports->saveAsMetafile();
    exports->saveAsPdf();
    exports->saveAsSvg();
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("no result")));
    EXPECT_FALSE(window->popUp()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(savePath));
}

TEST_F(ExportCommandsTest, MetafileAndPdfOfAResultAndThePdfOpenedOnlyWhenWritten)
{
    ASSERT_NO_FATAL_FAILURE(renderAscii());
    QStringList questions;
    window->askYesNo = [&](const QString &q) {
        questions << q;
        return true;
    };
    EXPECT_EQ(exports->artKindName(), QStringLiteral("ASCII art"));

    savePath = home.file(QStringLiteral("ascii.wmf"));
    ASSERT_TRUE(waitForExport([&] { exports->saveAsMetafile(); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("ascii.emf"))).size() > 0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(QStringLiteral("\"ASCII art\".\n"))) << questions.first().toStdString();

    // PDF: the question, then the divisions panel; Apply asks for the file.
    exports->saveAsPdf();
    EXPECT_TRUE(window->popUp()->isVisible());
    EXPECT_EQ(window->popUp()->currentPanel(), PopUpWindow::Panel::PdfDivisions);
    savePath = home.file(QStringLiteral("ascii.pdf"));
    ASSERT_TRUE(waitForExport([&] { exports->createPdf(2, 1); }));
    EXPECT_FALSE(window->popUp()->isVisible());
    ASSERT_EQ(opened, QStringList{savePath});
    EXPECT_TRUE(pdfInfo(savePath).contains(QStringLiteral("Glyphmesh 7 document page 1/2")));

    // A document that cannot be written is reported and not opened.
    opened.clear();
    savePath = home.file(QStringLiteral("no/such/folder/a.pdf"));
    ASSERT_TRUE(waitForExport([&] { exports->createPdf(1, 1); }));
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains(QStringLiteral("Could not write")));
}

// Each drawing format's save dialog offers the registry's filter and all
// files, in the user's language.
TEST_F(ExportCommandsTest, EachDrawingFormatsDialogOffersItsFilterInTheUsersLanguage)
{
    ASSERT_NO_FATAL_FAILURE(renderAscii());
    QStringList filters;
    exports->askSaveFile = [&filters](const QString &filter, const QString &) {
        filters << filter;
        return QString();
    };
    const auto askEach = [&] {
        filters.clear();
        exports->saveAsMetafile();
        exports->createPdf(1, 1);
        exports->saveAsSvg();
        return filters;
    };
    EXPECT_EQ(askEach(), (QStringList{QStringLiteral("Windows enhanced metafiles (*.emf);;All files (*)"),
                                      QStringLiteral("Portable Document File (*.pdf);;All files (*)"),
                                      QStringLiteral("SVG drawings (*.svg);;All files (*)")}));
    for (const Exporter *format : ExporterRegistry::instance().ofKind(ExportKind::Drawing))
        EXPECT_EQ(ExportCommands::dialogFilters(*format), format->nameFilter() + QStringLiteral(";;All files (*)"))
            << format->name().toStdString();

    QComboBox *combo = window->panels()->languageCombo;
    const int german = combo->findText(QStringLiteral("German"));
    ASSERT_GE(german, 0);
    window->changeTab(PanelIndex::Prefs);
    combo->setCurrentIndex(german);
    EXPECT_EQ(askEach(), (QStringList{QStringLiteral("Erweiterte Windows-Metadateien (*.emf);;Alle Dateien (*)"),
                                      QStringLiteral("PDF-Dokument (*.pdf);;Alle Dateien (*)"),
                                      QStringLiteral("SVG-Zeichnungen (*.svg);;Alle Dateien (*)")}));
    combo->setCurrentIndex(combo->findText(QStringLiteral("English")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// The progress window follows the writer and its Cancel stops it: the
// earlier file stays, nothing staged is left, and a cancel is no error.
TEST_F(ExportCommandsTest, CancelInTheProgressWindowKeepsTheEarlierFile)
{
    window->params().setValue(P::FontSizeBar2, 6);
    window->changeTab(artPanel(ArtASCII));
    window->start();
    ASSERT_TRUE(window->render().waitForIdle(120000));
    // Enough records on the pages for the writer to ask more than once.
    ASSERT_GT(window->placedCharacters().count() * 25, 2 * 4096);
    window->askYesNo = [](const QString &) { return true; };
    savePath = home.file(QStringLiteral("kept.pdf"));
    ASSERT_TRUE(gmtest::writeFile(savePath, "earlier"));
    QSignalSpy spy(exports, &ExportCommands::exportFinished);
    // The writer waits before its first step until Cancel has been pressed, so
    // it cannot be done before the click however the threads are scheduled.
    std::promise<void> pressed;
    std::shared_future<void> cancelPressed = pressed.get_future().share();
    exports->beforeWriting = [cancelPressed] { cancelPressed.wait_for(std::chrono::seconds(60)); };
    exports->createPdf(5, 5);
    ASSERT_TRUE(exports->busy());
    EXPECT_TRUE(window->popUp()->isVisible());
    ASSERT_TRUE(window->popUp()->cancelButton()->isEnabled());
    window->popUp()->cancelButton()->click();
    pressed.set_value();
    ASSERT_TRUE(spy.count() > 0 || spy.wait(60000));
    EXPECT_TRUE(spy.first().at(0).toString().isEmpty());
    EXPECT_FALSE(window->popUp()->isVisible());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(gmtest::readFile(savePath), QByteArray("earlier"));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".part")), QStringList());
}

TEST_F(ExportCommandsTest, PrintOptionsWindowFollowsItsControls)
{
    ASSERT_NO_FATAL_FAILURE(renderAscii());
    exports->print();
    PrintOptionsWindow *w = exports->printOptions();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(w->landscapeButton()->isChecked());
    EXPECT_TRUE(w->fillButton()->isChecked());
    // "Fill picture": the scale is the whole fit and cannot be moved.
    EXPECT_FALSE(w->scaleBar()->isEnabled());
    EXPECT_EQ(w->scaleBar()->value(), w->scaleBar()->maximum());
    EXPECT_EQ(w->scaleLabel()->text(), QStringLiteral("100%"));
    w->centreButton()->setChecked(true);
    EXPECT_TRUE(w->scaleBar()->isEnabled());
    w->scaleBar()->setValue(w->scaleBar()->maximum() / 2);
    EXPECT_NEAR(w->layout().userScale, 0.5, 0.02);
    EXPECT_EQ(w->scaleLabel()->text(), QString::asprintf("%2.0f%%", w->layout().userScale * 100));
    w->fillButton()->setChecked(true);
    EXPECT_EQ(w->layout().userScale, 1.0);

    // A cancelled printer dialog brings the window back; nothing is printed.
    w->havePrinter = [] { return true; };
    w->printDialog = [](QPrinter &) { return false; };
    EXPECT_FALSE(w->printTheMosaic());
    EXPECT_TRUE(w->isVisible());

    // Without a printer the sheets go into a PDF file (".pdf" added); a
    // cancelled file dialog prints nothing.
    w->havePrinter = [] { return false; };
    w->printDialog = [](QPrinter &) -> bool { ADD_FAILURE() << "no printer dialog without a printer"; return false; };
    QString answer;
    w->askPdfFile = [&answer] { return answer; };
    EXPECT_FALSE(w->printTheMosaic());
    EXPECT_TRUE(w->isVisible());
    answer = home.file(QStringLiteral("sheets"));
    EXPECT_TRUE(w->printTheMosaic());
    // The sheets are printed on the worker with the progress window.
    ASSERT_TRUE(window->pictureSaver()->waitForIdle(60000));
    EXPECT_TRUE(pdfInfo(answer + QStringLiteral(".pdf")).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
}

TEST(PrintTiles, SixSheetsColumnByColumnThroughQPrinter)
{
    gmtest::TestHome home;
    // The printable area of the sheet the window will use, to give the
    // picture the same shape: then every tile is one block of colour.
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setPageOrientation(QPageLayout::Landscape);
    probe.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const QSize printable = probe.pageLayout().paintRectPixels(probe.resolution()).size();
    const int bw = 60, bh = int(60.0 * 3 / 2 * printable.height() / printable.width() + 0.5);
    const QRgb colours[3][2] = {{qRgb(255, 0, 0), qRgb(0, 160, 0)},
                                {qRgb(0, 0, 255), qRgb(255, 200, 0)},
                                {qRgb(0, 0, 0), qRgb(200, 0, 200)}};
    QImage picture(3 * bw, 2 * bh, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, colours[x / bw][y / bh]);

    PrintOptionsWindow window;
    window.initiate(picture);
    window.acrossSpin()->setValue(3);
    window.downSpin()->setValue(2);
    const QString pdf = home.file(QStringLiteral("printed.pdf"));
    QString jobTitle;
    window.havePrinter = [] { return true; };
    window.printDialog = [&](QPrinter &printer) {
        jobTitle = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    QStringList errors;
    window.showError = [&](const QString &m) { errors << m; };
    ASSERT_TRUE(window.printTheMosaic()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(jobTitle, QStringLiteral("Tesselk Print"));
    EXPECT_TRUE(pdfInfo(pdf).contains(QRegularExpression(QStringLiteral("Pages:\\s+6\\n"))));

    // Each sheet shows its tile fitted and centred: the centre has the tile's colour.
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("12"), QStringLiteral("-png"), pdf,
                                              home.file(QStringLiteral("sheet"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    const QPoint order[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
    for (int k = 0; k < 6; ++k) {
        const QImage sheet(home.file(QStringLiteral("sheet-%1.png").arg(k + 1)));
        ASSERT_FALSE(sheet.isNull()) << k;
        const QRgb c = sheet.pixel(sheet.width() / 2, sheet.height() / 2);
        const QRgb want = colours[order[k].x()][order[k].y()];
        EXPECT_NEAR(qRed(c), qRed(want), 40) << "sheet " << k + 1;
        EXPECT_NEAR(qGreen(c), qGreen(want), 40) << "sheet " << k + 1;
        EXPECT_NEAR(qBlue(c), qBlue(want), 40) << "sheet " << k + 1;
    }
}
