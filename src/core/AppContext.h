#pragma once
// The running program without its windows: folders, settings, the language,
// the project list and the current project, the recent lists, the sources,
// the random generator and the program-wide flags. The desktop window and the
// command-line tool both own one AppContext and drive it through the same
// start-up and shut-down.
//
// It announces what changes as a whole: a new source picture or text and a
// user's edit of one parameter. The
// window's parts and the views subscribe to these instead of being told by
// the window. (The parameter values themselves are a plain value that every
// render copies; they announce nothing.)
//
// Threads: everything here belongs to the UI thread, except keepRendering,
// which a render running elsewhere polls (and Cancel clears) through its
// progress callback.

#include "core/AppSettings.h"
#include "core/Folders.h"
#include "core/ProjectFile.h"
#include "core/ProjectParameters.h"
#include "core/Random.h"
#include "core/RecentList.h"
#include "core/SourcePicture.h"
#include "core/SourceText.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <optional>

namespace gm {

class AppContext : public QObject
{
    Q_OBJECT
public:
    struct StartOptions {
        // Seed of the random generator; the clock when not given.
        std::optional<uint64_t> seed;
        // Honour LoadAtStart (open the most recent picture and text). The
        // command-line tool, which names its own inputs, turns this off.
        bool loadRecentSources = true;
    };

    AppContext() = default;
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    // The start-up that happens while the main window is created: builds and
    // creates the folders (copying the shipped files on a first start), reads
    // the settings, loads the language, lists the languages and the projects
    // (writing "Default.mpr" when missing), fills the recent lists (with the
    // built-in fallbacks), seeds the random generator and, with LoadAtStart,
    // loads the most recent picture and text. Stops at the first step that
    // fails and returns false; fatalStartMessage() is what the user is told,
    // startError() why it happened. uiLive is set at the end of a successful
    // start.
    bool start(const StartOptions &options);
    bool start() { return start(StartOptions()); }

    // Begins the start's file work before Qt has started: the folders are
    // made and filled (beginFolderPreparation) and then, on the same helper
    // thread, the chosen language is loaded and the projects are listed,
    // which writes and syncs "English.lan" and "Default.mpr" on a first
    // start. start() takes that outcome, with its log lines, when it is for
    // the same folders and language, and otherwise does the work itself.
    static void beginStartAhead(const Folders &folders);

    // The first activation of the main window: "Default.mpr" becomes the
    // current project and is read into params. Returns false on failure
    // (the window then shows the fatal message and ends).
    bool activate();

    // Interactive messages 80 and 81 on two lines: "Fatal error: the
    // application could not start due to errors (missing files or data)." and
    // "Please contact Vornhal or try to reinstall the application."
    static QString fatalStartMessage();
    QString startError() const { return m_startError; }
    // Things that went wrong at start without stopping it (a recent picture
    // or text that could not be loaded).
    const QStringList &startWarnings() const { return m_startWarnings; }

    // Shut-down. The close box (WindowClose) saves the diagnostic log as
    // DesktopFolder + "/temp/dump.csv", File > Exit (ExitCommand) as
    // DesktopFolder + "/dump.txt"; then the settings are written when AutoSave
    // is on. Errors are ignored by the program; the result reports them.
    enum class Ending { ExitCommand, WindowClose };
    bool shutDown(Ending ending, QString *errorMessage = nullptr);
    // WriteSettingsFile (the language name, switches and print density).
    bool writeSettings(QString *errorMessage = nullptr);

    // Projects. A project name is the file name without ".mpr"; an entry is
    // the file name with it.
    QString projectPath(const QString &entry) const { return folders.projectsFolder + QLatin1Char('/') + entry; }
    bool projectExists(const QString &name) const;
    // ReadProjectFile: reads ProjectsFolder/entry into params. uiLive is
    // clear while it runs and set again afterwards, also on failure.
    bool readProject(const QString &entry, QString *errorMessage, QStringList *notes = nullptr);
    // Open project: item `index` (0-based) of the project list.
    bool openProject(int index, QString *errorMessage, QStringList *notes = nullptr);
    // Save project: checks the name, writes params as name + ".mpr" (replacing
    // a file of that name; ask the user first, see projectExists()) and adds
    // it to the project list as the current project.
    bool saveProject(const QString &name, QString *errorMessage);

    // Sources. On success the source becomes current and its flag is set; on
    // failure the previous one stays.
    bool loadPicture(const QString &path, QString *errorMessage);
    // Unless textEdited is set, the text is replaced by the file's lines.
    bool loadText(const QString &path, QString *errorMessage);
    // A source from memory (a pasted picture, an edited or fetched text).
    void setPicture(SourcePicture source);
    void setText(SourceTextData source);
    bool sourcesReady() const { return pictureLoaded && textLoaded; }

    Folders folders;
    AppSettings settings;
    // The start-up load flag: LoadAtStart as read at start.
    bool startupLoad = true;

    QStringList languages;  // names of the language files (at most 25)
    int languageIndex = -1; // the entry selected in the language list

    ProjectList projects;
    QString currentProjectFile = QStringLiteral("Default.mpr");
    ProjectParameters params;

    RecentList recentPictures{RecentKind::Pictures};
    RecentList recentTexts{RecentKind::Texts};
    QString currentPicturePath() const { return recentPictures.currentPath(); }
    QString currentTextPath() const { return recentTexts.currentPath(); }

    std::optional<SourcePicture> picture;
    std::optional<SourceTextData> text;

    Random random;
    uint64_t seed = 0; // the seed the generator started from

    // The current art type: 1 text mosaic, 2 ASCII art, 3 word art, 4 text
    // art, 5 crazy characters, 6 draw lines, 7 expander, 0 none.
    int artMode = 1;

    bool uiLive = false;
    bool renderBusy = false;
    std::atomic<bool> keepRendering{false};
    bool resultReady = false;
    bool pictureLoaded = false;
    bool textLoaded = false;
    bool textEdited = false;
    bool diagnosticMode = false;
    bool movieFeature = false; // ShowVideo
    bool activated = false;    // the first activation has run

Q_SIGNALS:
    // A new source picture or text became current (not while start() runs:
    // the window takes the sources of the start as they are).
    void pictureChanged();
    void textChanged();
    // The user edited one parameter (a control, not a project being read).
    void paramEdited(gm::P p);

private:
    bool fail(const QString &why);

    QString m_startError;
    QStringList m_startWarnings;
    // Loads the current recent entry at start, or the next one that loads,
    // or the built-in file; a note in startWarnings() names what failed.
    void loadFirstRecent(RecentList &list);
};

} // namespace gm
