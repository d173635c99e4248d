/*
 * Checks the lists of recent pictures and texts, which live as numbered keys in one section of the
 * settings file. Each test fills a list from that file, changes it by adding or moving entries,
 * and reads the file again to see what was stored. With no usable entry the fill writes a built-in
 * picture or text into the work folder and lists that instead. A list must be filled before it is
 * used, and one kind leaves the other kind's keys alone.
 */
#include "core/DiagnosticLog.h"
#include "core/IniFile.h"
#include "core/RecentList.h"
#include "support/TestHome.h"

#include <QFile>
#include <QImageReader>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace gm;

namespace {

// Reads the file afresh at each call, so a test sees what has reached the disk and not what the
// list holds in memory. A failed load is passed over.
IniFile settingsOf(const QString &path)
{
    IniFile ini;
    ini.load(path, nullptr);
    return ini;
}

// Both kinds share this section; pictures use the keys SourceFile_N and texts TextFile_N, with N
// counted from 1.
const QString kFiles = QStringLiteral("Files");

// A home with picture files p1..pN and a settings file listing some of them.
struct RecentHome {
    // Must stay the first member: settings and work are initialised from it, and members are built
    // in the order of their declaration.
    gmtest::TestHome home;
    QString settings = home.file(QStringLiteral("settings/Settings/Glyphmesh.ini"));
    QString work = home.file(QStringLiteral("work"));
    QString picture(int i) const { return home.file(QStringLiteral("pictures/p%1.png").arg(i)); }
    explicit RecentHome(int pictures)
    {
        // The files hold just an "x" and are no pictures. The lists need files that exist, not
        // files that can be decoded, so the tests of the text list use them too.
        for (int i = 1; i <= pictures; ++i)
            EXPECT_TRUE(gmtest::writeFile(picture(i), "x"));
    }
};

} // namespace

TEST(RecentList, FreshStartUsesTheBuiltInPictureAndText)
{
    RecentHome h(0);
    // The log is shared by the whole process. Clearing it here and switching it off right after
    // the two fills leaves just their lines for the comparison below.
    diagnosticLog().clear();
    diagnosticLog().setEnabled(true);
    RecentList pictures(RecentKind::Pictures);
    RecentList texts(RecentKind::Texts);
    QString error;
    ASSERT_TRUE(pictures.fill(h.settings, h.work, &error)) << error.toStdString();
    ASSERT_TRUE(texts.fill(h.settings, h.work, &error)) << error.toStdString();
    diagnosticLog().setEnabled(false);

    const QString picturePath = h.work + QStringLiteral("/Glyphmesh_E.jpg");
    EXPECT_EQ(pictures.entries(), QStringList{picturePath});
    EXPECT_EQ(pictures.currentPath(), picturePath);
    EXPECT_TRUE(pictures.usesFallback());
    EXPECT_EQ(pictures.menuCaption(0), QStringLiteral("1.  Glyphmesh_E.jpg"));
    // PNG content under a ".jpg" name; found by content.
    QImageReader reader(picturePath);
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage img = reader.read();
    ASSERT_EQ(img.size(), QSize(280, 305));
    EXPECT_TRUE(img.hasAlphaChannel());
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(140, 180)), 255);

    const QString textPath = h.work + QStringLiteral("/Verbaloom_E.txt");
    EXPECT_EQ(texts.currentPath(), textPath);
    QFile f(textPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The text ends with a line break, so a plain split would give an empty piece at the end;
    // SkipEmptyParts drops it.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 98);
    EXPECT_EQ(lines, emergencyTextLines());
    EXPECT_TRUE(text.contains(QStringLiteral("Frohe Weihnachten!")));

    EXPECT_EQ(diagnosticLog().lines(), (QStringList{QStringLiteral("ERROR: emergency image created"),
                                                    QStringLiteral("ERROR: emergency text created")}));
    // Filling never writes the lists into the settings file.
    EXPECT_FALSE(settingsOf(h.settings).contains(kFiles, QStringLiteral("SourceFile_1")));

    // The next start finds both files as it would write them and leaves them
    // (the same file, not a new one put in its place); a changed one is made again.
    auto inode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t pictureFile = inode(picturePath), textFile = inode(textPath);
    // A new list object stands for the next start. The settings file still names no files, so the
    // fill comes to the built-in picture again.
    ASSERT_TRUE(RecentList(RecentKind::Pictures).fill(h.settings, h.work, &error));
    ASSERT_TRUE(RecentList(RecentKind::Texts).fill(h.settings, h.work, &error));
    EXPECT_EQ(inode(picturePath), pictureFile);
    EXPECT_EQ(inode(textPath), textFile);
    ASSERT_TRUE(gmtest::writeFile(textPath, "changed"));
    ASSERT_TRUE(RecentList(RecentKind::Texts).fill(h.settings, h.work, &error));
    QFile again(textPath);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), (emergencyTextLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

TEST(RecentList, GoneFilesLoseTheirKeysAtOnce)
{
    RecentHome h(3);
    IniFile ini;
    ini.setValue(QStringLiteral("Settings"), QStringLiteral("Language"), QStringLiteral("German"));
    // Number 4 is left out on purpose: the empty key 6 must go as well, so the fill may not stop
    // at the first gap.
    ini.setValue(kFiles, QStringLiteral("SourceFile_1"), h.picture(1));
    ini.setValue(kFiles, QStringLiteral("SourceFile_2"), h.home.file(QStringLiteral("deleted.png")));
    ini.setValue(kFiles, QStringLiteral("SourceFile_3"), h.picture(3));
    ini.setValue(kFiles, QStringLiteral("SourceFile_5"), h.picture(1)); // listed twice
    ini.setValue(kFiles, QStringLiteral("SourceFile_6"), QString());
    ini.setValue(kFiles, QStringLiteral("TextFile_1"), h.home.file(QStringLiteral("gone.txt")));
    ASSERT_TRUE(ini.save(h.settings, nullptr));

    RecentList list(RecentKind::Pictures);
    QString error;
    ASSERT_TRUE(list.fill(h.settings, h.work, &error));
    EXPECT_EQ(list.entries(), (QStringList{h.picture(1), h.picture(3)}));
    EXPECT_EQ(list.menuCaption(1), QStringLiteral("2.  p3.png"));
    EXPECT_FALSE(list.usesFallback());

    const IniFile after = settingsOf(h.settings);
    EXPECT_FALSE(after.contains(kFiles, QStringLiteral("SourceFile_2")));
    EXPECT_FALSE(after.contains(kFiles, QStringLiteral("SourceFile_6")));
    // The entries close up while the keys keep their numbers: p3 is entry 1 with the caption "2.",
    // yet stays under SourceFile_3. The double under SourceFile_5 is left out of the entries but
    // not deleted, since its file exists.
    EXPECT_EQ(after.value(kFiles, QStringLiteral("SourceFile_3")), h.picture(3)); // not renumbered
    EXPECT_EQ(after.value(kFiles, QStringLiteral("SourceFile_5")), h.picture(1));
    EXPECT_TRUE(after.contains(kFiles, QStringLiteral("TextFile_1"))); // the other list's business
    EXPECT_EQ(after.value(QStringLiteral("Settings"), QStringLiteral("Language")), QStringLiteral("German"));

    // Only the fill of the text list removes the text key. That was its one entry, so the list
    // then falls back to the built-in text.
    RecentList texts(RecentKind::Texts);
    ASSERT_TRUE(texts.fill(h.settings, h.work, &error));
    EXPECT_TRUE(texts.usesFallback());
    EXPECT_FALSE(settingsOf(h.settings).contains(kFiles, QStringLiteral("TextFile_1")));
}

TEST(RecentList, AddingKeepsEightNewestFirst)
{
    RecentHome h(10);
    RecentList list(RecentKind::Pictures);
    QString error;
    ASSERT_TRUE(list.fill(h.settings, h.work, &error));
    // Starts as true, so the first add has to set it to false and cannot merely leave it alone.
    bool listed = true;
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(list.add(h.picture(i), &listed, &error), 0);
        EXPECT_FALSE(listed);
        EXPECT_EQ(list.currentPath(), h.picture(i));
    }
    // The fallback and nine adds make ten entries, and the two oldest are cut, which leaves p9
    // down to p2.
    ASSERT_EQ(list.count(), RecentList::kMaxRecentFiles);
    EXPECT_EQ(list.entries().first(), h.picture(9));
    EXPECT_EQ(list.entries().last(), h.picture(2)); // the fallback and p1 dropped out
    EXPECT_FALSE(list.usesFallback());

    const IniFile ini = settingsOf(h.settings);
    // No save is called here: add itself writes the list, and the entries that dropped out leave
    // no keys behind.
    EXPECT_EQ(ini.keys(kFiles).size(), 8);
    EXPECT_EQ(ini.value(kFiles, QStringLiteral("SourceFile_1")), h.picture(9));
    EXPECT_EQ(ini.value(kFiles, QStringLiteral("SourceFile_8")), h.picture(2));

    // A file already listed is not added twice: the caller reopens it.
    EXPECT_EQ(list.add(h.picture(5), &listed), 4);
    // With p9 to p2 at 0 to 7, p5 stands at 4, which is the index add returned. The order and the
    // current path stay as they were until moveToFront is called.
    EXPECT_TRUE(listed);
    EXPECT_EQ(list.count(), 8);
    EXPECT_EQ(list.currentPath(), h.picture(9));
}

TEST(RecentList, ReopenedEntryMovesToTheFront)
{
    RecentHome h(5);
    RecentList list(RecentKind::Texts);
    QString error;
    ASSERT_TRUE(list.fill(h.settings, h.work, &error));
    // Added from p5 down to p1, so that p1 ends up at index 0 and the fallback last.
    for (int i = 5; i >= 1; --i)
        list.add(h.picture(i));
    ASSERT_EQ(list.count(), 6); // p1..p5 and the fallback
    // Index 2 is p3. It goes to the front and p1 and p2 each move down by one, while p4 and p5
    // keep their places. So p2, now at index 2, is stored under TextFile_3.
    ASSERT_TRUE(list.moveToFront(2, &error)) << error.toStdString();
    EXPECT_EQ(list.entries().mid(0, 5),
              (QStringList{h.picture(3), h.picture(1), h.picture(2), h.picture(4), h.picture(5)}));
    EXPECT_EQ(list.currentPath(), h.picture(3));
    EXPECT_EQ(list.lastChosen(), 1);
    EXPECT_EQ(settingsOf(h.settings).value(kFiles, QStringLiteral("TextFile_1")), h.picture(3));
    EXPECT_EQ(settingsOf(h.settings).value(kFiles, QStringLiteral("TextFile_3")), h.picture(2));
    // Six entries have the indexes 0 to 5, so 6 is just past the end and is refused.
    EXPECT_FALSE(list.moveToFront(6));
}

TEST(RecentList, FallbackThatCannotBeWrittenFailsTheFill)
{
    RecentHome h(0);
    // Nothing is listed, so the fill has to write the built-in picture, and a plain file at the
    // folder's path makes that impossible.
    ASSERT_TRUE(gmtest::writeFile(h.work, "a file where the work folder should be"));
    RecentList list(RecentKind::Pictures);
    QString error;
    EXPECT_FALSE(list.fill(h.settings, h.work, &error));
    EXPECT_FALSE(error.isEmpty());
}
