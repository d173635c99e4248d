/*
 * Follows INI data on its way in and out: raw bytes are decoded to text, the text is split into
 * sections and entries, lookups read them, and the result is turned back into text or saved to
 * disk. Two properties are checked again and again: odd input loses nothing that can be read, and
 * text written once comes out the same when read and written a second time. The last test sends
 * its random bytes through the project reader as well, which builds on the same format.
 */
#include "core/IniFile.h"
#include "core/ProjectFile.h"
#include "core/Random.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace gm;

TEST(IniFile, SectionsAndKeysIgnoreCaseAndValuesAreVerbatim)
{
    // The input mixes CR LF and plain LF line ends, so both have to end a line. No CR may be left
    // at the end of a value.
    const IniFile ini = IniFile::fromText(QStringLiteral(
        "[Param]\r\nVal001=75\r\nval003= two  blanks \r\nVal090=\\|/-_',^\r\nURL=http://a.b/?x=1&y=2\n[FONT]\nName=DejaVu Sans\n"));
    EXPECT_EQ(ini.value(QStringLiteral("param"), QStringLiteral("VAL001")), QStringLiteral("75"));
    EXPECT_EQ(ini.value(QStringLiteral("Param"), QStringLiteral("Val003")), QStringLiteral(" two  blanks "));
    EXPECT_EQ(ini.value(QStringLiteral("Param"), QStringLiteral("Val090")), QStringLiteral("\\|/-_',^"));
    // Only the first "=" separates key and value.
    EXPECT_EQ(ini.value(QStringLiteral("Param"), QStringLiteral("url")), QStringLiteral("http://a.b/?x=1&y=2"));
    EXPECT_EQ(ini.value(QStringLiteral("font"), QStringLiteral("name")), QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(ini.contains(QStringLiteral("Font"), QStringLiteral("Val001")));
    // Lookups ignore case, but the section list gives each name as the file spells it, in file
    // order.
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("Param"), QStringLiteral("FONT")}));
}

// Bad files never crash; whatever can be read is read, the rest is ignored.
TEST(IniFile, MalformedLinesAreIgnored)
{
    // The optional tells a key that was not found (nullopt) from a key whose value is empty.
    struct Case { const char *name; QByteArray bytes; const char *section; const char *key; std::optional<QString> expected; };
    const Case cases[] = {
        {"key before any section", "A=1\n[S]\nB=2\n", "S", "A", std::nullopt},
        {"unclosed header", "[S\nA=1\n", "S", "A", std::nullopt},
        {"line without equals", "[S]\njunk line\nA=1\n", "S", "A", QStringLiteral("1")},
        {"empty key", "[S]\n=5\n", "S", "", std::nullopt},
        {"comment", "[S]\n;A=1\nA=2\n", "S", "A", QStringLiteral("2")},
        {"first duplicate wins", "[S]\nA=1\nA=2\n", "S", "A", QStringLiteral("1")},
        {"NUL bytes", QByteArray("[S]\nA=x\0y\n", 10), "S", "A", QString::fromUtf8("x\0y", 3)},
        {"lone CR line ends", "[S]\rA=1\rB=2\r", "S", "B", QStringLiteral("2")},
        {"empty file", "", "S", "A", std::nullopt},
        {"only a header", "[]", "", "A", std::nullopt},
        {"binary junk", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[]=\xff\xfe", 21), "S", "A", std::nullopt},
    };
    for (const Case &c : cases) {
        const IniFile ini = IniFile::fromText(IniFile::decode(c.bytes));
        EXPECT_EQ(ini.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), c.expected) << c.name;
        // Writing back what was read keeps the odd lines as they were.
        EXPECT_EQ(IniFile::fromText(ini.toText()).toText(), ini.toText()) << c.name;
    }
}

TEST(IniFile, DecodesUtf8Windows1252AndUtf16)
{
    EXPECT_EQ(IniFile::decode("\xEF\xBB\xBFName=Fran\xC3\xA7ois"), QStringLiteral("Name=Fran\u00E7ois"));
    // Not valid UTF-8: read as Windows-1252 (0x80 is the euro sign there).
    EXPECT_EQ(IniFile::decode("Name=Fran\xE7ois \x80"), QStringLiteral("Name=Fran\u00E7ois \u20AC"));
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    // Eight bytes are the byte order mark and three 16-bit units; the mark picks the byte order
    // and is not part of the result.
    EXPECT_EQ(IniFile::decode(QByteArray("\xFF\xFEN\0=\0\xE9\0", 8)), QStringLiteral("N=\u00E9"));
    EXPECT_EQ(IniFile::decode(QByteArray("\xFE\xFF\0N\0=\0\xE9", 8)), QStringLiteral("N=\u00E9"));
}

TEST(IniFile, RewriteKeepsOrderOtherKeysAndOddLines)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("a.ini"));
    ASSERT_TRUE(gmtest::writeFile(path, "; a comment\n[Other]\nKeep=me\n\n[Settings]\nmetric=0\nLanguage=German\n\n[Files]\nSourceFile_1=/x.png\n"));

    IniFile ini;
    ASSERT_TRUE(ini.load(path, nullptr));
    // The file spells this key "metric", so the lookup has to ignore case here too, or a second
    // entry would be added.
    ini.setValue(QStringLiteral("Settings"), QStringLiteral("Metric"), QStringLiteral("1"));
    ini.setValue(QStringLiteral("Settings"), QStringLiteral("PrintDPI"), QStringLiteral("600"));
    // CR and LF each become one blank, which is why two blanks are expected in "line  break".
    ini.setValue(QStringLiteral("New"), QStringLiteral("A"), QStringLiteral("line\r\nbreak"));
    EXPECT_TRUE(ini.remove(QStringLiteral("files"), QStringLiteral("sourcefile_1")));
    // The first call took the entry out, so the second finds nothing and returns false. The
    // emptied [Files] header stays in the file.
    EXPECT_FALSE(ini.remove(QStringLiteral("Files"), QStringLiteral("SourceFile_1")));
    QString error;
    ASSERT_TRUE(ini.save(path, &error)) << error.toStdString();

    // Replaced in place under the old spelling of the key, new key after the
    // section's last entry, a value cannot break its line, CR LF throughout.
    EXPECT_EQ(gmtest::readFile(path), QByteArray("; a comment\r\n[Other]\r\nKeep=me\r\n\r\n[Settings]\r\nmetric=1\r\n"
                                                 "Language=German\r\nPrintDPI=600\r\n\r\n[Files]\r\n[New]\r\nA=line  break\r\n"));
}

TEST(IniFile, LoadReportsMissingUnreadableAndOversizedFiles)
{
    gmtest::TestHome home;
    IniFile ini;
    QString error;
    bool missing = false;
    EXPECT_FALSE(ini.load(home.file(QStringLiteral("none.ini")), &error, &missing));
    EXPECT_TRUE(missing);

    // A folder exists but cannot be read as a file. "missing" is still true from the call above,
    // so load has to set it to false itself.
    EXPECT_FALSE(ini.load(home.path(), &error, &missing));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(error.isEmpty());

    const QString big = home.file(QStringLiteral("big.ini"));
    // One byte more than the limit, the smallest size that must be refused.
    ASSERT_TRUE(gmtest::writeFile(big, QByteArray(IniFile::kMaxFileSize + 1, 'x')));
    EXPECT_FALSE(ini.load(big, &error, &missing));
    EXPECT_FALSE(missing);
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
}

// Random bytes with INI punctuation mixed in: parsing never crashes, writing
// back is stable, and a project read from such a file keeps every value in
// its range.
TEST(IniFile, RandomBytesNeverBreakTheReaders)
{
    gmtest::TestHome home;
    // The fixed seed is there so that a failing round can be run again.
    Random rng(7);
    const char alphabet[] = "[]=;\r\n VvAaLl0123456789ParamFont-+xyz\xC3\xA9\x80\xFF";
    const QString path = home.file(QStringLiteral("fuzz.mpr"));
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        const int n = rng.below(600);
        for (int i = 0; i < n; ++i)
            bytes += rng.below(4) == 0 ? static_cast<char>(rng.below(256)) : alphabet[rng.below(sizeof alphabet - 1)];
        // In every third round the random bytes start inside the value of Val057, the font size,
        // so that number parsing and clamping see junk even when no valid section header turns up
        // by chance.
        if (round % 3 == 0)
            bytes.prepend("[Param]\nVal057=");

        const IniFile ini = IniFile::fromText(IniFile::decode(bytes));
        const QString once = ini.toText();
        // Compared with the first output, not with the input bytes, since writing may already have
        // changed the line ends.
        EXPECT_EQ(IniFile::fromText(once).toText(), once);

        ASSERT_TRUE(gmtest::writeFile(path, bytes));
        ProjectParameters p;
        QString error;
        ASSERT_TRUE(readProjectFile(path, &p, &error)) << error.toStdString();
        for (const ParamDef &d : paramTable()) {
            // Table numbers start at 1, the enum at 0.
            const P id = static_cast<P>(d.number - 1);
            if (d.kind == ParamKind::Integer || d.kind == ParamKind::Index) {
                // The minimum is asked of the object because some minimums follow another
                // parameter's current value; the maximum is fixed in the table.
                EXPECT_GE(p.value(id), p.minimum(id)) << d.key;
                EXPECT_LE(p.value(id), d.maximum) << d.key;
            }
        }
        EXPECT_LE(p.flag(P::EngineBlend) + p.flag(P::EngineEmboss) + p.flag(P::EngineNormal), 1);
    }
}
