/*
 * Checks how text becomes the line list and word order that its readers use. Bytes from a file are
 * decoded, split at any of three line ends and stripped of empty lines; the remaining lines are
 * counted and ordered by length. loadSourceText() covers the whole path, while
 * sourceTextFromLines() and quickSourceText() start from lines or a string already in memory.
 * Failures are checked by their messages, which follow the current language, a setting shared by
 * the whole process that the last test must put back.
 */
#include "core/SourceText.h"
#include "core/SourcePicture.h"
#include "lang/LanguageTable.h"
#include "support/TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>

using namespace gm;

namespace {

// Reports trouble with ADD_FAILURE because the fatal ASSERT macros cannot be used in a function
// that returns a value. The path is returned even then, so calls can be nested inside a loader
// call.
QString writeFile(const gmtest::TestHome &home, const QString &name, const QByteArray &bytes)
{
    const QString path = home.file(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Writes each 16-bit unit as two bytes in the chosen order: the euro sign U+20AC becomes AC 20 in
// little-endian and 20 AC in big-endian.
QByteArray utf16(const QString &s, bool littleEndian, bool bom)
{
    QByteArray out;
    if (bom)
        out.append(littleEndian ? "\xFF\xFE" : "\xFE\xFF", 2);
    for (const QChar c : s) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

} // namespace

TEST(SourceText, DecodesEachEncodingAndLineEnd)
{
    gmtest::TestHome home;
    // One string holds all three line ends, CR LF, a lone CR and a lone LF, plus letters whose
    // bytes differ between the encodings.
    const QString sample = QStringLiteral("caf\u00e9 \u20ac\r\nna\u00efve\rlast\n");
    const QStringList expected = {QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("na\u00efve"),
                                  QStringLiteral("last")};
    struct Case { const char *name; QByteArray bytes; TextEncoding encoding; };
    // The last two cases carry no mark and must be recognised by content. In the cp1252 bytes, E9
    // is followed by a space, which cannot continue a UTF-8 sequence, so the file is not valid
    // UTF-8.
    const Case cases[] = {
        {"utf8", sample.toUtf8(), TextEncoding::Utf8},
        {"utf8-bom", QByteArray("\xEF\xBB\xBF") + sample.toUtf8(), TextEncoding::Utf8},
        {"utf16le-bom", utf16(sample, true, true), TextEncoding::Utf16LE},
        {"utf16be-bom", utf16(sample, false, true), TextEncoding::Utf16BE},
        {"utf16le-no-bom", utf16(sample, true, false), TextEncoding::Utf16LE},
        {"cp1252", QByteArray("caf\xE9 \x80\r\nna\xEFve\rlast\n"), TextEncoding::Windows1252},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString err;
        const auto t = loadSourceText(writeFile(home, QString::fromLatin1(c.name) + ".txt", c.bytes), &err);
        ASSERT_TRUE(t) << err.toStdString();
        EXPECT_EQ(t->lines, expected);
        EXPECT_EQ(t->encoding, c.encoding);
    }

    // Curly quotes and dashes of the 8-bit code page, and an undefined byte.
    EXPECT_EQ(decodeWindows1252("\x93x\x94\x96\x81"), QStringLiteral("\u201cx\u201d\u2013\u0081"));
}

TEST(SourceText, EmptyLinesRemovedAndCounted)
{
    gmtest::TestHome home;
    QString err;
    // Runs of empty lines in all three line-end forms; a line of blanks is
    // not empty and stays.
    auto t = loadSourceText(writeFile(home, "blanks.txt", "\n\none\r\n\r\n\r\ntwo three\r\r  \nx\n\n"), &err);
    ASSERT_TRUE(t) << err.toStdString();
    EXPECT_EQ(t->lines, (QStringList{"one", "two three", "  ", "x"}));
    // Line ends are not counted, blanks are: 3 + 9 + 2 + 1 = 15.
    EXPECT_EQ(t->characterCount, 15);
    EXPECT_EQ(t->lastLineIndex, 3);
    EXPECT_FALSE(t->isEmpty());

    // A file with nothing but line ends and a file of no bytes both load successfully as an empty
    // text, whose last index is -1.
    for (const QByteArray &blank : {QByteArray("\n\r\n\r\r"), QByteArray()}) {
        t = loadSourceText(writeFile(home, "empty.txt", blank), &err);
        ASSERT_TRUE(t) << err.toStdString();
        EXPECT_TRUE(t->isEmpty());
        EXPECT_EQ(t->characterCount, 0);
        EXPECT_EQ(t->lastLineIndex, -1);
    }
}

TEST(SourceText, WordOrderFollowsTheGapSortedPasses)
{
    // Line 0 is not part of the order. Lengths of lines 1..5: 2 1 1 1 1; the
    // gap-4 pass moves line 5 ahead of lines 2..4, which a stable sort would not.
    auto t = sourceTextFromLines({"zero", "bb", "a", "c", "d", "e"});
    // Entry 0 is a placeholder. The gap-4 pass compares positions 1 and 5, lengths 2 and 1, and
    // swaps them to 5 2 3 4 1; the lengths then ascend and nothing moves again. A stable sort
    // would give 2 3 4 5 1.
    EXPECT_EQ(t.wordOrder, (std::vector<int>{0, 5, 2, 3, 4, 1}));
    // Runs parallel to wordOrder: entry i is the length of line wordOrder[i], except that entry 0
    // is 0 although "zero" has four letters.
    EXPECT_EQ(t.lengthKey, (std::vector<int>{0, 1, 1, 1, 1, 2}));

    t = sourceTextFromLines({"only"});
    EXPECT_EQ(t.wordOrder.size(), 1u);

    // Any text: the keys ascend and the order is a permutation of 1..N.
    std::mt19937 gen(7);
    QStringList lines;
    // Lengths run from 1 to 40, so 500 lines are bound to hold many ties, and no line is empty.
    // The fixed seed repeats the same text on every run.
    for (int i = 0; i < 500; ++i)
        lines << QString(int(gen() % 40) + 1, QLatin1Char('w'));
    t = sourceTextFromLines(lines);
    ASSERT_EQ(t.wordOrder.size(), 500u);
    std::vector<bool> seen(500, false);
    for (int i = 1; i < 500; ++i) {
        const int line = t.wordOrder[i];
        ASSERT_GE(line, 1);
        // Fails on a line listed twice; 499 entries without a repeat are what makes the order a
        // permutation.
        ASSERT_FALSE(seen[line]);
        seen[line] = true;
        EXPECT_EQ(t.lengthKey[i], lines[line].size());
        if (i > 1) {
            EXPECT_LE(t.lengthKey[i - 1], t.lengthKey[i]);
        }
    }
}

TEST(SourceText, QuickText)
{
    EXPECT_FALSE(quickSourceText(QString()));
    // Unlike a file, a string with no text in it gives no result at all instead of an empty text.
    EXPECT_FALSE(quickSourceText(QStringLiteral("\n\r\n")));
    const auto t = quickSourceText(QStringLiteral("Hello\n\nworld!\n"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->lines, (QStringList{"Hello", "world!"}));
    EXPECT_EQ(t->characterCount, 11);
    EXPECT_EQ(t->lastLineIndex, 1);
    EXPECT_TRUE(t->path.isEmpty());
}

TEST(SourceText, UnreadableFilesGiveMessagesNamingTheFile)
{
    gmtest::TestHome home;
    QString err;
    EXPECT_FALSE(loadSourceText(home.file("missing.txt"), &err));
    EXPECT_TRUE(err.contains("missing.txt")) << err.toStdString();
    EXPECT_FALSE(loadSourceText(home.path(), &err));

    // A sparse file one byte over the limit is refused without being read.
    const QString huge = home.file("huge.txt");
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte more than the limit is the smallest size that has to be refused.
    ASSERT_TRUE(f.resize(kMaxSourceTextBytes + 1));
    f.close();
    EXPECT_FALSE(loadSourceText(huge, &err));
    EXPECT_TRUE(err.contains("huge.txt") && err.contains("64 MB")) << err.toStdString();

    // A binary file chosen by mistake.
    const QString binary = writeFile(home, "program.txt", QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20));
    EXPECT_FALSE(loadSourceText(binary, &err));
    EXPECT_TRUE(err.contains("program.txt") && err.contains("binary")) << err.toStdString();

    const QString locked = writeFile(home, "locked.txt", "text");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Tests whether the removed permissions really stop this process; if not, the case is skipped.
    QFile probe(locked);
    if (!probe.open(QIODevice::ReadOnly)) { // running as root reads it anyway
        EXPECT_FALSE(loadSourceText(locked, &err));
        EXPECT_TRUE(err.contains("locked.txt")) << err.toStdString();
    }
}

// The messages are the current language's: in German the reasons why a text
// or a picture cannot be opened are German.
TEST(SourceText, ExplainsInTheCurrentLanguage)
{
    gmtest::TestHome home;
    LanguageTable german;
    ASSERT_TRUE(german.load(QStringLiteral(":/languages/German.lan"), nullptr));
    // From here to the switch back, the checks are EXPECTs: a failing ASSERT would leave the
    // function and keep German set for the tests that follow.
    setCurrentLanguage(german);
    // The literal is split after 7F because E is a hex digit and would be read into the escape.
    // The length of 20 is given because the bytes contain zeros.
    const QString binary = writeFile(home, "program.txt", QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20));
    const QString empty = writeFile(home, "empty.png", QByteArray());
    QString textError, pictureError;
    EXPECT_FALSE(loadSourceText(binary, &textError));
    EXPECT_FALSE(loadSourcePicture(empty, &pictureError));
    // English is restored before the messages are compared; both were already built in German and
    // kept as strings.
    setCurrentLanguage(LanguageTable::builtinEnglish());
    EXPECT_EQ(textError, QStringLiteral("Der Text \u201E%1\u201C konnte nicht geladen werden.\n"
                                        "Die Datei enth\u00E4lt Bin\u00E4rdaten, keinen Text.").arg(binary));
    EXPECT_EQ(pictureError,
              QStringLiteral("Das Bild \u201E%1\u201C konnte nicht geladen werden.\nDie Datei ist leer.").arg(empty));
}
