/*
 * Takes the application context through a whole run: start, activation, saving and opening
 * projects, and shutdown, and checks the parameters, the recent files, the log and the files left
 * on disk. Each test makes its own TestHome before the context, so the folders, settings file and
 * fallback files are those of that home. start() comes first, and activate() then puts Default.mpr
 * into the parameters. The language table and the diagnostic log belong to the whole process, so
 * the fixture resets both, and tests that start more than one context also clear the log in
 * between.
 */
#include "core/AppContext.h"
#include "core/DiagnosticLog.h"
#include "core/IniFile.h"
#include "lang/LanguageTable.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace gm;

namespace {
// Start-up replaces the program's language table; put English back after each test.
struct AppContextTest : ::testing::Test {
    // GoogleTest also runs this after a failed ASSERT has left the test body early, so neither the
    // log lines nor the language of a broken test reach the next one.
    void TearDown() override
    {
        setCurrentLanguage(LanguageTable::builtinEnglish());
        diagnosticLog().setEnabled(false);
        diagnosticLog().clear();
    }
};
} // namespace

TEST_F(AppContextTest, FirstStartOnAFreshHome)
{
    // Declared ahead of the context, so the home exists before the context looks for its folders
    // and is destroyed only after the context is gone.
    gmtest::TestHome home;
    AppContext app;
    AppContext::StartOptions options;
    options.seed = 42;
    ASSERT_TRUE(app.start(options)) << app.startError().toStdString();
    EXPECT_TRUE(app.uiLive);
    EXPECT_EQ(app.artMode, 1);
    EXPECT_FALSE(app.diagnosticMode);
    EXPECT_FALSE(app.movieFeature);
    EXPECT_TRUE(app.startWarnings().isEmpty()) << app.startWarnings().join(QLatin1Char('\n')).toStdString();

    // Folders made and filled, Default written, English written as the fallback language.
    EXPECT_TRUE(QFileInfo::exists(app.folders.projectsFolder + QStringLiteral("/Default.mpr")));
    EXPECT_TRUE(app.projects.entries().contains(QStringLiteral("Circles.mpr")));
    EXPECT_EQ(app.projects.currentFile(), QStringLiteral("Default.mpr"));
    EXPECT_EQ(app.settings.language, QStringLiteral("English"));
    // A negative index would make value() below return an empty string, so the test stops here
    // with the clearer failure.
    ASSERT_GE(app.languageIndex, 0);
    EXPECT_EQ(app.languages.value(app.languageIndex), QStringLiteral("English"));
    EXPECT_TRUE(app.languages.contains(QStringLiteral("German")));
    EXPECT_FALSE(lang().interfaceText(115).isEmpty());

    // The built-in picture and text are the recent entries and are loaded.
    EXPECT_EQ(app.currentPicturePath(), app.folders.workFolder + QStringLiteral("/Glyphmesh_E.jpg"));
    EXPECT_EQ(app.currentTextPath(), app.folders.workFolder + QStringLiteral("/Verbaloom_E.txt"));
    // An ASSERT, because reading through an empty optional below would be undefined behaviour.
    ASSERT_TRUE(app.picture.has_value());
    EXPECT_EQ(app.picture->source.size(), QSize(280, 305));
    EXPECT_TRUE(app.picture->hadAlpha);
    ASSERT_TRUE(app.text.has_value());
    EXPECT_EQ(app.text->lines.size(), 98);
    EXPECT_TRUE(app.sourcesReady());

    // The seed makes the generator reproducible.
    Random same(42);
    // Compares the first number each generator gives, so this also fails if start() draws from
    // app.random after seeding it.
    EXPECT_EQ(app.random.next(), same.next());

    // First activation: Default.mpr in the parameters.
    app.params.setValue(P::FontSizeBar, 30);
    // The 30 set just before must be gone afterwards. Without that change the comparison with
    // fresh ProjectParameters would pass even if activate() did nothing.
    ASSERT_TRUE(app.activate()) << app.startError().toStdString();
    EXPECT_TRUE(app.params == ProjectParameters());
    EXPECT_EQ(app.currentProjectFile, QStringLiteral("Default.mpr"));
}

// The language and projects found on the helper thread that prepared the
// folders give the start what it finds by itself: the same language, lists,
// files and log lines, a failure included; a language changed in between is
// loaded by the start.
TEST_F(AppContextTest, StartTakesTheLanguageAndProjectsFoundAhead)
{
    struct Case {
        const char *settings; // empty: a fresh home
        // Compared only when the start succeeds, so the blocked case can leave it empty.
        const char *language; // the language in effect afterwards
        bool languagesBlocked;
    };
    // Klingon matches no language in the list, so the start falls back to English. The last case
    // has the same setting but blocks the fallback file, and there the start has to fail.
    const Case cases[] = {
        {"", "English", false},
        {"[Settings]\r\nTrellwisp=1\r\nLanguage=Klingon\r\n", "English", false},
        {"[Settings]\r\nTrellwisp=1\r\nLanguage=German\r\n", "German", false},
        // A recent picture gone (its key is deleted) and a recent text that is there.
        {"[Settings]\r\nTrellwisp=1\r\n[Files]\r\nSourceFile_1=gone.png\r\nTextFile_1=HOME/mine.txt\r\n", "English", false},
        {"[Settings]\r\nTrellwisp=1\r\nLanguage=Klingon\r\n", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.languagesBlocked ? " (English.lan cannot be written)" : ""));
        // Holds what one start leaves behind, copied out because the context and its home are
        // destroyed when run returns. Two starts in different homes can then be compared field by
        // field.
        struct Outcome {
            bool ok;
            QString error, language;
            QStringList languages, projects, log, pictures, texts;
            QByteArray english, defaultProject, settings;
        };
        // Makes a new home, starts once in it and returns the result. With ahead the helper looks
        // at the folders before the context exists; with changeLanguage the settings are rewritten
        // after that. The checks inside are EXPECTs because ASSERT returns without a value and
        // does not compile in a lambda that returns an Outcome.
        auto run = [&](bool ahead, bool changeLanguage) {
            gmtest::TestHome home;
            const QString root = home.file(QString());
            if (*c.settings) {
                EXPECT_TRUE(gmtest::writeFile(home.file(QStringLiteral("settings/Settings/Glyphmesh.ini")),
                                              QByteArray(c.settings).replace("HOME/", root.toUtf8())));
                EXPECT_TRUE(gmtest::writeFile(home.file(QStringLiteral("mine.txt")), "one line\r\n"));
            }
            const Folders folders = Folders::fromEnvironment();
            if (c.languagesBlocked) { // a folder where the fallback is written
                // A directory cannot be opened as a file for writing, whatever rights the user
                // has, so the case does not depend on permission bits.
                EXPECT_TRUE(QDir().mkpath(folders.languagesFolder + QStringLiteral("/English.lan")));
            }
            if (ahead) {
                // Called only when the settings and the blocking directory are in place, so the
                // helper meets the same home as a start without it.
                AppContext::beginStartAhead(folders);
            }
            if (changeLanguage) {
                prepareFolders(folders, nullptr);
                // Replaces the settings after the first look ahead, so a language found from the
                // old text may no longer be the right one. In the case that already asked for
                // German the language stays the same.
                EXPECT_TRUE(gmtest::writeFile(home.file(QStringLiteral("settings/Settings/Glyphmesh.ini")),
                                              "[Settings]\r\nLanguage=German\r\n"));
                AppContext::beginStartAhead(Folders::underRoot(home.file(QStringLiteral("elsewhere"))));
            }
            AppContext app;
            Outcome o;
            // A failed start is a result to compare as well, so it is stored and not asserted.
            o.ok = app.start();
            // The homes differ: their paths are left out.
            o.error = app.startError().replace(root, QString());
            o.language = app.settings.language;
            o.languages = app.languages;
            o.projects = app.projects.entries();
            o.log = diagnosticLog().lines().replaceInStrings(root, QString());
            o.english = gmtest::readFile(folders.languagesFolder + QStringLiteral("/English.lan"));
            o.defaultProject = gmtest::readFile(folders.projectsFolder + QStringLiteral("/Default.mpr"));
            o.pictures = app.recentPictures.entries();
            o.pictures.replaceInStrings(root, QString());
            // The path in use is added as the last element, so one list comparison covers both the
            // recent entries and the file chosen from them.
            o.pictures << app.currentPicturePath().replace(root, QString());
            o.texts = app.recentTexts.entries();
            o.texts.replaceInStrings(root, QString());
            o.texts << app.currentTextPath().replace(root, QString());
            // Read after the start, so a key deleted from the file by the start takes part in the
            // comparison.
            o.settings = gmtest::readFile(folders.settingsFile()).replace(root.toUtf8(), "");
            // TearDown runs once for the whole test, but this lambda runs two or three times for
            // each case. Lines left in the log would show up in the next run and spoil the
            // comparison of the logs.
            diagnosticLog().setEnabled(false);
            diagnosticLog().clear();
            setCurrentLanguage(LanguageTable::builtinEnglish());
            return o;
        };
        const Outcome alone = run(false, false);
        const Outcome ahead = run(true, false);
        // Only the plain start is checked against the table. The start with the helper is then
        // checked against the plain one, failure and error text included, so a mismatch below
        // points to the look ahead.
        EXPECT_EQ(alone.ok, !c.languagesBlocked) << alone.error.toStdString();
        EXPECT_EQ(ahead.ok, alone.ok);
        EXPECT_EQ(ahead.error, alone.error);
        if (alone.ok) {
            EXPECT_EQ(alone.language, QLatin1String(c.language));
        }
        EXPECT_EQ(ahead.language, alone.language);
        EXPECT_EQ(ahead.languages, alone.languages);
        EXPECT_EQ(ahead.projects, alone.projects);
        EXPECT_EQ(ahead.log, alone.log);
        EXPECT_EQ(ahead.english, alone.english);
        EXPECT_EQ(ahead.defaultProject, alone.defaultProject);
        EXPECT_EQ(ahead.pictures, alone.pictures);
        EXPECT_EQ(ahead.texts, alone.texts);
        EXPECT_EQ(ahead.settings, alone.settings);
        if (!c.languagesBlocked) {
            const Outcome changed = run(true, true);
            EXPECT_TRUE(changed.ok) << changed.error.toStdString();
            EXPECT_EQ(changed.language, QStringLiteral("German"));
        }
    }
}

TEST_F(AppContextTest, LoadAtStartOffLeavesTheSourcesForTheUser)
{
    gmtest::TestHome home;
    // LoadAtStart=0 is the subject of the test. The other two keys account for diagnosticMode and
    // movieFeature, which are both false on a fresh home.
    ASSERT_TRUE(gmtest::writeFile(home.file(QStringLiteral("settings/Settings/Glyphmesh.ini")),
                                  "[Settings]\r\nLoadAtStart=0\r\nTrellwisp=1\r\nShowVideo=1\r\n"));
    AppContext app;
    ASSERT_TRUE(app.start()) << app.startError().toStdString();
    EXPECT_FALSE(app.startupLoad);
    // The two flags tell whether the sources were loaded, not whether their files exist; the
    // picture file is checked separately below.
    EXPECT_FALSE(app.pictureLoaded);
    EXPECT_FALSE(app.textLoaded);
    EXPECT_TRUE(app.diagnosticMode);
    EXPECT_TRUE(app.movieFeature);
    // The fallbacks are still there to be opened.
    EXPECT_TRUE(QFileInfo::exists(app.currentPicturePath()));
    EXPECT_TRUE(diagnosticLog().lines().contains(QStringLiteral("ERROR: emergency image created")));
    diagnosticLog().setEnabled(false);
    diagnosticLog().clear();
}

TEST_F(AppContextTest, SaveAndOpenProjects)
{
    gmtest::TestHome home;
    AppContext app;
    ASSERT_TRUE(app.start()) << app.startError().toStdString();
    // Must come before the changes below, because activation replaces the parameters with those of
    // Default.mpr.
    ASSERT_TRUE(app.activate());

    // Differs from the 16 that Default.mpr gives, so the value shows which project is in the
    // parameters after each switch below.
    app.params.setValue(P::FontSizeBar, 20);
    app.params.font.name = QStringLiteral("DejaVu Sans");
    EXPECT_FALSE(app.projectExists(QStringLiteral("Mine")));
    QString error;
    // The name is given without its ending; saving adds .mpr and makes the new file the current
    // project.
    ASSERT_TRUE(app.saveProject(QStringLiteral("Mine"), &error)) << error.toStdString();
    EXPECT_TRUE(app.projectExists(QStringLiteral("Mine")));
    EXPECT_EQ(app.currentProjectFile, QStringLiteral("Mine.mpr"));
    const int count = app.projects.count();
    ASSERT_TRUE(app.saveProject(QStringLiteral("Mine"), &error)); // replaced, not listed twice
    EXPECT_EQ(app.projects.count(), count);

    // A name that leads out of the projects folder is refused with an error text, and nothing may
    // appear in the documents folder.
    EXPECT_FALSE(app.saveProject(QStringLiteral("../outside"), &error));
    EXPECT_FALSE(QFileInfo::exists(app.folders.documentsFolder + QStringLiteral("/outside.mpr")));
    EXPECT_FALSE(error.isEmpty());

    // openProject() takes a position in the list, not a name. Looking it up each time keeps the
    // test independent of the order of the entries.
    ASSERT_TRUE(app.openProject(app.projects.entries().indexOf(QStringLiteral("Default.mpr")), &error));
    EXPECT_EQ(app.params.value(P::FontSizeBar), 16);
    ASSERT_TRUE(app.openProject(app.projects.entries().indexOf(QStringLiteral("Mine.mpr")), &error));
    EXPECT_EQ(app.params.value(P::FontSizeBar), 20);
    EXPECT_EQ(app.params.font.name, QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(app.uiLive);
    EXPECT_FALSE(app.openProject(99, &error));

    // The shipped examples read without notes.
    QStringList notes;
    for (const QString &example : {QStringLiteral("Circles.mpr"), QStringLiteral("Emboss.mpr"), QStringLiteral("Confetti.mpr")}) {
        ASSERT_TRUE(app.readProject(example, &error, &notes)) << example.toStdString();
        EXPECT_TRUE(notes.isEmpty()) << example.toStdString();
    }
    // The parameters still hold Confetti.mpr, the last file read by the loop, so this flag is its
    // own. Emboss.mpr has to be read again before its engine can be checked.
    EXPECT_TRUE(app.params.flag(P::RB2));
    ASSERT_TRUE(app.readProject(QStringLiteral("Emboss.mpr"), &error));
    EXPECT_EQ(app.params.engine(), EngineType::Emboss);
}

TEST_F(AppContextTest, ShutDownWritesSettingsAndTheLog)
{
    gmtest::TestHome home;
    ASSERT_TRUE(gmtest::writeFile(home.file(QStringLiteral("settings/Settings/Glyphmesh.ini")),
                                  "[Settings]\r\nTrellwisp=1\r\nShowVideo=1\r\n"));
    {
        // The inner block ends the first context before the next one starts in the same home, so
        // what the second sees has come through the files.
        AppContext app;
        ASSERT_TRUE(app.start());
        logLine(QStringLiteral("New Style: Diamond"));
        app.settings.printDpi = 150;
        app.settings.language = QStringLiteral("German");
        QString error;
        ASSERT_TRUE(app.shutDown(AppContext::Ending::ExitCommand, &error)) << error.toStdString();
        const QString dump = home.file(QStringLiteral("desktop/dump.txt"));
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is opened without QIODevice::Text, so the carriage return is compared as it
        // stands on disk.
        EXPECT_TRUE(f.readAll().contains("New Style: Diamond\r\n"));
        diagnosticLog().setEnabled(false);
        diagnosticLog().clear();
    }
    AppContext next;
    ASSERT_TRUE(next.start());
    EXPECT_EQ(next.settings.printDpi, 150);
    EXPECT_EQ(next.settings.language, QStringLiteral("German"));
    EXPECT_TRUE(next.movieFeature); // never written, still there
    LanguageTable german;
    // Loads the language file separately, to check that the table in effect has its content and
    // not just that the setting has its name.
    ASSERT_TRUE(german.load(next.folders.languagesFolder + QStringLiteral("/German.lan"), nullptr));
    EXPECT_TRUE(lang() == german);
    EXPECT_EQ(next.languages.value(next.languageIndex), QStringLiteral("German"));
    diagnosticLog().setEnabled(false);
    diagnosticLog().clear();

    // AutoSave off: the preferences changed in this run are not kept.
    next.settings.autoSave = false;
    // Puts autoSave off and the 150 into the file by an explicit write. The 72 set afterwards
    // exists only in memory, and the shutdown must not carry it over.
    ASSERT_TRUE(next.writeSettings());
    next.settings.printDpi = 72;
    ASSERT_TRUE(next.shutDown(AppContext::Ending::WindowClose));
    // Reads the file itself, because next.settings still holds 72.
    EXPECT_EQ(AppSettings::read(next.folders.settingsFile()).printDpi, 150);
}

TEST_F(AppContextTest, StartFailsWithTheFatalMessage)
{
    gmtest::TestHome home;
    // Where the documents folder should be lies a file.
    ASSERT_TRUE(gmtest::writeFile(home.file(QStringLiteral("documents")), "x"));
    // With a file holding that name, no folder can be made there or below it, so the start cannot
    // prepare its folders.
    AppContext app;
    EXPECT_FALSE(app.start());
    EXPECT_FALSE(app.uiLive);
    EXPECT_FALSE(app.startError().isEmpty());
    // The message comes from a static function, so it can be had without a context that started.
    const QStringList lines = AppContext::fatalStartMessage().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Fatal error: the application could not start due to errors (missing files or data)."));
    EXPECT_EQ(lines[1], QStringLiteral("Please contact Vornhal or try to reinstall the application."));
}

// A recent picture or text that does not load gives way to the next entry
// that does, else to the built-in one, and the start says so.
TEST_F(AppContextTest, AnUnloadableRecentFileGivesWayToTheNextOrTheBuiltIn)
{
    struct Case { bool goodSecond; };
    for (const Case c : {Case{true}, Case{false}}) {
        gmtest::TestHome home;
        const QString fake = home.file(QStringLiteral("pictures/fake.jpg"));
        const QString good = home.file(QStringLiteral("pictures/good.png"));
        // The file exists and has a picture's ending, so it fails when its content is decoded, not
        // when it is looked up.
        ASSERT_TRUE(gmtest::writeFile(fake, "this is text, not a picture\n"));
        // The size differs from the 280 by 305 of the built-in picture, so it tells which of the
        // two was loaded.
        QImage img(30, 20, QImage::Format_RGB32);
        img.fill(Qt::green);
        ASSERT_TRUE(img.save(good));
        QString files = QStringLiteral("[Files]\r\nSourceFile_1=%1\r\n").arg(fake);
        if (c.goodSecond)
            files += QStringLiteral("SourceFile_2=%1\r\n").arg(good);
        ASSERT_TRUE(gmtest::writeFile(home.file(QStringLiteral("settings/Settings/Glyphmesh.ini")), files.toUtf8()));

        AppContext app;
        ASSERT_TRUE(app.start()) << app.startError().toStdString();
        ASSERT_TRUE(app.pictureLoaded);
        ASSERT_TRUE(app.picture.has_value());
        const QString expected = c.goodSecond ? good : app.folders.workFolder + QStringLiteral("/Glyphmesh_E.jpg");
        EXPECT_EQ(app.currentPicturePath(), expected);
        EXPECT_EQ(app.picture->source.size(), c.goodSecond ? QSize(30, 20) : QSize(280, 305));
        // The entry that failed to load stays in the list, unlike a file that is gone, whose key
        // is deleted.
        EXPECT_TRUE(app.recentPictures.entries().contains(fake));
        // One note covers the whole replacement and names both the file that failed and the one
        // used instead. The ASSERT also guards first(), which needs a list that is not empty.
        ASSERT_EQ(app.startWarnings().size(), 1);
        const QString note = app.startWarnings().first();
        EXPECT_TRUE(note.contains(QStringLiteral("fake.jpg"))) << note.toStdString();
        EXPECT_TRUE(note.contains(QFileInfo(expected).fileName())) << note.toStdString();
        EXPECT_TRUE(app.sourcesReady());
    }
}

// A file in the projects folder that holds no project is refused from the
// project list as it is from the command line: the settings stay as they were.
TEST_F(AppContextTest, AListedFileThatIsNoProjectIsRefused)
{
    gmtest::TestHome home;
    AppContext app;
    ASSERT_TRUE(app.start());
    {
        // The block closes the file before the list is built, so the bytes are on disk by the time
        // it is opened as a project.
        QFile garbage(app.folders.projectsFolder + QStringLiteral("/Garbage.mpr"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write("\x89PNG not a project at all\r\n");
    }
    QString error;
    // The list made by start() does not know the new file, so the folder is read again.
    ASSERT_TRUE(app.projects.build(app.folders.projectsFolder, &error)) << error.toStdString();
    app.params.setValue(P::FontSizeBar, 21);
    const int current = app.projects.currentIndex();
    // A name missing from the list would give -1 and could be refused too; the check for the file
    // name in the error shows that the file itself was tried.
    EXPECT_FALSE(app.openProject(app.projects.entries().indexOf(QStringLiteral("Garbage.mpr")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Garbage.mpr"))) << error.toStdString();
    // 21 is not the default of 16, so a refused file that still reset the parameters would be
    // noticed.
    EXPECT_EQ(app.params.value(P::FontSizeBar), 21);
    EXPECT_EQ(app.projects.currentIndex(), current);
}
