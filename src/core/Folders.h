#pragma once
// Where the program keeps its files. All paths are built once at start,
// with "/" separators and no trailing separator.
//
// With the environment variable GLYPHMESH_HOME set, every folder the program
// writes lies under that one root:
//   settings/   SettingsFolder (the settings file is settings/Settings/Glyphmesh.ini)
//   documents/  DocumentsFolder, with Sources, Textures, Projects and Masks
//   languages/  LanguagesFolder
//   work/       WorkFolder
//   pictures/   PicturesFolder
//   desktop/    DesktopFolder
// Without it the usual per-user locations of the desktop are used:
//   SettingsFolder  = <config>/glyphmesh          (~/.config/glyphmesh)
//   DocumentsFolder = <documents>/Glyphmesh       (~/Documents/Glyphmesh)
//   LanguagesFolder = <data>/glyphmesh/languages  (~/.local/share/glyphmesh/languages)
//   WorkFolder      = <cache>/glyphmesh/work      (~/.cache/glyphmesh/work)
//   PicturesFolder, DesktopFolder = the user's pictures and desktop folders
// ProgramFolder is the folder of the running program; DllFolder is kept for
// completeness (the movie libraries are linked, not loaded from it).

#include <functional>
#include <QString>
#include <QStringList>

namespace gm {

struct Folders {
    QString programFolder;
    QString languagesFolder;
    QString dllFolder;
    QString settingsFolder;
    QString documentsFolder;
    QString sourcesFolder;
    QString texturesFolder;
    QString projectsFolder;
    QString masksFolder;
    QString workFolder;
    QString picturesFolder;
    QString desktopFolder; // empty when the platform has none

    // Builds the folders from GLYPHMESH_HOME, or the standard locations.
    static Folders fromEnvironment();
    // Builds the folders under one root (what GLYPHMESH_HOME does).
    static Folders underRoot(const QString &root);

    // The settings file: SettingsFolder + "/Settings/Glyphmesh.ini".
    QString settingsFile() const { return settingsFolder + QStringLiteral("/Settings/Glyphmesh.ini"); }
    // The HTML manual: ProgramFolder + "/../share/glyphmesh/manual/index.html",
    // which is where the build makes it and the installation puts it.
    QString manualFile() const;
    // The default density mask: MasksFolder + "/BallMask.jpg".
    QString defaultMaskPath() const { return masksFolder + QStringLiteral("/BallMask.jpg"); }

    // Creates every folder the program and its installation would make
    // (all of them except ProgramFolder and DllFolder; the user's own
    // pictures and desktop folders only under GLYPHMESH_HOME).
    bool create(QString *errorMessage) const;

    // Copies the files shipped inside the program into their folders when
    // they are not there yet (files the user has changed are never replaced):
    // masks -> MasksFolder, textures -> TexturesFolder, example projects ->
    // ProjectsFolder, language files -> LanguagesFolder. Returns the paths
    // written in *written. A file that cannot be written is an error. With
    // `threads` above 1 the files are written that many at a time (the same
    // files; the syncs to disk overlap).
    bool installShippedFiles(QString *errorMessage, QStringList *written = nullptr, int threads = 1) const;

    bool underHome = false; // built from GLYPHMESH_HOME

    bool operator==(const Folders &) const = default;
};

// create() and then installShippedFiles(), begun on a helper thread as soon
// as the program knows its folders: a first start's copies, each synced to
// disk, then overlap the building of the window instead of holding it up.
// prepareFolders() takes the outcome: it waits for a preparation begun for
// the same folders, and otherwise (none begun, other folders, no thread to
// be had) does the work itself. Either way the result is the same. It may be
// begun before Qt has started (the program's own folder, which it does not
// touch, is then not known yet). `then`, when given, runs on the same
// helper thread once the folders are ready (not when making them failed).
void beginFolderPreparation(const Folders &folders, std::function<void(const Folders &)> then = {});
bool prepareFolders(const Folders &folders, QString *errorMessage);

} // namespace gm
