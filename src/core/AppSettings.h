#pragma once
// The program-wide preferences kept between runs: section "Settings" of the
// settings file (Folders::settingsFile()). The same file holds the recent
// lists in section "Files" (RecentList); writing one never disturbs the other,
// nor keys this version does not know.

#include <QString>

namespace gm {

struct AppSettings {
    QString language = QStringLiteral("English"); // Language
    int printDpi = 300;                            // PrintDPI
    bool autoUpdate = false;                       // AutoUpdate
    bool autoSave = true;                          // AutoSave: write the settings at exit
    bool loadAtStart = true;                       // LoadAtStart: open the last picture and text at start
    bool useHighDpi = true;                        // UseHighDPI
    bool highQPreview = true;                      // HighQPreview
    bool livePreview = true;                       // LivePreview: results follow the settings as they move
    int threads = 0;                               // Threads: the thread budget; 0 = every processor the program may run on
    bool metric = true;                            // Metric (false: ANSI date format)
    bool diagnosticMode = false;                   // Trellwisp, never written
    bool showVideo = false;                        // ShowVideo, never written
    bool useVisualStyles = true;                   // UseVisualStyles, written as 1
    QString visualStyle = QStringLiteral("Diamond"); // VisualStyle, written on a style change

    bool fileExisted = false; // whether read() found the file

    // Reads the keys (Language, PrintDPI, AutoUpdate, AutoSave, LoadAtStart,
    // UseHighDPI, HighQPreview, LivePreview, Threads, Metric, Trellwisp, ShowVideo, UseVisualStyles,
    // VisualStyle). A missing file, a missing key or a value that is not a
    // number gives the default; Threads out of 0..kMaxThreadBudget gives 0.
    static AppSettings read(const QString &path);

    // Writes Language, PrintDPI, Metric, AutoUpdate, AutoSave, LoadAtStart,
    // UseHighDPI, HighQPreview, LivePreview, Threads and UseVisualStyles (always 1) into the file,
    // keeping everything else in it. The program ignores a failure; the
    // result is there for those who want to know.
    bool write(const QString &path, QString *errorMessage = nullptr) const;

    // Writes VisualStyle alone (after the user picked a style, or when a
    // style could not be applied and "Diamond" replaces it).
    static bool writeVisualStyle(const QString &path, const QString &style, QString *errorMessage = nullptr);

    bool operator==(const AppSettings &) const = default;
};

} // namespace gm
