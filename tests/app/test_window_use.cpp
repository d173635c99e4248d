// The window as a person meets it: the settings window and its keys, the
// drop-down lists and icons of every style, the progress caption, the About
// version, the text window's place, the menu keys and the German window.
#include "ArtWindowTest.h"

#include "app/frame/BackgroundSave.h"
#include "app/windows/ControlPanels.h"
#include "app/windows/ControlsWindow.h"
#include "app/windows/InfoWindow.h"
#include "app/ui/LanguageLocale.h"
#include "app/ui/ScreenFit.h"
#include "app/frame/MenuKeys.h"
#include "app/frame/StatusPanels.h"
#include "app/windows/PopUpWindow.h"
#include "app/canvas/ScalableViewer.h"
#include "app/ui/DrawnIcons.h"
#include "app/ui/Styles.h"
#include "app/windows/TextWindow.h"
#include "app/ui/UiText.h"
#include "core/ParamTable.h"
#include "render/TextArt.h"
#include "render/toolkit/FontList.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QUrl>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace gm;
using namespace gm::app;

namespace {

// Checks the main window by driving its real widgets and reading back what they show: visibility,
// captions, status texts and pixels of grabbed pictures. Many tests replace the window's hooks,
// such as openUrl or askSaveFile, with lambdas, and then look at what was recorded in errors and
// infos. settle runs the event loop several times, since showing, hiding and laying out widgets
// can post events that post further ones; geometry and pixels are read after it. Style and
// language belong to the whole application, so they are put back after use.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Pixels of `img` inside `r` that differ clearly from the colour at `bgAt`.
int inkPixels(const QImage &img, const QRect &r, QPoint bgAt)
{
    // The background is sampled from the picture itself, so the same count works in light and dark
    // styles. The point must lie inside the picture and on plain background.
    const QColor bg = img.pixelColor(bgAt);
    int n = 0;
    // Clipping lets a caller pass a rectangle that overhangs the picture; with no overlap the
    // loops do not run and the count is 0.
    const QRect area = r.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int d = std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green())
                          + std::abs(c.blue() - bg.blue());
            // The sum of the three channel differences runs from 0 to 765. Grey 240 on white gives
            // 45 and is ignored as shading, while grey 100 on white gives 465 and counts as ink.
            if (d > 150)
                ++n;
        }
    }
    return n;
}

class WindowUseTest : public ArtWindowTest
{
protected:
    // The style is set for the whole application, so one left behind would reach later tests. This
    // also runs when an ASSERT has ended the test early, which a reset at the end of the test body
    // would not.
    void TearDown() override
    {
        applyStyle(QString::fromLatin1(kDefaultStyle));
        ArtWindowTest::TearDown();
    }
};

} // namespace

TEST_F(WindowUseTest, SettingsWindowIsAToolOfTheMainWindowAndEscClosesAnOpenListOnly)
{
    window->changeTab(artPanel(ArtMosaic));
    ControlsWindow *controls = window->controlsWindow();
    ASSERT_TRUE(controls->isVisible());
    // Above the main window, but never above the program's dialogs.
    EXPECT_FALSE(controls->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(controls->parentWidget(), window.get());
    for (QWidget *w : {static_cast<QWidget *>(window->popUp()), static_cast<QWidget *>(window->infoWindow()),
                       static_cast<QWidget *>(window->textWindow())})
        EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint) << w->objectName().toStdString();
    // A close box only.
    EXPECT_FALSE(controls->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    // Esc that closes the open list of the match engine: the window stays.
    QComboBox *match = window->panels()->combo(P::MatchBox);
    ASSERT_NE(match, nullptr);
    match->showPopup();
    settle();
    QWidget *popup = match->view()->window();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyPress(match->view(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(popup->isVisible());
    QTest::keyRelease(match, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(controls->isVisible());

    // Esc pressed and released in the window itself hides it.
    QTest::keyPress(match, Qt::Key_Escape);
    QTest::keyRelease(match, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(controls->isVisible());
    window->changeTab(artPanel(ArtASCII));
    EXPECT_TRUE(controls->isVisible());
}

TEST_F(WindowUseTest, DropDownItemsAndToolIconsAreDrawnInEveryStyle)
{
    for (const QString &style : styleNames()) {
        SCOPED_TRACE(style.toStdString());
        ASSERT_TRUE(applyStyle(style));

        // The current (hovered) item and a plain one of an open list show their text.
        QComboBox combo;
        combo.addItems({QStringLiteral("Luminance"), QStringLiteral("Fixed"), QStringLiteral("Density mask")});
        combo.setCurrentIndex(1);
        combo.resize(200, combo.sizeHint().height());
        combo.show();
        combo.showPopup();
        settle();
        QAbstractItemView *view = combo.view();
        for (int row : {1, 2}) {
            const QRect r = view->visualRect(view->model()->index(row, 0));
            ASSERT_TRUE(r.isValid());
            const QImage img = view->viewport()->grab().toImage();
            // Text on the item's own background: compare with its right end.
            const QPoint bg(std::min(r.right(), img.width() - 1) - 3, r.center().y());
            EXPECT_GT(inkPixels(img, r.adjusted(0, 0, -r.width() / 3, 0), bg), 15) << "row " << row;
        }
        combo.hidePopup();

        // The file dialog's tool buttons show their icons, not a dot.
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        settle();
        for (const char *name : {"backButton", "toParentButton", "newFolderButton", "listModeButton"}) {
            auto *b = dialog.findChild<QToolButton *>(QString::fromLatin1(name));
            ASSERT_NE(b, nullptr) << name;
            const QImage img = b->grab().toImage();
            const QRect inner = img.rect().adjusted(3, 3, -3, -3);
            EXPECT_GT(inkPixels(img, inner, QPoint(3, 3)), 20) << name;
        }
        dialog.hide();

        // The scroll arrows of a tab bar too narrow for its tabs.
        QTabBar tabs;
        tabs.setUsesScrollButtons(true);
        for (int i = 0; i < 12; ++i)
            tabs.addTab(QStringLiteral("Viewer tab %1").arg(i));
        tabs.resize(220, tabs.sizeHint().height());
        tabs.show();
        settle();
        int arrows = 0;
        for (QToolButton *b : tabs.findChildren<QToolButton *>()) {
            if (!b->isVisible())
                continue;
            ++arrows;
            if (!b->isEnabled()) // at the first tab the left arrow is greyed
                continue;
            const QImage img = b->grab().toImage();
            EXPECT_GT(inkPixels(img, img.rect().adjusted(2, 2, -2, -2), QPoint(1, img.height() / 2)), 6);
        }
        EXPECT_EQ(arrows, 2);
        tabs.setCurrentIndex(11);
        settle();
        for (QToolButton *b : tabs.findChildren<QToolButton *>()) {
            if (!b->isVisible() || !b->isEnabled())
                continue;
            const QImage img = b->grab().toImage();
            EXPECT_GT(inkPixels(img, img.rect().adjusted(2, 2, -2, -2), QPoint(1, img.height() / 2)), 6);
        }

        // A menu bar too narrow for its menus: the extension button has the
        // style's picture, loaded only now.
        QMainWindow narrow;
        for (int i = 0; i < 10; ++i)
            narrow.menuBar()->addMenu(QStringLiteral("Menu %1").arg(i));
        narrow.resize(200, 120);
        narrow.show();
        settle();
        auto *more = narrow.menuBar()->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
        ASSERT_NE(more, nullptr);
        ASSERT_TRUE(more->isVisible());
        const QImage chevron = more->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < chevron.height(); ++y)
            for (int x = 0; x < chevron.width(); ++x)
                opaque += qAlpha(chevron.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 6);
    }
}

// Icons are drawn the first time they are shown: building a window draws
// none, copies share the one picture, and the picture is the one drawn at once.
TEST(LazyIcon, MadeOnceWhenFirstShownAndTheSameAsDrawnAtOnce)
{
    int made = 0;
    const auto paint = [](QPainter &p) {
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 22, 22), Qt::AlignCenter, QStringLiteral("A"));
    };
    QIcon icon = lazyIcon(QSize(22, 22), [&] {
        ++made;
        return QIcon(letterPixmap(22, 14, paint));
    });
    const QIcon copy = icon;
    QToolButton button;
    button.setIcon(icon);
    button.setIconSize(QSize(20, 20));
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(22, 22)});
    EXPECT_EQ(icon.actualSize(QSize(16, 16)), QSize(16, 16));
    EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(22, 22));
    (void)button.sizeHint();
    EXPECT_EQ(made, 0);

    const QImage drawn = letterPixmap(22, 14, paint).toImage();
    EXPECT_EQ(copy.pixmap(22, 22).toImage(), drawn);
    EXPECT_EQ(icon.pixmap(22, 22).toImage(), drawn);
    EXPECT_EQ(button.icon().pixmap(22, 22).toImage(), drawn);
    // A greyed button gets the style's greyed picture of it.
    EXPECT_NE(icon.pixmap(QSize(22, 22), QIcon::Disabled).toImage(), drawn);
    EXPECT_EQ(made, 1);

    // The window's own: the colour engines' and the mask tools' buttons.
    const QImage engine = letterIcon(28, 20, paint).pixmap(28, 28).toImage();
    EXPECT_EQ(engine, letterPixmap(28, 20, paint).toImage());
}

TEST_F(WindowUseTest, TheDrawnButtonsShowTheirPicturesWhenShown)
{
    window->changeTab(artPanel(ArtMosaic));
    settle();
    ControlPanels *panels = window->panels();
    for (QToolButton *b : {panels->normalBtn, panels->embossBtn, panels->blendBtn}) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
        const QImage img = b->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += qAlpha(img.pixel(x, y)) > 128;
        EXPECT_GT(ink, 20) << b->objectName().toStdString();
    }
    for (const char *name : {"MaskPenBtn", "MaskEraseBtn", "MaskFillBtn", "MaskRestartBtn", "UndoBtn"}) {
        auto *b = window->findChild<QToolButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->icon().pixmap(20, 20).isNull()) << name;
    }
}

TEST_F(WindowUseTest, ProgressWindowIsWideEnoughForItsCaption)
{
    const QString caption = msgText(4);
    ASSERT_GT(caption.size(), 20);
    window->popUp()->showProgPanel(caption, msgText(15) + QStringLiteral("..."), 0, 0);
    settle();
    // The caption is measured in bold, and 100 pixels are asked for beyond the text. A caption 300
    // wide therefore needs a window wider than 400.
    QFont title = QApplication::font();
    title.setBold(true);
    EXPECT_GT(window->popUp()->width(), QFontMetrics(title).horizontalAdvance(caption) + 100);
    // A short caption leaves the usual width.
    window->popUp()->showProgPanel(QStringLiteral("Wait"), QString(), 0, 0);
    settle();
    // The same window has just been widened for the long caption, so this also shows that the
    // width goes back and does not only grow.
    EXPECT_LT(window->popUp()->width(), 600);
    window->popUp()->hide();
}

TEST_F(WindowUseTest, AboutShowsTheVersionAndTheTextWindowOpensCentred)
{
    window->showAboutUs();
    auto *version = window->popUp()->findChild<QLabel *>(QStringLiteral("VersionLbl"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version " GM_VERSION));
    // Its picture, drawn when About first shows, and the window laid out around it.
    auto *picture = window->popUp()->findChild<QLabel *>(QStringLiteral("Image1"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(360, 120));
    EXPECT_GE(window->popUp()->width(), 360);
    window->popUp()->hide();

    window->move(40, 30);
    window->resize(1200, 800);
    settle();
    window->showTextWindow();
    settle();
    const QPoint off = window->textWindow()->frameGeometry().center() - window->frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 24) << off.x() << "," << off.y();
}

TEST(MenuKeysTest, MnemonicsTakeAFreeLetterAndKeepAmpersands)
{
    struct Row {
        QStringList in, out;
    };
    // The first letters of words are tried before letters inside them: with S taken, "Save text"
    // gets its t although a, v and e are free. "Folders" finds F taken and falls to o; "Tools"
    // then finds T and o taken and gets l. A text without letters stays bare, and an ampersand
    // already in the text is doubled so that it is drawn and not read as a mnemonic.
    const Row rows[] = {
        {{"File", "Text", "Projects", "Folders", "Tools", "?"}, {"&File", "&Text", "&Projects", "F&olders", "Too&ls", "?"}},
        {{"Save picture", "Save text", "Save HTML"}, {"&Save picture", "Save &text", "Save &HTML"}},
        {{"Load & save", "Lade"}, {"&Load && save", "L&ade"}},
        {{"Datei", "Bearbeiten"}, {"&Datei", "&Bearbeiten"}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(withMnemonics(r.in), r.out) << r.in.join(QLatin1Char('|')).toStdString();
}

TEST_F(WindowUseTest, MenuShortcutsWorkFromTheMainAndTheSettingsWindow)
{
    struct Row {
        const char *action;
        const char *keys;
    };
    const Row rows[] = {{"Newpicture1", "Ctrl+O"}, {"Save1", "Ctrl+S"}, {"Saveproject1", "Ctrl+Shift+S"},
                        {"MainHelpBtn", "F1"},     {"Exit1", "Ctrl+Q"}};
    for (const Row &r : rows) {
        auto *a = window->findChild<QAction *>(QString::fromLatin1(r.action));
        ASSERT_NE(a, nullptr) << r.action;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.keys))) << r.action;
    }
    // Every top menu has a mnemonic, each its own letter.
    QSet<QChar> letters;
    for (QAction *a : window->menuBar()->actions()) {
        if (!a->menu())
            continue;
        const int amp = a->text().indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << a->text().toStdString();
        EXPECT_FALSE(letters.contains(a->text().at(amp + 1).toLower()));
        letters.insert(a->text().at(amp + 1).toLower());
    }

    int asked = 0;
    window->askName = [&asked](const QString &, const QString &, QString *) {
        ++asked;
        return false;
    };
    QApplication::setActiveWindow(window.get());
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("F1")));
    EXPECT_TRUE(window->infoWindow()->isVisible());
    window->infoWindow()->hide();
    window->changeTab(artPanel(ArtMosaic));
    QApplication::setActiveWindow(window->controlsWindow());
    QTest::keySequence(window->controlsWindow(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_EQ(asked, 1);
}

TEST_F(WindowUseTest, GermanReachesTheToolsMenuTheSettingsCaptionTheDateAndQtsButtons)
{
    QComboBox *combo = window->panels()->languageCombo;
    const int german = combo->findText(QStringLiteral("German"));
    const int english = combo->findText(QStringLiteral("English"));
    ASSERT_GE(german, 0);
    ASSERT_GE(english, 0);
    auto *tools = window->findChild<QMenu *>(QStringLiteral("Tools1"));
    ASSERT_NE(tools, nullptr);
    auto plain = [](QString t) { return t.remove(QLatin1Char('&')); };

    window->changeTab(PanelIndex::Prefs);
    combo->setCurrentIndex(german);
    EXPECT_EQ(plain(tools->title()), QStringLiteral("Werkzeuge"));
    EXPECT_EQ(window->controlsWindow()->windowTitle(), QStringLiteral("Voreinstellungen"));
    const QDateTime t(QDate(2026, 12, 5), QTime(9, 7));
    EXPECT_EQ(StatusPanels::dateTimeText(t, true, localeOfLanguage(QStringLiteral("German"))),
              QStringLiteral(" 5 Dezember 2026   09:07"));
    EXPECT_TRUE(window->statusText(4).contains(localeOfLanguage(QStringLiteral("German"))
                                                   .monthName(QDate::currentDate().month())));
    // Qt's own buttons (message boxes, file dialogs).
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));

    combo->setCurrentIndex(english);
    EXPECT_EQ(plain(tools->title()), QStringLiteral("Tools"));
    EXPECT_EQ(window->controlsWindow()->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    EXPECT_EQ(localeOfLanguage(QStringLiteral("Klingon")).language(), QLocale::English);
}

TEST_F(WindowUseTest, HidingStartForTextArtLeavesTheModeButtonsInPlace)
{
    window->changeTab(artPanel(ArtMosaic));
    settle();
    auto *mosaic = window->findChild<QPushButton *>(QStringLiteral("MosaicBtn"));
    const QPoint before = mosaic->mapTo(window.get(), QPoint(0, 0));
    window->changeTab(artPanel(ArtText));
    settle();
    EXPECT_FALSE(window->startButton()->isVisible());
    EXPECT_EQ(mosaic->mapTo(window.get(), QPoint(0, 0)), before);
}

TEST_F(WindowUseTest, CirclePreviewNeverReplacesTheResult)
{
    window->changeViewerTab(artTab(ArtMosaic));
    ScalableViewer *v = window->viewer(artTab(ArtMosaic));
    QImage result(window->sourceImage().size() * 2, QImage::Format_ARGB32);
    result.fill(QColor(10, 120, 30));
    v->setImage(result);
    auto *circ = qobject_cast<QCheckBox *>(window->panels()->widget(P::CBCirc));
    ASSERT_NE(circ, nullptr);
    if (circ->isChecked())
        circ->click();
    // Untick and tick: the preview is shown, Save still takes the result.
    circ->click();
    ASSERT_TRUE(circ->isChecked());
    EXPECT_TRUE(v->showsPreview());
    EXPECT_EQ(v->shownImage().size(), window->sourceImage().size());
    EXPECT_EQ(window->currentResult(), result);
    // Unticked again, the result is back in view; a new result ends a preview.
    circ->click();
    EXPECT_FALSE(v->showsPreview());
    EXPECT_EQ(v->shownImage(), result);
    circ->click();
    v->setImage(result);
    EXPECT_FALSE(v->showsPreview());
}

TEST_F(WindowUseTest, ManualAndFoldersSayWhenNothingCanShowThem)
{
    QStringList opened;
    // Returning false stands for a desktop that cannot show the address. The path is recorded
    // first, so the test sees both the attempt and the message that follows.
    window->openUrl = [&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return false;
    };
    window->findChild<QAction *>(QStringLiteral("Showprojectsfolder1"))->trigger();
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(errors.size(), 1);
    // The message shows the path with the platform's own separators, so the expected path is
    // converted before the search.
    EXPECT_TRUE(errors.last().contains(QDir::toNativeSeparators(window->folders().projectsFolder)));
    // The manual the build made is found; nothing shows it here, so the message names it.
    const QString manual = window->folders().manualFile();
    ASSERT_TRUE(QFileInfo::exists(manual)) << qPrintable(manual);
    window->findChild<QAction *>(QStringLiteral("Manual1"))->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), manual);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors.last().contains(QDir::toNativeSeparators(manual)));
    // A desktop that shows it: no message.
    window->openUrl = [](const QUrl &) { return true; };
    window->findChild<QAction *>(QStringLiteral("Showresultsfolder1"))->trigger();
    EXPECT_EQ(errors.size(), 2);
}

// Tools > Manual and Help (legacy) open the manual beside the program. A
// copy of the program without a manual folder says nothing; a folder whose
// manual was deleted gets a message that names the page.
TEST_F(WindowUseTest, ManualAndLegacyHelpOpenTheShippedManual)
{
    QStringList opened;
    window->openUrl = [&opened](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    };
    auto both = [this] {
        for (const char *command : {"Manual1", "Help1"})
            window->findChild<QAction *>(QString::fromLatin1(command))->trigger();
    };
    both();
    // Both commands must ask for the same page, hence the list of two equal entries.
    EXPECT_EQ(opened, QStringList(2, window->folders().manualFile()));
    EXPECT_TRUE(errors.isEmpty());

    // The manual's place follows from the program folder, so pointing that at a folder not yet
    // made gives a copy without a manual. The path is read again afterwards for the same reason.
    window->context().folders.programFolder = home.file(QStringLiteral("copy/bin"));
    const QString manual = window->folders().manualFile();
    both();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(errors.isEmpty());

    // Only the folder is made, not the page in it. Each command now reports an error, while opened
    // stays at 2 because a missing page is not handed to the desktop.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(manual).absolutePath()));
    both();
    EXPECT_EQ(opened.size(), 2);
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors.last().contains(QDir::toNativeSeparators(manual)));
}

TEST_F(WindowUseTest, CreateTextArtUnderToolsRendersTextArt)
{
    window->changeTab(artPanel(ArtText));
    window->changeTab(PanelIndex::Tools);
    EXPECT_EQ(window->startButton()->text(), QStringLiteral("Create Text Art"));
    ASSERT_TRUE(window->startButton()->isEnabled());
    window->viewer(artTab(ArtMosaic))->clear();
    window->viewer(artTab(ArtText))->clear();
    window->start();
    window->render().waitForIdle(60000);
    settle();
    EXPECT_TRUE(window->viewer(artTab(ArtMosaic))->image().isNull());
    EXPECT_FALSE(window->viewer(artTab(ArtText))->image().isNull());
    EXPECT_EQ(window->statusText(1), msgText(27));
}

// The stored positions 145 and 185 lie beyond a small set of installed
// fonts: the lists then show the face text art draws with, and a position
// that exists is kept.
TEST_F(WindowUseTest, FontListsShowTheFaceTextArtDrawsWith)
{
    const QStringList families = installedScreenFonts();
    const QString drawn = installedFamily(fontListEntry(kFallbackFontEntry));
    for (P p : {P::MacroBox, P::MicroBox}) {
        QComboBox *list = window->panels()->combo(p);
        ASSERT_NE(list, nullptr);
        // Positions count from 0, so 185 exists from 186 families on. No stored position then lies
        // beyond the list, and there is no fallback to test.
        if (families.size() > 185)
            GTEST_SKIP() << "this machine has the stored positions";
        ASSERT_GE(list->currentIndex(), 0);
        EXPECT_EQ(list->currentText().compare(drawn, Qt::CaseInsensitive), 0) << list->currentText().toStdString();
        // The parameter must be moved along with the list; otherwise the list would show one face
        // while the stored position named another.
        EXPECT_EQ(window->params().value(p), list->currentIndex());
        // The face the render uses is the one the list shows.
        const TextArtOptions o = textArtOptionsFrom(window->params());
        // Both names go through installedFamily, so different spellings of one installed face
        // compare equal.
        EXPECT_EQ(installedFamily(p == P::MacroBox ? o.macroFont : o.microFont), installedFamily(list->currentText()));
    }
    // A position inside the list stays.
    ASSERT_GE(families.size(), 2);
    // Positions 1 and 0 exist and come back unchanged; 100000 lies past the end and gives the
    // position of the fallback face.
    EXPECT_EQ(drawnFontPosition(1), 1);
    EXPECT_EQ(drawnFontPosition(0), 0);
    EXPECT_EQ(families.value(drawnFontPosition(100000)).compare(drawn, Qt::CaseInsensitive), 0);
}

// Save picture encodes on a worker: the call returns at once with the
// progress window up and a busy pointer, and the window is handed back with
// the file written (or the error shown) when the worker is done.
TEST_F(WindowUseTest, SavePictureWritesOnAWorkerWithTheProgressWindowAndABusyPointer)
{
    window->changeViewerTab(artTab(ArtMosaic));
    QImage result(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            result.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255));
    window->viewer(artTab(ArtMosaic))->setImage(result);
    ASSERT_EQ(window->currentResult().size(), result.size());

    QString answer;
    window->askSaveFile = [&answer](const QString &, const QString &, QString *filter) {
        *filter = QStringLiteral("Png files (*.png)");
        return answer;
    };
    struct Case { QString path; bool written; };
    const Case cases[] = {
        {home.path() + QStringLiteral("/big.png"), true},
        {home.path() + QStringLiteral("/no such folder/big.png"), false},
    };
    for (const Case &c : cases) {
        answer = c.path;
        errors.clear();
        window->findChild<QAction *>(QStringLiteral("Save1"))->trigger();
        BackgroundSave *saver = window->pictureSaver();
        ASSERT_TRUE(saver->busy());
        EXPECT_TRUE(window->popUp()->isVisible());
        EXPECT_TRUE(window->popUp()->cancelButton()->isEnabled()) << "Cancel stops the writer";
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        EXPECT_TRUE(window->statusText(1).startsWith(QStringLiteral("Saving"))) << window->statusText(1).toStdString();
        // A second save waits for the first.
        window->findChild<QAction *>(QStringLiteral("Save1"))->trigger();
        EXPECT_EQ(infos.size(), 1);
        infos.clear();

        ASSERT_TRUE(saver->waitForIdle(60000));
        EXPECT_FALSE(window->popUp()->isVisible());
        EXPECT_TRUE(window->popUp()->cancelButton()->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->statusText(1), msgText(27));
        const QImage written(c.path);
        EXPECT_EQ(written.isNull(), !c.written) << c.path.toStdString();
        if (c.written) {
            EXPECT_EQ(written.size(), result.size());
        }
        EXPECT_EQ(errors.size(), c.written ? 0 : 1);
    }
}

TEST(ScreenFit, AWindowIsMovedAndCutIntoTheArea)
{
    const QRect area(0, 0, 1280, 720);
    struct Case { QRect frame; QRect fitted; };
    const Case cases[] = {
        {{100, 50, 800, 600}, {100, 50, 800, 600}},      // fits: stays
        {{900, 400, 800, 600}, {480, 120, 800, 600}},    // moved back onto the area
        {{-300, -40, 800, 600}, {0, 0, 800, 600}},       // title bar above the screen
        {{20, 30, 1288, 853}, {0, 0, 1280, 720}},        // the design size on a low screen
        {{3000, 2000, 2500, 1600}, {0, 0, 1280, 720}},   // kept on a larger screen elsewhere
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitIntoArea(c.frame, area), c.fitted) << c.frame.x() << "," << c.frame.y();
    // An area of another screen, away from the origin.
    EXPECT_EQ(fitIntoArea(QRect(0, 0, 500, 400), QRect(1920, 0, 1366, 768)), QRect(1920, 0, 500, 400));
}

TEST(ScreenFit, TheSettingsWindowScrollsAPanelTooLargeForItsScreen)
{
    struct Case { QSize panel, room, size; };
    const Case cases[] = {
        {{558, 612}, {1270, 680}, {558, 612}},  // fits
        {{558, 612}, {1270, 500}, {572, 500}},  // cut in height: a scroll bar beside it
        {{790, 503}, {600, 700}, {600, 517}},   // cut in width: a scroll bar under it
        {{790, 612}, {600, 500}, {600, 500}},   // cut both ways
    };
    for (const Case &c : cases)
        EXPECT_EQ(ControlsWindow::sizeFor(c.panel, c.room, 14), c.size) << c.panel.width() << "x" << c.room.height();
}

// The window fits a screen of 640 x 360 (1280 x 720 at twice the size)
// with every settings panel and every viewer page: panels scroll rather
// than hold the window large; the settings window stays on its screen.
TEST_F(WindowUseTest, EveryPanelAndPageFitsASmallScreen)
{
    const QSize small(640 - 16, 360 - 40);
    for (int p = 0; p < kPanelCount; ++p) {
        window->changeTab(static_cast<PanelIndex>(p));
        settle();
        const QSize min = window->minimumSizeHint().expandedTo(window->minimumSize());
        EXPECT_LE(min.width(), small.width()) << "panel " << p;
        EXPECT_LE(min.height(), small.height()) << "panel " << p;
        const QRect area = window->controlsWindow()->screen()->availableGeometry();
        EXPECT_LE(window->controlsWindow()->height(), area.height()) << "panel " << p;
        EXPECT_LE(window->controlsWindow()->width(), area.width()) << "panel " << p;
    }
    for (int t = 0; t < 10; ++t) {
        window->changeViewerTab(static_cast<ViewerTab>(t));
        settle();
        const QSize min = window->minimumSizeHint().expandedTo(window->minimumSize());
        EXPECT_LE(min.width(), small.width()) << "page " << t;
        EXPECT_LE(min.height(), small.height()) << "page " << t;
    }
}

// A place kept on a larger screen, far off this one, comes back on this
// screen and no larger than it.
TEST_F(WindowUseTest, AKeptPlaceIsFittedToTheScreen)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(window->placementFile()).path()));
    QFile ini(window->placementFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Window]\r\nLeft=3000\r\nTop=2000\r\nWidth=2500\r\nHeight=1600\r\nMaximized=0\r\n");
    ini.close();
    window->restorePlacement();
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y() << " "
                                                   << window->geometry().width() << "x" << window->geometry().height();
    EXPECT_GE(window->geometry().top() - area.top(), frameMargins(window.get()).top()); // the title bar is on it
}

// The panels' lists take their width policy when first laid out: once each
// panel has been shown, every list has it, the Controls window is as wide as
// the panel asks, and the lists show the model's values and write a choice
// back into the model.
TEST_F(WindowUseTest, EveryPanelListIsSizedToItsContentsAndBoundToTheModel)
{
    ControlPanels *panels = window->panels();
    for (int i = 0; i < kPanelCount; ++i) {
        const auto index = static_cast<PanelIndex>(i);
        window->changeTab(index);
        settle();
        QWidget *panel = panels->panel(index);
        const QSize wanted = panel->sizeHint().expandedTo(panel->minimumSizeHint());
        EXPECT_GE(window->controlsWindow()->width(), std::min(wanted.width(), panel->screen()->availableGeometry().width() - 40)) << i;
    }
    int lists = 0;
    for (const ParamDef &d : paramTable()) {
        if (d.kind != ParamKind::Index)
            continue;
        const P p = static_cast<P>(d.number - 1);
        QComboBox *list = panels->combo(p);
        ASSERT_NE(list, nullptr) << d.control;
        ++lists;
        EXPECT_EQ(list->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon) << d.control;
        EXPECT_EQ(list->minimumContentsLength(), 14) << d.control;
        EXPECT_EQ(list->currentIndex(), window->params().value(p)) << d.control;
    }
    EXPECT_GT(lists, 5);

    QComboBox *match = panels->combo(P::MatchBox);
    const int other = (window->params().value(P::MatchBox) + 1) % match->count();
    match->setCurrentIndex(other);
    EXPECT_EQ(window->params().value(P::MatchBox), other);
    window->params().setValue(P::MatchBox, 0);
    panels->push(P::MatchBox);
    EXPECT_EQ(match->currentIndex(), 0);
}
