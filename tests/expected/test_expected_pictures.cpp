// Every art type's look, against pictures kept in tests/data/expected: one
// folder per art type (named as --art names it), in it for each case
//   <case>.args       the arguments of "glyphmesh-cli render --art <art>" that
//                     make it, paths relative to tests/data ('#' starts a note)
//   <case>.png        the expected picture
//   <case>.tolerance  optional, where fonts may draw a little differently:
//                     "channel N" (each channel may be N off) and "pixels P"
//                     (up to P per cent of the pixels may be further off)
// The folders are read when the test runs, so a new case is a new pair of
// files. GM_UPDATE_EXPECTED=1 writes the pictures the program makes now as
// the expected ones (after a change of look that is meant).

#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Tolerance {
    int channel = 0;
    double pixelsPercent = 0;
};

Tolerance readTolerance(const QString &path)
{
    Tolerance t;
    const QStringList lines = QString::fromUtf8(gmtest::readFile(path)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QStringList words = line.section(QLatin1Char('#'), 0, 0).simplified().split(QLatin1Char(' '));
        if (words.size() != 2)
            continue;
        if (words[0] == QLatin1String("channel"))
            t.channel = words[1].toInt();
        else if (words[0] == QLatin1String("pixels"))
            t.pixelsPercent = words[1].toDouble();
    }
    return t;
}

QStringList readArguments(const QString &path)
{
    QStringList args;
    const QStringList lines = QString::fromUtf8(gmtest::readFile(path)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString text = line.section(QLatin1Char('#'), 0, 0).trimmed();
        if (!text.isEmpty())
            args << QProcess::splitCommand(text);
    }
    return args;
}

// How far apart two pictures are: pixels further off than the tolerance
// allows, and the largest channel difference.
struct Difference {
    qint64 beyond = 0;
    int largest = 0;
};

Difference compare(const QImage &a, const QImage &b, int channel)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int m = std::max({std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                    std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
            d.largest = std::max(d.largest, m);
            if (m > channel)
                ++d.beyond;
        }
    }
    return d;
}

} // namespace

TEST(ExpectedPictures, EveryArtTypeLooksAsItDid)
{
    gmtest::TestHome home;
    const QDir root(gmtest::dataFile(QStringLiteral("expected")));
    const bool update = qEnvironmentVariableIntValue("GM_UPDATE_EXPECTED") == 1;
    int cases = 0;
    for (const QString &art : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(root.filePath(art));
        for (const QFileInfo &argsFile : folder.entryInfoList({QStringLiteral("*.args")}, QDir::Files)) {
            const QString name = art + QLatin1Char('/') + argsFile.completeBaseName();
            SCOPED_TRACE(name.toStdString());
            ++cases;
            const QString expectedPath = folder.filePath(argsFile.completeBaseName() + QStringLiteral(".png"));
            const QString madePath = home.file(art + QLatin1Char('-') + argsFile.completeBaseName()
                                               + QStringLiteral(".png"));

            QProcess cli;
            cli.setWorkingDirectory(gmtest::dataFile(QString()));
            cli.start(gmtest::binFile(QStringLiteral("glyphmesh-cli")),
                      QStringList{QStringLiteral("render"), QStringLiteral("--art"), art}
                          + readArguments(argsFile.filePath()) + QStringList{QStringLiteral("--out"), madePath});
            ASSERT_TRUE(cli.waitForFinished(300000));
            ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

            QImage made(madePath);
            ASSERT_FALSE(made.isNull());
            if (update) {
                QFile::remove(expectedPath);
                ASSERT_TRUE(QFile::copy(madePath, expectedPath));
                continue;
            }
            QImage expected(expectedPath);
            ASSERT_FALSE(expected.isNull())
                << "no expected picture " << expectedPath.toStdString() << " (GM_UPDATE_EXPECTED=1 writes it)";
            ASSERT_EQ(made.size(), expected.size());
            made = made.convertToFormat(QImage::Format_ARGB32);
            expected = expected.convertToFormat(QImage::Format_ARGB32);
            const QString tolerancePath = folder.filePath(argsFile.completeBaseName() + QStringLiteral(".tolerance"));
            const Tolerance t = QFileInfo::exists(tolerancePath) ? readTolerance(tolerancePath) : Tolerance();
            const Difference d = compare(made, expected, t.channel);
            const double percent = 100.0 * double(d.beyond) / (double(made.width()) * made.height());
            // A picture that differs is kept in the build tree to be looked at.
            const QString kept = QDir(gmtest::binFile(QStringLiteral("..")))
                                     .filePath(QStringLiteral("expected-made/") + name + QStringLiteral(".png"));
            EXPECT_LE(percent, t.pixelsPercent)
                << d.beyond << " pixels differ by more than " << t.channel << " (at most " << d.largest
                << "); the picture made is kept as " << QDir::cleanPath(kept).toStdString();
            if (percent > t.pixelsPercent) {
                QDir().mkpath(QFileInfo(kept).path());
                QFile::remove(kept);
                QFile::copy(madePath, kept);
            }
        }
    }
    EXPECT_GT(cases, 0) << "no cases under " << root.path().toStdString();
}
