/*
 * Checks where the program keeps its folders, how they are filled at the first start, how the
 * settings are read and written back, and how the diagnostic log is saved. Folders holds the
 * paths; creating them and copying the shipped files are further steps, which can also be begun
 * ahead on a helper thread. AppSettings reads the INI file into fields and writes only some of
 * them back, so keys it does not own must survive. The log takes its place on the desktop from
 * Folders.
 */
#include "core/AppSettings.h"
#include "core/DiagnosticLog.h"
#include "core/Folders.h"
#include "core/IniFile.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace gm;

TEST(Folders, AllUnderGlyphmeshHome)
{
    gmtest::TestHome home;
    // The paths come from GLYPHMESH_HOME, so the TestHome has to exist before this call.
    const Folders f = Folders::fromEnvironment();
    const QString r = QDir(home.path()).absolutePath();
    EXPECT_TRUE(f.underHome);
    EXPECT_EQ(f.settingsFolder, r + QStringLiteral("/settings"));
    EXPECT_EQ(f.settingsFile(), r + QStringLiteral("/settings/Settings/Glyphmesh.ini"));
    EXPECT_EQ(f.documentsFolder, r + QStringLiteral("/documents"));
    EXPECT_EQ(f.sourcesFolder, r + QStringLiteral("/documents/Sources"));
    EXPECT_EQ(f.texturesFolder, r + QStringLiteral("/documents/Textures"));
    EXPECT_EQ(f.projectsFolder, r + QStringLiteral("/documents/Projects"));
    EXPECT_EQ(f.masksFolder, r + QStringLiteral("/documents/Masks"));
    EXPECT_EQ(f.defaultMaskPath(), r + QStringLiteral("/documents/Masks/BallMask.jpg"));
    EXPECT_EQ(f.languagesFolder, r + QStringLiteral("/languages"));
    EXPECT_EQ(f.workFolder, r + QStringLiteral("/work"));
    EXPECT_EQ(f.picturesFolder, r + QStringLiteral("/pictures"));
    EXPECT_EQ(f.desktopFolder, r + QStringLiteral("/desktop"));
    // The program and DLL folders follow the executable and not the home, so they are compared
    // with the application's own path.
    EXPECT_EQ(f.programFolder, QCoreApplication::applicationDirPath());
    EXPECT_EQ(f.dllFolder, f.programFolder + QStringLiteral("/DLL"));

    QString error;
    ASSERT_TRUE(f.create(&error)) << error.toStdString();
    for (const QString &d : {f.settingsFolder + QStringLiteral("/Settings"), f.sourcesFolder, f.texturesFolder,
                             f.projectsFolder, f.masksFolder, f.languagesFolder, f.workFolder, f.picturesFolder,
                             f.desktopFolder})
        EXPECT_TRUE(QFileInfo(d).isDir()) << d.toStdString();
}

TEST(Folders, StandardLocationsWithoutHome)
{
    gmtest::TestHome home;
    qunsetenv("GLYPHMESH_HOME");
    const Folders f = Folders::fromEnvironment();
    EXPECT_FALSE(f.underHome);
    // Only the ends of the paths are compared, since what stands before them depends on the user's
    // environment.
    EXPECT_TRUE(f.settingsFolder.endsWith(QStringLiteral("/glyphmesh")));
    EXPECT_TRUE(f.documentsFolder.endsWith(QStringLiteral("/Glyphmesh")));
    EXPECT_TRUE(f.projectsFolder.startsWith(f.documentsFolder + QLatin1Char('/')));
    EXPECT_TRUE(f.languagesFolder.endsWith(QStringLiteral("/glyphmesh/languages")));
    // Not a guessable name in the shared temporary folder.
    EXPECT_FALSE(f.workFolder.startsWith(QDir::tempPath()));
    EXPECT_FALSE(f.workFolder.endsWith(QLatin1Char('/')));
}

// One at a time and several side by side: the same files.
TEST(Folders, FirstStartCopiesShippedFilesAndKeepsTheUsersOwn)
{
    gmtest::TestHome home;
    for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    // Each thread count gets a root of its own, t1 and t4. In a shared one the second round would
    // find the files of the first and copy nothing.
    const Folders f = Folders::underRoot(home.file(QStringLiteral("t%1").arg(threads)));
    QString error;
    ASSERT_TRUE(f.create(&error));
    // A mask the user has changed is not replaced.
    ASSERT_TRUE(gmtest::writeFile(f.masksFolder + QStringLiteral("/BallMask.jpg"), "mine"));

    QStringList written;
    ASSERT_TRUE(f.installShippedFiles(&error, &written, threads)) << error.toStdString();
    // The list must name just the files really copied, so the user's own mask, which was left
    // alone, may not be in it.
    EXPECT_FALSE(written.contains(f.masksFolder + QStringLiteral("/BallMask.jpg")));
    EXPECT_EQ(gmtest::readFile(f.masksFolder + QStringLiteral("/BallMask.jpg")),
              QByteArray("mine"));

    struct Pair { const char *resources; QString folder; };
    int compared = 0;
    for (const Pair &p : {Pair{":/masks", f.masksFolder}, Pair{":/textures", f.texturesFolder},
                          Pair{":/projects", f.projectsFolder}, Pair{":/languages", f.languagesFolder}}) {
        QDirIterator it(QString::fromLatin1(p.resources), QDir::Files);
        while (it.hasNext()) {
            const QString res = it.next();
            const QString copy = p.folder + QLatin1Char('/') + it.fileName();
            // This copy holds "mine" and would differ from the resource. It is not counted either,
            // which matches its absence from the list of written files.
            if (it.fileName() == QStringLiteral("BallMask.jpg"))
                continue;
            EXPECT_EQ(gmtest::readFile(copy), gmtest::readFile(res)) << copy.toStdString();
            // Files in Qt resources are read-only, and QFile::copy carries the permissions over. A
            // copy left like that could not be changed by its user.
            EXPECT_TRUE(QFileInfo(copy).isWritable()) << copy.toStdString();
            ++compared;
        }
    }
    // The loop found each shipped file's copy and counted it; an equal number here shows that the
    // list left none out and named none besides.
    EXPECT_EQ(compared, written.size());
    EXPECT_TRUE(QFileInfo::exists(f.projectsFolder + QStringLiteral("/Circles.mpr")));
    EXPECT_FALSE(QFileInfo::exists(f.projectsFolder + QStringLiteral("/Default.mpr")));

    // A second start writes nothing.
    written.clear();
    // The rule that spared the changed mask now holds for the lot: a file that exists is not
    // copied again, whatever its content.
    ASSERT_TRUE(f.installShippedFiles(&error, &written, threads));
    EXPECT_TRUE(written.isEmpty());
    }
}

// The window begins making the folders on a helper thread; the start takes
// its outcome, a failure included, or does the work itself for other folders.
TEST(Folders, PreparedAheadOnAHelperThread)
{
    gmtest::TestHome home;
    const Folders f = Folders::fromEnvironment();
    QString error;
    beginFolderPreparation(f);
    // Must be given the same folders as the call before it to take over the helper's result. One
    // call covers both steps, the folders and the shipped files in them, as the next checks show.
    ASSERT_TRUE(prepareFolders(f, &error)) << error.toStdString();
    EXPECT_EQ(gmtest::readFile(f.texturesFolder + QStringLiteral("/t_wood.jpg")),
              gmtest::readFile(QStringLiteral(":/textures/t_wood.jpg")));
    EXPECT_TRUE(QFileInfo::exists(f.languagesFolder + QStringLiteral("/German.lan")));

    // A file where the projects folder belongs: the helper's failure is the start's.
    const Folders blocked = Folders::underRoot(home.file(QStringLiteral("blocked")));
    // The documents folder is made first so that a plain file can be put where its Projects folder
    // belongs.
    ASSERT_TRUE(QDir().mkpath(blocked.documentsFolder));
    ASSERT_TRUE(gmtest::writeFile(blocked.projectsFolder, "not a folder"));
    beginFolderPreparation(blocked);
    // Cleared so that a message found below can only come from this call.
    error.clear();
    EXPECT_FALSE(prepareFolders(blocked, &error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(blocked.projectsFolder))) << error.toStdString();

    // Begun for other folders: the start prepares its own.
    const Folders other = Folders::underRoot(home.file(QStringLiteral("other")));
    // The helper is started on folders that are bound to fail, so the success below shows that its
    // outcome was not taken for the other ones.
    beginFolderPreparation(blocked);
    error.clear();
    ASSERT_TRUE(prepareFolders(other, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(other.masksFolder + QStringLiteral("/BallMask.jpg")));
}

TEST(AppSettings, MissingFileGivesDefaults)
{
    gmtest::TestHome home;
    // A missing file is no error for the reader: the defaults come back, and fileExisted is what
    // tells them from values that were read.
    const AppSettings s = AppSettings::read(home.file(QStringLiteral("none.ini")));
    EXPECT_FALSE(s.fileExisted);
    EXPECT_EQ(s.language, QStringLiteral("English"));
    EXPECT_EQ(s.printDpi, 300);
    EXPECT_FALSE(s.autoUpdate);
    EXPECT_TRUE(s.autoSave);
    EXPECT_TRUE(s.loadAtStart);
    EXPECT_TRUE(s.useHighDpi);
    EXPECT_TRUE(s.highQPreview);
    EXPECT_TRUE(s.livePreview);
    EXPECT_EQ(s.threads, 0); // every processor of the CPU mask
    EXPECT_TRUE(s.metric);
    EXPECT_FALSE(s.diagnosticMode);
    EXPECT_FALSE(s.showVideo);
    EXPECT_TRUE(s.useVisualStyles);
    EXPECT_EQ(s.visualStyle, QStringLiteral("Diamond"));
}

TEST(AppSettings, UnwrittenKeysSurviveAWrite)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("Settings/Glyphmesh.ini"));
    // The section and the first key are in lower case and must still be found. Metric=2 counts as
    // true, as it is not 0, while the bad PrintDPI and Threads fall back to their defaults and do
    // not spoil the keys around them.
    ASSERT_TRUE(gmtest::writeFile(path, "[settings]\r\nlanguage=German\r\nPrintDPI=abc\r\nAutoSave=0\r\nTrellwisp=1\r\n"
                                        "ShowVideo=1\r\nUseVisualStyles=0\r\nVisualStyle=windows\r\nFutureKey=42\r\n"
                                        "Metric=2\r\nThreads=100000\r\n[Files]\r\nSourceFile_1=/pictures/a.png\r\n"));
    AppSettings s = AppSettings::read(path);
    EXPECT_TRUE(s.fileExisted);
    EXPECT_EQ(s.language, QStringLiteral("German"));
    EXPECT_EQ(s.printDpi, 300); // not a number
    EXPECT_FALSE(s.autoSave);
    // Comes from Trellwisp=1; no key in the file bears the field's name.
    EXPECT_TRUE(s.diagnosticMode);
    EXPECT_TRUE(s.showVideo);
    EXPECT_FALSE(s.useVisualStyles);
    EXPECT_EQ(s.visualStyle, QStringLiteral("windows"));
    EXPECT_TRUE(s.metric);
    EXPECT_EQ(s.threads, 0); // out of range: the CPU mask

    // The first six fields below must reach the file. The last three are changed as well, to show
    // that write leaves their keys as the file has them.
    s.language = QStringLiteral("English");
    s.threads = 3;
    s.printDpi = 600;
    s.metric = false;
    s.highQPreview = false;
    s.livePreview = false;
    s.diagnosticMode = false; // never written
    s.showVideo = false;      // never written
    s.visualStyle = QStringLiteral("Other"); // written only on a style change
    QString error;
    ASSERT_TRUE(s.write(path, &error)) << error.toStdString();

    const IniFile ini = [&] { IniFile i; i.load(path, nullptr); return i; }();
    const QString S = QStringLiteral("Settings");
    EXPECT_EQ(ini.value(S, QStringLiteral("Trellwisp")), QStringLiteral("1"));
    EXPECT_EQ(ini.value(S, QStringLiteral("ShowVideo")), QStringLiteral("1"));
    EXPECT_EQ(ini.value(S, QStringLiteral("FutureKey")), QStringLiteral("42"));
    EXPECT_EQ(ini.value(S, QStringLiteral("VisualStyle")), QStringLiteral("windows"));
    // The file held 0 and the field is still false, yet 1 comes out: write puts 1 here and not the
    // field's value.
    EXPECT_EQ(ini.value(S, QStringLiteral("UseVisualStyles")), QStringLiteral("1"));
    EXPECT_EQ(ini.value(S, QStringLiteral("Language")), QStringLiteral("English"));
    EXPECT_EQ(ini.value(S, QStringLiteral("PrintDPI")), QStringLiteral("600"));
    EXPECT_EQ(ini.value(S, QStringLiteral("Metric")), QStringLiteral("0"));
    EXPECT_EQ(ini.value(S, QStringLiteral("HighQPreview")), QStringLiteral("0"));
    EXPECT_EQ(ini.value(S, QStringLiteral("LivePreview")), QStringLiteral("0"));
    EXPECT_EQ(ini.value(QStringLiteral("Files"), QStringLiteral("SourceFile_1")), QStringLiteral("/pictures/a.png"));
    EXPECT_EQ(ini.keys(S).first(), QStringLiteral("language")); // in place, old spelling

    // Changes the style alone. The reads below show the values of the earlier write, 600 and 3,
    // still in place, and ShowVideo still 1 although the field was false at that write.
    ASSERT_TRUE(AppSettings::writeVisualStyle(path, QStringLiteral("Diamond"), &error));
    const AppSettings again = AppSettings::read(path);
    EXPECT_EQ(again.visualStyle, QStringLiteral("Diamond"));
    EXPECT_TRUE(again.showVideo);
    EXPECT_EQ(again.printDpi, 600);
    EXPECT_FALSE(again.livePreview);
    EXPECT_EQ(again.threads, 3);
}

TEST(AppSettings, WriteErrorsAreReported)
{
    gmtest::TestHome home;
    // A plain file named "file" stands where both paths below need a folder, so neither settings
    // file can be made.
    ASSERT_TRUE(gmtest::writeFile(home.file(QStringLiteral("file")), "x"));
    QString error;
    EXPECT_FALSE(AppSettings().write(home.file(QStringLiteral("file/Settings/Glyphmesh.ini")), &error));
    EXPECT_FALSE(error.isEmpty());
    // Called without a place for the message; the result alone must tell of the failure.
    EXPECT_FALSE(AppSettings::writeVisualStyle(home.file(QStringLiteral("file/x.ini")), QStringLiteral("Diamond")));
}

TEST(DiagnosticLog, CollectsOnlyInDiagnosticModeAndSavesAtExit)
{
    gmtest::TestHome home;
    DiagnosticLog log;
    // A line logged while the log is off is dropped and not kept for later, so it does not turn up
    // once the log is on.
    log.logLine(QStringLiteral("ignored"));
    EXPECT_TRUE(log.lines().isEmpty());
    QStringList heard;
    log.setListener([&](const QString &l) { heard << l; });
    log.setEnabled(true);
    log.logLine(QStringLiteral("New Style: Diamond"));
    log.logLine(QString::fromUtf8("Gr\u00FC\u00DFe"));
    // The listener gets the same lines in the same order as the log keeps, each when it is logged.
    EXPECT_EQ(log.lines(), heard);

    const Folders f = Folders::underRoot(home.path());
    QString error;
    // The close box writes into "temp" on the desktop, which need not exist.
    ASSERT_FALSE(QFileInfo::exists(f.desktopFolder + QStringLiteral("/temp")));
    ASSERT_TRUE(log.saveAtExit(f, DiagnosticLog::Ending::WindowClose, &error)) << error.toStdString();
    EXPECT_EQ(gmtest::readFile(f.desktopFolder + QStringLiteral("/temp/dump.csv")),
              QByteArray("New Style: Diamond\r\nGr\xC3\xBC\xC3\x9F" "e\r\n"));
    // The way the program ends chooses the file: closing the window gives temp/dump.csv, the exit
    // command dump.txt on the desktop itself.
    ASSERT_TRUE(log.saveAtExit(f, DiagnosticLog::Ending::ExitCommand, &error));
    EXPECT_TRUE(QFileInfo::exists(f.desktopFolder + QStringLiteral("/dump.txt")));

    // Without a desktop folder there is nowhere to save, which is a failure only while the log is
    // on; switched off, the same call succeeds.
    Folders noDesktop = f;
    noDesktop.desktopFolder.clear();
    EXPECT_FALSE(log.saveAtExit(noDesktop, DiagnosticLog::Ending::ExitCommand, &error));
    log.setEnabled(false);
    EXPECT_TRUE(log.saveAtExit(noDesktop, DiagnosticLog::Ending::ExitCommand, &error)); // nothing due
}
