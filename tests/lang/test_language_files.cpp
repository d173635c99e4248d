/*
 * Checks how language files are found, chosen and loaded, and how the tables of window controls
 * take their texts from a language. Each loading test builds its own Languages folder with small
 * files written byte by byte, then looks at the returned table, the name, the backup flag and the
 * log. The rules under test build on one another: a named file is used when it exists, otherwise
 * English is written afresh and loaded, and texts newer than the listed ones are filled in from a
 * shipped file or from English. The control tests need no files and work on the built-in table or
 * on one filled by hand.
 */
#include "lang/ControlTexts.h"
#include "lang/LanguageFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace gm;

namespace {

// ASSERT_TRUE leaves only the function it stands in, and needs that function to return void. When
// the file cannot be opened the test is marked as failed, but its body goes on after this call.
void writeText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString makeFolder(const gmtest::TestHome &home)
{
    const QString folder = home.file(QStringLiteral("Languages"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(LanguageList, SortedLanFilesAtMostTwentyFive)
{
    gmtest::TestHome home;
    const QString folder = makeFolder(home);
    // An empty folder and one that does not exist give the same empty list, with no error to tell
    // them apart.
    EXPECT_TRUE(listLanguages(folder).isEmpty());
    EXPECT_TRUE(listLanguages(home.file(QStringLiteral("nowhere"))).isEmpty());

    // The files are made from 27 down to 1, so a sorted result cannot come from the order of
    // creation. The number is padded to two digits, 1 giving "Lang01", which makes the order of
    // the names the order of the numbers.
    for (int i = 27; i >= 1; --i)
        writeText(QDir(folder).filePath(QStringLiteral("Lang%1.lan").arg(i, 2, 10, QLatin1Char('0'))), "");
    writeText(QDir(folder).filePath(QStringLiteral("alpha.lan")), "");
    writeText(QDir(folder).filePath(QStringLiteral("notes.txt")), "");
    // A folder with the right ending must not be offered as a language; notes.txt above is the
    // opposite case, a file with the wrong ending.
    QDir(folder).mkdir(QStringLiteral("Folder.lan"));

    const QStringList names = listLanguages(folder);
    ASSERT_EQ(names.size(), kMaxLanguages);
    // The order ignores case: by character code "Lang01" would come first, because "L" is 76 and
    // "a" is 97.
    EXPECT_EQ(names.first(), QStringLiteral("alpha"));
    EXPECT_EQ(names[1], QStringLiteral("Lang01"));
    // The cut comes after the sorting: alpha and Lang01 to Lang24 make 25 names, and Lang25 to
    // Lang27 drop out although they were written first.
    EXPECT_EQ(names.last(), QStringLiteral("Lang24"));
    EXPECT_FALSE(names.contains(QStringLiteral("Folder")));
}

TEST(LanguageList, SelectionComparesExactly)
{
    const QStringList names = {QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("German")};
    struct Case { const char *current; int index; };
    // A name without an exact match selects the first entry, so "german" gives 0 and not 2. Only
    // an empty list gives -1.
    const Case cases[] = {{"German", 2}, {"English", 1}, {"german", 0}, {"", 0}, {"Klingon", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(selectLanguage(names, QString::fromUtf8(c.current)), c.index) << c.current;
    EXPECT_EQ(selectLanguage({}, QStringLiteral("English")), -1);
}

TEST(LoadLanguage, ExistingFileIsReadAndCaseOfTheNameMayDiffer)
{
    gmtest::TestHome home;
    const QString folder = makeFolder(home);
    writeText(QDir(folder).filePath(QStringLiteral("Dutch.lan")), "[interface]\r\n4=Maak tekstmozaiek\r\n");

    QStringList log;
    const auto logLine = [&log](const QString &line) { log.append(line); };
    QString error;
    for (const char *name : {"Dutch", "dutch"}) {
        const std::optional<LoadedLanguage> loaded = loadLanguage(folder, QString::fromUtf8(name), &error, logLine);
        ASSERT_TRUE(loaded) << error.toStdString();
        // The name comes back as it was asked for, not as the file spells it: "dutch" loads
        // Dutch.lan and is still called "dutch".
        EXPECT_EQ(loaded->name, QString::fromUtf8(name));
        EXPECT_FALSE(loaded->usedBackup);
        EXPECT_EQ(loaded->table.interfaceText(4), QStringLiteral("Maak tekstmozaiek"));
    }
    EXPECT_TRUE(log.isEmpty());
    // English.lan is written only when the fallback is needed, so a successful load must leave the
    // folder without one.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("English.lan"))));
}

TEST(LoadLanguage, MissingFileFallsBackToARewrittenEnglishFile)
{
    gmtest::TestHome home;
    const QString folder = makeFolder(home);
    const QString englishPath = QDir(folder).filePath(QStringLiteral("English.lan"));

    // A stale English.lan is replaced; names that could leave the folder count as missing.
    for (const char *name : {"German", "English", "../Languages/Dutch", ""}) {
        // Written again in each round, because a round that falls back replaces it with the
        // built-in texts and the next round would no longer start from a stale file.
        writeText(englishPath, "[interface]\r\n4=stale\r\n");
        QStringList log;
        QString error;
        const std::optional<LoadedLanguage> loaded = loadLanguage(
            folder, QString::fromUtf8(name), &error, [&log](const QString &line) { log.append(line); });
        ASSERT_TRUE(loaded) << name << ": " << error.toStdString();
        EXPECT_EQ(loaded->name, QStringLiteral("English")) << name;
        const bool englishWasThere = QByteArrayView(name) == "English";
        EXPECT_EQ(loaded->usedBackup, !englishWasThere) << name;
        // English asked for by name is an ordinary load of an existing file: it is read as it
        // stands, "stale" included. Only the fallback rewrites it.
        if (englishWasThere) {
            EXPECT_EQ(loaded->table.interfaceText(4), QStringLiteral("stale"));
            continue;
        }
        EXPECT_EQ(log, QStringList{QStringLiteral("backup language used")});
        EXPECT_EQ(loaded->table.interfaceText(4), QStringLiteral("Create Text Mosaic"));
        // The built-in text ends in two blanks; the loaded one has none, as with every text read
        // from a language file.
        EXPECT_EQ(loaded->table.interfaceText(65), QStringLiteral("Type of movie art"));
        EXPECT_EQ(loaded->table.count(LangSection::Tooltips), LanguageTable::builtinEnglish().count(LangSection::Tooltips));
    }
    EXPECT_EQ(listLanguages(folder), QStringList{QStringLiteral("English")});
}

TEST(LoadLanguage, FolderProblemsAreReported)
{
    gmtest::TestHome home;
    QString error;
    EXPECT_FALSE(loadLanguage(home.file(QStringLiteral("nowhere")), QStringLiteral("German"), &error));
    // The message has to name the folder, so that the user can see which place was looked at.
    EXPECT_TRUE(error.contains(QStringLiteral("nowhere")));

    // English.lan cannot be written when a folder stands in its place.
    const QString folder = makeFolder(home);
    QDir(folder).mkdir(QStringLiteral("English.lan"));
    error.clear();
    EXPECT_FALSE(loadLanguage(folder, QStringLiteral("German"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ControlTexts, EveryControlHasOneEnglishText)
{
    const LanguageTable &en = LanguageTable::builtinEnglish();
    QSet<QString> seen;
    for (const ControlText &c : controlTexts()) {
        // The window is part of the identity because control names repeat between windows:
        // CancelBtn exists both in Popup and in PrintOptions.
        const QString id = QString::number(int(c.window)) + u'/' + QLatin1StringView(c.control);
        EXPECT_FALSE(seen.contains(id)) << c.control;
        seen.insert(id);
        EXPECT_FALSE(en.text(c.section, c.key).isEmpty()) << c.control;
        // The two conditions must agree in both directions: a value label without a suffix fails,
        // and so does a suffix on a control of another role.
        EXPECT_EQ(c.role == ControlTextRole::ValueLabel, c.suffix != nullptr) << c.control;
    }
    // Cleared because a control may have both a text and a tooltip; only a second entry in the
    // same table is an error.
    seen.clear();
    for (const ControlTooltip &t : controlTooltips()) {
        const QString id = QString::number(int(t.window)) + u'/' + QLatin1StringView(t.control);
        EXPECT_FALSE(seen.contains(id)) << t.control;
        seen.insert(id);
        EXPECT_FALSE(en.tooltip(t.key).isEmpty()) << t.control;
    }
}

TEST(ControlTexts, DecorationsAndListItems)
{
    // Texts as they read back from a file, without their trailing blanks.
    LanguageTable t;
    t.setText(LangSection::Interface, 65, QStringLiteral("Type of movie art"));
    t.setText(LangSection::Interface, 151, QStringLiteral("Apply"));
    t.setText(LangSection::Interface, 211, QStringLiteral("NO"));
    t.setText(LangSection::Interface, 220, QStringLiteral("Expanding speed"));
    t.setText(LangSection::Interactive, 50, QStringLiteral("Cancel"));
    t.setText(LangSection::Interface, 164, QStringLiteral("Cancel print"));

    // Both window and name must match. With the name alone, the first CancelBtn would answer for
    // both windows and one of the two texts would be wrong.
    const auto find = [](LangWindow w, const char *name) -> const ControlText * {
        for (const ControlText &c : controlTexts())
            if (c.window == w && QByteArrayView(c.control) == name)
                return &c;
        return nullptr;
    };
    struct Case { LangWindow w; const char *control; const char *text; };
    // The expected texts show the decorations: a group title gets a blank on each side, ExpLbl
    // gets the suffix ": 60", and UnsupLbl is letter spaced, "NO" becoming "N O ". The last two
    // rows tell apart equal control names that take their texts from different sections,
    // interactive 50 and interface 164.
    const Case cases[] = {
        {LangWindow::Main, "MovieTypeGroup", " Type of movie art "},
        {LangWindow::Main, "ExpLbl", "Expanding speed: 60"},
        {LangWindow::Main, "UnsupLbl", "N O "},
        {LangWindow::Main, "TextureBtn", "Apply"},
        {LangWindow::Popup, "PDFOKBtn", "Apply"},
        {LangWindow::Popup, "CancelBtn", "Cancel"},
        {LangWindow::PrintOptions, "CancelBtn", "Cancel print"},
    };
    for (const Case &c : cases) {
        const ControlText *entry = find(c.w, c.control);
        // The assertion must stop the test here, since the entry is dereferenced on the next line.
        ASSERT_NE(entry, nullptr) << c.control;
        EXPECT_EQ(controlText(t, *entry), QString::fromUtf8(c.text)) << c.control;
    }

    const LanguageTable &en = LanguageTable::builtinEnglish();
    // The lists are compared with their order, so swapping two items fails just as a wrong text
    // does.
    EXPECT_EQ(interfaceTexts(en, matchBoxItems()),
              (QStringList{QStringLiteral("Luminance"), QStringLiteral("Dynamic"), QStringLiteral("Fixed"),
                           QStringLiteral("Density mask")}));
    EXPECT_EQ(interfaceTexts(en, expPresetItems()),
              (QStringList{QStringLiteral("None"), QStringLiteral("Seaweed"), QStringLiteral("Beads"),
                           QStringLiteral("Cherries"), QStringLiteral("Sausages"), QStringLiteral("Random")}));
}

TEST(LoadLanguage, TextsAddedSinceAnOlderFileComeFromTheShippedFileOrEnglish)
{
    // A user's German.lan written by an older version: it knows a listed text
    // and lacks both a listed one and the texts added after the listed ones.
    gmtest::TestHome home;
    const QString folder = makeFolder(home);
    const QString shipped = home.file(QStringLiteral("shipped"));
    QDir().mkpath(shipped);
    writeText(QDir(folder).filePath(QStringLiteral("German.lan")), "[interface]\r\n4=Textmosaik erstellen\r\n");
    writeText(QDir(shipped).filePath(QStringLiteral("German.lan")),
              "[interface]\r\n4=Anders\r\n6=Leeren\r\n251=Datei speichern\r\n");

    QString error;
    // Only texts numbered after the listed ones are filled in; in the interface section these
    // start at 251. So 251 comes from the shipped file, while 6 stays empty although the shipped
    // file has "Leeren" for it. An empty listed text counts as the file's own state.
    const std::optional<LoadedLanguage> german = loadLanguage(folder, QStringLiteral("German"), &error, {}, shipped);
    ASSERT_TRUE(german) << error.toStdString();
    EXPECT_EQ(german->table.interfaceText(4), QStringLiteral("Textmosaik erstellen")); // the user's file wins
    EXPECT_TRUE(german->table.interfaceText(6).isEmpty());                             // a listed key it lacks
    EXPECT_EQ(german->table.interfaceText(251), QStringLiteral("Datei speichern"));     // from the shipped file
    // Added texts the shipped file lacks as well are English, never empty.
    const LanguageTable &english = LanguageTable::builtinEnglish();
    EXPECT_EQ(german->table.interfaceText(255), english.interfaceText(255));
    // Without this check the comparison below would also pass if both texts were empty.
    ASSERT_FALSE(english.interactive(251).isEmpty());
    EXPECT_EQ(german->table.interactive(251), english.interactive(251));

    // A language that ships no file of its own takes the added texts in English.
    writeText(QDir(folder).filePath(QStringLiteral("Dutch.lan")), "[interface]\r\n4=Maak tekstmozaiek\r\n");
    const std::optional<LoadedLanguage> dutch = loadLanguage(folder, QStringLiteral("Dutch"), &error, {}, shipped);
    ASSERT_TRUE(dutch) << error.toStdString();
    // The shipped folder holds only German.lan, and its "Datei speichern" must not leak into
    // another language.
    EXPECT_EQ(dutch->table.interfaceText(251), english.interfaceText(251));
    EXPECT_TRUE(dutch->table.interfaceText(6).isEmpty());
}
