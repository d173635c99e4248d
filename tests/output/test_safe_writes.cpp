// Every writer against a disk that fills up or a size limit: the write is
// reported as failed with the system's reason, the earlier file is intact
// and no temporary file is left. The limits are real: a per-process file
// size limit (works everywhere) and a tiny tmpfs where mounting is allowed.
#include "core/IniFile.h"
#include "core/ProjectFile.h"
#include "core/ProjectParameters.h"
#include "base/SafeFile.h"
#include "lang/LanguageTable.h"
#include "output/Exporter.h"
#include "output/ResultFiles.h"
#include "prep/DensityMask.h"
#include "render/MosaicTypes.h"
#include "render/TextMosaic.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gm;

namespace {

// The file size limit of `ulimit -f`, for this process, with the signal
// ignored so that writes fail with EFBIG instead of ending the test.
class FileSizeLimit
{
public:
    // Lowers the soft limit and keeps the hard one, because a process without privileges may raise
    // its soft limit again only up to the hard one. Without that the destructor could not restore
    // the old value.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The default action of SIGXFSZ ends the process, so it has to be ignored before the limit
        // takes effect.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes first, so that no write can meet it once the old signal handling is back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// The pattern compresses badly, which keeps even the PNG and JPEG files above the 512 byte limit.
// All pixels are opaque, so a format without alpha can give back an equal picture.
QImage noisyPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x * x + y) & 255, (x ^ y) & 255));
    return img;
}

// Each line has over 50 characters, so 100 of them come to more than 5 kB.
QStringList manyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1 of the result, long enough to fill a few blocks").arg(i);
    return lines;
}

// The numbers are set by hand and must agree with the rows: 3 rows of 20 characters make 60.
MosaicResult sampleMosaic()
{
    MosaicResult r;
    r.image = noisyPicture(120, 70);
    r.stats.characters = 60;
    r.stats.columns = 20;
    r.stats.rows = 3;
    r.textRows = {QStringLiteral("xyzxyzxyzxyzxyzxyzxy"), QStringLiteral("zxyzxyzxyzxyzxyzxyzx"),
                  QStringLiteral("yzxyzxyzxyzxyzxyzxyz")};
    return r;
}

// One writer of the program: writes its file (named `name`) into `folder`.
struct Writer {
    // Labels the writer in failure messages.
    const char *what;
    // Must be exactly the name that write() produces: the earlier file is planted under it, and
    // the folder is expected to hold nothing else afterwards.
    const char *name;
    // Takes the folder without a trailing slash, returns whether the write succeeded and puts the
    // reason in error.
    std::function<bool(const QString &folder, QString *error)> write;
};

// A new writer of the program belongs in this list; both the size limit test and the full disk
// test then cover it. Some entries choose their path here, others hand over the folder and leave
// the name to the function called.
std::vector<Writer> everyWriter()
{
    auto exporter = [](const char *format) {
        // The format is captured by value because this inner function outlives the call that makes
        // it. The pointer stays valid, as it comes from a string literal.
        return [format](const QString &folder, QString *error) {
            ExportSource src;
            src.picture = noisyPicture(200, 160);
            src.text = manyLines(200);
            src.html = manyLines(200);
            const Exporter *e = ExporterRegistry::instance().find(QString::fromLatin1(format));
            return e->write(src, folder + QStringLiteral("/out.") + QString::fromLatin1(format), error);
        };
    };
    return {
        {"png picture", "out.png", exporter("png")},
        {"jpg picture", "out.jpg", exporter("jpg")},
        {"bmp picture", "out.bmp", exporter("bmp")},
        {"tiff picture", "out.tiff", exporter("tiff")},
        {"text", "out.txt", exporter("txt")},
        {"html", "out.htm", exporter("htm")},
        {"project", "p.mpr",
         [](const QString &folder, QString *error) {
             return writeProjectFile(folder + QStringLiteral("/p.mpr"), ProjectParameters{}, error);
         }},
        {"settings", "s.ini",
         [](const QString &folder, QString *error) {
             IniFile ini;
             // A hundred keys take the file well over 512 bytes; a handful would fit under the
             // limit and the write would succeed.
             for (int i = 0; i < 100; ++i)
                 ini.setValue(QStringLiteral("Settings"), QStringLiteral("Key%1").arg(i), QStringLiteral("value %1").arg(i));
             return ini.save(folder + QStringLiteral("/s.ini"), error);
         }},
        {"language", "English.lan",
         [](const QString &folder, QString *error) {
             return LanguageTable::builtinEnglish().write(folder + QStringLiteral("/English.lan"), error);
         }},
        {"work copy", "asci32~.bmp",
         [](const QString &folder, QString *error) {
             return writeWorkCopy(noisyPicture(100, 100), folder, kAsciiWorkCopy, error);
         }},
        {"mosaic text file", "Glyphmeshed_text.txt",
         [](const QString &folder, QString *error) {
             MosaicResult r = sampleMosaic();
             // The three sample rows would give a file of just 134 bytes, which the limit would
             // let through.
             r.textRows = manyLines(100);
             return writeMosaicTextFile(r, folder, error);
         }},
        {"mosaic work copy", "mosa32~.bmp",
         [](const QString &folder, QString *error) {
             return writeMosaicWorkCopy(noisyPicture(100, 100), folder, error);
         }},
        {"density mask", "mask.jpg",
         [](const QString &folder, QString *error) {
             return saveMaskFile(noisyPicture(300, 300), folder + QStringLiteral("/mask.jpg"), error);
         }},
    };
}

QStringList filesIn(const QString &folder)
{
    // Hidden and system entries are listed as well, so that a leftover temporary file shows up
    // even if its name starts with a dot.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Runs every writer over an earlier file of its name in `folder` while
// `limited` holds, and checks the refusal.
void expectEveryWriterRefusesAndKeeps(const QString &folder, const std::function<std::shared_ptr<void>()> &limited,
                                      const QString &reason)
{
    for (const Writer &w : everyWriter()) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(w.name);
        // The earlier file is written before the limit holds, otherwise the setup could fail for
        // the same reason as the writer.
        ASSERT_TRUE(gmtest::writeFile(path, "earlier")) << w.what;
        QString error;
        bool ok;
        {
            // The guard needs a name, as a temporary would be destroyed at the end of this
            // statement and lift the limit before the write. The shared_ptr<void> still runs the
            // destructor of the type it was made with, here ~FileSizeLimit at the closing brace,
            // so the checks below run without a limit.
            auto hold = limited();
            ok = w.write(folder, &error);
        }
        EXPECT_FALSE(ok) << w.what;
        EXPECT_TRUE(error.contains(reason)) << w.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(w.name))) << w.what << ": " << error.toStdString();
        EXPECT_EQ(gmtest::readFile(path), QByteArray("earlier")) << w.what;
        // An exact match rules out two things: a temporary file left behind, and an output written
        // under another name than the table says.
        EXPECT_EQ(filesIn(folder), QStringList{QLatin1String(w.name)}) << w.what;
        // The second run starts without an earlier file and so covers the creation of a new one.
        QFile::remove(path);
        // Without the limit the same writer succeeds.
        EXPECT_TRUE(w.write(folder, &error)) << w.what << ": " << error.toStdString();
        // The next writer expects to find its own file alone in the folder.
        QFile::remove(path);
    }
}

} // namespace

TEST(SafeWrites, EveryWriterReportsAFileSizeLimitAndKeepsTheEarlierFile)
{
    gmtest::TestHome home;
    // A folder of its own, so that the listing holds nothing but what the writers leave.
    const QString folder = home.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // 512 bytes: below every output here, and far below the 16 kB that a
    // buffered writer keeps back until it is closed.
    expectEveryWriterRefusesAndKeeps(folder, [] { return std::make_shared<FileSizeLimit>(512); },
                                     QString::fromLocal8Bit(strerror(EFBIG)));
}

TEST(SafeWrites, EveryWriterReportsAFullDisk)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root; the file size limit test covers the writers";
    gmtest::TestHome home;
    const QString mnt = home.file(QStringLiteral("tiny"));
    ASSERT_TRUE(QDir().mkpath(mnt));
    // Any result but 0 skips the test, be it a refused mount or a command that cannot be started.
    // Root inside a container may well be refused.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mnt})
        != 0)
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs";
    // Declared after home, so it is destroyed before it and the disk is unmounted first. This also
    // holds when an ASSERT returns early from the test.
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
    } unmount{mnt};

    // Fill the disk but for a few blocks, then every writer meets a full disk.
    const QString filler = mnt + QStringLiteral("/filler");
    {
        QFile f(filler);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // QFile buffers its writes, so without the flush a block could seem written although the
        // disk had no room. The loop ends at the first block that does not reach the disk.
        while (f.write(block) == block.size() && f.flush()) {
        }
    }
    const QString folder = mnt + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Writer &w : everyWriter()) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(w.name);
        // Emptying the filler makes room for the earlier file, which has to be on the disk before
        // it is filled up again.
        QFile::resize(filler, 0);
        ASSERT_TRUE(gmtest::writeFile(path, "earlier")) << w.what;
        // Leave no room.
        QFile f(filler);
        ASSERT_TRUE(f.open(QIODevice::Append));
        const QByteArray block(512, 'x');
        // Smaller blocks than in the first filling leave a smaller gap at the end.
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
        QString error;
        EXPECT_FALSE(w.write(folder, &error)) << w.what;
        // The expected text comes from strerror, so the check does not depend on the wording of
        // the system's message.
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(strerror(ENOSPC)))) << w.what << ": " << error.toStdString();
        EXPECT_EQ(gmtest::readFile(path), QByteArray("earlier")) << w.what;
        EXPECT_EQ(filesIn(folder), QStringList{QLatin1String(w.name)}) << w.what;
        QFile::remove(path);
    }

    // A read-only disk is found before anything is written.
    QFile::resize(filler, 0);
    // The filler was emptied first, so the refusal below cannot come from a lack of room, and it
    // could not be emptied afterwards. Linux also refuses this remount while a file on the disk is
    // open for writing.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), mnt}), 0);
    QString error;
    EXPECT_FALSE(checkOutputWritable(folder + QStringLiteral("/new.png"), false, &error));
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(strerror(EROFS)))) << error.toStdString();
}

TEST(SafeWrites, TargetsFollowLinksWriteDevicesInPlaceAndRefuseFolders)
{
    gmtest::TestHome home;
    const QString dir = home.path();
    ASSERT_TRUE(gmtest::writeFile(home.file(QStringLiteral("real.txt")), "old"));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("real.txt")), home.file(QStringLiteral("link.txt"))));
    // The link's target does not exist yet: writing through the link has to create later.txt.
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("later.txt")), home.file(QStringLiteral("dangling.txt"))));
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("folder"))));
    ASSERT_EQ(mkfifo(QFile::encodeName(home.file(QStringLiteral("pipe"))).constData(), 0600), 0);
    // Two links that point at each other, so following them never arrives at a file.
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("loop1")), home.file(QStringLiteral("loop2"))));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("loop2")), home.file(QStringLiteral("loop1"))));

    using K = OutputTarget::Kind;
    const struct {
        const char *path;   // relative to the home, or absolute
        bool stdoutAllowed;
        // No value means that the path must be refused with a message.
        std::optional<K> kind;
        // Null leaves the resolved path unchecked.
        const char *writes; // the file written, relative to the home
    } cases[] = {
        {"new.txt", false, K::NewFile, "new.txt"},
        {"real.txt", false, K::Replace, "real.txt"},
        {"link.txt", false, K::Replace, "real.txt"},
        {"dangling.txt", false, K::NewFile, "later.txt"},
        {"./folder/../real.txt", false, K::Replace, "real.txt"},
        {"pipe", false, K::InPlace, "pipe"},
        {"/dev/null", false, K::InPlace, nullptr},
        {"-", true, K::StandardOutput, nullptr},
        {"-", false, std::nullopt, nullptr},
        {"folder", false, std::nullopt, nullptr},
        {"missing/x.txt", false, std::nullopt, nullptr},
        {"real.txt/x.txt", false, std::nullopt, nullptr},
        {"loop1", false, std::nullopt, nullptr},
        {"", false, std::nullopt, nullptr},
    };
    for (const auto &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        // Absolute paths, "-" and the empty path must reach the function as they are; prefixed
        // with the folder they would test something else.
        const QString full = path.startsWith(QLatin1Char('/')) || path == u"-" || path.isEmpty() ? path : dir + QLatin1Char('/') + path;
        QString error;
        const auto t = resolveOutputTarget(full, c.stdoutAllowed, &error);
        // Has to stop the test on a mismatch, since c.kind is dereferenced below whenever t has a
        // value.
        ASSERT_EQ(t.has_value(), c.kind.has_value()) << c.path << ": " << error.toStdString();
        if (!t) {
            EXPECT_FALSE(error.isEmpty()) << c.path;
            continue;
        }
        EXPECT_EQ(t->kind, *c.kind) << c.path;
        if (c.writes) {
            // The result has its links resolved, so the home folder must be resolved too; it may
            // itself lie behind a link.
            EXPECT_EQ(t->path, QFileInfo(dir).canonicalFilePath() + QLatin1Char('/') + QLatin1String(c.writes)) << c.path;
        }
    }

    // Writing through the link replaces its target and keeps the link.
    QString error;
    ASSERT_TRUE(writeFileAtomically(home.file(QStringLiteral("link.txt")), "new", &error)) << error.toStdString();
    // Renaming a temporary file over the link itself would turn it into a plain file and leave
    // real.txt with its old content.
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("link.txt"))).isSymLink());
    EXPECT_EQ(gmtest::readFile(home.file(QStringLiteral("real.txt"))), QByteArray("new"));
    ASSERT_TRUE(writeFileAtomically(home.file(QStringLiteral("dangling.txt")), "made", &error));
    EXPECT_EQ(gmtest::readFile(home.file(QStringLiteral("later.txt"))), QByteArray("made"));
    // A device is written in place and stays a device.
    ASSERT_TRUE(writeFileAtomically(QStringLiteral("/dev/null"), QByteArray(100000, 'x'), &error)) << error.toStdString();
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    // Replacing the device by a rename would leave a regular file here, which would harm the whole
    // machine when run as root.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // A folder is never replaced.
    EXPECT_FALSE(writeFileAtomically(home.file(QStringLiteral("folder")), "x", &error));
    EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("folder"))).isDir());
    EXPECT_TRUE(error.contains(QStringLiteral("folder"))) << error.toStdString();
}

TEST(SafeWrites, AReplacedFileKeepsItsPermissions)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("kept.mpr"));
    ASSERT_TRUE(gmtest::writeFile(path, "old"));
    // 0640 differs from the 0600 of a private temporary file and from the 0644 that a usual umask
    // gives, so it can hardly come about by chance.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    QString error;
    ASSERT_TRUE(writeProjectFile(path, ProjectParameters{}, &error)) << error.toStdString();
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask removes the file type bits and keeps the permissions with the set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SafeWrites, AFileNamedByALibraryIsCommittedOnlyWhenTheLibrarySucceeds)
{
    gmtest::TestHome home;
    const QString path = home.file(QStringLiteral("doc.pdf"));
    ASSERT_TRUE(gmtest::writeFile(path, "earlier"));
    QString error;
    // The library fails after writing half a file.
    EXPECT_FALSE(writeThroughTemporaryFile(path, [](const QString &temp, QString *e) {
        gmtest::writeFile(temp, "half");
        *e = QStringLiteral("the library gave up");
        return false;
    }, &error));
    // The callback's own message must arrive unchanged, with nothing added.
    EXPECT_EQ(error, QStringLiteral("the library gave up"));
    EXPECT_EQ(gmtest::readFile(path), QByteArray("earlier"));
    // The half-written temporary file has to be gone as well.
    EXPECT_EQ(filesIn(home.path()), QStringList{QStringLiteral("doc.pdf")});
    // The library claims success but wrote nothing.
    EXPECT_FALSE(writeThroughTemporaryFile(path, [](const QString &, QString *) { return true; }, &error));
    // Success without a file counts as a failure; trusting the return value alone could cost the
    // earlier file.
    EXPECT_EQ(gmtest::readFile(path), QByteArray("earlier"));
    // It works.
    ASSERT_TRUE(writeThroughTemporaryFile(path, [](const QString &temp, QString *) {
        return gmtest::writeFile(temp, "whole");
    }, &error)) << error.toStdString();
    EXPECT_EQ(gmtest::readFile(path), QByteArray("whole"));
    EXPECT_EQ(filesIn(home.path()), QStringList{QStringLiteral("doc.pdf")});
}

TEST(ResultFiles, WritesTheMosaicTextFileAndTheWorkCopy)
{
    gmtest::TestHome home;
    const MosaicResult r = sampleMosaic();
    QString error;
    ASSERT_TRUE(writeMosaicTextFile(r, home.path(), &error)) << error.toStdString();
    // The three counts come from the stats and the text rows follow. Every line ends in CR LF, the
    // last one too.
    EXPECT_EQ(gmtest::readFile(home.file(QStringLiteral("Glyphmeshed_text.txt"))),
              QByteArray("Number of characters: 60\r\nNumber of columns: 20\r\nNumber of rows: 3\r\n"
                         "xyzxyzxyzxyzxyzxyzxy\r\nzxyzxyzxyzxyzxyzxyzx\r\nyzxyzxyzxyzxyzxyzxyz\r\n"));

    ASSERT_TRUE(writeMosaicWorkCopy(r.image, home.path(), &error)) << error.toStdString();
    const QImage back(home.file(QStringLiteral("mosa32~.bmp")));
    ASSERT_FALSE(back.isNull());
    // The bitmap is lossless, but it may be read back in another pixel format, so it is converted
    // to that of r.image before the comparison.
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), r.image);

    // A missing folder is not created; the write fails and names the path.
    EXPECT_FALSE(writeMosaicTextFile(r, home.file(QStringLiteral("no/such/folder")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no/such/folder"))) << error.toStdString();
}
