#pragma once
// Ending on a signal without leaving files behind.
//
// Every file the program creates only to rename it later (the hidden
// temporary files of SafeFile, the staged outputs of the command-line tool,
// a movie being encoded) is listed here from before it exists until it is in
// place or removed. When SIGINT or SIGTERM ends a command-line program, the
// listed files are removed, a message goes to standard error and the program
// ends with 128 + the signal (130, 143). SIGXFSZ is ignored, so a write past
// the file size limit fails with EFBIG and goes through the ordinary failure
// path.
//
// The signal handler itself only wakes a watcher thread; the watcher does
// the work with the list locked, so a file is never renamed into place or
// created after the watcher has looked.
//
// By default the stop is immediate: whatever runs is abandoned. Work that can
// end cleanly at a step boundary (a movie at its next frame) holds a
// CooperativeStop while it runs: a signal then only makes stopRequested()
// true, and the work ends through exitOnStop(). A second signal, or a work
// that does not stop within a few seconds, ends the program immediately.

#include <QString>

#include <sys/types.h>

namespace gm {

// ---- the list of staged files ----------------------------------------------

// Lists `path` as a file to remove should the program end on a signal. It
// need not exist yet. A path listed twice needs two drops.
void addStagedFile(const QString &path);
// The file at `path` is no longer the program's to remove (it was put in
// place, or removed by its writer).
void dropStagedFile(const QString &path);
// Creates `path` with ::open(path, flags | O_CREAT | O_EXCL, mode) and lists
// it, in one step. The descriptor, or -1 with errno set.
int createStagedFile(const QString &path, int flags, mode_t mode);
// Renames the listed file `from` to `to` and drops `from`, in one step.
// 0, or the errno of the failed rename (then `from` stays listed).
int renameStagedFile(const QString &from, const QString &to);
// Removes the file at `path` and drops it.
void removeStagedFile(const QString &path);
// Removes every listed file now and empties the list (a window that quits
// while a save is still running).
void removeStagedFiles();
// How many files are listed (for tests).
int stagedFileCount();

// Removes from `folder` the staged files that a run of this program left
// when it was killed (SIGKILL, a power cut): regular files of this user in
// one of the program's own staged forms,
//   .gm<PID>-<name>                (outputs and movies being written)
//   .<name>.<PID>-<N>.part          (temporary files of SafeFile)
// whose process is no longer running. Nothing else is touched. Listing a
// file (addStagedFile, createStagedFile) does this once per folder and
// process; the number of files removed.
int removeAbandonedStagedFiles(const QString &folder);

// ---- stop signals ----------------------------------------------------------

// For a command-line program, once at start: SIGINT, SIGTERM and SIGHUP (the
// terminal closed) remove the staged files and end the program with 130 /
// 143 / 129 after the message "<programName>: stopped by SIGINT; unfinished
// files removed"; SIGHUP stays ignored when it was ignored at start (nohup).
// SIGXFSZ is ignored. False when the handlers cannot be set up.
bool installStopSignals(const char *programName);
// Where the stop message goes (standard error unless set): a program that
// takes standard error over for library messages gives its own here.
void setStopMessageDescriptor(int fd);

// Whether a stop signal has arrived (only seen while a CooperativeStop
// is held; otherwise the program has already ended).
bool stopRequested();
// 128 + the signal that asked for the stop (130, 143, 129), or 0.
int stopExitCode();

// Removes every staged file, writes the stop message and ends the program
// with stopExitCode(). For work that saw stopRequested().
[[noreturn]] void exitOnStop();

// While one is held, the stop signals only make stopRequested() true; the
// holder checks it at each step and, when it is, cleans up and calls
// exitOnStop(). If it still runs some seconds after the signal, or a second
// signal comes, the program ends at once. Letting the scope go after a stop
// was requested ends the program through exitOnStop() (a stop is never lost).
class CooperativeStop
{
public:
    CooperativeStop();
    ~CooperativeStop();
    CooperativeStop(const CooperativeStop &) = delete;
    CooperativeStop &operator=(const CooperativeStop &) = delete;
};

} // namespace gm
