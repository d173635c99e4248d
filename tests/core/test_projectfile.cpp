/*
 * Exercises project files from single lines up to the list of projects in a folder. Reading starts
 * from the defaults, applies the keys in key order and corrects values out of range; writing
 * updates an existing file in place and keeps whatever it does not know. The tests lean on this
 * symmetry: the factory text must read back as the defaults, and changed parameters must survive a
 * round trip. The list tests then check which files are shown, where the default project stands
 * and what gives way when the list is full. Each test works in its own temporary home.
 */
#include "core/DiagnosticLog.h"
#include "core/IniFile.h"
#include "core/ProjectFile.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace gm;

namespace {

// Reads a project file made of the given lines.
ProjectParameters readLines(const gmtest::TestHome &home, const QByteArray &lines, QStringList *notes = nullptr)
{
    const QString path = home.file(QStringLiteral("t.mpr"));
    // EXPECT instead of ASSERT, because ASSERT returns without a value and this function has to
    // return the parameters.
    EXPECT_TRUE(gmtest::writeFile(path, lines));
    ProjectParameters p;
    p.setValue(P::FontSizeBar, 30); // must not leak into the result
    QString error;
    EXPECT_TRUE(readProjectFile(path, &p, &error, notes)) << error.toStdString();
    return p;
}

} // namespace

// The factory defaults and ranges a fresh installation starts with, written
// out by hand (not taken from the parameter table they are made from). The
// presets list starts at -1, no selection; the line distances' and the pen
// thickness's minimums follow the font sizes (16 div 2, 24 div 4).
TEST(ProjectFile, FactoryProjectHoldsTheShippedDefaults)
{
    // A row without numbers has 0 for both limits, which the loop below takes as "no range to
    // check". Text, colours and switches use this, and so do some lists.
    struct Expected { const char *line; int minimum = 0; int maximum = 0; };
    // clang-format off
    const Expected expected[] = {
    {"Val001=75", 5, 100}, {"Val002=0", 0, 100}, {"Val003=<your text here>"}, {"Val004=FFFFFF"},
    {"Val005=0"}, {"Val006=0"}, {"Val007=1"}, {"Val008=0", -64, 128}, {"Val009=1"}, {"Val010=0"},
    {"Val011=0"}, {"Val012=0"}, {"Val013=0"}, {"Val014=0"}, {"Val015=0"}, {"Val016=0"},
    {"Val017=1"}, {"Val018=0"}, {"Val019=0"}, {"Val020=1"}, {"Val021=0"}, {"Val022=0"},
    {"Val023=0"}, {"Val024=1"}, {"Val025=0"}, {"Val026=0"}, {"Val027=0"}, {"Val028=0"},
    {"Val029=0"}, {"Val030=0"}, {"Val031=0"}, {"Val032=0"}, {"Val033=0"}, {"Val034=0", 0, 25},
    {"Val035=0", -50, 100}, {"Val036=20", 4, 50}, {"Val037=0", -80, 100}, {"Val038=0", -100, 100},
    {"Val039=25", 0, 50}, {"Val040=10", 0, 100}, {"Val041=10", 0, 25}, {"Val042=50", 10, 100},
    {"Val043=24", 6, 64}, {"Val044=64", 0, 100}, {"Val045=0", 0, 10}, {"Val046=40", 0, 100},
    {"Val047=0", -50, 50}, {"Val048=0", -1, 5}, {"Val049=0", 0, 100}, {"Val050=1", 0, 3},
    {"Val051=20", 12, 96}, {"Val052=0", 0, 4}, {"Val053=0", -180, 180}, {"Val054=0", 0, 10},
    {"Val055=8", 0, 10}, {"Val056=0", 0, 10}, {"Val057=16", 5, 32}, {"Val058=16", 8, 256},
    {"Val059=16", 8, 64}, {"Val060=24", 12, 128}, {"Val061=4", 0, 10}, {"Val062=000000"},
    {"Val063=3", 1, 8}, {"Val064=0", -10, 10}, {"Val065=24", 8, 128}, {"Val066=20", 8, 128},
    {"Val067=0", 0, 100}, {"Val068=145"}, {"Val069=16", 12, 64}, {"Val070=4", 3, 25},
    {"Val071=3", 0, 10}, {"Val072=0"}, {"Val073=185"}, {"Val074=10", 8, 24}, {"Val075=0", -25, 25},
    {"Val076=0"}, {"Val077=9", 6, 48}, {"Val078=0"}, {"Val079=0"}, {"Val080=1"}, {"Val081=1"},
    {"Val082=0"}, {"Val083=0"}, {"Val084=0", 0, 100}, {"Val085=0", -100, 100},
    {"Val086=0", 0, 100}, {"Val087=180", 0, 360}, {"Val088=5", 0, 25}, {"Val089=484848"},
    {"Val090=\\|/-_',^"}, {"Val091=10", 1, 20}, {"Val092=10", 1, 160}, {"Val093=10", 1, 40},
    {"Val094=0", 0, 100}, {"Val095=0"}, {"Val096=10", 5, 30}, {"Val097=166", 0, 255},
    {"Val098=128", 20, 235}, {"Val099=https://glyphmesh.example.org/"}, {"Val100=1"},
    {"Val101=35", 0, 50}, {"Val102=Use CTRL+SHIFT to write this text"}, {"Val103=E6E6E6"},
    };
    // clang-format on
    static_assert(std::size(expected) == kParamCount);

    const QStringList lines = factoryProjectText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The [Param] header, 103 values, the [Font] header and its 4 keys make 109 lines. Val001 is
    // therefore at index 1 and [Font] at index 104.
    ASSERT_EQ(lines.size(), 1 + 103 + 1 + 4);
    EXPECT_EQ(lines[0], QStringLiteral("[Param]"));
    EXPECT_EQ(lines.mid(104), (QStringList{QStringLiteral("[Font]"), QStringLiteral("Name=Segoe UI"),
                                           QStringLiteral("Bold=0"), QStringLiteral("Italic=0"),
                                           QStringLiteral("Underline=0")}));
    const ProjectParameters defaults;
    for (int i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(lines[i + 1], QString::fromUtf8(expected[i].line));
        // Equal limits mark a row without a range. The others are compared with a fresh object,
        // whose dependent minimums come from the default font sizes.
        if (expected[i].minimum != expected[i].maximum) {
            const P id = static_cast<P>(i);
            EXPECT_EQ(defaults.minimum(id), expected[i].minimum) << expected[i].line;
            EXPECT_EQ(defaults.maximum(id), expected[i].maximum) << expected[i].line;
        }
    }

    // Read back, the factory project is what a project without keys gives.
    gmtest::TestHome home;
    // Ties the written text to the built-in defaults: if either changes alone, the comparison
    // fails.
    const ProjectParameters read = readLines(home, factoryProjectText().toUtf8());
    EXPECT_TRUE(read == defaults);
    EXPECT_EQ(read.engine(), EngineType::Normal);
    EXPECT_EQ(read.colour(P::WorkShape), QColor(0xE6, 0xE6, 0xE6));
    EXPECT_EQ(read.colour(P::ShadShape), QColor(0x48, 0x48, 0x48));
    EXPECT_EQ(read.text(P::SignEdit), QStringLiteral("\\|/-_',^"));
    EXPECT_TRUE(read.flag(P::UseXChrRadio) && !read.flag(P::OwnChrRadio));
}

TEST(ProjectFile, EveryParameterSurvivesWriteAndRead)
{
    ProjectParameters p;
    for (const ParamDef &d : paramTable()) {
        const P id = static_cast<P>(d.number - 1);
        // Moves numbers, texts and colours away from their defaults, so that a value lost on the
        // way shows up as a difference. Val001, for example, goes from 75 to its maximum of 100.
        switch (d.kind) {
        case ParamKind::Integer:
        case ParamKind::Index:
            // The largest value that differs from the default.
            p.setValue(id, QString::fromUtf8(d.defaultText).toInt() == d.maximum ? d.maximum - 1 : d.maximum);
            break;
        case ParamKind::Text:
            // Blanks at both ends, an equals sign inside the value and a character that
            // Windows-1252 cannot hold: trimming, splitting at the wrong "=" or writing in a
            // narrow encoding would each change the text.
            p.setText(id, QStringLiteral(" %1 = \u00FC\u20AC\u4E2D ").arg(QLatin1String(d.key)));
            break;
        case ParamKind::Colour:
            // The factor runs from 1 to 7, so the product stays within 24 bits and never reaches
            // the alpha byte. Val004 gets 4 % 7 + 1 = 5 and so 50A0F0. Alpha is set to opaque
            // because the six digits in the file cannot carry it.
            p.setColour(id, 0xFF000000u | (0x102030u * static_cast<QRgb>(d.number % 7 + 1)));
            break;
        // Switches are set after the loop. Some belong to groups in which one excludes the others,
        // so setting them one by one here would only keep the last of each group.
        case ParamKind::Boolean:
            break;
        }
    }
    for (P b : {P::CBbackground, P::CBCirc, P::CBKern, P::CBURL, P::CBDrawLayer, P::CBWord})
        p.setFlag(b, !p.flag(b));
    // One button is chosen per group, and the setters switch off the others.
    p.setFlag(P::RB2, true);
    p.setFlag(P::RBExp90, true);
    p.setFlag(P::OwnChrRadio, true);
    p.selectEngine(EngineType::Emboss);
    p.font = {QStringLiteral("DejaVu Serif"), true, true, true};

    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("round.mpr"));
    QString error;
    ASSERT_TRUE(writeProjectFile(path, p, &error)) << error.toStdString();
    ProjectParameters back;
    QStringList notes;
    ASSERT_TRUE(readProjectFile(path, &back, &error, &notes));
    // A complete file gives the reader nothing to remark on, unlike a missing one, which leaves a
    // note.
    EXPECT_TRUE(notes.isEmpty());
    for (const ParamDef &d : paramTable()) {
        const P id = static_cast<P>(d.number - 1);
        // Compared key by key first, so that a failure names the parameter; the comparison of the
        // whole objects at the end would only say that something differs.
        EXPECT_EQ(back.fileText(id), p.fileText(id)) << d.key;
    }
    EXPECT_EQ(back.font, p.font);
    EXPECT_TRUE(back.flag(P::OwnChrRadio));
    EXPECT_FALSE(back.flag(P::UseXChrRadio));
    EXPECT_EQ(back.engine(), EngineType::Emboss);
    EXPECT_TRUE(back == p);
}

TEST(ProjectFile, ReadingRules)
{
    // One integer serves all kinds: a switch is 0 or 1, a list gives its index or -1 for no
    // selection, and a colour is RRGGBB without alpha.
    struct Case { const char *line; P param; int expected; };
    const Case cases[] = {
        {"Val057=20", P::FontSizeBar, 20},
        {"val057=20", P::FontSizeBar, 20},            // keys without regard to case
        {"Val057=abc", P::FontSizeBar, 16},           // not a number: default
        {"Val057=", P::FontSizeBar, 16},
        {"Val057=12.5", P::FontSizeBar, 16},
        {"Val057=99999999999", P::FontSizeBar, 32},   // beyond int: clamps like any value out of range
        {"Val057=-99999999999", P::FontSizeBar, 5},
        {"Val057=999", P::FontSizeBar, 32},           // beyond the bar: its maximum
        {"Val008=-10", P::BrightnessBar, -10},
        {"Val050=-3", P::ExpSizeBox, 0},              // a page needs a size: the nearest entry
        {"Val050=9", P::ExpSizeBox, 3},
        {"Val072=7", P::MatchBox, -1},                // beyond the list: no selection
        {"Val072=-5", P::MatchBox, -1},
        {"Val072=3", P::MatchBox, 3},
        {"Val048=9", P::ExpPresetBox, -1},
        {"Val048=-1", P::ExpPresetBox, -1},
        {"Val048=5", P::ExpPresetBox, 5},
        {"Val095=100001", P::TextureBox, -1},
        {"Val052=9", P::FilterBox, 4},                // an effect base is always chosen: the nearest
        {"Val009=0", P::CBbackground, 0},
        {"Val009=7", P::CBbackground, 1},             // any integer but 0 is true
        {"Val009=-1", P::CBbackground, 1},
        {"Val009=yes", P::CBbackground, 1},           // not a number: default (1)
        {"Val014=yes", P::CBCirc, 0},                 // not a number: default (0)
        {"Val004=1a2B3c", P::BackShape, 0x1A2B3C},    // RRGGBB, any case
        {"Val004=000", P::BackShape, 0xFFFFFF},       // not six characters: white
        {"Val004=", P::BackShape, 0xFFFFFF},
        {"Val004=0000000", P::BackShape, 0xFFFFFF},
        {"Val062=FFFFFF", P::HTMLShape, 0xFFFFFF},
        {"Val001=1", P::HTMLShape, 0x000000},         // Val062 missing: black
    };
    gmtest::TestHome home;
    for (const Case &c : cases) {
        // The file holds a single key, so every other parameter has to come out at its default.
        const ProjectParameters p = readLines(home, QByteArray("[Param]\r\n") + c.line + "\r\n");
        EXPECT_EQ(p.value(c.param), c.expected) << c.line;
        // The following minimum of another bar never leaks from the previous state.
        EXPECT_EQ(p.value(P::FontSizeBar), c.param == P::FontSizeBar ? c.expected : 16) << c.line;
    }

    const ProjectParameters texts = readLines(home, "[Param]\r\nVal003=  two = signs  \r\nVal099=\r\n");
    EXPECT_EQ(texts.text(P::ASCIIText), QStringLiteral("  two = signs  "));
    // A key that is present but empty gives an empty text. Only a missing key, such as Val102 on
    // the next line, brings back the default text.
    EXPECT_EQ(texts.text(P::URL), QString());
    EXPECT_EQ(texts.text(P::WordEdit), QStringLiteral("Use CTRL+SHIFT to write this text"));
}

TEST(ProjectFile, LastRadioButtonAndStrongestEngineWin)
{
    gmtest::TestHome home;
    // Both ends of the group are on in the file. Buttons are applied in key order and each one
    // switches off those before it, so Val080 (RB3) wins over Val078 (RB1).
    ProjectParameters p = readLines(home, "[Param]\nVal078=1\nVal079=0\nVal080=1\n");
    EXPECT_FALSE(p.flag(P::RB1));
    EXPECT_TRUE(p.flag(P::RB3));

    // Val083 stands before Val082 here on purpose. If lines were applied in file order, Val082
    // would win; the result shows that key order decides.
    p = readLines(home, "[Param]\nVal078=1\nVal079=0\nVal080=0\nVal083=1\nVal082=1\nVal076=1\nVal100=0\n");
    EXPECT_TRUE(p.flag(P::RB1));
    EXPECT_FALSE(p.flag(P::RB3));
    EXPECT_TRUE(p.flag(P::RBExp90)); // Val083 comes after Val082 in key order
    EXPECT_FALSE(p.flag(P::RBExp180));
    EXPECT_FALSE(p.flag(P::RBExp0));
    EXPECT_TRUE(p.flag(P::OwnChrRadio));

    struct Case { const char *lines; EngineType expected; };
    // With several engines switched on, Normal goes before Emboss and Emboss before Blend. All
    // three at 0 is a valid state with no engine, while the row without keys falls back to the
    // defaults, where Val007 is 1.
    const Case engines[] = {
        {"Val005=1\nVal006=0\nVal007=1\n", EngineType::Normal},
        {"Val005=1\nVal006=1\nVal007=0\n", EngineType::Emboss},
        {"Val005=1\nVal006=0\nVal007=0\n", EngineType::Blend},
        {"Val005=0\nVal006=0\nVal007=0\n", EngineType::None},
        {"", EngineType::Normal},
    };
    for (const Case &c : engines) {
        p = readLines(home, QByteArray("[Param]\n") + c.lines);
        EXPECT_EQ(p.engine(), c.expected) << c.lines;
        // The flags count as 0 or 1, so the sum is the number of engines switched on.
        EXPECT_LE(p.flag(P::EngineBlend) + p.flag(P::EngineEmboss) + p.flag(P::EngineNormal), 1) << c.lines;
    }
}

TEST(ProjectFile, FontSection)
{
    gmtest::TestHome home;
    // Without a [Font] section the name is Arial, not the Segoe UI of the factory project, so a
    // file without font keys differs from the defaults in this one field.
    EXPECT_EQ(readLines(home, "[Param]\nVal001=50\n").font, (ProjectFont{QStringLiteral("Arial"), false, false, false}));
    // The font switches follow the same rule as the others: "x" is not a number and gives the
    // default, off, while 2 is not 0 and so counts as on. The missing [Param] section is no error.
    EXPECT_EQ(readLines(home, "[font]\nname=DejaVu Sans Mono\nbold=1\nItalic=x\nUnderline=2\n").font,
              (ProjectFont{QStringLiteral("DejaVu Sans Mono"), true, false, true}));
}

// A six-character colour that is not hexadecimal used to stop the read
// half-way, leaving later values unread; it now reads as white and the
// rest of the file still applies.
TEST(ProjectFile, MissingAndUnreadableFiles)
{
    gmtest::TestHome home;
    ProjectParameters p;
    p.setValue(P::FontSizeBar, 30);
    QString error;
    QStringList notes;
    // A missing file is not a failure: the read succeeds, puts the defaults in place of the 30 set
    // above and leaves one note about it.
    ASSERT_TRUE(readProjectFile(home.file(QStringLiteral("gone.mpr")), &p, &error, &notes));
    ProjectParameters defaults;
    defaults.font.name = QStringLiteral("Arial"); // every key missing, the font's too
    EXPECT_TRUE(p == defaults);
    EXPECT_EQ(notes.size(), 1);

    // Set again because the read above has put the font size back to 16. A failed read of a folder
    // must leave this value alone.
    p.setValue(P::FontSizeBar, 30);
    EXPECT_FALSE(readProjectFile(home.path(), &p, &error)); // a folder
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(p.value(P::FontSizeBar), 30);
}

TEST(ProjectFile, RewriteKeepsOrderAndOtherContent)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("old.mpr"));
    // The file has its sections the other way round from the factory text, keys in unusual case
    // and order, and a key and a section that mean nothing to a project. All of this has to
    // survive.
    ASSERT_TRUE(gmtest::writeFile(path, "[Font]\nname=Old\n[Param]\nval103=000000\nVal001=5\nNote=keep\n[Extra]\nA=1\n"));
    ProjectParameters p;
    p.setValue(P::AmountBar, 42);
    QString error;
    ASSERT_TRUE(writeProjectFile(path, p, &error)) << error.toStdString();

    const QStringList lines = QString::fromUtf8(gmtest::readFile(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Five lines for [Font] with its keys, the [Param] header, 103 values, the unknown Note line
    // and two lines for [Extra]: 112 in all.
    ASSERT_EQ(lines.size(), 5 + 1 + 103 + 1 + 2);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{QStringLiteral("[Font]"), QStringLiteral("name=Segoe UI"),
                                            QStringLiteral("Bold=0"), QStringLiteral("Italic=0"),
                                            QStringLiteral("Underline=0"), QStringLiteral("[Param]")}));
    // The value is replaced where it stands, and the key keeps the file's own spelling.
    EXPECT_EQ(lines[6], QStringLiteral("val103=E6E6E6"));
    EXPECT_EQ(lines[7], QStringLiteral("Val001=42"));
    EXPECT_EQ(lines[8], QStringLiteral("Note=keep"));
    // Keys the file lacked follow the section's last entry in number order. Two of the 103 were
    // there already, so 101 new lines fill indexes 9 to 109 and [Extra] moves to 110.
    EXPECT_EQ(lines[9], QStringLiteral("Val002=0"));
    EXPECT_EQ(lines[110], QStringLiteral("[Extra]"));
    EXPECT_EQ(lines[111], QStringLiteral("A=1"));
}

TEST(ProjectFile, NameValidation)
{
    struct Case { QString name; bool ok; };
    // A single dot inside a name is fine, but not a leading dot or two in a row. For the length,
    // 150 characters pass and 197 fail; the rows do not fix the exact limit between them.
    const Case cases[] = {
        {QStringLiteral("Sunset"), true},
        {QStringLiteral("My project (2) \u00E9t\u00E9"), true},
        {QStringLiteral("v1.2"), true},
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("../escape"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("x..y"), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), false},
        {QString(197, QLatin1Char('a')), false},
        {QString(150, QLatin1Char('a')), true},
    };
    for (const Case &c : cases) {
        // A new string for each row, so that a message from an earlier name cannot pass for this
        // one's. The message must be there exactly when the name is refused.
        QString error;
        EXPECT_EQ(validateProjectName(c.name, &error), c.ok) << c.name.toStdString();
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name.toStdString();
    }
}

TEST(ProjectList, MissingDefaultIsWrittenFromTheFactoryProject)
{
    gmtest::TestHome home;
    const QString folder = home.file(QStringLiteral("Projects"));
    QDir().mkpath(folder);
    // Zebra and apple differ in the case of their first letter: by plain character codes Zebra
    // would come first, but the list ignores case. The .txt file must not be listed at all.
    ASSERT_TRUE(gmtest::writeFile(folder + QStringLiteral("/Zebra.mpr"), "[Param]\n"));
    ASSERT_TRUE(gmtest::writeFile(folder + QStringLiteral("/apple.mpr"), "[Param]\n"));
    ASSERT_TRUE(gmtest::writeFile(folder + QStringLiteral("/notes.txt"), "x"));

    // The log is shared by the whole program, so older lines are cleared first; otherwise one of
    // them could satisfy the check further down. It has to be on while the list is built.
    diagnosticLog().clear();
    diagnosticLog().setEnabled(true);
    ProjectList list;
    QString error;
    ASSERT_TRUE(list.build(folder, &error)) << error.toStdString();
    diagnosticLog().setEnabled(false);

    // A Default.mpr written during the build goes to the end and is not sorted in.
    EXPECT_EQ(list.entries(), (QStringList{QStringLiteral("apple.mpr"), QStringLiteral("Zebra.mpr"),
                                           QStringLiteral("Default.mpr")}));
    EXPECT_EQ(list.currentFile(), QStringLiteral("Default.mpr"));
    // Menu numbers start at 1 and the file extension is left out, so index 2 gives "3.  Default".
    EXPECT_EQ(list.menuCaption(2), QStringLiteral("3.  Default"));
    EXPECT_EQ(QString::fromUtf8(gmtest::readFile(folder + QStringLiteral("/Default.mpr"))), factoryProjectText());
    EXPECT_TRUE(diagnosticLog().lines().contains(QStringLiteral("ERROR: backup \"default.mpr\" saved")));

    // Next start: it is found among the others, in name order.
    ASSERT_TRUE(list.build(folder, &error));
    EXPECT_EQ(list.entries()[1], QStringLiteral("Default.mpr"));
    EXPECT_EQ(list.currentIndex(), 1);

    // A projects "folder" that is a file: Default.mpr cannot be written.
    const QString notAFolder = home.file(QStringLiteral("plain-file"));
    ASSERT_TRUE(gmtest::writeFile(notAFolder, "x"));
    EXPECT_FALSE(list.build(notAFolder, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ProjectList, RoomForTwentyFour)
{
    gmtest::TestHome home;
    const QString folder = home.file(QStringLiteral("Projects"));
    QDir().mkpath(folder);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(gmtest::writeFile(folder + QStringLiteral("/P%1.mpr").arg(i, 2, 10, QLatin1Char('0')), "[Param]\n"));

    ProjectList list;
    QString error;
    ASSERT_TRUE(list.build(folder, &error));
    // There are 30 files and no default project. The first 23 by name stay, P00 to P22, and the
    // newly written Default.mpr takes the last of the 24 places; P23 to P29 are left out.
    ASSERT_EQ(list.count(), ProjectList::kCapacity);
    EXPECT_EQ(list.entries().first(), QStringLiteral("P00.mpr"));
    EXPECT_EQ(list.entries()[22], QStringLiteral("P22.mpr"));
    EXPECT_EQ(list.entries().last(), QStringLiteral("Default.mpr")); // always listed
    EXPECT_EQ(list.currentIndex(), 23);

    // Saving a listed name selects it; a new name takes the place of the last
    // other entry, and the list stays at 24.
    EXPECT_EQ(list.add(QStringLiteral("P05")), 5);
    EXPECT_EQ(list.currentFile(), QStringLiteral("P05.mpr"));
    // P22, the last entry other than the default, gives way. The new name goes to the end at index
    // 23, and the default project stays in the list.
    EXPECT_EQ(list.add(QStringLiteral("p05")), 23); // exact comparison: another project
    EXPECT_EQ(list.count(), ProjectList::kCapacity);
    EXPECT_FALSE(list.entries().contains(QStringLiteral("P22.mpr")));
    EXPECT_TRUE(list.entries().contains(QStringLiteral("Default.mpr")));
    EXPECT_EQ(list.currentFile(), QStringLiteral("p05.mpr"));
    EXPECT_EQ(list.menuCaption(23), QStringLiteral("24.  p05"));

    // A "Default.mpr" that sorts after the first 24 is still listed, last.
    const QString other = home.file(QStringLiteral("Other"));
    QDir().mkpath(other);
    // C sorts before D, so Default.mpr would come 31st, past the room for 24. It takes index 23
    // all the same, and the sorted files end with C22.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(gmtest::writeFile(other + QStringLiteral("/C%1.mpr").arg(i, 2, 10, QLatin1Char('0')), "[Param]\n"));
    ASSERT_TRUE(gmtest::writeFile(other + QStringLiteral("/Default.mpr"), "[Param]\nVal001=50\n"));
    ASSERT_TRUE(list.build(other, &error));
    EXPECT_EQ(list.count(), ProjectList::kCapacity);
    EXPECT_EQ(list.entries()[22], QStringLiteral("C22.mpr"));
    EXPECT_EQ(list.currentFile(), QStringLiteral("Default.mpr"));
    EXPECT_EQ(list.currentIndex(), 23);
    EXPECT_EQ(gmtest::readFile(other + QStringLiteral("/Default.mpr")), QByteArray("[Param]\nVal001=50\n")); // not rewritten
}

TEST(ProjectFile, ColourThatIsNotHexadecimalStopsTheReadAndNamesTheKey)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("bad.mpr"));
    // The bad value has the right length but no hexadecimal digits. That differs from a colour of
    // the wrong length, which simply reads as white. One good key stands on either side of it to
    // show how far the read gets.
    ASSERT_TRUE(gmtest::writeFile(path, "[Param]\nVal057=20\nVal089=zzzzzz\nVal090=7\n"));
    ProjectParameters p;
    p.setText(P::SignEdit, QStringLiteral("kept")); // Val090 comes after the bad key
    QString error;
    // The read fails but does not roll back, so after a failure the caller holds a mix of new and
    // earlier values.
    EXPECT_FALSE(readProjectFile(path, &p, &error));
    EXPECT_TRUE(error.contains(QLatin1String("Val089=zzzzzz"))) << error.toStdString();
    EXPECT_EQ(p.value(P::FontSizeBar), 20);               // read before it: applied
    EXPECT_EQ(p.text(P::SignEdit), QStringLiteral("kept")); // after it: untouched
    EXPECT_FALSE(hasProjectSections(home.file(QStringLiteral("none.mpr"))));
    // Having project sections is a separate question from being readable: this file passes here
    // although the read above refused it, and a file that does not exist gives false.
    EXPECT_TRUE(hasProjectSections(path));
}
