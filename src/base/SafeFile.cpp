/*
 * Checks input paths, reads streams up to a limit, and writes output so that a regular file
 * changes only by the rename of a finished scratch file beside it. resolveOutputTarget decides the
 * way: standard output, devices and pipes take the bytes directly, regular files go through the
 * scratch file. AtomicFile needs open, writes and then commit, and without commit the scratch file
 * is dropped. writeThroughTemporaryFile serves writers that need a file name instead of a device.
 */
#include "base/SafeFile.h"

#include "base/BaseTexts.h"

#include "base/StopSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gm {

namespace {

// Takes the error number as a value, so a caller that has to clean up first can save errno before
// other calls change it.
QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Inode numbers are unique only within one file system, so the device number is part of the
// identity. Two links to one file give equal texts.
QString identityOf(const struct stat &st)
{
    return QStringLiteral("inode:%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

// "/a/b.png" gives "/a". In "/b.png" the slash is at 0 and left(0) would be empty, so the root is
// returned.
QString folderOf(const QString &absolutePath)
{
    const int slash = absolutePath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : absolutePath.left(slash);
}

QString nameOf(const QString &absolutePath)
{
    return absolutePath.mid(absolutePath.lastIndexOf(QLatin1Char('/')) + 1);
}

// Writes all of data to fd, retrying short writes and interruptions.
// Returns 0 or the errno of the failure.
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // One call is asked for 1 GiB at most, so 3 GiB take at least three rounds.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write of zero bytes sets no errno and would repeat forever, so it counts as an
        // input/output error.
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
    }
    return 0;
}

// Makes the rename of a new entry durable; a folder that cannot be synced
// (some file systems refuse) does not fail the write.
void syncFolder(const QString &folder)
{
    const int dfd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Gives a replacement file the permissions (and, when allowed, the owner)
// of the file it replaces.
void keepPermissions(int fd, const QString &oldFile)
{
    struct stat st;
    // If the old file is gone, the new one keeps the mode it was created with.
    if (::stat(encoded(oldFile).constData(), &st) != 0)
        return;
    if (fd >= 0) {
        ::fchmod(fd, st.st_mode & 07777);
        // Only the superuser may give a file away; anyone else keeps it.
        if (::geteuid() == 0) {
            // A refused change of owner does not fail the write.
            const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
            (void)ignored;
        }
    }
}

} // namespace

// Tries to open the file; an empty text means that it could be opened.
QString readFailureReason(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return QString();
    return file.errorString();
}

// Empty for the two kinds that can be read. Only Unreachable and Unreadable carry a system reason.
QString InputPath::problem() const
{
    switch (kind) {
    case InputPathKind::File:
    case InputPathKind::Stream:
        return QString();
    case InputPathKind::Missing:
        return baseText(BaseText::DoesNotExist);
    case InputPathKind::Folder:
        return baseText(BaseText::IsAFolder);
    case InputPathKind::Device:
        return baseText(BaseText::IsADevice);
    case InputPathKind::Unreachable:
        return baseText(BaseText::CannotBeReached).arg(reason);
    case InputPathKind::Unreadable:
        return baseText(BaseText::CannotBeRead).arg(reason);
    }
    return QString();
}

InputPath inspectInputPath(const QString &path)
{
    InputPath result;
    if (path == QLatin1String("-")) {
        result.kind = InputPathKind::Stream;
        return result;
    }
    // Qt's resource paths start with a colon and are unknown to stat. A file on disk called ":x"
    // has to be given as "./:x".
    if (path.startsWith(QLatin1Char(':'))) { // a file shipped inside the program
        const QFileInfo info(path);
        result.kind = !info.exists() ? InputPathKind::Missing : info.isDir() ? InputPathKind::Folder : InputPathKind::File;
        return result;
    }
    struct stat st;
    if (path.isEmpty() || ::stat(encoded(path).constData(), &st) != 0) {
        // An empty path counts as missing without asking the system. ENOTDIR means that a part of
        // the path is a file, as in "a.txt/b", so nothing can be there either.
        const int err = path.isEmpty() ? ENOENT : errno;
        if (err == ENOENT || err == ENOTDIR) {
            result.kind = InputPathKind::Missing;
        } else {
            result.kind = InputPathKind::Unreachable;
            result.reason = systemReason(err);
        }
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.kind = InputPathKind::Folder;
        return result;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
        result.kind = InputPathKind::Device;
        return result;
    }
    // A pipe is not opened on trial: opening and closing its reading end could release a waiting
    // writer and then break its pipe.
    if (S_ISFIFO(st.st_mode)) {
        result.kind = InputPathKind::Stream;
        return result;
    }
    // Opened without blocking and closed again: only the permission is asked.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.kind = InputPathKind::Unreadable;
        result.reason = systemReason(errno);
        return result;
    }
    ::close(fd);
    result.kind = InputPathKind::File;
    return result;
}

// An empty stream is a success with an empty array; only nullopt means failure. Opening a named
// pipe waits here until a writer comes.
std::optional<QByteArray> readStreamWhole(const QString &path, qint64 limit, QString *errorMessage)
{
    const bool standardInput = path == QLatin1String("-");
    const int fd = standardInput ? STDIN_FILENO : ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errorMessage)
            *errorMessage = systemReason(errno);
        return std::nullopt;
    }
    QByteArray data;
    int err = 0;
    for (;;) {
        const qsizetype chunk = 1 << 16;
        const qsizetype before = data.size();
        // Stops as soon as the limit is passed, so at most one chunk beyond it is held. With a
        // limit of 1048576, sixteen full chunks reach it exactly, and one more read must tell the
        // end from an excess.
        if (before > limit)
            break;
        data.resize(before + chunk);
        const ssize_t n = ::read(fd, data.data() + before, size_t(chunk));
        if (n < 0 && errno == EINTR) {
            // Takes back the space added for this read; otherwise the array would keep bytes that
            // were not read.
            data.resize(before);
            continue;
        }
        if (n <= 0) {
            err = n < 0 ? errno : 0;
            data.resize(before);
            break;
        }
        data.resize(before + n);
    }
    // Standard input belongs to the process and stays open. The read error is already in err, so
    // close cannot overwrite it.
    if (!standardInput)
        ::close(fd);
    if (err != 0) {
        if (errorMessage)
            *errorMessage = systemReason(err);
        return std::nullopt;
    }
    if (data.size() > limit) {
        // The shift turns bytes into whole MB, rounded down: 5242880 gives 5.
        if (errorMessage)
            *errorMessage = baseText(BaseText::LargerThanMB).arg(limit >> 20);
        return std::nullopt;
    }
    return data;
}

QString writeErrorMessage(const QString &path, const QString &reason)
{
    // Both values go in with one arg call, so a "%2" inside the path is not taken for a place to
    // fill.
    return baseText(BaseText::CouldNotWrite).arg(QDir::toNativeSeparators(path), reason);
}

// Made like the identity of an existing target, so the two can be compared to see whether input
// and output are one file. An empty result means that stat failed and must not count as a match.
QString existingFileIdentity(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(encoded(path).constData(), &st) != 0)
        return QString();
    return identityOf(st);
}

// Looks first for "-", then for an existing file, and last follows links that lead to nothing yet.
// Refusals name the path as the caller gave it, not the end of a link. Nothing is created or
// opened here.
std::optional<OutputTarget> resolveOutputTarget(const QString &path, bool allowStandardOutput,
                                                QString *errorMessage)
{
    auto refuse = [&](const QString &reason) -> std::optional<OutputTarget> {
        if (errorMessage)
            *errorMessage = writeErrorMessage(path, reason);
        return std::nullopt;
    };
    if (path.isEmpty())
        return refuse(baseText(BaseText::NoFileName));
    if (path == QLatin1String("-")) {
        if (!allowStandardOutput)
            return refuse(baseText(BaseText::StdoutCannotTake));
        OutputTarget t;
        t.kind = OutputTarget::Kind::StandardOutput;
        t.path = path;
        t.identity = QStringLiteral("stdout");
        return t;
    }

    // An existing file is looked at through every link (this also reads the
    // process's own links such as /dev/stdout right).
    struct stat st;
    if (::stat(encoded(path).constData(), &st) == 0) {
        OutputTarget t;
        t.identity = identityOf(st);
        if (S_ISREG(st.st_mode)) {
            t.kind = OutputTarget::Kind::Replace;
            // The real path is needed because a rename onto a link would replace the link and
            // leave the file behind it unchanged. It is empty if the file vanished after stat.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            t.path = canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
            return t;
        }
        // A rename would put a regular file in the place of the device or pipe, so these are
        // written directly.
        if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
            t.kind = OutputTarget::Kind::InPlace;
            t.path = QFileInfo(path).absoluteFilePath();
            return t;
        }
        if (S_ISDIR(st.st_mode))
            return refuse(baseText(BaseText::ItIsAFolder));
        return refuse(baseText(BaseText::SpecialFile));
    }
    // Follow the chain of links by hand so that a link to a file that does
    // not exist yet creates that file (as writing through it would).
    QString current = QFileInfo(path).absoluteFilePath();
    for (int depth = 0;; ++depth) {
        // Two links that point at each other would go round forever; after 41 rounds this gives
        // the system's own "too many links" error.
        if (depth > 40)
            return refuse(systemReason(ELOOP));
        struct stat lst;
        if (::lstat(encoded(current).constData(), &lst) != 0) {
            // Only ENOENT means that the name is free. Other errors, such as a folder that may not
            // be searched, are refused.
            if (errno != ENOENT)
                return refuse(systemReason(errno));
            // Nothing there: a new file in an existing folder.
            const QString folder = folderOf(current);
            struct stat fst;
            if (::stat(encoded(folder).constData(), &fst) != 0)
                return refuse(baseText(BaseText::FolderCannotBeUsed)
                                  .arg(QDir::toNativeSeparators(folder), systemReason(errno)));
            if (!S_ISDIR(fst.st_mode))
                return refuse(baseText(BaseText::NotAFolder).arg(QDir::toNativeSeparators(folder)));
            OutputTarget t;
            t.kind = OutputTarget::Kind::NewFile;
            // With the folder's real path, two spellings of the same new file get the same
            // identity.
            const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
            t.path = (canonicalFolder.isEmpty() ? folder : canonicalFolder) + QLatin1Char('/') + nameOf(current);
            // For a file in the root the folder is "/", and "/" + "/" + "x.png" would start with
            // two slashes.
            if (t.path.startsWith(QLatin1String("//")))
                t.path.remove(0, 1);
            t.identity = QStringLiteral("path:") + t.path;
            return t;
        }
        if (S_ISLNK(lst.st_mode)) {
            char buffer[PATH_MAX];
            // readlink adds no final zero, so the text is cut by the returned length.
            const ssize_t n = ::readlink(encoded(current).constData(), buffer, sizeof buffer - 1);
            if (n < 0)
                return refuse(systemReason(errno));
            const QString link = QFile::decodeName(QByteArray(buffer, n));
            // A relative link counts from the folder that holds it: "/a/link" with the text "b/c"
            // leads to "/a/b/c". An absolute link is taken as it is.
            current = QDir::cleanPath(QDir(folderOf(current)).absoluteFilePath(link));
            continue;
        }
        // Something other than a link is here although stat found nothing, for example a file that
        // another process has just created. It is sorted as above.
        OutputTarget t;
        t.identity = identityOf(lst);
        if (S_ISREG(lst.st_mode)) {
            t.kind = OutputTarget::Kind::Replace;
            const QString canonical = QFileInfo(current).canonicalFilePath();
            t.path = canonical.isEmpty() ? current : canonical;
            return t;
        }
        if (S_ISCHR(lst.st_mode) || S_ISFIFO(lst.st_mode)) {
            t.kind = OutputTarget::Kind::InPlace;
            t.path = current;
            return t;
        }
        if (S_ISDIR(lst.st_mode))
            return refuse(baseText(BaseText::ItIsAFolder));
        return refuse(baseText(BaseText::SpecialFile));
    }
}

// The scratch name lies in the target's folder, because a rename works only within one file
// system. An example is ".out.png.1234-0.part" for process 1234. The name is not reserved.
QString temporaryNameIn(const QString &folder, const QString &name)
{
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const QString candidate = QStringLiteral("%1/.%2.%3-%4.part")
                                      .arg(folder, name)
                                      .arg(::getpid())
                                      .arg(counter.fetch_add(1));
        struct stat st;
        // lstat also sees links that lead nowhere, so such a name counts as taken.
        if (::lstat(encoded(candidate).constData(), &st) != 0)
            return candidate;
    }
}

namespace {

// Creates a new, empty temporary file beside the target. Returns the
// descriptor or -1 with errno set.
int createTemporary(const QString &folder, const QString &name, QString *tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = temporaryNameIn(folder, name);
        const int fd = createStagedFile(candidate, O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *tempPath = candidate;
            return fd;
        }
        // Another process may take the name between the look and the creation; then the next one
        // is tried, up to 100 times. Other errors would meet a new name as well and end the
        // search.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

// Tests the target without changing its contents. A regular one is tested by making and removing a
// scratch file beside it, since the later rename depends on the folder and not on the file's own
// mode: a read-only "out.png" in a writable folder passes.
std::optional<OutputTarget> checkOutputWritable(const QString &path, bool allowStandardOutput,
                                                QString *errorMessage)
{
    auto target = resolveOutputTarget(path, allowStandardOutput, errorMessage);
    if (!target)
        return std::nullopt;
    switch (target->kind) {
    case OutputTarget::Kind::StandardOutput:
        return target;
    case OutputTarget::Kind::InPlace:
        // Only asks for the permission; opening a pipe for writing would wait for a reader.
        if (::access(encoded(target->path).constData(), W_OK) != 0) {
            if (errorMessage)
                *errorMessage = writeErrorMessage(path, systemReason(errno));
            return std::nullopt;
        }
        return target;
    case OutputTarget::Kind::NewFile:
    case OutputTarget::Kind::Replace: {
        QString scratch;
        const int fd = createTemporary(folderOf(target->path), nameOf(target->path), &scratch);
        if (fd < 0) {
            if (errorMessage)
                *errorMessage = writeErrorMessage(path, systemReason(errno));
            return std::nullopt;
        }
        ::close(fd);
        removeStagedFile(scratch);
        return target;
    }
    }
    return target;
}

bool replaceWithTemporaryFile(const QString &temporaryPath, const OutputTarget &target,
                              QString *errorMessage)
{
    // The permissions must be copied before the rename, which removes the old file they are read
    // from. A read-only descriptor is enough for that.
    if (target.kind == OutputTarget::Kind::Replace) {
        const int fd = ::open(encoded(temporaryPath).constData(), O_RDONLY | O_CLOEXEC);
        keepPermissions(fd, target.path);
        if (fd >= 0)
            ::close(fd);
    }
    if (const int err = renameStagedFile(temporaryPath, target.path)) {
        // When the rename fails the target is still the old file, and only the scratch file has to
        // go.
        removeStagedFile(temporaryPath);
        if (errorMessage)
            *errorMessage = writeErrorMessage(target.path, systemReason(err));
        return false;
    }
    syncFolder(folderOf(target.path));
    return true;
}

// ---------------------------------------------------------------------------

AtomicFile::AtomicFile(const QString &path, bool allowStandardOutput)
    : m_path(path), m_allowStandardOutput(allowStandardOutput)
{
}

AtomicFile::~AtomicFile()
{
    // commit closes the device, so a file still open here was not committed and its scratch file
    // is dropped.
    if (isOpen())
        discard();
}

void AtomicFile::fail(const QString &reason)
{
    // The first reason is kept; later failures often only follow from it.
    if (m_error.isEmpty())
        m_error = writeErrorMessage(m_path, reason);
    setErrorString(m_error);
}

void AtomicFile::failErrno(int err)
{
    fail(systemReason(err));
}

bool AtomicFile::open(OpenMode mode)
{
    // Unbuffered and Truncate are masked out and the rest must be exactly WriteOnly, so ReadWrite,
    // Append and Text are refused.
    if (isOpen() || (mode & ~(QIODevice::Unbuffered | QIODevice::Truncate)) != QIODevice::WriteOnly) {
        fail(baseText(BaseText::OpenedOnce));
        return false;
    }
    m_error.clear();
    QString error;
    const auto target = resolveOutputTarget(m_path, m_allowStandardOutput, &error);
    if (!target) {
        m_error = error;
        setErrorString(error);
        return false;
    }
    m_target = *target;
    switch (m_target.kind) {
    case OutputTarget::Kind::StandardOutput:
        m_fd = STDOUT_FILENO;
        break;
    case OutputTarget::Kind::InPlace:
        // There is no create or truncate flag, as the target is an existing device or pipe. A pipe
        // waits here for its reader.
        m_fd = ::open(encoded(m_target.path).constData(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) {
            failErrno(errno);
            return false;
        }
        break;
    case OutputTarget::Kind::NewFile:
    case OutputTarget::Kind::Replace:
        // Only this case sets m_tempPath. Empty, it tells startWriteback, commit and discard that
        // there is no scratch file.
        m_fd = createTemporary(folderOf(m_target.path), nameOf(m_target.path), &m_tempPath);
        if (m_fd < 0) {
            failErrno(errno);
            return false;
        }
        if (m_target.kind == OutputTarget::Kind::Replace)
            keepPermissions(m_fd, m_target.path);
        break;
    }
    m_size = 0;
    m_writebackFrom = 0;
    // Unbuffered, because writeData keeps its own buffer.
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool AtomicFile::isSequential() const
{
    return m_target.kind == OutputTarget::Kind::InPlace || m_target.kind == OutputTarget::Kind::StandardOutput;
}

bool AtomicFile::seek(qint64 pos)
{
    if (isSequential() || m_fd < 0 || pos < 0)
        return false;
    // The buffered bytes belong at the old offset and must be written before it moves.
    if (!flushBuffer())
        return false;
    if (::lseek(m_fd, pos, SEEK_SET) != pos) {
        failErrno(errno);
        return false;
    }
    return QIODevice::seek(pos);
}

qint64 AtomicFile::size() const
{
    // m_size also counts bytes that still wait in the buffer.
    return isSequential() ? 0 : m_size;
}

qint64 AtomicFile::readData(char *, qint64)
{
    return -1;
}

namespace {
constexpr qsizetype kWriteBufferBytes = 256 * 1024;
// A file being staged has its written part sent to the disk every this many
// bytes, so the sync in commit() waits only for the last of it.
constexpr qint64 kWritebackBytes = qint64(4) << 20;
}

void AtomicFile::startWriteback()
{
#if defined(__linux__)
    if (m_tempPath.isEmpty() || m_fd < 0)
        return;
    const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    // After 3 MiB nothing happens; at 4 MiB the range is sent and the mark moves up. After a seek
    // backwards the difference is negative, so no range is sent.
    if (end - m_writebackFrom < kWritebackBytes)
        return;
    // Only starts the writing; errors show in the sync at the end.
    ::sync_file_range(m_fd, m_writebackFrom, end - m_writebackFrom, SYNC_FILE_RANGE_WRITE);
    m_writebackFrom = end;
#endif
}

bool AtomicFile::flushBuffer()
{
    if (m_buffer.isEmpty())
        return !failed();
    const int err = m_fd < 0 ? EBADF : writeAll(m_fd, m_buffer.constData(), m_buffer.size());
    // Cleared after a failure too: the bytes are lost, and the recorded error makes commit refuse
    // the file.
    m_buffer.clear();
    if (err) {
        failErrno(err);
        return false;
    }
    startWriteback();
    return !failed();
}

// Returning the full size means that the bytes were accepted, not that they are on the disk; a
// late error shows in a following write or in commit.
qint64 AtomicFile::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || failed())
        return -1;
    // With 200000 bytes waiting and 100000 coming, the sum passes 262144, so the old bytes go out
    // first. This also keeps the order when a large block skips the buffer below.
    if (m_buffer.size() + size > kWriteBufferBytes && !flushBuffer())
        return -1;
    if (size >= kWriteBufferBytes) {
        if (const int err = writeAll(m_fd, data, size)) {
            failErrno(err);
            return -1;
        }
        startWriteback();
    } else {
        if (m_buffer.capacity() < kWriteBufferBytes)
            m_buffer.reserve(kWriteBufferBytes);
        m_buffer.append(data, size);
    }
    // pos() is still the offset before this block, since QIODevice moves it after the return.
    // Rewriting an earlier part does not shrink the size.
    if (!isSequential())
        m_size = std::max(m_size, pos() + size);
    return size;
}

void AtomicFile::closeDescriptor()
{
    // Standard output belongs to the process and is left open.
    if (m_fd >= 0 && m_fd != STDOUT_FILENO)
        ::close(m_fd);
    m_fd = -1;
}

bool AtomicFile::commit()
{
    if (!isOpen()) {
        if (m_error.isEmpty())
            fail(baseText(BaseText::NotOpened));
        return false;
    }
    // The result can be ignored, as the recorded error is tested below.
    flushBuffer();
    // From here isOpen() is false and the destructor does nothing more, so each failing path below
    // must remove the scratch file itself.
    QIODevice::close();
    if (failed()) {
        closeDescriptor();
        if (!m_tempPath.isEmpty())
            removeStagedFile(m_tempPath);
        m_tempPath.clear();
        return false;
    }
    switch (m_target.kind) {
    case OutputTarget::Kind::StandardOutput:
        m_fd = -1;
        return true;
    case OutputTarget::Kind::InPlace: {
        // Closing may report a late write error. After EINTR the descriptor counts as closed and
        // is not closed again.
        const int rc = ::close(m_fd);
        m_fd = -1;
        if (rc != 0 && errno != EINTR) {
            failErrno(errno);
            return false;
        }
        return true;
    }
    case OutputTarget::Kind::NewFile:
    case OutputTarget::Kind::Replace:
        break;
    }
    // A delayed-allocation file system may only now find the disk full.
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        failErrno(errno);
    } else if (::close(m_fd) != 0 && errno != EINTR) {
        // The failed close has still used up the descriptor; closeDescriptor must not close the
        // number again, as it may already belong to another file.
        m_fd = -1;
        failErrno(errno);
    }
    if (failed()) {
        closeDescriptor();
        removeStagedFile(m_tempPath);
        m_tempPath.clear();
        return false;
    }
    m_fd = -1;
    QString error;
    const QString temp = m_tempPath;
    m_tempPath.clear();
    // The rename comes after the sync: in the other order a crash could leave the target's name on
    // a file whose data had not reached the disk.
    if (const int err = renameStagedFile(temp, m_target.path)) {
        failErrno(err);
        removeStagedFile(temp);
        return false;
    }
    syncFolder(folderOf(m_target.path));
    return true;
}

// Can be called again or after commit, since each step first tests whether there is something left
// to do. Bytes already sent to a device or standard output cannot be taken back.
void AtomicFile::discard()
{
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
    closeDescriptor();
    if (!m_tempPath.isEmpty())
        removeStagedFile(m_tempPath);
    m_tempPath.clear();
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *errorMessage,
                         bool allowStandardOutput)
{
    AtomicFile file(path, allowStandardOutput);
    // The steps stop at the first failure, so commit runs only after a complete write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (errorMessage)
            *errorMessage = file.errorMessage();
        file.discard();
        return false;
    }
    return true;
}

// The writer gets a scratch name that does not exist yet and must create the file itself. On
// failure it returns false, with or without a message.
bool writeThroughTemporaryFile(const QString &path,
                               const std::function<bool(const QString &temporaryPath, QString *errorMessage)> &write,
                               QString *errorMessage)
{
    // The false refuses "-", so standard output is not possible here.
    const auto target = resolveOutputTarget(path, false, errorMessage);
    if (!target)
        return false;
    const bool regular = target->kind == OutputTarget::Kind::NewFile || target->kind == OutputTarget::Kind::Replace;
    // A device gets the bytes of a scratch file made in the temporary folder.
    const QString folder = regular ? folderOf(target->path) : QDir::tempPath();
    const QString temp = temporaryNameIn(folder, nameOf(target->path));
    // Registered before the writer runs, so the name is known while the file is being written.
    addStagedFile(temp);
    auto cleanup = [&] { removeStagedFile(temp); };
    QString error;
    if (!write(temp, &error)) {
        cleanup();
        if (errorMessage)
            // The writer knows only the scratch name; the user knows the file they named.
            *errorMessage = error.isEmpty() ? writeErrorMessage(path, baseText(BaseText::WriterFailed))
                                            : error.replace(QDir::toNativeSeparators(temp), QDir::toNativeSeparators(path))
                                                  .replace(temp, path);
        return false;
    }
    const int fd = ::open(encoded(temp).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        cleanup();
        if (errorMessage)
            *errorMessage = writeErrorMessage(path, systemReason(err));
        return false;
    }
    if (!regular) {
        QFile scratch;
        QByteArray bytes;
        if (scratch.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            bytes = scratch.readAll();
        ::close(fd);
        cleanup();
        return writeFileAtomically(path, bytes, errorMessage);
    }
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    // Saved at once, because the close that follows may set errno anew.
    const int syncErr = errno;
    const bool closed = ::close(fd) == 0;
    const int closeErr = errno;
    if (!synced || !closed) {
        cleanup();
        if (errorMessage)
            *errorMessage = writeErrorMessage(path, systemReason(!synced ? syncErr : closeErr));
        return false;
    }
    // The data is synced by now, so the rename cannot put an unwritten file in the target's place.
    return replaceWithTemporaryFile(temp, *target, errorMessage);
}

} // namespace gm
