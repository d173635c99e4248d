/*
 * Checks the German language file stored in the program's resources against the built-in English
 * table, which serves as the reference for keys and for numbered values. One test also compares
 * the stored bytes with what the table's own writer gives. Another installs the shipped files into
 * a scratch folder and loads German from there, to see that a file the user has edited stays as it
 * is.
 */
#include "lang/LanguageFiles.h"
#include "lang/LanguageTable.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace gm;

namespace {
constexpr LangSection kSections[] = {LangSection::Interface, LangSection::Interactive, LangSection::Tooltips,
                                     LangSection::Information};
const QString kShipped = QStringLiteral(":/languages/German.lan");
} // namespace

TEST(German, HasEveryEnglishKeyAndNoOther)
{
    LanguageTable german;
    QString error;
    ASSERT_TRUE(german.load(kShipped, &error)) << error.toStdString();
    const LanguageTable &english = LanguageTable::builtinEnglish();
    for (LangSection s : kSections) {
        for (int key = 1; key <= LanguageTable::kKeyCount; ++key) {
            // Comparing emptiness works both ways: a key that only English fills and a key that
            // only German fills both fail.
            EXPECT_EQ(english.text(s, key).isEmpty(), german.text(s, key).isEmpty())
                << LanguageTable::sectionName(s).toStdString() << " " << key;
        }
    }
    EXPECT_EQ(german.interfaceText(118), QStringLiteral("Dichtemaske"));
    EXPECT_EQ(german.interfaceText(211), QStringLiteral("NICHT UNTERST\u00DCTZTE FUNKTION"));
}

TEST(German, StoredInTheLanguageFileLayout)
{
    QFile file(kShipped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    LanguageTable german;
    ASSERT_TRUE(german.load(kShipped, nullptr));
    // Written back, the table gives the same text up to the trailing blanks that
    // reading drops: UTF-8, CR LF, the section order and empty lines of a
    // language file.
    QString shipped = QString::fromUtf8(bytes);
    // Only blanks directly before CR LF go, so "65=Art der Filmkunst  " becomes "65=Art der
    // Filmkunst", while blanks inside a text stay.
    shipped.replace(QRegularExpression(QStringLiteral(" +\r\n")), QStringLiteral("\r\n"));
    EXPECT_EQ(QString::fromUtf8(german.toFileContent()), shipped);
    EXPECT_TRUE(bytes.contains("\r\n65=Art der Filmkunst  \r\n")); // blanks as in English
}

TEST(German, ShippedFilesAreInstalledWithoutReplacingUserFiles)
{
    gmtest::TestHome home;
    const QString folder = home.file(QStringLiteral("Languages"));
    QString error;
    // The result counts the files copied, and -1 stands for a folder that does not exist: here -1
    // first, 1 once the folder is made, and 0 when German.lan is already there.
    EXPECT_EQ(installShippedLanguages(folder, &error), -1);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(installShippedLanguages(folder, &error), 1) << error.toStdString();

    const QString path = QDir(folder).filePath(QStringLiteral("German.lan"));
    {
        // The block closes the file, so the edited bytes are on disk before the next call reads
        // the folder.
        QFile edited(path);
        ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
        edited.write("[interface]\r\n4=Eigenes Mosaik\r\n");
    }
    EXPECT_EQ(installShippedLanguages(folder, &error), 0);
    const std::optional<LoadedLanguage> loaded = loadLanguage(folder, QStringLiteral("German"), &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(loaded->table.interfaceText(4), QStringLiteral("Eigenes Mosaik"));
}

// Every German text takes the same numbered values as its English text, so
// that a message built from it names what the English one names.
TEST(German, TakesTheSameValuesAsEnglish)
{
    LanguageTable german;
    ASSERT_TRUE(german.load(kShipped, nullptr));
    const LanguageTable &english = LanguageTable::builtinEnglish();
    const QRegularExpression value(QStringLiteral("%[1-9]"));
    const auto values = [&](const QString &text) {
        QStringList found;
        for (auto it = value.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        // A translation may reorder or repeat values, so only the set counts: "%2 of %1, %2" gives
        // %1 and %2.
        found.sort();
        found.removeDuplicates();
        return found;
    };
    for (LangSection s : kSections)
        for (int key = 1; key <= LanguageTable::kKeyCount; ++key)
            EXPECT_EQ(values(german.text(s, key)), values(english.text(s, key)))
                << LanguageTable::sectionName(s).toStdString() << " " << key;
}
