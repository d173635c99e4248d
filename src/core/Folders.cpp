/*
 * Works out where the program's folders lie, makes them, and fills some with the files built in as
 * Qt resources. A Folders value comes from underRoot() or fromEnvironment(), which set
 * documentsFolder before fillDocuments() derives its subfolders. create() must run before
 * installShippedFiles() so that failures to make a folder are reported first; createAndInstall()
 * keeps that order. beginFolderPreparation() runs the pair on a helper thread and prepareFolders()
 * joins it, both through the single Preparation object, whose lock guards starting and joining.
 */
#include "core/Folders.h"

#include "base/SafeFile.h"
#include "base/StartThread.h"
#include "base/ThreadBudget.h"
#include "lang/LanguageTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gm {

namespace {

QString clean(const QString &path)
{
    // An empty path stays empty: fromEnvironment() tests for that to fall back on the home folder.
    if (path.isEmpty())
        return path;
    QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The size test keeps the root "/" from being chopped down to nothing.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString runningProgramFolder()
{
    // applicationDirPath() needs the application object; before it exists, the current folder
    // stands in, so the value can differ between an early and a later call.
    if (QCoreApplication::instance())
        return clean(QCoreApplication::applicationDirPath());
    return clean(QDir::currentPath());
}

// Reads documentsFolder, so the caller must have set it already.
void fillDocuments(Folders &f)
{
    f.sourcesFolder = f.documentsFolder + QStringLiteral("/Sources");
    f.texturesFolder = f.documentsFolder + QStringLiteral("/Textures");
    f.projectsFolder = f.documentsFolder + QStringLiteral("/Projects");
    f.masksFolder = f.documentsFolder + QStringLiteral("/Masks");
}

// Shipped files: the resource folder, the name filter and where they go.
struct Shipped {
    const char *resourceFolder;
    const char *filter;
    // A pointer to member, so one static table serves whichever Folders object
    // installShippedFiles() is called on.
    QString Folders::*target;
};
const Shipped kShipped[] = {
    {":/masks", "*", &Folders::masksFolder},
    {":/textures", "*", &Folders::texturesFolder},
    {":/projects", "*.mpr", &Folders::projectsFolder},
    {":/languages", "*.lan", &Folders::languagesFolder},
};

} // namespace

Folders Folders::underRoot(const QString &root)
{
    // absolutePath() resolves a relative root against the current folder, so a later change of
    // that folder does not move the paths.
    const QString r = clean(QDir(root).absolutePath());
    Folders f;
    // Makes create() include the pictures and desktop folders, which here are the program's to
    // make.
    f.underHome = true;
    f.programFolder = runningProgramFolder();
    f.dllFolder = f.programFolder + QStringLiteral("/DLL");
    f.settingsFolder = r + QStringLiteral("/settings");
    f.documentsFolder = r + QStringLiteral("/documents");
    fillDocuments(f);
    f.languagesFolder = r + QStringLiteral("/languages");
    f.workFolder = r + QStringLiteral("/work");
    f.picturesFolder = r + QStringLiteral("/pictures");
    f.desktopFolder = r + QStringLiteral("/desktop");
    return f;
}

Folders Folders::fromEnvironment()
{
    const QString home = qEnvironmentVariable("GLYPHMESH_HOME");
    // A variable set to an empty text counts as not set.
    if (!home.isEmpty())
        return underRoot(home);

    auto location = [](QStandardPaths::StandardLocation l) {
        return clean(QStandardPaths::writableLocation(l));
    };
    Folders f;
    f.programFolder = runningProgramFolder();
    f.dllFolder = f.programFolder + QStringLiteral("/DLL");
    f.settingsFolder = location(QStandardPaths::GenericConfigLocation) + QStringLiteral("/glyphmesh");
    QString documents = location(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = clean(QDir::homePath());
    f.documentsFolder = documents + QStringLiteral("/Glyphmesh");
    fillDocuments(f);
    f.languagesFolder = location(QStandardPaths::GenericDataLocation) + QStringLiteral("/glyphmesh/languages");
    // A per-user folder rather than a fixed name in the shared /tmp, which
    // another user could occupy first.
    f.workFolder = location(QStandardPaths::GenericCacheLocation) + QStringLiteral("/glyphmesh/work");
    f.picturesFolder = location(QStandardPaths::PicturesLocation);
    if (f.picturesFolder.isEmpty())
        f.picturesFolder = clean(QDir::homePath());
    f.desktopFolder = location(QStandardPaths::DesktopLocation);
    return f;
}

QString Folders::manualFile() const
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/glyphmesh/manual/index.html"));
}

bool Folders::create(QString *errorMessage) const
{
    QStringList folders = {settingsFolder,  settingsFolder + QStringLiteral("/Settings"),
                           documentsFolder, sourcesFolder,
                           texturesFolder,  projectsFolder,
                           masksFolder,     languagesFolder,
                           workFolder};
    if (underHome)
        folders << picturesFolder << desktopFolder;
    for (const QString &f : std::as_const(folders)) {
        // A location the platform does not offer is empty and is passed over, not treated as an
        // error.
        if (f.isEmpty())
            continue;
        // mkpath() also succeeds when the folder exists, so a repeated call does no harm. A
        // failure ends the loop, and the folders made before it stay.
        if (!QDir().mkpath(f)) {
            if (errorMessage)
                *errorMessage = langMessage(115).arg(QDir::toNativeSeparators(f));
            return false;
        }
    }
    return true;
}

// Works in three steps: list the missing files on the calling thread, copy them on up to `threads`
// threads, then read the outcomes in list order.
bool Folders::installShippedFiles(QString *errorMessage, QStringList *written, int threads) const
{
    struct Copy {
        QString source, dest;
        bool ok = false;
        QString error;
    };
    // Complete before a thread starts: the workers keep references into it, which a later
    // push_back could invalidate.
    std::vector<Copy> copies;
    for (const Shipped &s : kShipped) {
        const QString target = this->*(s.target);
        QDirIterator it(QString::fromLatin1(s.resourceFolder), {QString::fromLatin1(s.filter)}, QDir::Files);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString dest = target + QLatin1Char('/') + it.fileName();
            if (QFileInfo::exists(dest))
                continue;
            if (!QDir().mkpath(target)) {
                if (errorMessage)
                    *errorMessage = langMessage(115).arg(QDir::toNativeSeparators(target));
                return false;
            }
            copies.push_back({source, dest, false, QString()});
        }
    }
    auto copy = [](Copy &c) {
        QFile in(c.source);
        if (!in.open(QIODevice::ReadOnly)) {
            c.error = langMessage(117).arg(c.source);
            return;
        }
        // Written anew rather than copied, so the copy is an ordinary
        // writable file and not read-only like the resource.
        c.ok = writeFileAtomically(c.dest, in.readAll(), &c.error);
    };
    // Each file is synced to disk: side by side, the syncs share the file
    // system's commits instead of waiting for one each.
    std::atomic<size_t> next{0};
    // Each next++ hands out a different index, so two threads do not share a Copy and its result
    // needs no lock. A thread stops when its index reaches the size: with 3 copies, indices 0 to 2
    // are worked on and higher ones end the loops.
    auto work = [&] {
        for (size_t i = next++; i < copies.size(); i = next++)
            copy(copies[i]);
    };
    std::vector<std::thread> helpers;
    const size_t wanted = std::min<size_t>(std::max(threads, 1), copies.size());
    // Starts at 1 because the calling thread is a worker too: 8 threads and 3 copies give 2
    // helpers. If a helper cannot be had, the loop stops and the remaining workers share the whole
    // list.
    for (size_t i = 1; i < wanted && startThread(helpers, work); ++i) {
    }
    work();
    // The joins must come before the results are read, and before the locals the workers refer to
    // go away.
    for (std::thread &t : helpers)
        t.join();
    // The first failure in list order is the one reported. Copies after it may have been written
    // all the same, but are not added to *written.
    for (const Copy &c : copies) {
        if (!c.ok) {
            if (errorMessage)
                *errorMessage = c.error;
            return false;
        }
        if (written)
            *written << c.dest;
    }
    return true;
}

namespace {

// The folders a preparation makes and fills are the same: the program's own
// folder (known only once Qt has started) is not among them.
bool sameWrittenFolders(const Folders &a, const Folders &b)
{
    Folders x = a, y = b;
    x.programFolder = y.programFolder = QString();
    x.dllFolder = y.dllFolder = QString();
    return x == y;
}

bool createAndInstall(const Folders &folders, QString *errorMessage)
{
    // The copies wait on the disk, not the processor: a few side by side, within the budget.
    return folders.create(errorMessage) && folders.installShippedFiles(errorMessage, nullptr, std::min(threadBudget(), 8));
}

// The one preparation begun ahead. Its thread is joined before the program's
// statics go, even when nobody took the outcome.
struct Preparation {
    std::mutex lock;
    // Empty when no preparation is waiting to be joined; beginFolderPreparation() and
    // prepareFolders() both decide by that.
    std::vector<std::thread> thread;
    Folders folders;
    bool ok = false;
    QString error;

    ~Preparation() { join(); }
    void join()
    {
        for (std::thread &t : thread)
            t.join();
        // Lets join() be called again, as the destructor does, without joining a thread twice.
        thread.clear();
    }
};

Preparation &preparation()
{
    static Preparation p;
    return p;
}

} // namespace

void beginFolderPreparation(const Folders &folders, std::function<void(const Folders &)> then)
{
    Preparation &p = preparation();
    const std::lock_guard<std::mutex> hold(p.lock);
    // A preparation not yet taken is left alone, even when it was begun for other folders.
    if (!p.thread.empty())
        return;
    // Stored before the thread starts, since the thread reads this copy and not the caller's
    // argument.
    p.folders = folders;
    startThread(p.thread, [&p, then = std::move(then)] {
        // The helper writes ok and error without the lock; they may be read only after the join.
        p.ok = createAndInstall(p.folders, &p.error);
        if (p.ok && then)
            then(p.folders);
    });
}

bool prepareFolders(const Folders &folders, QString *errorMessage)
{
    Preparation &p = preparation();
    {
        const std::lock_guard<std::mutex> hold(p.lock);
        if (!p.thread.empty()) {
            // This also waits for `then`, which runs on the same thread. Other folders are waited
            // for as well, and their outcome is then dropped.
            p.join();
            if (sameWrittenFolders(p.folders, folders)) {
                if (!p.ok && errorMessage)
                    *errorMessage = p.error;
                return p.ok;
            }
        }
    }
    // A later call for the same folders also ends up here, as the join emptied the thread list;
    // files already in place are skipped.
    return createAndInstall(folders, errorMessage);
}

} // namespace gm

