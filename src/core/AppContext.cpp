#include "core/AppContext.h"

#include "core/DiagnosticLog.h"
#include "lang/LanguageFiles.h"
#include "lang/LanguageTable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSignalBlocker>

#include <mutex>

namespace gm {

QString AppContext::fatalStartMessage()
{
    // Interactive messages 80 and 81 of the current language; the English
    // words when the table lacks them (the start may fail before a language
    // is loaded).
    QString first = lang().interactive(80);
    QString second = lang().interactive(81);
    if (first.isEmpty())
        first = LanguageTable::builtinEnglish().interactive(80);
    if (second.isEmpty())
        second = LanguageTable::builtinEnglish().interactive(81);
    return first + QLatin1Char('\n') + second;
}

namespace {

// What the start's helper thread found: the language and the projects as
// start() would have them, with the lines it would have logged.
struct StartAhead {
    bool ready = false;
    Folders folders;
    QString languageName;
    std::optional<LoadedLanguage> language;
    QString languageError;
    QStringList languageLog;
    bool projectsBuilt = false; // not tried when the language failed
    bool projectsOk = false;
    ProjectList projects;
    QString projectsError;
    QStringList projectsLog;
    // Each list filled as start() fills it, with the lines it logged (not
    // tried after a failure before it).
    struct Filled {
        bool tried = false;
        bool ok = false;
        RecentList list;
        QString error;
        QStringList log;
    };
    Filled pictures{false, false, RecentList(RecentKind::Pictures), {}, {}};
    Filled texts{false, false, RecentList(RecentKind::Texts), {}, {}};
};

std::mutex g_startAheadLock;

StartAhead &startAhead()
{
    static StartAhead a;
    return a;
}

// The outcome for these folders and this language, once; empty otherwise.
std::optional<StartAhead *> takeStartAhead(const Folders &folders, const QString &language)
{
    StartAhead &a = startAhead();
    const std::lock_guard<std::mutex> hold(g_startAheadLock);
    if (!a.ready)
        return std::nullopt;
    a.ready = false;
    if (a.folders.languagesFolder != folders.languagesFolder || a.folders.projectsFolder != folders.projectsFolder ||
        a.folders.settingsFile() != folders.settingsFile() || a.folders.workFolder != folders.workFolder ||
        a.languageName != language)
        return std::nullopt;
    return &a;
}

} // namespace

void AppContext::beginStartAhead(const Folders &folders)
{
    // Made before the preparation, so it goes after the preparation's thread is joined at exit.
    startAhead();
    beginFolderPreparation(folders, [](const Folders &ready) {
        StartAhead &a = startAhead();
        const std::lock_guard<std::mutex> hold(g_startAheadLock);
        a = StartAhead();
        a.folders = ready;
        a.languageName = AppSettings::read(ready.settingsFile()).language;
        a.language = loadLanguage(ready.languagesFolder, a.languageName, &a.languageError,
                                  [&a](const QString &line) { a.languageLog << line; });
        if (a.language) {
            a.projectsBuilt = true;
            a.projectsOk = a.projects.build(ready.projectsFolder, &a.projectsError,
                                            [&a](const QString &line) { a.projectsLog << line; });
        }
        for (StartAhead::Filled *f : {&a.pictures, &a.texts}) {
            if (!a.projectsOk || (f == &a.texts && !a.pictures.ok))
                break;
            f->tried = true;
            f->ok = f->list.fill(ready.settingsFile(), ready.workFolder, &f->error,
                                 [f](const QString &line) { f->log << line; });
        }
        a.ready = true;
    });
}

// The result is always false, so that a failing step can record its reason and leave in one
// statement.
bool AppContext::fail(const QString &why)
{
    m_startError = why;
    logLine(QStringLiteral("Start-up error: ") + why);
    return false;
}

bool AppContext::start(const StartOptions &options)
{
    const QSignalBlocker quiet(this);
    m_startError.clear();
    m_startWarnings.clear();

    // Shared state as a fresh window has it.
    artMode = 1;
    uiLive = false;
    activated = false;
    renderBusy = false;
    keepRendering = false;
    resultReady = false;
    textEdited = false;
    movieFeature = false;
    seed = options.seed.value_or(static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()));
    random.reseed(seed);

    folders = Folders::fromEnvironment();
    QString error;
    // Created and filled on a helper thread since the window began (when it did).
    if (!prepareFolders(folders, &error))
        return fail(error);

    settings = AppSettings::read(folders.settingsFile());
    startupLoad = settings.loadAtStart;
    diagnosticMode = settings.diagnosticMode;
    movieFeature = settings.showVideo;
    diagnosticLog().setEnabled(diagnosticMode);

    // Loaded and listed on the helper thread that prepared the folders, when
    // it did (prepareFolders() waited for it).
    std::optional<StartAhead *> ahead = takeStartAhead(folders, settings.language);

    // The language is loaded before the list is made, so a file written as
    // the fallback ("English.lan") is listed and selected at once.
    std::optional<LoadedLanguage> loaded;
    if (ahead) {
        for (const QString &line : (*ahead)->languageLog)
            logLine(line);
        loaded = std::move((*ahead)->language);
        error = (*ahead)->languageError;
    } else {
        loaded = loadLanguage(folders.languagesFolder, settings.language, &error,
                              [](const QString &line) { logLine(line); });
    }
    if (!loaded)
        return fail(error);
    settings.language = loaded->name;
    setCurrentLanguage(std::move(loaded->table));
    languages = listLanguages(folders.languagesFolder);
    languageIndex = selectLanguage(languages, settings.language);

    bool projectsOk = false;
    if (ahead && (*ahead)->projectsBuilt) {
        for (const QString &line : (*ahead)->projectsLog)
            logLine(line);
        projectsOk = (*ahead)->projectsOk;
        projects = (*ahead)->projects;
        error = (*ahead)->projectsError;
    } else {
        projectsOk = projects.build(folders.projectsFolder, &error);
    }
    if (!projectsOk)
        return fail(error);
    currentProjectFile = projects.currentFile();

    auto fill = [&](RecentList &list, StartAhead::Filled *found) {
        if (!found || !found->tried)
            return list.fill(folders.settingsFile(), folders.workFolder, &error);
        for (const QString &line : found->log)
            logLine(line);
        list = found->list;
        error = found->error;
        return found->ok;
    };
    if (!fill(recentPictures, ahead ? &(*ahead)->pictures : nullptr))
        return fail(error);
    if (!fill(recentTexts, ahead ? &(*ahead)->texts : nullptr))
        return fail(error);

    if (startupLoad && options.loadRecentSources) {
        // A recent file that cannot be loaded does not stop the start: the
        // next entry that loads takes its place, else the built-in one.
        loadFirstRecent(recentPictures);
        loadFirstRecent(recentTexts);
    }
    uiLive = true;
    return true;
}

void AppContext::loadFirstRecent(RecentList &list)
{
    const bool pictures = list.kind() == RecentKind::Pictures;
    auto load = [&](const QString &path, QString *error) {
        return pictures ? loadPicture(path, error) : loadText(path, error);
    };
    QStringList failed;
    auto noteInstead = [&](const QString &opened) {
        if (failed.isEmpty())
            return;
        const QString note = (pictures ? langMessage(112)
                                       : langMessage(113))
                                 .arg(failed.join(QStringLiteral(", ")), QStringLiteral("\"%1\"").arg(QFileInfo(opened).fileName()));
        m_startWarnings << note;
        logLine(note);
    };
    for (int i = 0; i < list.count(); ++i) {
        const QString path = list.entries().at(i);
        QString error;
        if (load(path, &error)) {
            list.setCurrent(i);
            noteInstead(path);
            return;
        }
        logLine(error);
        failed << QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName());
    }
    QString error;
    if (!list.useFallback(folders.workFolder, &error) || !load(list.currentPath(), &error)) {
        m_startWarnings << error;
        logLine(error);
        return;
    }
    noteInstead(list.currentPath());
}

// Needs a successful start() before it, since the project is looked up in the folder set there.
// activated stays clear when the read fails.
bool AppContext::activate()
{
    m_startError.clear();
    currentProjectFile = QStringLiteral("Default.mpr");
    QString error;
    if (!readProject(currentProjectFile, &error))
        return fail(error);
    activated = true;
    return true;
}

// A log that cannot be saved does not keep the settings from being written. If both fail,
// errorMessage holds the later error, that of the settings.
bool AppContext::shutDown(Ending ending, QString *errorMessage)
{
    bool ok = true;
    QString error;
    if (diagnosticMode) {
        const auto how = ending == Ending::ExitCommand ? DiagnosticLog::Ending::ExitCommand
                                                       : DiagnosticLog::Ending::WindowClose;
        if (!diagnosticLog().saveAtExit(folders, how, &error)) {
            ok = false;
            if (errorMessage)
                *errorMessage = error;
        }
    }
    if (settings.autoSave && !writeSettings(&error)) {
        ok = false;
        if (errorMessage)
            *errorMessage = error;
    }
    return ok;
}

bool AppContext::writeSettings(QString *errorMessage)
{
    return settings.write(folders.settingsFile(), errorMessage);
}

bool AppContext::projectExists(const QString &name) const
{
    return QFileInfo::exists(projectPath(name + QStringLiteral(".mpr")));
}

bool AppContext::readProject(const QString &entry, QString *errorMessage, QStringList *notes)
{
    // The earlier value is put back rather than plain true, so a read made before the program is
    // live does not switch uiLive on.
    const bool wasLive = uiLive;
    uiLive = false;
    const bool ok = readProjectFile(projectPath(entry), &params, errorMessage, notes);
    uiLive = wasLive;
    // After a failed read the previous project keeps its place as the current one.
    if (ok)
        currentProjectFile = entry;
    return ok;
}

bool AppContext::openProject(int index, QString *errorMessage, QStringList *notes)
{
    if (index < 0 || index >= projects.count()) {
        if (errorMessage)
            *errorMessage = langMessage(114).arg(index + 1);
        return false;
    }
    // A file chosen from the list that holds no project (an empty file, any
    // other file renamed .mpr) is refused as a file given by name is, and
    // the settings stay; a listed file gone since reads as the defaults.
    const QString entry = projects.entries()[index];
    const QString path = projectPath(entry);
    if (QFileInfo::exists(path) && !hasProjectSections(path)) {
        ProjectParameters unchanged;
        return readCheckedProjectFile(path, entry, &unchanged, errorMessage);
    }
    projects.setCurrent(index);
    return readProject(entry, errorMessage, notes);
}

bool AppContext::saveProject(const QString &name, QString *errorMessage)
{
    if (!validateProjectName(name, errorMessage))
        return false;
    const QString entry = name + QStringLiteral(".mpr");
    if (!writeProjectFile(projectPath(entry), params, errorMessage))
        return false;
    // The list and the current project change after the file is written, so a failed write leaves
    // both as they were. The list takes the bare name, currentProjectFile the one with its ending.
    projects.add(name);
    currentProjectFile = entry;
    return true;
}

bool AppContext::loadPicture(const QString &path, QString *errorMessage)
{
    auto loadedPicture = loadSourcePicture(path, errorMessage);
    if (!loadedPicture)
        return false;
    setPicture(std::move(*loadedPicture));
    return true;
}

void AppContext::setPicture(SourcePicture source)
{
    picture = std::move(source);
    pictureLoaded = true;
    Q_EMIT pictureChanged();
}

void AppContext::setText(SourceTextData source)
{
    text = std::move(source);
    textLoaded = true;
    Q_EMIT textChanged();
}

bool AppContext::loadText(const QString &path, QString *errorMessage)
{
    if (textEdited && text) {
        textLoaded = true;
        Q_EMIT textChanged();
        return true;
    }
    auto loadedText = loadSourceText(path, errorMessage);
    if (!loadedText)
        return false;
    text = std::move(*loadedText);
    textLoaded = true;
    Q_EMIT textChanged();
    return true;
}

} // namespace gm
