#pragma once
// Checked, all-or-nothing file writing. Every file the program writes goes
// through here, so that a full disk, a size limit or a vanished folder is
// reported instead of leaving a cut-off file behind a success.
//
// A regular file is written under a temporary name in its own folder, every
// write is checked, the data is synced to disk, and only then is the file
// renamed over the old one: on any failure the old file is untouched and the
// temporary file is gone. A symbolic link is followed and its target
// replaced (the link stays a link). Character devices and pipes
// ("/dev/null", a FIFO) are written in place. Folders, block devices and
// sockets are refused. With `allowStandardOutput`, the name "-" writes to
// the process's standard output.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

namespace gm {

// Where a write to a path lands.
struct OutputTarget {
    enum class Kind {
        NewFile,        // nothing there yet: a new regular file
        Replace,        // an existing regular file, replaced whole
        InPlace,        // a character device or pipe, written as it is
        StandardOutput, // "-"
    };
    Kind kind = Kind::NewFile;
    QString path;       // the file actually written (a link's target), absolute
    // Identifies the file for "same file" comparisons: device and inode of
    // an existing file, else the absolute path in its canonical folder.
    QString identity;
};

// Works out where a write to `path` would land, without writing anything.
// Fails with a message for a folder, a special file other than a character
// device or pipe, a missing folder or a path that cannot be looked at.
std::optional<OutputTarget> resolveOutputTarget(const QString &path, bool allowStandardOutput,
                                                QString *errorMessage);

// The identity (as OutputTarget::identity) of an existing file or folder
// that is read, following links; empty when it does not exist.
QString existingFileIdentity(const QString &path);

// Checks now that `path` could be written: resolves it and, for a regular
// file, creates and removes a scratch file in its folder, so a read-only
// disk, a missing folder or a lack of permission shows before any work.
std::optional<OutputTarget> checkOutputWritable(const QString &path, bool allowStandardOutput,
                                                QString *errorMessage);

// Why `path` cannot be opened for reading, in the system's words
// ("Permission denied"); empty when it can.
QString readFailureReason(const QString &path);

// What a path given as an input names, as the system reports it.
enum class InputPathKind {
    File,        // a regular file that can be opened
    Stream,      // a pipe (FIFO) or standard output's peer: read it whole, once
    Missing,     // no such file
    Folder,
    Device,      // a character or block device (/dev/zero), a socket
    Unreachable, // a folder on the way cannot be entered (reason: the system's words)
    Unreadable,  // it exists but cannot be opened (reason: the system's words)
};
struct InputPath {
    InputPathKind kind = InputPathKind::Missing;
    QString reason;
    bool ok() const { return kind == InputPathKind::File || kind == InputPathKind::Stream; }
    // The fault in words that follow the file's name: "does not exist", "is a
    // folder, not a file", "cannot be reached: Permission denied"; empty when ok().
    QString problem() const;
};
InputPath inspectInputPath(const QString &path);

// Reads a pipe or standard input (path "-") whole, at most `limit` bytes.
// nullopt with a message (the system's reason, or that it is larger than
// the limit) when it cannot.
std::optional<QByteArray> readStreamWhole(const QString &path, qint64 limit, QString *errorMessage);

// "Could not write "<path>": <reason>" — the one form of every write error.
QString writeErrorMessage(const QString &path, const QString &reason);

// A write-only device over one output. open() starts the file (a temporary
// one for regular files); every write is checked and the first failure
// sticks; commit() syncs, closes and puts the file in place, and reports
// whether all of it worked. Destroying or discarding an uncommitted file
// removes the temporary file. Seeking is supported for regular files (some
// picture writers go back to patch headers). Small writes are gathered in a
// buffer, so writers that emit many tiny pieces (XML, picture encoders) do
// not pay a system call each; a failure then shows at the latest in commit().
class AtomicFile : public QIODevice
{
public:
    explicit AtomicFile(const QString &path, bool allowStandardOutput = false);
    ~AtomicFile() override;

    // Opens for writing (mode must be WriteOnly). On failure errorMessage() says why.
    bool open(OpenMode mode = QIODevice::WriteOnly) override;
    // Finishes the file; false with errorMessage() when anything failed,
    // including any earlier write. Regular files then keep their old content.
    bool commit();
    // Drops what was written (regular files only; a device got it already).
    void discard();

    bool isSequential() const override;
    bool seek(qint64 pos) override;
    qint64 size() const override;

    QString path() const { return m_path; }
    // The target actually written (after links), once opened.
    QString targetPath() const { return m_target.path; }
    // "Could not write "<path>": <reason>", or empty when all went well so far.
    QString errorMessage() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void fail(const QString &reason);
    void failErrno(int err);
    void closeDescriptor();
    bool flushBuffer();
    void startWriteback();

    QString m_path;
    bool m_allowStandardOutput;
    OutputTarget m_target;
    QString m_tempPath;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_writebackFrom = 0; // the staged file's bytes before this are on their way to the disk
    QByteArray m_buffer; // written, not yet handed to the system
    QString m_error;
};

// Writes bytes to path through an AtomicFile.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *errorMessage,
                         bool allowStandardOutput = false);

// For libraries that write a file by name: `write` is called with a
// temporary path in the target's folder and returns false with a message on
// failure; the temporary file is then checked (it must exist), synced and
// renamed over `path`. A device or pipe target gets the file's bytes copied
// to it. On failure nothing is left and an old file is untouched.
bool writeThroughTemporaryFile(const QString &path,
                               const std::function<bool(const QString &temporaryPath, QString *errorMessage)> &write,
                               QString *errorMessage);

// Moves an already written temporary file over its target (the same folder),
// keeping the permissions of a file it replaces. Used to commit a batch of
// staged outputs together.
bool replaceWithTemporaryFile(const QString &temporaryPath, const OutputTarget &target,
                              QString *errorMessage);

// A free temporary name in `folder`, hidden, derived from `name`.
QString temporaryNameIn(const QString &folder, const QString &name);

} // namespace gm
