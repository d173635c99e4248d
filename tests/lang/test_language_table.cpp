/*
 * Checks the table of texts itself: the built-in English contents, the file layout it writes, the
 * rules and encodings it reads, and the current language shared by the whole program. Most file
 * tests write a small file into a scratch folder, load it and compare single texts and the number
 * of entries per section. Reading trims each text, so a table that has been through a file is
 * compared with a trimmed copy of the built-in one. Tests that change the current language put the
 * built-in English back at the end, because that state outlives the test.
 */
#include "base/BaseTexts.h"
#include "lang/LanguageTable.h"
#include "support/TestHome.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace gm;

namespace {

constexpr LangSection kSections[] = {LangSection::Interface, LangSection::Interactive, LangSection::Tooltips,
                                     LangSection::Information};

// The built-in table as it reads back from a file: every text trimmed.
LanguageTable trimmedEnglish()
{
    LanguageTable t;
    // Every key is visited, including those without a text, which are set to an empty text. The
    // later comparison relies on such a key being equal to one that the file never mentioned.
    for (LangSection s : kSections)
        for (int key = 1; key <= LanguageTable::kKeyCount; ++key)
            t.setText(s, key, LanguageTable::builtinEnglish().text(s, key).trimmed());
    return t;
}

// Entries of a section with keys 1..last: the listed texts, without the
// program's own texts numbered after them.
int countUpTo(const LanguageTable &t, LangSection s, int last)
{
    int n = 0;
    // Counts filled keys only, so the result falls short of the last key by the number of gaps.
    for (int key = 1; key <= last; ++key)
        n += !t.text(s, key).isEmpty();
    return n;
}

// The file line of a section's last entry.
QByteArray lastLine(LangSection s)
{
    const LanguageTable &en = LanguageTable::builtinEnglish();
    // Searches downwards from the highest key, so the tests need no change when texts are added at
    // the end of a section. The text is not trimmed, because the writer keeps trailing blanks.
    for (int key = LanguageTable::kKeyCount; key > 0; --key)
        if (!en.text(s, key).isEmpty())
            return QByteArray::number(key) + '=' + en.text(s, key).toUtf8();
    return {};
}

} // namespace

TEST(BuiltinEnglish, HoldsEveryListedTextExactly)
{
    const LanguageTable &en = LanguageTable::builtinEnglish();
    // The counts include the gaps in the numbering: 238 of 250 interface keys are filled, 69 of 99
    // interactive ones, and 147 of 148 tooltips, where only key 3 is empty.
    EXPECT_EQ(countUpTo(en, LangSection::Interface, 250), 238);
    EXPECT_EQ(countUpTo(en, LangSection::Interactive, 99), 69);
    EXPECT_EQ(countUpTo(en, LangSection::Tooltips, 148), 147);
    EXPECT_EQ(en.count(LangSection::Information), 34);
    // The program's own texts follow the listed ones without gaps.
    struct Range { LangSection s; int first; };
    for (const Range r : {Range{LangSection::Interface, 251}, Range{LangSection::Interactive, 100},
                          Range{LangSection::Tooltips, 149}}) {
        // The number of entries beyond the listed ones, wherever they lie. If there are 5 after
        // interface key 250, keys 1 to 255 must hold the whole section. With a gap at 253 one
        // entry would sit at 256 or later, and the count up to 255 would be one short.
        const int after = en.count(r.s) - countUpTo(en, r.s, r.first - 1);
        EXPECT_GT(after, 0) << int(r.s);
        EXPECT_EQ(countUpTo(en, r.s, r.first - 1 + after), en.count(r.s)) << int(r.s);
    }

    struct Case { LangSection s; int key; const char *text; };
    // The trailing blanks in some of the texts belong to them and are compared too; an empty text
    // stands for a key that has no entry.
    const Case cases[] = {
        {LangSection::Interface, 1, "Initial Font"},
        {LangSection::Interface, 65, "Type of movie art  "},
        {LangSection::Interface, 82, "Font dynamics  "},
        {LangSection::Interface, 187, "Download filename "},
        {LangSection::Interface, 243, "Print size"},
        {LangSection::Interface, 192, ""}, // not listed: absent
        {LangSection::Interactive, 3, "Press \"Cancel\" to stop the ASCII Art creation."},
        {LangSection::Interactive, 8, "Glyphmesh 7 \u2013 project creation"},
        {LangSection::Interactive, 36, "Exit "},
        {LangSection::Interactive, 37, ""},
        {LangSection::Tooltips, 3, ""},
        {LangSection::Tooltips, 77, "The font range\u00A0between the smallest and largest font size"},
        {LangSection::Tooltips, 148, "The actual size when printed (viewer is scaled)"},
        {LangSection::Information, 13,
         "Here you can correct the colours of the source picture. These are well-know standard corrections for "
         "brightness, saturation and contrast. You can restore this image by pressing the 'Restore' button."},
        {LangSection::Information, 35, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(en.text(c.s, c.key), QString::fromUtf8(c.text)) << int(c.s) << " " << c.key;

    // A file entry is a single line, so a line break here would not come back from a file as it
    // was.
    for (int key = 1; key <= 34; ++key) {
        const QString info = en.information(key);
        EXPECT_FALSE(info.contains(u'\n') || info.contains(u'\r')) << key;
    }
    // Keys outside the table give an empty text instead of failing, so a caller need not check the
    // number first.
    EXPECT_EQ(en.interfaceText(0), QString());
    EXPECT_EQ(en.interfaceText(1000), QString());
}

TEST(LanguageFile, WrittenInTheFixedLayoutAndReadBackTrimmed)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("English.lan"));
    QString error;
    ASSERT_TRUE(LanguageTable::builtinEnglish().write(path, &error)) << error.toStdString();

    const QByteArray bytes = gmtest::readFile(path);
    EXPECT_TRUE(bytes.startsWith("[interface]\r\n1=Initial Font\r\n2=Open in Browser\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n250=Live preview\r\n251="));
    // The empty lines between sections are part of the layout and not uniform: one before
    // [interactive], two before [tooltips] and one before [information].
    EXPECT_TRUE(bytes.contains("\r\n" + lastLine(LangSection::Interface) + "\r\n\r\n[interactive]\r\n1=About Glyphmesh 7\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n99=Paste\r\n100="));
    EXPECT_TRUE(bytes.contains("\r\n" + lastLine(LangSection::Interactive) + "\r\n\r\n\r\n[tooltips]\r\n1="));
    EXPECT_TRUE(bytes.contains("\r\n148=The actual size when printed (viewer is scaled)\r\n149="));
    EXPECT_TRUE(bytes.contains("\r\n" + lastLine(LangSection::Tooltips) + "\r\n\r\n[information]\r\n1="));
    EXPECT_TRUE(bytes.contains("\r\n65=Type of movie art  \r\n"));
    EXPECT_TRUE(bytes.contains("\r\n8=Glyphmesh 7 \xE2\x80\x93 project creation\r\n")); // UTF-8
    EXPECT_TRUE(bytes.endsWith("\r\n34=" + LanguageTable::builtinEnglish().information(34).toUtf8() + "\r\n"));
    // Equal counts mean that no LF stands without a CR before it.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));

    LanguageTable read;
    ASSERT_TRUE(read.load(path, &error)) << error.toStdString();
    EXPECT_TRUE(read == trimmedEnglish());
    EXPECT_EQ(read.interfaceText(65), QStringLiteral("Type of movie art"));
    EXPECT_EQ(read.interfaceText(115), QStringLiteral("Luminance"));
    EXPECT_EQ(read.interfaceText(118), QStringLiteral("Density mask"));

    // A line break in a text cannot split its entry.
    LanguageTable odd;
    // CR and LF each become one blank when written, which is why "two\r\nlines" reads back with
    // two blanks between the words.
    odd.setText(LangSection::Interface, 5, QStringLiteral("two\r\nlines"));
    odd.setText(LangSection::Tooltips, 6, QStringLiteral("tip"));
    ASSERT_TRUE(odd.write(path, &error));
    ASSERT_TRUE(read.load(path, &error));
    EXPECT_EQ(read.interfaceText(5), QStringLiteral("two  lines"));
    EXPECT_EQ(read.tooltip(6), QStringLiteral("tip"));
    // The table held all of the English texts before this load, so a count of 1 shows that loading
    // replaces the contents and does not merge into them.
    EXPECT_EQ(read.count(LangSection::Interface), 1);
}

TEST(LanguageFile, ReadingRules)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("Rules.lan"));
    // One file covers the reading rules together: an entry before any section, odd spacing,
    // repeated and malformed keys, an unknown section, and section names in other cases and with
    // inner blanks. One line ends in a bare LF, which must work among the CR LF lines.
    ASSERT_TRUE(gmtest::writeFile(path,
                                  "1=before any section\r\n"
                                  "[Interface]\r\n"
                                  "1=  Type of movie art  \r\n"
                                  "  2 =\tspaced key\t\r\n"
                                  "3=a=b\n"         // value is everything after the first "="
                                  "3=second\r\n"    // the first occurrence wins
                                  "no equals sign here\r\n"
                                  "250=last\r\n"
                                  "1000=beyond\r\n"
                                  "0=zero\r\n"
                                  "04=leading zero\r\n"
                                  "x=letters\r\n"
                                  "[unknown]\r\n"
                                  "5=elsewhere\r\n"
                                  "  [ INFORMATION ]  \r\n"
                                  "7=<b>help</b>\r\n"
                                  "[interactive]\r\n"
                                  "9=\r\n"
                                  "10=message\r\n"));
    LanguageTable t;
    QString error;
    ASSERT_TRUE(t.load(path, &error)) << error.toStdString();
    EXPECT_EQ(t.interfaceText(1), QStringLiteral("Type of movie art"));
    EXPECT_EQ(t.interfaceText(2), QStringLiteral("spaced key"));
    // Two rules meet in this text: only the first "=" separates key and value, and the later line
    // "3=second" does not replace what is already there.
    EXPECT_EQ(t.interfaceText(3), QStringLiteral("a=b"));
    EXPECT_EQ(t.interfaceText(250), QStringLiteral("last"));
    // "04" is not taken as key 4; a key with a leading zero is dropped.
    EXPECT_EQ(t.interfaceText(4), QString());
    // Entries under an unknown section are dropped and do not fall through to the section before
    // it.
    EXPECT_EQ(t.interfaceText(5), QString());
    // The four are keys 1, 2, 3 and 250. The keys 1000, 0, 04 and x, the line without "=" and the
    // entry ahead of the first section add nothing.
    EXPECT_EQ(t.count(LangSection::Interface), 4);
    EXPECT_EQ(t.information(7), QStringLiteral("<b>help</b>"));
    EXPECT_EQ(t.interactive(10), QStringLiteral("message"));
    // Only key 10 counts, since "9=" with nothing after it is the same as no entry.
    EXPECT_EQ(t.count(LangSection::Interactive), 1);
    // No [tooltips] section: every hint is empty.
    EXPECT_EQ(t.count(LangSection::Tooltips), 0);

    // A lone CR ends a line as well; no value keeps one.
    ASSERT_TRUE(t.load(QStringLiteral(GM_TEST_DATA "/bad/language-odd-line-ends/language-cr-line-ends.lan"), &error));
    EXPECT_EQ(t.interfaceText(40), QStringLiteral("Sch\u00E4rfe"));
    EXPECT_EQ(t.interfaceText(14), QStringLiteral("Gr\u00F6\u00DFe"));
    EXPECT_EQ(t.tooltip(1), QStringLiteral("one"));
    EXPECT_EQ(t.tooltip(2), QStringLiteral("two"));
}

TEST(LanguageFile, Encodings)
{
    gmtest::TestHome home;
    const QString expected = QStringLiteral("Gr\u00F6\u00DFe \u20AC \u201Cx\u201D");
    const QString file = QStringLiteral("[interface]\r\n4=") + expected + QStringLiteral("\r\n");

    // These encoders write no byte order mark unless told to, so the cases below put the mark in
    // front by hand.
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE), u8(QStringEncoder::Utf8);
    struct Case { const char *name; QByteArray bytes; };
    // The last case has no mark, and its bytes are not valid UTF-8, which is what leads the reader
    // to Windows-1252. Its literal is split after \xDF because the following "e" is a hex digit
    // and would otherwise become part of the escape.
    const Case cases[] = {
        {"utf-8", u8(file)},
        {"utf-8 with BOM", QByteArray("\xEF\xBB\xBF") + QByteArray(u8(file))},
        {"utf-16le with BOM", QByteArray("\xFF\xFE") + QByteArray(le(file))},
        {"utf-16be with BOM", QByteArray("\xFE\xFF") + QByteArray(be(file))},
        {"windows-1252", QByteArray("[interface]\r\n4=Gr\xF6\xDF" "e \x80 \x93x\x94\r\n")},
    };
    for (const Case &c : cases) {
        const QString path = home.file(QStringLiteral("enc.lan"));
        ASSERT_TRUE(gmtest::writeFile(path, c.bytes)) << c.name;
        // A new table for each encoding, so that a text left from the case before cannot hide a
        // failed reading.
        LanguageTable t;
        QString error;
        ASSERT_TRUE(t.load(path, &error)) << c.name;
        EXPECT_EQ(t.interfaceText(4), expected) << c.name;
    }
}

TEST(LanguageFile, FailedLoadKeepsTheTable)
{
    gmtest::TestHome home;
    // Starts from a full table, so that a load which clears it before opening the file would be
    // noticed.
    LanguageTable t = LanguageTable::builtinEnglish();
    QString error;
    EXPECT_FALSE(t.load(home.file(QStringLiteral("missing.lan")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.lan")));
    EXPECT_TRUE(t == LanguageTable::builtinEnglish());

    // Writing where no file can be made reports it.
    error.clear();
    // Writing does not create the folders above the file; a missing one makes it fail with a
    // message.
    EXPECT_FALSE(t.write(home.file(QStringLiteral("no/such/folder/x.lan")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CurrentLanguage, ReplacedAsAWholeAndSnapshotsSurvive)
{
    EXPECT_EQ(lang().interfaceText(4), QStringLiteral("Create Text Mosaic"));
    LanguageTable german;
    german.setText(LangSection::Interface, 4, QStringLiteral("Textmosaik erstellen"));
    setCurrentLanguage(german);
    // The shared pointer keeps this table alive after another takes its place, so code holding a
    // snapshot goes on reading one consistent language.
    const std::shared_ptr<const LanguageTable> snapshot = currentLanguage();
    EXPECT_EQ(lang().interfaceText(4), QStringLiteral("Textmosaik erstellen"));
    // A key missing from the current table is empty; lang() does not fall back to English.
    EXPECT_EQ(lang().interfaceText(1), QString());

    setCurrentLanguage(LanguageTable::builtinEnglish());
    EXPECT_EQ(snapshot->interfaceText(4), QStringLiteral("Textmosaik erstellen"));
    EXPECT_EQ(lang().interfaceText(4), QStringLiteral("Create Text Mosaic"));
}

TEST(TextOperations, BlanksAndLetterSpacing)
{
    EXPECT_EQ(insertBlanks(QStringLiteral("Font settings"), 1, 1), QStringLiteral(" Font settings "));
    EXPECT_EQ(insertBlanks(QStringLiteral("x"), 0, 2), QStringLiteral("x  "));
    // A negative number of blanks counts as none.
    EXPECT_EQ(insertBlanks(QStringLiteral("x"), -3, 0), QStringLiteral("x"));
    // A blank follows each character, the last one included, hence the one at the end.
    EXPECT_EQ(letterSpaced(QStringLiteral("AB")), QStringLiteral("A B "));
    EXPECT_EQ(letterSpaced(QString()), QString());
    // A character outside the basic plane is one character, not two halves.
    EXPECT_EQ(letterSpaced(QStringLiteral("a\U0001F600b")), QStringLiteral("a \U0001F600 b "));
}

// The base library's messages are texts of the table: each entry's English
// is the table's, and they follow the current language.
TEST(BuiltinEnglish, HoldsTheBaseLibrarysMessages)
{
    // Count closes the enumeration and is no message itself, so the loop stops before it. A new
    // message is covered as soon as it stands ahead of Count.
    for (int i = 0; i < static_cast<int>(BaseText::Count); ++i) {
        const BaseTextEntry &e = baseTextEntry(static_cast<BaseText>(i));
        EXPECT_EQ(LanguageTable::builtinEnglish().interactive(e.key), QString::fromUtf8(e.english)) << e.key;
    }
    LanguageTable other;
    other.setText(LangSection::Interactive, baseTextEntry(BaseText::DoesNotExist).key, QStringLiteral("fehlt"));
    setCurrentLanguage(other);
    EXPECT_EQ(baseText(BaseText::DoesNotExist), QStringLiteral("fehlt"));
    // Unlike lang(), the base library falls back to its own English, so an error message is not
    // empty under an incomplete language.
    EXPECT_EQ(baseText(BaseText::IsAFolder), QStringLiteral("is a folder, not a file")); // a key the table lacks
    setCurrentLanguage(LanguageTable::builtinEnglish());
    EXPECT_EQ(baseText(BaseText::DoesNotExist), QStringLiteral("does not exist"));
}
